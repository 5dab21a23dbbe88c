// The version's stored renderings, written and read back:
//
// - 500 stored thumbnails of about 12 KB through ThumbQImageAsset (Thumb
//   row, JPEG stack, 8-bit image) with the cpu workers the run gives (run
//   with CORES=8), against plain SQLite reading the same blobs and
//   libjpeg-turbo's tjDecompress2 decoding them to 32-bit pixels on 8
//   threads; the time to the first image is reported beside the total.
// - The version writer on 20 catalogued 24 MP DNG versions at once (the
//   thumbnail at level 4 and the preview at level 2, through the develop
//   and post-processing pipes into the JPEG encoder, stored in the Thumb
//   table and the preview file), against LibRaw (half_size, dcraw_process)
//   of the same file scaled to the same two sizes and encoded by
//   tjCompress2, on 8 threads.
//
// Every round starts from nothing kept (new assets, new masters through
// new hard links); ours and the anchor alternate, medians of wall and CPU
// time are reported, then a loaded set beside stress-ng on every core.
#include "DngTestWriter.h"
#include "LibraryBench.h"

#include "catalog/engine/BSqlQuery.h"
#include "catalog/joined/CatalogTables.h"
#include "catalog/engine/DbManager.h"
#include "catalog/joined/PathTable.h"
#include "catalog/joined/SettingsTable.h"
#include "catalog/tables/ThumbTable.h"
#include "color/WorkingSpaceProfiles.h"
#include "core/base/BUuid.h"
#include "core/base/ContainerChildItem.h"
#include "core/state/Globals.h"
#include "library/versions/CameraReaderAsset.h"
#include "library/containers/ContainerAsset.h"
#include "library/import/FolderImportAsset.h"
#include "library/versions/ImageMasterAsset.h"
#include "library/versions/SettingsAsset.h"
#include "library/thumbs/ThumbQImageAsset.h"
#include "library/versions/VersionAllocator.h"
#include "library/versions/VersionAsset.h"
#include "library/thumbs/VersionWriterAsset.h"
#include "settings/Settings.h"
#include "tasks/store/AssetManager.h"
#include "tasks/assets/AssetRequestor.h"
#include "tasks/threads/AutoUser.h"
#include "tasks/memory/MemoryManager.h"
#include "tasks/store/PathAllocator.h"
#include "tasks/store/PathNamedAllocator.h"
#include "tasks/requests/PreviewRequestor.h"

#include "BenchAnchor.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <atomic>
#include <chrono>
#include <csignal>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#if defined(ZANDREL_HAVE_TURBOJPEG)
#include <turbojpeg.h>
#endif
#include <libraw/libraw.h>

extern char** environ;

namespace {

constexpr int kThumbs = 500;
constexpr int kWriterVersions = 20;
constexpr int kAnchorThreads = 8;

double writerBenchCpu()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
           + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

double writerBenchMedian(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n == 0 ? 0 : (n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2);
}

struct WriterBenchCost {
    double wall = 0;
    double cpu = 0;
    double first = 0;
    bool ok = false;
};

// A catalog with an image folder entered as a catalog folder, and fresh
// masters and versions of one file through new hard links.
struct WriterBenchCatalog {
    WriterBenchCatalog()
    {
        benchProgramState();
        globals->systemHome = BString(dir.path() + QStringLiteral("/support"));
        globals->userHome = BString(dir.path() + QStringLiteral("/user"));
        QDir().mkpath(globals->userHome.toQString());
        WorkingSpaceProfiles::write(dir.path() + QStringLiteral("/support/Profiles"));
        const QString catalogFolder = dir.path() + QStringLiteral("/catalog");
        images = dir.path() + QStringLiteral("/images");
        QDir().mkpath(catalogFolder);
        QDir().mkpath(images);
        catalog = DbManager::instance()->registerCatalog("writerbench", "writerbench", BUuid::createUuid(),
                                                         catalogFolder, false);
        CatalogTables::instance().createTables(catalog);
        FolderImportAsset::DBmkdirRecursive(BString(images), catalog, false);
        PathTableItem node;
        CatalogTables::instance().pathTable().doesPathExist(node, catalog, BString(images));
        container = AssetPtr<ContainerAsset>(AssetManager::instance()->ioManager()->getAsset(BString(), "container", node.id));
        auto* paths = dynamic_cast<PathAllocator*>(MemoryManager::instance()->getAllocatorByName("Path"));
        folder = paths ? paths->findAsset(BString(images), catalog) : BaseAssetPtr();
        AutoUser user;
        valid = container && container->waitBlock(user) == 0 && folder && folder->waitBlock(user) == 0;
    }

