// The first opening of the clone brush's tip pop-up, with the ten installed
// tips in the program's brush folder and 100 user tips in the user's:
// listing both folders, reading every tip through the preset gate and laying
// out the large view, on a fresh pop-up each time, as GUI-thread time (wall
// and thread CPU). The thumbnails those cells draw are timed apart, by
// drawing the same 110 thumbnails alone.
// Anchor, same run: CPython reading, compiling and evaluating the same 110
// files' bytes in one interpreter (Py_CompileString, PyEval_EvalCode, then
// calling the two functions a tip defines, which is what reading a tip
// means), each file in a fresh namespace.
//   bench_hdr_tips --benchmark_repetitions=7 --benchmark_enable_random_interleaving=true
// Python's headers name members "slots", which Qt's keyword would rewrite:
// first.
#ifdef ZANDREL_HAVE_PYTHON_EMBED
#define PY_SSIZE_T_CLEAN
#include <Python.h>
#endif

#include "../../BenchAnchor.h"
#include "../../BenchLoad.h"

#include "core/state/Globals.h"
#include "python/CloneBrushOptionsParam.h"
#include "python/PythonBaseParams.h"
#include "ui/tools/BrushToolWidget.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cstdio>
#include <ctime>
#include <memory>

namespace {

constexpr int kUserTips = 100;

double tipThreadSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + t.tv_nsec * 1e-9;
}

double tipWallSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return double(t.tv_sec) + t.tv_nsec * 1e-9;
}

