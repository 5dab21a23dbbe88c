// One 2 × 4 N-up Letter page at 300 dpi from eight 24 MP DNGs (lossless
// JPEG tiles, as cameras write them) into a PDF, through the program's print
// controller and pages: a child process (this program again) catalogues
// fresh masters of the eight files in a new catalog, queues them on a print
// queue printing into a file, presses Print and runs the event loop until
// the controller reports the batch complete. It reports the print's own wall
// and CPU time and the longest gap between two beats of a 5 ms timer on its
// GUI thread meanwhile (wall, and the thread's own CPU time: the part a
// loaded machine cannot stretch).
//
// The anchor is darktable-cli exporting the same eight files, as one folder
// in one run, at the cell's size (1275 × 825, the page's 2550 × 3300 pixels
// in two columns and four rows), in a configuration folder of its own made
// by a first, untimed run, with an in-memory library. Its wall time and the
// CPU time of the process and its children are measured.
//
// The rounds alternate (ours, the anchor, ...), and the medians are
// reported with their ratios. darktable-cli is required (scripts/
// setup-bench-deps installs it); an anchor run that fails or writes fewer
// than eight files voids the figure, as does a page that did not print.
#include "BenchCamera.h"
#include "DngTestWriter.h"
#include "PrintPageBench.h"
#include "PrintRenderFixture.h"
#include "TaskTestSupport.h"
#include "ToolBenchCatalog.h"

#include "ui/print/PrintQueue.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

extern char** environ;

namespace {

const char kDngFolderVariable[] = "ZANDREL_PRINT_BENCH_DNGS";
const char kPdfVariable[] = "ZANDREL_PRINT_BENCH_PDF";
constexpr int kPhotos = 8;
const QSize kPhotoSize(6000, 4000);
// The page's pixels at 300 dpi, in two columns and four rows.
constexpr int kCellWidth = 1275;
constexpr int kCellHeight = 825;

struct PrintCost
{
    bool ok = false;
    double wall = 0;
    double cpu = 0;
    double guiWallMs = 0;
    double guiCpuMs = 0;
};

double printBenchSeconds(const timeval& t)
{
    return double(t.tv_sec) + double(t.tv_usec) / 1e6;
}

QByteArray printBenchDng(int shade)
{
    dngtest::DngOptions options = dngtest::srgbCameraOptions(kPhotoSize.width(), kPhotoSize.height());
    useBenchCamera(options);
    for (int y = 0; y < kPhotoSize.height(); ++y)
        for (int x = 0; x < kPhotoSize.width(); ++x) {
            const double v = 0.1 + 0.5 * ((x / 89 + y / 53 + shade) % 7) / 7.0;
            options.samples[size_t(y) * size_t(kPhotoSize.width()) + size_t(x)] = quint16(v * 65535);
        }
    options.compression = 7;
    options.tileSide = 256;
    return dngtest::dngBytes(options);
}

// The eight files, written once into a folder of their own.
struct PrintBenchFiles
{
    QTemporaryDir dir;
    QString photos;
    bool valid = false;
    PrintBenchFiles()
    {
        photos = dir.filePath(QStringLiteral("photos"));
        valid = dir.isValid() && QDir().mkpath(photos);
        for (int i = 0; valid && i < kPhotos; ++i) {
            QFile file(photos + QStringLiteral("/photo%1.dng").arg(i));
            const QByteArray bytes = printBenchDng(i);
            valid = file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
        }
    }
};

PrintBenchFiles& printBenchFiles()
{
    static auto* files = new PrintBenchFiles;
    return *files;
}

PrintCost runPrintChild()
{
    PrintCost cost;
    PrintBenchFiles& files = printBenchFiles();
    const QString pdf = files.dir.filePath(QStringLiteral("page.pdf"));
    QFile::remove(pdf);
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QLatin1String(kDngFolderVariable), files.photos);
    environment.insert(QLatin1String(kPdfVariable), pdf);
    child.setProcessEnvironment(environment);
    child.setStandardErrorFile(QProcess::nullDevice());
    child.start(QCoreApplication::applicationFilePath(), QStringList());
    if (!child.waitForFinished(1800000) || child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0) {
        std::fprintf(stderr, "PrintPage: the print child failed (%d)\n", child.exitCode());
        return cost;
    }
    for (const QByteArray& line : child.readAllStandardOutput().split('\n')) {
        double wall = 0, cpu = 0, guiWall = 0, guiCpu = 0;
        if (std::sscanf(line.constData(), "print %lf %lf %lf %lf", &wall, &cpu, &guiWall, &guiCpu) == 4) {
            cost = {QFileInfo(pdf).size() > 0, wall, cpu, guiWall, guiCpu};
        }
    }
    // The page holds the eight pictures: at least one image per cell, as
    // poppler lists them.
    const QString lister = QStandardPaths::findExecutable(QStringLiteral("pdfimages"));
    if (cost.ok && !lister.isEmpty()) {
        QProcess list;
        list.start(lister, {QStringLiteral("-list"), pdf});
        list.waitForFinished(60000);
        const int images = list.readAllStandardOutput().count('\n') - 2;
        if (images < kPhotos) {
            std::fprintf(stderr, "PrintPage: the page holds %d images\n", images);
            cost.ok = false;
        }
    }
    return cost;
}

