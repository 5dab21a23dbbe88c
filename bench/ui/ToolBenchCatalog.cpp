#include "ToolBenchCatalog.h"

#include "catalog/joined/CatalogTables.h"
#include "catalog/engine/DbManager.h"
#include "catalog/joined/SettingsTable.h"
#include "cameras/readers/CameraReaderFactory.h"
#include "color/WorkingSpaceProfiles.h"
#include "core/base/BUuid.h"
#include "exif/ExifList.h"
#include "library/versions/CameraReaderAsset.h"
#include "library/versions/ExifAsset.h"
#include "library/versions/ImageMasterAsset.h"
#include "library/ProgramStages.h"
#include "library/versions/SettingsAsset.h"
#include "library/versions/VersionAllocator.h"
#include "options/OptionList.h"
#include "settings/Settings.h"
#include "tasks/assets/AssetHub.h"
#include "tasks/threads/AutoUser.h"
#include "tasks/threads/GuiRequestor.h"
#include "tasks/memory/MemoryManager.h"
#include "tasks/store/PathAllocator.h"
#include "tasks/store/PathNamedAllocator.h"
#include "tasks/threads/ResourceManager.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QSettings>
#include <QStandardPaths>
#include <QWidget>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include <fcntl.h>
#include <unistd.h>

namespace {

class ToolBenchQuit : public AssetNotification
{
public:
    explicit ToolBenchQuit(QEventLoop* loop) : m_loop(loop) {}
    void run() override { m_loop->quit(); }

private:
    QEventLoop* m_loop;
};

// The run-queue wait a schedstat file gives ("time on a processor, time
// waiting on a run queue, slices run", in nanoseconds); -1 when unread.
// Plain reads: the six-thread anchor calls this inside its timed threads.
qint64 runQueueWaitOf(const char* path)
{
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    char text[128];
    const ssize_t size = ::read(fd, text, sizeof text - 1);
    ::close(fd);
    if (size <= 0)
        return -1;
    text[size] = 0;
    char* end = nullptr;
    std::strtoll(text, &end, 10);
    char* after = nullptr;
    const long long waited = std::strtoll(end, &after, 10);
    return after != end ? qint64(waited) : -1;
}

} // namespace

std::map<int, qint64> toolBenchRunQueueWaits()
{
    std::map<int, qint64> waits;
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString& id : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QByteArray path = QFile::encodeName(tasks.filePath(id + QStringLiteral("/schedstat")));
        const qint64 waited = runQueueWaitOf(path.constData());
        if (waited >= 0)
            waits[id.toInt()] = waited;
    }
    return waits;
}

std::map<int, ToolBenchThreadRun> toolBenchThreadRuns()
{
    std::map<int, ToolBenchThreadRun> runs;
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString& id : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile schedstat(tasks.filePath(id + QStringLiteral("/schedstat")));
        QFile status(tasks.filePath(id + QStringLiteral("/status")));
        if (!schedstat.open(QIODevice::ReadOnly) || !status.open(QIODevice::ReadOnly))
            continue;
        bool ran = false;
        const double runNs = schedstat.readAll().split(' ').value(0).toDouble(&ran);
        static const QByteArray kSleeps("voluntary_ctxt_switches:");
        double sleeps = -1;
        for (const QByteArray& line : status.readAll().split('\n')) {
            if (line.startsWith(kSleeps))
                sleeps = line.mid(kSleeps.size()).trimmed().toDouble();
        }
        if (!ran || sleeps < 0)
            continue;
        QFile comm(tasks.filePath(id + QStringLiteral("/comm")));
        ToolBenchThreadRun& run = runs[id.toInt()];
        run.name = comm.open(QIODevice::ReadOnly) ? comm.readAll().trimmed() : QByteArrayLiteral("?");
        run.cpuMs = runNs / 1e6;
        run.sleeps = sleeps;
    }
    return runs;
}

qint64 toolBenchOwnRunQueueWaitNs()
{
    return std::max<qint64>(0, runQueueWaitOf("/proc/thread-self/schedstat"));
}

double toolBenchRunQueueWaitMs(const std::map<int, qint64>& before)
{
    qint64 waited = 0;
    for (const auto& [thread, now] : toolBenchRunQueueWaits()) {
        const auto was = before.find(thread);
        waited += now - (was == before.end() ? 0 : was->second);
    }
    return waited / 1e6;
}

double toolBenchCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

double toolBenchThreadCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

double toolBenchWallMs()
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

ToolBenchSample toolBenchTimed(const std::function<void()>& work)
{
    const double cpu = toolBenchCpuMs();
    const double wall = toolBenchWallMs();
    work();
    return {toolBenchWallMs() - wall, toolBenchCpuMs() - cpu};
}