// A home whose Documents hold the 100 user tips, and a support folder whose
// Brushes hold the installed ten, as the program finds them.
struct TipFolders
{
    TipFolders()
    {
        qputenv("HOME", home.path().toUtf8());
        qunsetenv("XDG_CONFIG_HOME");
        qunsetenv("XDG_DOCUMENTS_DIR");
        Globals::setSourceSupportFolder(support.path());
        const QString installed = support.path() + QStringLiteral("/Brushes");
        QDir().mkpath(installed);
        const QDir shipped(QStringLiteral(ZANDREL_BENCH_RESOURCES "/Brushes"));
        for (const QString& name : shipped.entryList({QStringLiteral("*.KdmScript")}, QDir::Files)) {
            QFile::copy(shipped.filePath(name), installed + QLatin1Char('/') + name);
            files << installed + QLatin1Char('/') + name;
        }
        const QString user =
            PythonBaseParams::userBrushFolder(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
        QDir().mkpath(user);
        for (int i = 0; i < kUserTips; ++i) {
            CloneBrushOptionsParam tip;
            tip.shape = i % 2;
            tip.size = 1 + (i * 7) % 200;
            tip.hardness = (i * 13) % 101;
            const QString path = QStringLiteral("%1/BrushTip_User %2.KdmScript").arg(user).arg(i, 3, 10, QLatin1Char('0'));
            if (tip.saveParamsToFile(path, QStringList() << "Bench" << QString() << QString()))
                files << path;
        }
    }

    QTemporaryDir home;
    QTemporaryDir support;
    QStringList files;
};

TipFolders& tipFolders()
{
    static TipFolders folders;
    return folders;
}

// A fresh pop-up opened as the panel opens it (shown, then listing and
// loading on the button's signal) in the large view, the default.
void BM_TipPopupFirstOpen(benchmark::State& state)
{
    TipFolders& folders = tipFolders();
    double wall = 0;
    double cpu = 0;
    int tips = 0;
    for (auto _ : state) {
        CloneBrushOptionsParam param;
        auto popup = std::make_unique<BrushToolWidget>(&param);
        popup->resize(420, 320);
        popup->show();
        QCoreApplication::processEvents();
        const double wallStart = tipWallSeconds();
        const double cpuStart = tipThreadSeconds();
        popup->loadAndUpdate();
        QCoreApplication::processEvents();
        const double cpuTaken = tipThreadSeconds() - cpuStart;
        const double wallTaken = tipWallSeconds() - wallStart;
        state.SetIterationTime(wallTaken);
        cpu += cpuTaken;
        wall += wallTaken;
        tips = popup->tips().size();
    }
    if (tips != folders.files.size())
        state.SkipWithError("the pop-up did not list every tip");
    state.counters["wall_ms"] = benchmark::Counter(1000 * wall / double(state.iterations()));
    state.counters["gui_cpu_ms"] = benchmark::Counter(1000 * cpu / double(state.iterations()));
    state.counters["tips"] = tips;
}
BENCHMARK(BM_TipPopupFirstOpen)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

// The large view's 110 thumbnails drawn alone, as the cells draw them.
void BM_TipPopupThumbnails(benchmark::State& state)
{
    TipFolders& folders = tipFolders();
    CloneBrushOptionsParam param;
    BrushToolWidget popup(&param);
    popup.loadAndUpdate();
    QVector<BrushToolWidget::BrushTip> tips = popup.tips();
    double cpu = 0;
    for (auto _ : state) {
        const double cpuStart = tipThreadSeconds();
        for (BrushToolWidget::BrushTip& tip : tips)
            benchmark::DoNotOptimize(Private::DrawPicture(tip, 73, 81));
        cpu += tipThreadSeconds() - cpuStart;
    }
    if (tips.size() != folders.files.size())
        state.SkipWithError("the pop-up did not list every tip");
    state.counters["gui_cpu_ms"] = benchmark::Counter(1000 * cpu / double(state.iterations()));
}
BENCHMARK(BM_TipPopupThumbnails)->Unit(benchmark::kMillisecond)->Iterations(5);

// The reading alone: each listed file through the preset gate into a
// parameter set, as the pop-up's listing reads them.
void BM_TipPopupReading(benchmark::State& state)
{
    TipFolders& folders = tipFolders();
    double cpu = 0;
    int read = 0;
    for (auto _ : state) {
        const double cpuStart = tipThreadSeconds();
        read = 0;
        CloneBrushOptionsParam reader;
        for (const QString& path : folders.files)
            read += reader.loadParamsFromFile(path) ? 1 : 0;
        cpu += tipThreadSeconds() - cpuStart;
    }
    if (read != folders.files.size())
        state.SkipWithError("a tip was not read");
    state.counters["gui_cpu_ms"] = benchmark::Counter(1000 * cpu / double(state.iterations()));
}
BENCHMARK(BM_TipPopupReading)->Unit(benchmark::kMillisecond)->Iterations(5);

#ifdef ZANDREL_HAVE_PYTHON_EMBED
// The interpreter, started once; tips begin with "from ZDPApp import *",
// which an empty module of that name answers.
bool pythonReady()
{
    // The program's loader may have started the interpreter already; either
    // way each side takes the interpreter lock for its work.
    static const bool ready = [] {
        if (!Py_IsInitialized()) {
            Py_InitializeEx(0);
            PyEval_SaveThread();
        }
        const PyGILState_STATE lock = PyGILState_Ensure();
        PyObject* app = PyModule_New("ZDPApp");
        PyObject* modules = PyImport_GetModuleDict();
        const bool ok = modules && app && !PyDict_GetItemString(modules, "ZDPApp")
                            ? PyDict_SetItemString(modules, "ZDPApp", app) == 0
                            : modules != nullptr;
        Py_XDECREF(app);
        PyGILState_Release(lock);
        return ok;
    }();
    return ready;
}

// One tip: its bytes compiled and run in a namespace of its own, then its
// two functions called; false when any step fails.
bool pythonReadsTip(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray bytes = file.readAll();
    const QByteArray name = QFile::encodeName(path);
    PyObject* code = Py_CompileString(bytes.constData(), name.constData(), Py_file_input);
    if (!code)
        return false;
    PyObject* space = PyDict_New();
    PyDict_SetItemString(space, "__builtins__", PyEval_GetBuiltins());
    PyObject* result = PyEval_EvalCode(code, space, space);
    bool ok = result != nullptr;
    Py_XDECREF(result);
    for (const char* function : {"ScriptProperties", "Preset_CloneBrush"}) {
        PyObject* callable = ok ? PyDict_GetItemString(space, function) : nullptr;
        PyObject* value = callable ? PyObject_CallNoArgs(callable) : nullptr;
        ok = ok && value && PyDict_Check(value);
        Py_XDECREF(value);
    }
    Py_DECREF(space);
    Py_DECREF(code);
    return ok;
}

void BM_TipPopupAnchorCPython(benchmark::State& state)
{
    TipFolders& folders = tipFolders();
    if (!pythonReady()) {
        state.SkipWithError("the embedded interpreter did not start");
        return;
    }
    double cpu = 0;
    int read = 0;
    const PyGILState_STATE lock = PyGILState_Ensure();
    for (auto _ : state) {
        const double cpuStart = tipThreadSeconds();
        read = 0;
        for (const QString& path : folders.files)
            read += pythonReadsTip(path) ? 1 : 0;
        cpu += tipThreadSeconds() - cpuStart;
    }
    if (read != folders.files.size()) {
        PyErr_Print();
        state.SkipWithError("CPython did not read every tip");
    }
    PyGILState_Release(lock);
    state.counters["gui_cpu_ms"] = benchmark::Counter(1000 * cpu / double(state.iterations()));
    state.counters["tips"] = read;
}
BENCHMARK(BM_TipPopupAnchorCPython)->Unit(benchmark::kMillisecond)->Iterations(5);
#else
ZANDREL_MISSING_ANCHOR(BM_TipPopupAnchorCPython, "CPython's embedding library (python3-embed)");
#endif

} // namespace

int main(int argc, char** argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    std::fprintf(stderr, "load averages before: %s\n", zandrelbench::loadAverages().constData());
    const size_t ran = benchmark::RunSpecifiedBenchmarks();
    std::fprintf(stderr, "load averages after: %s\n", zandrelbench::loadAverages().constData());
    benchmark::Shutdown();
    return ran > 0 ? 0 : 1;
}