    bool writeFile(const QString& name, const dngtest::DngOptions& options)
    {
        path = images + QLatin1Char('/') + name;
        return dngtest::writeDng(path, options);
    }

    // A master of a new link to the file, run with reader, EXIF and sizes.
    AssetPtr<ImageMasterAsset> freshMaster()
    {
        return linkedMaster(path, images, folder.get(), QStringLiteral("link%1.dng").arg(++links));
    }

    // A version of the master entered in the folder, settings loaded.
    AssetPtr<VersionAsset> addVersion(const AssetPtr<ImageMasterAsset>& master)
    {
        SettingsTableItem settingsRow;
        const DbID settingsId = CatalogTables::instance().settingsTable().addSettings(settingsRow, catalog);
        Settings settings(true);
        const DbID id = master->addVersion(settingsId, DbID(), QString(), settings, QString());
        CatalogTables::instance().settingsTable().addSettings(id, catalog);
        AssetPtr<VersionAsset> version(VersionAllocator::instance()->findAsset(id));
        AutoUser user;
        if (!version || version->waitBlock(user) != 0 || version->settingsAsset()->waitBlock(user) != 0)
            return AssetPtr<VersionAsset>();
        ContainerChildItem entry;
        entry.childID = id;
        entry.type = 2;
        entry.master = master->id();
        QList<ContainerChildItem> entries{entry};
        container->addChildren(entries, false, false);
        std::lock_guard<std::recursive_mutex> locker(master->dataLock);
        master->masterItem.masterVersionHID = entries.first().hid;
        return version;
    }

