// The progress panel under load: 50 jobs reporting 100 times a second for
// two seconds of work (200 rounds of 50 statuses, the event loop running
// after every round as it would between reports), against the same number
// of setValue calls on 50 bare progress bars in the same run.
#include "PrintPageBench.h"
#include "SettingsTestSupport.h"
#include "catalog/joined/CatalogTables.h"
#include "options/OptionList.h"
#include "ui/dialogs/WorkProgressWidget.h"

#include <QApplication>
#include <QFile>
#include <QProgressBar>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <benchmark/benchmark.h>

#include <vector>

namespace {

constexpr int kJobs = 50;
constexpr int kRounds = 200; // 100 Hz for 2 s

void BM_WorkProgressPanel(benchmark::State& state)
{
    WorkProgressWidget panel;
    panel.resize(320, 1000);
    panel.show();
    WorkStatus status;
    status.name = QStringLiteral("Export JPEG");
    status.totalJobs = kRounds;
    status.pausable = true;
    status.cancelable = true;
    for (auto _ : state) {
        for (int round = 0; round < kRounds; ++round) {
            status.completed = round;
            for (int job = 0; job < kJobs; ++job) {
                status.id = job;
                panel.updateJob(status);
            }
            QCoreApplication::processEvents();
        }
    }
    state.SetItemsProcessed(state.iterations() * kJobs * kRounds);
}
BENCHMARK(BM_WorkProgressPanel)->Unit(benchmark::kMillisecond);

void BM_BareProgressBars(benchmark::State& state)
{
    QWidget holder;
    auto* layout = new QVBoxLayout(&holder);
    std::vector<QProgressBar*> bars;
    for (int i = 0; i < kJobs; ++i) {
        auto* bar = new QProgressBar(&holder);
        bar->setMaximum(kRounds);
        bar->setFormat(QStringLiteral("%v of %m"));
        layout->addWidget(bar);
        bars.push_back(bar);
    }
    holder.resize(320, 1000);
    holder.show();
    for (auto _ : state) {
        for (int round = 0; round < kRounds; ++round) {
            for (QProgressBar* bar : bars)
                bar->setValue(round);
            QCoreApplication::processEvents();
        }
    }
    state.SetItemsProcessed(state.iterations() * kJobs * kRounds);
}
BENCHMARK(BM_BareProgressBars)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Several benchmarks keep their catalogs until the process ends, since
    // the program's singletons point into them; their folders would stay in
    // the temporary folder for good. They are all made inside this one, which
    // goes when the run ends.
    QTemporaryDir scratch;
    if (!scratch.isValid()) {
        qCritical("bench_ui: cannot make a scratch folder: %s", qPrintable(scratch.errorString()));
        return 1;
    }
    qputenv("TMPDIR", QFile::encodeName(scratch.path()));
    // The tool-bar benchmarks load versions from a catalog of their own.
    CatalogTables::install();
    // The option tables as the tests' fixtures build them (once), so the
    // benchmarks that use those fixtures can run in this program.
    settingstest::ensureEnvironment();
    if (printPageChildRequested())
        runPrintPageChild();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
