// A 24 MP DNG to a full-size JPEG at quality 90 through the program's
// classes (a catalogued master and version, the develop and output pipes
// with the stages the program registers, the JPEG output), against
// `dcraw -q 3 -c` (AHD interpolation, 8-bit PPM: cjpeg reads no TIFF, so
// dcraw's -T form cannot feed it) piped into `cjpeg -quality 90` on the same
// file, and against `darktable-cli` (its default development, a temporary
// configuration folder and an in-memory library, JPEG quality 90), in the
// same run.
//
// Each side runs from the file: every run of ours is a new master (a new
// hard link to the file), so nothing decoded or rendered is reused. The runs
// alternate (ours, the anchor, ours, ...) and the medians are reported: wall
// time, CPU time (all threads of this process for ours, both processes for
// the anchor) and their ratios; a second, shorter set runs beside stress-ng
// keeping every core busy (the loaded case, where the pipe's workers wait on
// each other and on the load). Peak memory comes from runs of their own:
// ours as the growth of this process's peak resident set (reset before the
// run through /proc/self/clear_refs), the anchor as the peak resident sets of
// dcraw and cjpeg, which run at once, added.
//
// A second benchmark takes the same files through the batch controller, as
// a user's export does: a child process (this program again) catalogues
// fresh masters of the file, queues one JPEG output per version on a batch
// queue and waits for the batch's summary, reporting the export's own wall
// and CPU time and its peak resident set. One file with every core, then
// 100 files with 8 workers, against the same anchors run by `xargs -P8`.
//
// The anchors are required: without dcraw, cjpeg or darktable-cli the
// benchmark stops with an error (scripts/setup-bench-deps installs them); an
// anchor that fails or writes a smaller image than ours voids the run.
#include "DngTestWriter.h"
#include "LibraryBench.h"

#include "BenchLoad.h"
#include "catalog/joined/CatalogTables.h"
#include "catalog/engine/DbManager.h"
#include "catalog/joined/SettingsTable.h"
#include "color/WorkingSpaceProfiles.h"
#include "core/base/BUuid.h"
#include "core/state/Globals.h"
#include "library/versions/CameraReaderAsset.h"
#include "library/versions/ExifAsset.h"
#include "library/versions/ImageMasterAsset.h"
#include "library/output/BatchItem.h"
#include "library/output/BatchQueue.h"
#include "library/output/JpegOutputAsset.h"
#include "library/output/OutputFormat.h"
#include "library/output/Rename.h"
#include "library/versions/SettingsAsset.h"
#include "library/versions/VersionAllocator.h"
#include "library/versions/VersionAsset.h"
#include "output/BatchControllerAsset.h"
#include "output/BuiltinQueues.h"
#include "pipe/engine/Pipe.h"
#include "pipe/engine/PipeSettings.h"
#include "pipe/engine/TileStack.h"
#include "settings/Settings.h"
#include "tasks/threads/AutoUser.h"
#include "tasks/memory/MemoryManager.h"
#include "tasks/store/PathAllocator.h"
#include "tasks/store/PathNamedAllocator.h"
#include "tasks/threads/ResourceManager.h"
#include "tasks/threads/TMResource.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImageReader>
#include <QProcess>
#include <QThread>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

constexpr int kRawWidth = 6000;
constexpr int kRawHeight = 4000;
constexpr int kQuality = 90;

struct Cost {
    double wall = 0;   // seconds
    double cpu = 0;    // seconds
    double peakMb = 0; // peak resident set, MiB (memory runs only)
    bool ok = false;
};

double seconds(const timeval& t)
{
    return double(t.tv_sec) + double(t.tv_usec) / 1e6;
}

double processCpu()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// VmHWM or VmRSS of this process in MiB.
double statusMb(const char* key)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(int(qstrlen(key))).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return 0;
}

QString anchorProgram(const char* name)
{
    const QString path = QStandardPaths::findExecutable(QString::fromLatin1(name));
    if (path.isEmpty()) {
        std::fprintf(stderr, "RawToJpeg: the anchor '%s' is missing; run scripts/setup-bench-deps\n", name);
        std::exit(2);
    }
    return path;
}