    QTemporaryDir dir;
    QString images;
    QString path;
    unsigned long long catalog = 0;
    AssetPtr<ContainerAsset> container;
    BaseAssetPtr folder;
    bool valid = false;
    int links = 0;
};

WriterBenchCatalog& writerBenchCatalog()
{
    static WriterBenchCatalog* made = new WriterBenchCatalog;
    return *made;
}

// Starts stress-ng on every core; 0 when it cannot.
pid_t startWriterBenchLoad()
{
    const QString stress = QStandardPaths::findExecutable(QStringLiteral("stress-ng"));
    if (stress.isEmpty())
        return 0;
    const QByteArray program = QFile::encodeName(stress);
    const QByteArray cores = QByteArray::number(int(sysconf(_SC_NPROCESSORS_ONLN)));
    char* args[] = {const_cast<char*>(program.constData()), const_cast<char*>("--cpu"),
                    const_cast<char*>(cores.constData()), const_cast<char*>("--quiet"), nullptr};
    pid_t load = 0;
    return posix_spawn(&load, args[0], nullptr, nullptr, args, environ) == 0 ? load : 0;
}

using WriterBenchSide = WriterBenchCost (*)();

bool writerBenchRounds(benchmark::State& state, const std::string& prefix, int rounds, WriterBenchSide ours,
                       WriterBenchSide anchor)
{
    std::vector<double> ow, oc, of, aw, ac, af;
    for (int i = 0; i < rounds; ++i) {
        const WriterBenchCost o = ours();
        const WriterBenchCost a = anchor();
        if (!o.ok || !a.ok)
            return false;
        ow.push_back(o.wall);
        oc.push_back(o.cpu);
        of.push_back(o.first);
        aw.push_back(a.wall);
        ac.push_back(a.cpu);
        af.push_back(a.first);
    }
    state.counters[prefix + "ours_wall_ms"] = writerBenchMedian(ow) * 1000;
    state.counters[prefix + "ours_cpu_ms"] = writerBenchMedian(oc) * 1000;
    state.counters[prefix + "anchor_wall_ms"] = writerBenchMedian(aw) * 1000;
    state.counters[prefix + "anchor_cpu_ms"] = writerBenchMedian(ac) * 1000;
    state.counters[prefix + "wall_ratio"] = writerBenchMedian(ow) / std::max(writerBenchMedian(aw), 1e-9);
    state.counters[prefix + "cpu_ratio"] = writerBenchMedian(oc) / std::max(writerBenchMedian(ac), 1e-9);
    if (writerBenchMedian(of) > 0) {
        state.counters[prefix + "ours_first_ms"] = writerBenchMedian(of) * 1000;
        state.counters[prefix + "anchor_first_ms"] = writerBenchMedian(af) * 1000;
    }
    return true;
}

void writerBenchRun(benchmark::State& state, int rounds, WriterBenchSide ours, WriterBenchSide anchor)
{
    for (auto _ : state) {
        if (!writerBenchRounds(state, "", rounds, ours, anchor)) {
            state.SkipWithError("a round failed");
            return;
        }
        const pid_t load = startWriterBenchLoad();
        if (!load) {
            state.SkipWithError("stress-ng is missing for the loaded run; run scripts/setup-bench-deps");
            return;
        }
        const bool loaded = writerBenchRounds(state, "loaded_", std::max(1, rounds / 2), ours, anchor);
        kill(load, SIGTERM);
        waitpid(load, nullptr, 0);
        if (!loaded)
            state.SkipWithError("a loaded round failed");
    }
}

#if defined(ZANDREL_HAVE_TURBOJPEG)

// ---- stored thumbnails ----

struct ThumbBenchSet {
    ThumbBenchSet()
    {
        WriterBenchCatalog& c = writerBenchCatalog();
        dngtest::DngOptions options;
        options.width = 64;
        options.height = 40;
        valid = c.valid && c.writeFile(QStringLiteral("thumbs.dng"), options);
        const AssetPtr<ImageMasterAsset> master = valid ? c.freshMaster() : AssetPtr<ImageMasterAsset>();
        valid = valid && master;
        tjhandle encoder = tjInitCompress();
        std::vector<unsigned char> pixels(256 * 171 * 3);
        for (int i = 0; valid && i < kThumbs; ++i) {
            // A picture with some texture, as a photo's thumbnail has.
            for (int y = 0; y < 171; ++y)
                for (int x = 0; x < 256; ++x)
                    for (int k = 0; k < 3; ++k)
                        pixels[size_t((y * 256 + x) * 3 + k)] =
                            (unsigned char)((x * (k + 1) + y * 2 + i * 7 + ((x * 31 + y * 17 + k * 5 + i) % 23) * 3) & 0xff);
            unsigned char* jpeg = nullptr;
            unsigned long size = 0;
            tjCompress2(encoder, pixels.data(), 256, 0, 171, TJPF_RGB, &jpeg, &size, TJSAMP_420, 55, 0);
            ThumbTable::ThumbTableData data;
            data.bytes = QByteArray(reinterpret_cast<const char*>(jpeg), int(size));
            bytes += qint64(size);
            tjFree(jpeg);
            const AssetPtr<VersionAsset> v = c.addVersion(master);
            const DbID thumb = CatalogTables::instance().thumbTable().addThumb(data, c.catalog);
            if (!v || !thumb.isComplete()) {
                valid = false;
                break;
            }
            VersionTableItem row = v->versionRow();
            row.thumbID = thumb;
            CatalogTables::instance().versionTable().updateItem(row);
            v->setThumbID(thumb);
            versions.push_back(v);
            thumbRows.push_back(qint64(thumb.row()));
        }
        tjDestroy(encoder);
    }
    std::vector<AssetPtr<VersionAsset>> versions;
    std::vector<qint64> thumbRows;
    qint64 bytes = 0;
    bool valid = false;
};

// Who wants the work done, at the priority of a view.
class ThumbBenchBrowser : public AssetRequestor
{
public:
    ThumbBenchBrowser() { setBasePriority(100000); }
};

ThumbBenchSet& thumbBenchSet()
{
    static ThumbBenchSet* made = new ThumbBenchSet;
    return *made;
}

WriterBenchCost thumbsOurs()
{
    WriterBenchCost cost;
    ThumbBenchSet& set = thumbBenchSet();
    // Nothing kept from an earlier round: the stored JPEGs are read again.
    for (const AssetPtr<VersionAsset>& v : set.versions)
        v->invalidateThumb(VersionAsset::ThumbWritten);
    const double cpu = writerBenchCpu();
    const auto start = std::chrono::steady_clock::now();
    // The browser asks for every visible thumbnail at once, each wanted
    // (its thumbnail task depends on it) until it is there.
    ThumbBenchBrowser browser;
    std::vector<AssetPtr<ThumbQImageAsset>> images;
    images.reserve(set.versions.size());
    for (const AssetPtr<VersionAsset>& v : set.versions) {
        images.emplace_back(new ThumbQImageAsset(v));
        browser.addTask(images.back().get(), 0);
        images.back()->waitRedispatch()->unlock();
    }
    AutoUser user;
    cost.ok = true;
    for (size_t i = 0; i < images.size(); ++i) {
        const int error = images[i]->waitBlock(user);
        if (error != 0 || images[i]->image.width() != 256) {
            std::fprintf(stderr, "thumbnail %d: error %d, width %d\n", int(i), error, images[i]->image.width());
            cost.ok = false;
        }
        if (i == 0)
            cost.first = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    cost.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    cost.cpu = writerBenchCpu() - cpu;
    for (const AssetPtr<ThumbQImageAsset>& image : images)
        browser.removeTask(image.get(), true);
    return cost;
}

WriterBenchCost thumbsAnchor()
{
    WriterBenchCost cost;
    ThumbBenchSet& set = thumbBenchSet();
    const QByteArray file = QFile::encodeName(writerBenchCatalog().dir.path() + QStringLiteral("/catalog/thumbs"));
    std::atomic<bool> ok{true};
    std::atomic<qint64> firstNs{-1};
    const double cpu = writerBenchCpu();
    const auto start = std::chrono::steady_clock::now();
    std::vector<std::thread> threads;
    for (int t = 0; t < kAnchorThreads; ++t)
        threads.emplace_back([&, t] {
            sqlite3* db = nullptr;
            sqlite3_open_v2(file.constData(), &db, SQLITE_OPEN_READONLY, nullptr);
            sqlite3_stmt* select = nullptr;
            sqlite3_prepare_v2(db, "SELECT thumb FROM Thumb WHERE id = ?", -1, &select, nullptr);
            tjhandle decoder = tjInitDecompress();
            std::vector<unsigned char> pixels;
            for (size_t i = size_t(t); i < set.thumbRows.size(); i += kAnchorThreads) {
                sqlite3_bind_int64(select, 1, set.thumbRows[i]);
                if (sqlite3_step(select) != SQLITE_ROW) {
                    std::fprintf(stderr, "anchor: thumbnail row %lld not read\n", (long long)set.thumbRows[i]);
                    ok = false;
                    break;
                }
                const auto* blob = static_cast<const unsigned char*>(sqlite3_column_blob(select, 0));
                const unsigned long size = static_cast<unsigned long>(sqlite3_column_bytes(select, 0));
                int width = 0, height = 0, sub = 0, space = 0;
                tjDecompressHeader3(decoder, blob, size, &width, &height, &sub, &space);
                pixels.resize(size_t(width) * size_t(height) * 4);
                if (tjDecompress2(decoder, blob, size, pixels.data(), width, 0, height, TJPF_BGRX, 0) != 0)
                    ok = false;
                sqlite3_reset(select);
                qint64 expected = -1;
                const qint64 now = std::chrono::duration_cast<std::chrono::nanoseconds>(
                                       std::chrono::steady_clock::now() - start).count();
                firstNs.compare_exchange_strong(expected, now);
            }
            tjDestroy(decoder);
            sqlite3_finalize(select);
            sqlite3_close(db);
        });
    for (std::thread& thread : threads)
        thread.join();
    cost.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    cost.cpu = writerBenchCpu() - cpu;
    cost.first = double(firstNs.load()) / 1e9;
    cost.ok = ok.load();
    return cost;
}

void BM_StoredThumbnails500AgainstSqliteTurbo(benchmark::State& state)
{
    if (!thumbBenchSet().valid) {
        state.SkipWithError("the thumbnails or their catalog could not be made");
        return;
    }
    state.counters["thumb_kb_mean"] = double(thumbBenchSet().bytes) / kThumbs / 1024.0;
    writerBenchRun(state, 5, thumbsOurs, thumbsAnchor);
}
BENCHMARK(BM_StoredThumbnails500AgainstSqliteTurbo)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// ---- the version writer ----

constexpr int kWriterRawWidth = 6000;
constexpr int kWriterRawHeight = 4000;

bool writerBenchRawFile()
{
    static const bool made = [] {
        WriterBenchCatalog& c = writerBenchCatalog();
        return c.valid && c.writeFile(QStringLiteral("raw24.dng"), benchCameraDng(kWriterRawWidth, kWriterRawHeight));
    }();
    return made;
}

WriterBenchCost writerOurs()
{
    WriterBenchCost cost;
    WriterBenchCatalog& c = writerBenchCatalog();
    const QString rawPath = c.images + QStringLiteral("/raw24.dng");
    c.path = rawPath;
    std::vector<AssetPtr<VersionAsset>> versions;
    for (int i = 0; i < kWriterVersions; ++i) {
        const AssetPtr<ImageMasterAsset> master = c.freshMaster();
        const AssetPtr<VersionAsset> v = master ? c.addVersion(master) : AssetPtr<VersionAsset>();
        if (!v)
            return cost;
        versions.push_back(v);
    }
    const double cpu = writerBenchCpu();
    const auto start = std::chrono::steady_clock::now();
    // Handed to the preview requestor as the settings requestor hands edited
    // versions over: all at once, started a few at a time.
    PreviewRequestor previews;
    for (const AssetPtr<VersionAsset>& v : versions) {
        v->setModified(true);
        previews.addVersion(BaseAssetPtr(v));
    }
    // Completions reach the requestor through this thread's event loop.
    while (!previews.inFlight().isEmpty() || !previews.pending().isEmpty()) {
        QCoreApplication::processEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    cost.ok = true;
    cost.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    cost.cpu = writerBenchCpu() - cpu;
    for (const AssetPtr<VersionAsset>& v : versions)
        cost.ok = cost.ok && !v->isModified() && v->versionRow().thumbID.isComplete();
    return cost;
}

// Box-averages an RGB image down by an integer factor.
std::vector<unsigned char> writerBenchReduce(const unsigned char* rgb, int width, int height, int factor, int* outW,
                                             int* outH)
{
    *outW = width / factor;
    *outH = height / factor;
    std::vector<unsigned char> out(size_t(*outW) * size_t(*outH) * 3);
    for (int y = 0; y < *outH; ++y)
        for (int x = 0; x < *outW; ++x)
            for (int k = 0; k < 3; ++k) {
                int sum = 0;
                for (int dy = 0; dy < factor; ++dy)
                    for (int dx = 0; dx < factor; ++dx)
                        sum += rgb[(size_t(y * factor + dy) * size_t(width) + size_t(x * factor + dx)) * 3 + size_t(k)];
                out[(size_t(y) * size_t(*outW) + size_t(x)) * 3 + size_t(k)] = (unsigned char)(sum / (factor * factor));
            }
    return out;
}

WriterBenchCost writerAnchor()
{
    WriterBenchCost cost;
    const QByteArray file = QFile::encodeName(writerBenchCatalog().images + QStringLiteral("/raw24.dng"));
    std::atomic<bool> ok{true};
    std::atomic<int> next{0};
    const double cpu = writerBenchCpu();
    const auto start = std::chrono::steady_clock::now();
    std::vector<std::thread> threads;
    for (int t = 0; t < kAnchorThreads; ++t)
        threads.emplace_back([&] {
            tjhandle encoder = tjInitCompress();
            for (int i = next++; i < kWriterVersions; i = next++) {
                LibRaw raw;
                raw.imgdata.params.half_size = 1;
                raw.imgdata.params.output_bps = 8;
                if (raw.open_file(file.constData()) != LIBRAW_SUCCESS || raw.unpack() != LIBRAW_SUCCESS
                    || raw.dcraw_process() != LIBRAW_SUCCESS) {
                    ok = false;
                    continue;
                }
                int error = 0;
                libraw_processed_image_t* image = raw.dcraw_make_mem_image(&error);
                if (!image) {
                    ok = false;
                    continue;
                }
                // The preview (a quarter of the full size) and the thumbnail
                // (a sixteenth), from the half-size image.
                for (const auto& [factor, quality] : {std::make_pair(2, 80), std::make_pair(8, 75)}) {
                    int w = 0, h = 0;
                    const std::vector<unsigned char> reduced =
                        writerBenchReduce(image->data, image->width, image->height, factor, &w, &h);
                    unsigned char* jpeg = nullptr;
                    unsigned long size = 0;
                    if (tjCompress2(encoder, reduced.data(), w, 0, h, TJPF_RGB, &jpeg, &size, TJSAMP_420, quality, 0) != 0)
                        ok = false;
                    tjFree(jpeg);
                }
                LibRaw::dcraw_clear_mem(image);
            }
            tjDestroy(encoder);
        });
    for (std::thread& thread : threads)
        thread.join();
    cost.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    cost.cpu = writerBenchCpu() - cpu;
    cost.ok = ok.load();
    return cost;
}

void BM_VersionWriter20x24MpAgainstLibRawTurbo(benchmark::State& state)
{
    if (!writerBenchRawFile()) {
        state.SkipWithError("the DNG or its catalog could not be made");
        return;
    }
    writerBenchRun(state, 3, writerOurs, writerAnchor);
}
BENCHMARK(BM_VersionWriter20x24MpAgainstLibRawTurbo)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

#else
ZANDREL_MISSING_ANCHOR(BM_StoredThumbnails500AgainstSqliteTurbo, "libturbojpeg");
ZANDREL_MISSING_ANCHOR(BM_VersionWriter20x24MpAgainstLibRawTurbo, "libturbojpeg");
#endif

} // namespace