double toolBenchMedian(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

void toolBenchReport(benchmark::State& state, const QString& name, const std::vector<ToolBenchSample>& ours,
                     const std::vector<ToolBenchSample>& anchor)
{
    std::vector<double> oursWall, oursCpu, anchorWall, anchorCpu;
    for (const ToolBenchSample& each : ours) {
        oursWall.push_back(each.wall);
        oursCpu.push_back(each.cpu);
    }
    for (const ToolBenchSample& each : anchor) {
        anchorWall.push_back(each.wall);
        anchorCpu.push_back(each.cpu);
    }
    const double wall = toolBenchMedian(oursWall);
    const double anchorMedian = toolBenchMedian(anchorWall);
    state.counters["ms_p50"] = wall;
    state.counters["cpu_ms_p50"] = toolBenchMedian(oursCpu);
    state.counters["anchor_ms_p50"] = anchorMedian;
    state.counters["anchor_cpu_ms_p50"] = toolBenchMedian(anchorCpu);
    state.counters["ratio_p50"] = anchorMedian > 0 ? wall / anchorMedian : 0;
    std::printf("%s: load average %s\n", name.toLocal8Bit().constData(), zandrelbench::loadAverages().constData());
}

double toolBenchPercentile(std::vector<double> values, double p)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[size_t(p * double(values.size() - 1))];
}

bool toolBenchLoad(benchmark::State& state, bool loaded, std::unique_ptr<zandrelbench::CoreLoad>& load)
{
    if (!loaded)
        return true;
    load = std::make_unique<zandrelbench::CoreLoad>();
    if (load->running())
        return true;
    state.SkipWithError("stress-ng is missing (scripts/setup-bench-deps)");
    return false;
}

void toolBenchShowExposed(QAbstractScrollArea& view)
{
    view.show();
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 300)
        QCoreApplication::processEvents();
    view.viewport()->repaint();
}

void toolBenchScheduler()
{
    if (!qEnvironmentVariableIsSet("CORES"))
        qputenv("CORES", "8");
    if (!qEnvironmentVariableIsSet("MEMORY"))
        qputenv("MEMORY", "2048");
    if (!qEnvironmentVariableIsSet("ZANDREL_SOURCE_DIR"))
        qputenv("ZANDREL_SOURCE_DIR", ZANDREL_BENCH_SOURCE_DIR);
    static ResourceManager resources;
    AssetHub::instance();
    GuiRequestor::instance();
    MemoryManager::instance();
}

ToolBenchState::ToolBenchState(bool reuse)
{
    CatalogTables::install();
    if (!OptionList::s_table)
        OptionList::buildFactoryDefaults(true);
    if (!reuse || !globals) {
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir.filePath(QStringLiteral("config")));
        QStandardPaths::setTestModeEnabled(true);
        state = std::make_unique<Globals>();
        globals = state.get();
    }
    globals->userHome = BString(dir.filePath(QStringLiteral("user")));
}

void toolBenchDrain()
{
    QEventLoop loop;
    AssetHub::instance()->send(new ToolBenchQuit(&loop));
    loop.exec();
}

ToolBenchCatalog::ToolBenchCatalog(const char* name)
{
    if (!OptionList::s_table)
        OptionList::buildFactoryDefaults(true);
    ExifList::buildFactoryDefaults();
    ExifAsset::registerBrowseLabels();
    registerCameraReaders();
    registerProgramStages();
    installProgramVersionChildren();
    CatalogTables::install();
    static ResourceManager resources;
    AssetHub::instance();
    GuiRequestor::instance();
    MemoryManager::instance();
    globals = &state;
    globals->systemHome = BString(supportFolder());
    globals->userHome = BString(dir.path() + QStringLiteral("/user"));
    QDir().mkpath(globals->userHome.toQString());
    WorkingSpaceProfiles::write(supportFolder() + QStringLiteral("/Profiles"));
    const QString catalogFolder = dir.path() + QStringLiteral("/catalog");
    QDir().mkpath(catalogFolder);
    QDir().mkpath(dir.path() + QStringLiteral("/images"));
    catalog = DbManager::instance()->registerCatalog(name, name, BUuid::createUuid(), catalogFolder, false);
    CatalogTables::instance().createTables(catalog);
}

AssetPtr<VersionAsset> ToolBenchCatalog::addJpegVersion(const QString& fileName, const QImage& scene)
{
    const QString images = dir.path() + QStringLiteral("/images");
    if (!scene.save(images + QLatin1Char('/') + fileName, "JPG", 90))
        return {};
    AutoUser user;
    auto* paths = dynamic_cast<PathAllocator*>(MemoryManager::instance()->getAllocatorByName("Path"));
    const BaseAssetPtr folder = paths ? paths->findAsset(BString(images), catalog) : BaseAssetPtr();
    if (!folder || folder->waitBlock(user) != 0)
        return {};
    auto* masters = dynamic_cast<PathNamedAllocator*>(MemoryManager::instance()->getAllocatorByName("ImageMaster"));
    const AssetPtr<ImageMasterAsset> master(masters->findAsset(BString(fileName), folder->id()));
    if (!master || master->waitBlock(user) != 0 || master->cameraReaderAsset()->waitBlock(user) != 0
        || master->exifAsset()->waitBlock(user) != 0 || master->updateProperties() != 0)
        return {};
    SettingsTableItem row;
    const DbID settingsId = CatalogTables::instance().settingsTable().addSettings(row, catalog);
    Settings settings(true);
    const DbID id = master->addVersion(settingsId, DbID(), QString(), settings, QString());
    CatalogTables::instance().settingsTable().addSettings(id, catalog);
    AssetPtr<VersionAsset> version(VersionAllocator::instance()->findAsset(id));
    if (!version || version->waitBlock(user) != 0 || version->settingsAsset()->waitBlock(user) != 0)
        return {};
    return version;
}