// The file, its catalog, and a source of fresh masters of it.
struct RawSource {
    RawSource()
    {
        benchProgramState();
        const QString catalogFolder = dir.path() + QStringLiteral("/catalog");
        images = dir.path() + QStringLiteral("/images");
        QDir().mkpath(catalogFolder);
        QDir().mkpath(images);
        // Installed profiles in the support folder, camera profiles
        // generated into the user folder.
        globals->systemHome = BString(dir.path() + QStringLiteral("/support"));
        globals->userHome = BString(dir.path() + QStringLiteral("/user"));
        QDir().mkpath(globals->userHome.toQString());
        profiles = dir.path() + QStringLiteral("/support/Profiles");
        WorkingSpaceProfiles::write(profiles);
        catalog = DbManager::instance()->registerCatalog("rawtojpeg", "rawtojpeg", BUuid::createUuid(), catalogFolder,
                                                         false);
        CatalogTables::instance().createTables(catalog);

        // A sensor-like 16-bit Bayer image with a colour matrix and a
        // neutral, as a camera's DNG converter writes it.
        dngtest::DngOptions o = benchCameraDng(kRawWidth, kRawHeight);
        o.compression = 1;
        path = images + QStringLiteral("/source.dng");
        valid = dngtest::writeDng(path, o);
        auto* paths = dynamic_cast<PathAllocator*>(MemoryManager::instance()->getAllocatorByName("Path"));
        folder = paths ? paths->findAsset(BString(images), catalog) : BaseAssetPtr();
        AutoUser user;
        valid = valid && folder && folder->waitBlock(user) == 0;
    }

    // A version of a new master over the file, settings loaded.
    AssetPtr<VersionAsset> freshVersion()
    {
        const AssetPtr<ImageMasterAsset> master =
            linkedMaster(path, images, folder.get(), QStringLiteral("run%1.dng").arg(++runs));
        if (!master)
            return AssetPtr<VersionAsset>();
        AutoUser user;
        SettingsTableItem settingsRow;
        const DbID settingsId = CatalogTables::instance().settingsTable().addSettings(settingsRow, catalog);
        Settings settings(true);
        const DbID id = master->addVersion(settingsId, DbID(), QString(), settings, QString());
        CatalogTables::instance().settingsTable().addSettings(id, catalog);
        AssetPtr<VersionAsset> version(VersionAllocator::instance()->findAsset(id));
        if (!version || version->waitBlock(user) != 0 || version->settingsAsset()->waitBlock(user) != 0)
            return AssetPtr<VersionAsset>();
        return version;
    }

    QTemporaryDir dir;
    QString images;
    QString profiles;
    QString path;
    unsigned long long catalog = 0;
    BaseAssetPtr folder;
    bool valid = false;
    int runs = 0;
};

RawSource& source()
{
    static RawSource* made = new RawSource;
    return *made;
}

} // namespace

AssetPtr<ImageMasterAsset> linkedMaster(const QString& file, const QString& images, Asset* folder, const QString& name)
{
    if (!folder
        || ::link(QFile::encodeName(file).constData(), QFile::encodeName(images + QLatin1Char('/') + name).constData()) != 0)
        return AssetPtr<ImageMasterAsset>();
    auto* masters = dynamic_cast<PathNamedAllocator*>(MemoryManager::instance()->getAllocatorByName("ImageMaster"));
    AssetPtr<ImageMasterAsset> master(masters->findAsset(BString(name), folder->id()));
    AutoUser user;
    if (!master || master->waitBlock(user) != 0 || master->cameraReaderAsset()->waitBlock(user) != 0
        || master->exifAsset()->waitBlock(user) != 0 || master->updateProperties() != 0)
        return AssetPtr<ImageMasterAsset>();
    return master;
}

dngtest::DngOptions benchCameraDng(int width, int height)
{
    dngtest::DngOptions o;
    o.make = "Maker";
    o.model = "Bench Camera";
    o.uniqueCameraModel = "Maker Bench Camera";
    o.width = width;
    o.height = height;
    o.bits = 16;
    o.rowsPerStrip = 64;
    o.whiteLevel = {65535};
    o.asShotNeutral = {0.52f, 1.0f, 0.71f};
    o.calibrationIlluminant1 = 21;
    o.colorMatrix1 = {1.685f, -0.799f, -0.259f, -0.969f, 1.876f, 0.042f, 0.040f, -0.145f, 0.751f};
    o.samples = dngtest::testSamples(width, height, 16, 24);
    return o;
}