PrintCost runDarktablePage(const QString& program)
{
    PrintCost cost;
    PrintBenchFiles& files = printBenchFiles();
    const QString out = files.dir.filePath(QStringLiteral("darktable"));
    QDir(out).removeRecursively();
    QDir().mkpath(out);
    const QByteArray executable = QFile::encodeName(program);
    const QByteArray input = QFile::encodeName(files.photos);
    const QByteArray output = QFile::encodeName(out + QStringLiteral("/$(FILE_NAME)"));
    const QByteArray width = QByteArray::number(kCellWidth);
    const QByteArray height = QByteArray::number(kCellHeight);
    const QByteArray config = QFile::encodeName(files.dir.filePath(QStringLiteral("darktable-config")));
    char* args[] = {const_cast<char*>(executable.constData()), const_cast<char*>(input.constData()),
                    const_cast<char*>(output.constData()), const_cast<char*>("--width"),
                    const_cast<char*>(width.constData()), const_cast<char*>("--height"),
                    const_cast<char*>(height.constData()), const_cast<char*>("--out-ext"),
                    const_cast<char*>("jpg"), const_cast<char*>("--core"),
                    const_cast<char*>("--configdir"), const_cast<char*>(config.constData()),
                    const_cast<char*>("--library"), const_cast<char*>(":memory:"), nullptr};
    // Its messages go to a file, shown when it fails.
    const QString log = files.dir.filePath(QStringLiteral("darktable.log"));
    const QByteArray logPath = QFile::encodeName(log);
    posix_spawn_file_actions_t quiet;
    posix_spawn_file_actions_init(&quiet);
    posix_spawn_file_actions_addopen(&quiet, STDOUT_FILENO, logPath.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&quiet, STDOUT_FILENO, STDERR_FILENO);
    const auto start = std::chrono::steady_clock::now();
    pid_t child = 0;
    const bool spawned = posix_spawn(&child, args[0], &quiet, nullptr, args, environ) == 0;
    posix_spawn_file_actions_destroy(&quiet);
    if (!spawned)
        return cost;
    int status = 0;
    rusage usage{};
    wait4(child, &status, 0, &usage);
    cost.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    cost.cpu = printBenchSeconds(usage.ru_utime) + printBenchSeconds(usage.ru_stime);
    const int written = QDir(out).entryList(QDir::Files).size();
    cost.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0 && written == kPhotos;
    if (!cost.ok) {
        QFile messages(log);
        const QByteArray text = messages.open(QIODevice::ReadOnly) ? messages.readAll().right(2000) : QByteArray();
        std::fprintf(stderr, "PrintPage: darktable-cli failed or wrote %d files:\n%s\n", written, text.constData());
    }
    return cost;
}

double printBenchMedian(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n == 0 ? 0 : (n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2);
}

void BM_PrintPageEightDngsAgainstDarktable(benchmark::State& state)
{
    const QString darktable = QStandardPaths::findExecutable(QStringLiteral("darktable-cli"));
    if (darktable.isEmpty()) {
        state.SkipWithError("anchor missing: darktable-cli (scripts/setup-bench-deps)");
        return;
    }
    if (!printBenchFiles().valid) {
        state.SkipWithError("the DNG files could not be written");
        return;
    }
    // The configuration folder, made by a first run.
    if (!runDarktablePage(darktable).ok) {
        state.SkipWithError("darktable-cli failed");
        return;
    }
    const int rounds = int(state.range(0));
    for (auto _ : state) {
        std::vector<double> wall, cpu, guiWall, guiCpu, anchorWall, anchorCpu;
        for (int round = 0; round < rounds; ++round) {
            const PrintCost ours = runPrintChild();
            const PrintCost anchor = runDarktablePage(darktable);
            if (!ours.ok || !anchor.ok) {
                state.SkipWithError(!ours.ok ? "the page did not print" : "darktable-cli failed");
                return;
            }
            wall.push_back(ours.wall);
            cpu.push_back(ours.cpu);
            guiWall.push_back(ours.guiWallMs);
            guiCpu.push_back(ours.guiCpuMs);
            anchorWall.push_back(anchor.wall);
            anchorCpu.push_back(anchor.cpu);
        }
        state.SetIterationTime(printBenchMedian(wall));
        state.counters["wall_s"] = printBenchMedian(wall);
        state.counters["cpu_s"] = printBenchMedian(cpu);
        state.counters["dt_wall_s"] = printBenchMedian(anchorWall);
        state.counters["dt_cpu_s"] = printBenchMedian(anchorCpu);
        state.counters["wall_ratio"] = printBenchMedian(wall) / printBenchMedian(anchorWall);
        state.counters["cpu_ratio"] = printBenchMedian(cpu) / printBenchMedian(anchorCpu);
        state.counters["gui_gap_wall_ms"] = *std::max_element(guiWall.begin(), guiWall.end());
        state.counters["gui_gap_cpu_ms"] = *std::max_element(guiCpu.begin(), guiCpu.end());
    }
}
BENCHMARK(BM_PrintPageEightDngsAgainstDarktable)->Arg(5)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

// The child's state: a fresh catalog of the eight files and a print queue
// into a PDF.
class PrintPageChild : public printtest::PrintRenderFixture
{
public:
    void TestBody() override {}
    int run(const QString& photos, const QString& pdf)
    {
        toolBenchScheduler();
        SetUp();
        QList<Version> versions;
        for (int i = 0; i < kPhotos; ++i) {
            QFile file(photos + QStringLiteral("/photo%1.dng").arg(i));
            if (!file.open(QIODevice::ReadOnly))
                return 2;
            versions << catalogued(QStringLiteral("photo%1.dng").arg(i), file.readAll());
            if (!versions.last())
                return 3;
        }
        PrintQueue* queue = nupQueue(QStringLiteral("Bench page"), 4, 2, 300);
        queue->fileOutput = true;
        queue->fileName = pdf;
        for (int i = 0; i < kPhotos; ++i)
            queueVersion(queue, versions.at(i), QStringLiteral("photo %1").arg(i));
        const QString done = QStringLiteral("Print batch \"Bench page\" complete.");
        browsertest::GuiHeartbeat heartbeat;
        const double cpuBefore = toolBenchCpuMs();
        const auto start = std::chrono::steady_clock::now();
        heartbeat.start();
        // What the print dialog's Print button does.
        queue->hitPrintButton();
        queue->doPause();
        QElapsedTimer clock;
        clock.start();
        // The notifications reach the GUI thread as the test fixtures
        // deliver them, between turns of the event loop.
        while (!m_messages.contains(done) && clock.elapsed() < 1800000) {
            tasktest::drainNotifications();
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            QThread::msleep(1);
        }
        heartbeat.stop();
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const double cpu = (toolBenchCpuMs() - cpuBefore) / 1000.0;
        if (!m_messages.contains(done))
            return 4;
        std::printf("print %.4f %.4f %.2f %.2f\n", wall, cpu, heartbeat.longestWall(), heartbeat.longestCpu());
        std::fflush(stdout);
        return 0;
    }
};

} // namespace

bool printPageChildRequested()
{
    return qEnvironmentVariableIsSet(kDngFolderVariable);
}

void runPrintPageChild()
{
    auto* child = new PrintPageChild;
    const int status = child->run(QString::fromLocal8Bit(qgetenv(kDngFolderVariable)),
                                  QString::fromLocal8Bit(qgetenv(kPdfVariable)));
    // The process ends here: the catalog and the controller go with it.
    std::_Exit(status);
}