AssetPtr<VersionAsset> catalogedRawVersion()
{
    return source().valid ? source().freshVersion() : AssetPtr<VersionAsset>();
}

namespace {

// Ours: file -> master -> version -> develop pipe -> output pipe -> JPEG.
Cost runOurs(bool measureMemory)
{
    Cost cost;
    RawSource& s = source();
    if (measureMemory) {
        QFile clear(QStringLiteral("/proc/self/clear_refs"));
        if (clear.open(QIODevice::WriteOnly))
            clear.write("5");
    }
    const double rssBefore = statusMb("VmRSS:");
    const double cpuBefore = processCpu();
    const auto start = std::chrono::steady_clock::now();
    {
        const AssetPtr<VersionAsset> v = s.freshVersion();
        if (!v)
            return cost;
        const AssetPtr<TileStack> developed(v->tileStack(0, true));
        auto* extra = new PostImageExtraPipeSettings;
        extra->sourceProfile = BString(QStringLiteral("Zandrel Linear RGB.icc"));
        extra->outputProfile = BString(s.profiles + QStringLiteral("/srgb.icm"));
        extra->version = BaseAssetPtr(v.get());
        const AssetPtr<TileStack> post(new TileStack(*PostPipe::instance(), extra, v.get(), 0, true));
        AssetPtr<JpegOutputAsset> output(new JpegOutputAsset(BaseAssetPtr()));
        output->quality = kQuality;
        output->setImage(post);
        output->outputPath = BString(s.dir.path() + QStringLiteral("/ours.jpg"));
        output->overwriteAllowed = true;
        AutoUser user;
        cost.ok = developed && output->waitBlock(user) == 0;
    }
    cost.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    cost.cpu = processCpu() - cpuBefore;
    if (measureMemory)
        cost.peakMb = statusMb("VmHWM:") - rssBefore;
    return cost;
}

// The anchor: dcraw -q 3 -c file | cjpeg -quality 90 > file.
Cost runAnchor()
{
    Cost cost;
    RawSource& s = source();
    static const QByteArray dcraw = QFile::encodeName(anchorProgram("dcraw"));
    static const QByteArray cjpeg = QFile::encodeName(anchorProgram("cjpeg"));
    const QByteArray input = QFile::encodeName(s.path);
    const QByteArray output = QFile::encodeName(s.dir.path() + QStringLiteral("/anchor.jpg"));
    const QByteArray quality = QByteArray::number(kQuality);
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0)
        return cost;
    const int out = ::open(output.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const auto start = std::chrono::steady_clock::now();
    posix_spawn_file_actions_t first, second;
    posix_spawn_file_actions_init(&first);
    posix_spawn_file_actions_adddup2(&first, pipeEnds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&first, pipeEnds[0]);
    posix_spawn_file_actions_init(&second);
    posix_spawn_file_actions_adddup2(&second, pipeEnds[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&second, out, STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&second, pipeEnds[1]);
    char* dcrawArgs[] = {const_cast<char*>(dcraw.constData()), const_cast<char*>("-q"), const_cast<char*>("3"),
                         const_cast<char*>("-c"), const_cast<char*>(input.constData()), nullptr};
    char* cjpegArgs[] = {const_cast<char*>(cjpeg.constData()), const_cast<char*>("-quality"),
                         const_cast<char*>(quality.constData()), nullptr};
    pid_t a = 0, b = 0;
    const bool spawned = posix_spawn(&a, dcrawArgs[0], &first, nullptr, dcrawArgs, environ) == 0
        && posix_spawn(&b, cjpegArgs[0], &second, nullptr, cjpegArgs, environ) == 0;
    ::close(pipeEnds[0]);
    ::close(pipeEnds[1]);
    ::close(out);
    posix_spawn_file_actions_destroy(&first);
    posix_spawn_file_actions_destroy(&second);
    if (!spawned)
        return cost;
    int statusA = 0, statusB = 0;
    rusage usageA{}, usageB{};
    wait4(a, &statusA, 0, &usageA);
    wait4(b, &statusB, 0, &usageB);
    cost.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    cost.cpu = seconds(usageA.ru_utime) + seconds(usageA.ru_stime) + seconds(usageB.ru_utime) + seconds(usageB.ru_stime);
    cost.peakMb = double(usageA.ru_maxrss + usageB.ru_maxrss) / 1024.0;
    cost.ok = WIFEXITED(statusA) && WEXITSTATUS(statusA) == 0 && WIFEXITED(statusB) && WEXITSTATUS(statusB) == 0;
    return cost;
}

// The second anchor: darktable-cli file out.jpg, in a configuration folder
// of its own made by a first, untimed run.
Cost runDarktable()
{
    Cost cost;
    RawSource& s = source();
    static const QByteArray program = QFile::encodeName(anchorProgram("darktable-cli"));
    const QString outputPath = s.dir.path() + QStringLiteral("/darktable.jpg");
    // It numbers a new name rather than replace a file.
    QFile::remove(outputPath);
    const QByteArray input = QFile::encodeName(s.path);
    const QByteArray output = QFile::encodeName(outputPath);
    const QByteArray config = QFile::encodeName(s.dir.path() + QStringLiteral("/darktable-config"));
    const QByteArray quality = "plugins/imageio/format/jpeg/quality=" + QByteArray::number(kQuality);
    char* args[] = {const_cast<char*>(program.constData()), const_cast<char*>(input.constData()),
                    const_cast<char*>(output.constData()), const_cast<char*>("--core"),
                    const_cast<char*>("--configdir"), const_cast<char*>(config.constData()),
                    const_cast<char*>("--library"), const_cast<char*>(":memory:"),
                    const_cast<char*>("--conf"), const_cast<char*>(quality.constData()), nullptr};
    posix_spawn_file_actions_t quiet;
    posix_spawn_file_actions_init(&quiet);
    posix_spawn_file_actions_addopen(&quiet, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&quiet, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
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
    cost.cpu = seconds(usage.ru_utime) + seconds(usage.ru_stime);
    cost.peakMb = double(usage.ru_maxrss) / 1024.0;
    const QSize size = QImageReader(outputPath).size();
    cost.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0 && qint64(size.width()) * size.height() >= qint64(kRawWidth) * kRawHeight * 95 / 100;
    if (!cost.ok)
        std::fprintf(stderr, "RawToJpeg: darktable-cli failed or wrote %dx%d\n", size.width(), size.height());
    return cost;
}

double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Alternating runs; false when a run of any side fails.
bool interleaved(int rounds, std::vector<Cost>& ours, std::vector<Cost>& anchor, std::vector<Cost>& darktable)
{
    for (int i = 0; i < rounds; ++i) {
        ours.push_back(runOurs(false));
        anchor.push_back(runAnchor());
        darktable.push_back(runDarktable());
        if (!ours.back().ok || !anchor.back().ok || !darktable.back().ok)
            return false;
    }
    return true;
}

void report(benchmark::State& state, const char* prefix, const std::vector<Cost>& ours,
            const std::vector<Cost>& anchor)
{
    std::vector<double> ow, oc, aw, ac;
    for (const Cost& c : ours) {
        ow.push_back(c.wall);
        oc.push_back(c.cpu);
    }
    for (const Cost& c : anchor) {
        aw.push_back(c.wall);
        ac.push_back(c.cpu);
    }
    const std::string p(prefix);
    state.counters[p + "ours_wall_s"] = median(ow);
    state.counters[p + "ours_cpu_s"] = median(oc);
    state.counters[p + "anchor_wall_s"] = median(aw);
    state.counters[p + "anchor_cpu_s"] = median(ac);
    state.counters[p + "wall_ratio"] = median(ow) / std::max(median(aw), 1e-9);
    state.counters[p + "cpu_ratio"] = median(oc) / std::max(median(ac), 1e-9);
}

void BM_RawToJpeg24MpAgainstDcrawCjpeg(benchmark::State& state)
{
    // Fails loudly before anything is timed when an anchor is missing.
    anchorProgram("dcraw");
    anchorProgram("cjpeg");
    anchorProgram("darktable-cli");
    if (!source().valid) {
        state.SkipWithError("the DNG or its catalog could not be made");
        return;
    }
    const int rounds = int(state.range(0));
    for (auto _ : state) {
        // Memory first, each side in a run of its own.
        // The darktable run also makes its configuration folder.
        const Cost oursMemory = runOurs(true);
        const Cost anchorMemory = runAnchor();
        const Cost darktableMemory = runDarktable();
        if (!oursMemory.ok || !anchorMemory.ok || !darktableMemory.ok) {
            state.SkipWithError("a memory run failed");
            return;
        }
        std::vector<Cost> ours, anchor, darktable;
        if (!interleaved(rounds, ours, anchor, darktable)) {
            state.SkipWithError("a timed run failed");
            return;
        }
        report(state, "", ours, anchor);
        report(state, "dt_", ours, darktable);
        state.counters["ours_peak_rss_growth_mb"] = oursMemory.peakMb;
        state.counters["anchor_peak_rss_mb"] = anchorMemory.peakMb;
        state.counters["dt_peak_rss_mb"] = darktableMemory.peakMb;

        // Loaded: every core kept busy by stress-ng while the same sides
        // alternate.
        std::vector<Cost> loadedOurs, loadedAnchor, loadedDarktable;
        bool loadedDone = false;
        {
            zandrelbench::CoreLoad load;
            if (load.running())
                loadedDone = interleaved(std::max(1, rounds / 2), loadedOurs, loadedAnchor, loadedDarktable);
        }
        if (loadedDone) {
            report(state, "loaded_", loadedOurs, loadedAnchor);
            report(state, "loaded_dt_", loadedOurs, loadedDarktable);
        }
    }
}

} // namespace

BENCHMARK(BM_RawToJpeg24MpAgainstDcrawCjpeg)->Arg(5)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// ---- the batch controller ------------------------------------------------

namespace {

const char* const kExportOut = "ZANDREL_BENCH_EXPORT_OUT";
const char* const kExportCount = "ZANDREL_BENCH_EXPORT_COUNT";

QSize jpegSize(const QString& path)
{
    return QImageReader(path).size();
}

// A child's report: its export's wall and CPU seconds and peak MiB.
Cost runExportChild(int count, int cores, const QString& out)
{
    Cost cost;
    QDir(out).removeRecursively();
    QDir().mkpath(out);
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(kExportOut), out);
    env.insert(QString::fromLatin1(kExportCount), QString::number(count));
    if (cores > 0)
        env.insert(QStringLiteral("CORES"), QString::number(cores));
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::SeparateChannels);
    child.setStandardErrorFile(QProcess::nullDevice());
    child.start(QCoreApplication::applicationFilePath(), QStringList());
    if (!child.waitForFinished(1800000) || child.exitCode() != 0) {
        std::fprintf(stderr, "BatchExport: the export child failed\n");
        return cost;
    }
    for (const QByteArray& line : child.readAllStandardOutput().split('\n')) {
        if (!line.startsWith("export "))
            continue;
        const QList<QByteArray> fields = line.split(' ');
        if (fields.size() == 4) {
            cost.wall = fields[1].toDouble();
            cost.cpu = fields[2].toDouble();
            cost.peakMb = fields[3].toDouble();
            cost.ok = true;
        }
    }
    return cost;
}

// Runs `script` on every file of `files` under xargs -P`parallel`: wall and
// CPU of the whole tree, the peak of its largest process.
Cost runUnderXargs(const QString& script, const QStringList& files, int parallel)
{
    Cost cost;
    static const QByteArray xargs = QFile::encodeName(anchorProgram("xargs"));
    QByteArray list;
    for (const QString& file : files)
        list += QFile::encodeName(file) + '\0';
    int input[2];
    if (pipe(input) != 0)
        return cost;
    const QByteArray jobs = QByteArray::number(parallel);
    const QByteArray shell = QFile::encodeName(script);
    char* args[] = {const_cast<char*>(xargs.constData()), const_cast<char*>("-0"), const_cast<char*>("-n1"),
                    const_cast<char*>("-P"), const_cast<char*>(jobs.constData()), const_cast<char*>("/bin/sh"),
                    const_cast<char*>(shell.constData()), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, input[0], STDIN_FILENO);
    posix_spawn_file_actions_addclose(&actions, input[1]);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    const auto start = std::chrono::steady_clock::now();
    pid_t child = 0;
    const bool spawned = posix_spawn(&child, args[0], &actions, nullptr, args, environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
    ::close(input[0]);
    if (spawned) {
        const ssize_t written = ::write(input[1], list.constData(), size_t(list.size()));
        (void)written;
    }
    ::close(input[1]);
    if (!spawned)
        return cost;
    int status = 0;
    rusage usage{};
    // The child's usage includes every process it waited for.
    wait4(child, &status, 0, &usage);
    cost.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    cost.cpu = seconds(usage.ru_utime) + seconds(usage.ru_stime);
    cost.peakMb = double(usage.ru_maxrss) / 1024.0;
    cost.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return cost;
}

// The anchors' inputs (hard links of the file) and their two scripts.
struct XargsAnchors {
    explicit XargsAnchors(int count)
    {
        RawSource& s = source();
        folder = s.dir.path() + QStringLiteral("/xargs%1").arg(count);
        QDir().mkpath(folder);
        for (int i = 0; i < count; ++i) {
            const QString link = folder + QStringLiteral("/in%1.dng").arg(i);
            if (!QFileInfo::exists(link))
                ::link(QFile::encodeName(s.path).constData(), QFile::encodeName(link).constData());
            files << link;
        }
        const QString dcraw = anchorProgram("dcraw");
        const QString cjpeg = anchorProgram("cjpeg");
        const QString darktable = anchorProgram("darktable-cli");
        dcrawScript = folder + QStringLiteral("/dcraw.sh");
        darktableScript = folder + QStringLiteral("/darktable.sh");
        writeScript(dcrawScript, QStringLiteral("\"%1\" -q 3 -c \"$1\" | \"%2\" -quality %3 > \"$1.dcraw.jpg\"\n")
                                     .arg(dcraw, cjpeg)
                                     .arg(kQuality));
        // Each run a configuration folder of its own (two at once would
        // share its database), copied from one made before the timing.
        writeScript(darktableScript,
                    QStringLiteral("rm -f \"$1.dt.jpg\"; rm -rf \"$1.cfg\"; cp -r \"%1\" \"$1.cfg\"; "
                                   "\"%2\" \"$1\" \"$1.dt.jpg\" --core --configdir \"$1.cfg\" --library :memory: "
                                   "--conf plugins/imageio/format/jpeg/quality=%3\n")
                        .arg(s.dir.path() + QStringLiteral("/darktable-config"), darktable)
                        .arg(kQuality));
    }
    static void writeScript(const QString& path, const QString& text)
    {
        QFile file(path);
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            file.write(QFile::encodeName(text));
    }
    // True when every output of `suffix` is at least `size`.
    bool wroteAll(const QString& suffix, const QSize& size) const
    {
        for (const QString& file : files) {
            const QSize written = jpegSize(file + suffix);
            if (written.width() * written.height() < size.width() * size.height())
                return false;
        }
        return true;
    }
    QString folder;
    QStringList files;
    QString dcrawScript;
    QString darktableScript;
};

void BM_BatchExportAgainstXargsAnchors(benchmark::State& state)
{
    anchorProgram("dcraw");
    anchorProgram("cjpeg");
    anchorProgram("darktable-cli");
    anchorProgram("xargs");
    if (!source().valid) {
        state.SkipWithError("the DNG or its catalog could not be made");
        return;
    }
    const int count = int(state.range(0));
    const int rounds = int(state.range(1));
    // One file: every core; many: eight workers, as the anchors' -P8.
    const int cores = count == 1 ? 0 : 8;
    const int parallel = count == 1 ? 1 : 8;
    const QString out = source().dir.path() + QStringLiteral("/export%1").arg(count);
    XargsAnchors anchors(count);
    // darktable's configuration folder, made by one untimed run.
    if (!runDarktable().ok) {
        state.SkipWithError("darktable-cli failed");
        return;
    }
    for (auto _ : state) {
        std::vector<Cost> ours, dcraw, darktable;
        auto round = [&](std::vector<Cost>& o, std::vector<Cost>& a, std::vector<Cost>& d) {
            o.push_back(runExportChild(count, cores, out));
            a.push_back(runUnderXargs(anchors.dcrawScript, anchors.files, parallel));
            d.push_back(runUnderXargs(anchors.darktableScript, anchors.files, parallel));
            const QSize ourSize = jpegSize(out + QStringLiteral("/run1.jpg"));
            const bool full = qint64(ourSize.width()) * ourSize.height() >= qint64(kRawWidth) * kRawHeight * 95 / 100;
            return o.back().ok && a.back().ok && d.back().ok && full && anchors.wroteAll(".dcraw.jpg", ourSize)
                && anchors.wroteAll(".dt.jpg", ourSize);
        };
        for (int i = 0; i < rounds; ++i) {
            if (!round(ours, dcraw, darktable)) {
                state.SkipWithError("a run failed or an anchor wrote a smaller image");
                return;
            }
        }
        report(state, "", ours, dcraw);
        report(state, "dt_", ours, darktable);
        std::vector<double> peaks;
        for (const Cost& c : ours)
            peaks.push_back(c.peakMb);
        state.counters["ours_peak_rss_mb"] = median(peaks);
        peaks.clear();
        for (const Cost& c : darktable)
            peaks.push_back(c.peakMb);
        state.counters["dt_peak_rss_mb"] = median(peaks);
        std::vector<Cost> loadedOurs, loadedDcraw, loadedDarktable;
        bool loadedDone = false;
        {
            zandrelbench::CoreLoad load;
            loadedDone = load.running() && round(loadedOurs, loadedDcraw, loadedDarktable);
        }
        if (loadedDone) {
            report(state, "loaded_", loadedOurs, loadedDcraw);
            report(state, "loaded_dt_", loadedOurs, loadedDarktable);
        }
    }
}

} // namespace

BENCHMARK(BM_BatchExportAgainstXargsAnchors)
    ->Args({1, 5})
    ->Args({100, 1})
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

bool batchExportChildRequested()
{
    return qEnvironmentVariableIsSet(kExportOut);
}

int runBatchExportChild()
{
    const QString out = QString::fromLocal8Bit(qgetenv(kExportOut));
    const int count = std::max(1, qEnvironmentVariableIntValue(kExportCount));
    RawSource& s = source();
    if (!s.valid)
        return 2;
    // The program's own flight for its worker count.
    globals->setBatchFlight(ResourceManager::defaultBatchItemsFor(ResourceManager::cpu()->maxConcurrent()));
    std::vector<AssetPtr<VersionAsset>> versions;
    for (int i = 0; i < count; ++i) {
        versions.push_back(s.freshVersion());
        if (!versions.back())
            return 3;
    }
    Rename renamer;
    globals->renamer = &renamer;
    BatchOutput::install();
    std::atomic<int> summaries{0};
    std::atomic<bool> failed{false};
    BatchControllerAsset::installSummarySink([&](const QString&, bool errors) {
        failed = failed || errors;
        ++summaries;
    });
    BatchQueue::loadAllQueues();
    BatchQueue queue(BString("Bench export"));
    queue.setName(QStringLiteral("Bench export"));
    globals->addBatchQueue(&queue);
    auto* jpeg = new FileOutputFormat;
    jpeg->renameTemplate = BString(QStringLiteral("[oname]"));
    jpeg->quality = kQuality;
    jpeg->outputProfilePath = BString(QStringLiteral("srgb.icm"));
    queue.outputs << jpeg;

    const double cpuBefore = processCpu();
    const auto start = std::chrono::steady_clock::now();
    queue.setPaused(true);
    for (const AssetPtr<VersionAsset>& version : versions) {
        auto* item = new BatchItem;
        item->versionID = version->id();
        item->destinationFolder = BString(out);
        item->jobName = BString("Bench");
        item->queue = &queue;
        queue.queueItem(item);
    }
    queue.setPaused(false);
    BatchControllerAsset::instance()->queueChanged();
    QElapsedTimer clock;
    clock.start();
    // Done when the summary is in and every item is back in its queue: an
    // item returns once its last holder, the writer finishing the file,
    // lets it go.
    while ((summaries == 0 || queue.activeCount() != 0) && clock.elapsed() < 1800000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(1);
    }
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double cpu = processCpu() - cpuBefore;
    std::printf("export %.4f %.4f %.1f\n", wall, cpu, statusMb("VmHWM:"));
    std::fflush(stdout);
    // The process ends here: the queue and controller go with it.
    std::_Exit(summaries > 0 && !failed ? 0 : 4);
}
