// Scrolling the thumbnail view over one catalog of 100,000 versions: a grid
// at box 173 in a 1600 × 1000 pane scrolled a page per frame to the end and
// back, and a horizontal strip scrolled a page per frame to its end. A frame
// is the GUI thread's work for one scroll step: the viewport painted at
// once (which makes, places and paints the cells the step brings into
// sight, with their version and master assets). The catalog is the
// program's: 64 JPEG masters catalogued and their thumbnails stored by the
// real writer, then repeated to 100,000 versions, each with its own master
// (a hard link to one of the 64 files), settings and stored thumbnail.
//
// Anchors, in the same run and the same frames: a plain QGraphicsView with
// 100,000 QGraphicsPixmapItems (64 shared pixmaps) on the same grid, and a
// QListView in icon mode over a 100,000-row model of the same pixmaps.
// Engine and anchors alternate repetition by repetition; the medians of
// the repetitions' p50 and p95 frame times (wall and thread CPU) are
// printed, quiet and with stress-ng on every core, beside the load
// averages. Each repetition also scrolls the grid and the list view in
// step, 25 frames of one and then 25 of the other: on a shared machine the
// load shifts within a pass of several seconds, and the ratio of frames
// taken side by side follows the code rather than the load.
//
// Beside the frames, with a 5 ms heartbeat timer on the GUI thread: the
// longest gap between its beats while the grid is bound and first placed
// and painted, while a sort key, the order, the filter and the selection
// change, while Rebuild Previews queues every version, and while the
// import job copies 500 files into the folder the
// view shows, each from the event loop until the filter settled and the
// glide ended (the import's until every new version has its cell). After the scroll down and back, the wait until the
// view's own paints show every picture in sight. The loaded run first.
// BM_ThumbViewOperationsHeartbeat gives the heartbeat's figures alone.
#include "BenchLoad.h"
#include "CameraTestSupport.h"
#include "ToolBenchCatalog.h"
#include "WriterFixture.h"

#include "catalog/engine/BSqlQuery.h"
#include "catalog/engine/BSqlTransaction.h"
#include "catalog/engine/DbManager.h"
#include "catalog/joined/CatalogTables.h"
#include "catalog/tables/ImportJobTable.h"
#include "catalog/tables/ImportPreviewTable.h"
#include "commands/selection/ActOnVersions.h"
#include "commands/selection/Commander.h"
#include "commands/selection/SelectionList.h"
#include "core/base/BUuid.h"
#include "library/base/ImportSettings.h"
#include "library/import/FolderImportAsset.h"
#include "library/containers/NContainerAsset.h"
#include "library/containers/RefinementStrings.h"
#include "library/output/BatchItem.h"
#include "library/output/Rename.h"
#include "library/thumbs/PreviewManager.h"
#include "library/thumbs/PreviewQueueWriter.h"
#include "output/BuiltinQueues.h"
#include "tasks/assets/AssetHub.h"
#include "tasks/threads/TMMangler.h"
#include "tasks/threads/TMWaitList.h"
#include "ui/filter/ThumbFilter.h"
#include "ui/browser/grid/ThumbItem.h"
#include "ui/browser/grid/ThumbView.h"

#include <QAbstractListModel>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGraphicsPixmapItem>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QListView>
#include <QPainter>
#include <QPixmap>
#include <QScrollBar>
#include <QSqlError>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <memory>
#include <vector>

#include <unistd.h>

namespace {

constexpr int kThumbViewScrollVersions = 100000;
constexpr int kThumbViewScrollRepetitions = 3;

// ZANDREL_BENCH_REPETITIONS gives fewer (or more) for a first look.
int scrollRepetitions()
{
    bool ok = false;
    const int asked = qEnvironmentVariableIntValue("ZANDREL_BENCH_REPETITIONS", &ok);
    return ok && asked > 0 ? asked : kThumbViewScrollRepetitions;
}

constexpr int kBox = 173;
const QSize kPane(1600, 1000);

struct FrameTimes
{
    std::vector<double> wall;
    std::vector<double> cpu;
    // What the GUI thread waited for a processor in the frame, while it was
    // ready to run (empty where the system does not say), and whether the
    // cells in sight were gliding to new places at the frame's start or end.
    std::vector<double> queued;
    std::vector<bool> gliding;
};

// The GUI thread's time spent ready to run and waiting for a processor so
// far, in ms; negative where the kernel's per-thread scheduler record is
// not there.
double runQueueWaitMs()
{
    FILE* record = std::fopen("/proc/thread-self/schedstat", "r");
    if (!record)
        return -1;
    unsigned long long running = 0, waiting = 0;
    const bool read = std::fscanf(record, "%llu %llu", &running, &waiting) == 2;
    std::fclose(record);
    return read ? double(waiting) / 1e6 : -1;
}

// The process's threads, and the workers the scheduler woke so far.
struct ThreadReading
{
    std::map<int, ToolBenchThreadRun> runs = toolBenchThreadRuns();
    quint64 woken = TMMangler::instance()->workersWoken();
    quint64 wokenAhead = TMMangler::instance()->workersWokenAhead();
};

// What the process's threads but the calling one ran between two readings:
// processor ms and times they went to sleep, in all and by thread name
// (with how many of that name ran over a millisecond), and how many of
// those sleeps the scheduler ended by waking a worker.
struct ThreadUse
{
    struct Named
    {
        double cpuMs = 0, sleeps = 0;
        int threads = 0;
    };
    double cpuMs = 0, sleeps = 0, woken = 0, wokenAhead = 0;
    std::map<QByteArray, Named> byName;
};
ThreadUse otherThreadsUse(const ThreadReading& before)
{
    ThreadUse use;
    const ThreadReading after;
    use.woken = double(after.woken - before.woken);
    use.wokenAhead = double(after.wokenAhead - before.wokenAhead);
    const int self = int(gettid());
    for (const auto& [tid, now] : after.runs) {
        if (tid == self)
            continue;
        const auto was = before.runs.find(tid);
        const double cpu = now.cpuMs - (was == before.runs.end() ? 0 : was->second.cpuMs);
        const double sleeps = now.sleeps - (was == before.runs.end() ? 0 : was->second.sleeps);
        use.cpuMs += cpu;
        use.sleeps += sleeps;
        ThreadUse::Named& named = use.byName[now.name];
        named.cpuMs += cpu;
        named.sleeps += sleeps;
        named.threads += cpu > 1 ? 1 : 0;
    }
    return use;
}

double median(std::vector<double> values)
{
    return toolBenchPercentile(std::move(values), 0.5);
}

// The bar's values of a page-per-frame scroll to the end (and back).
std::vector<int> pageValues(const QScrollBar* bar, bool back)
{
    const int page = std::max(1, bar->pageStep());
    std::vector<int> values;
    for (int value = bar->minimum(); value <= bar->maximum(); value += page)
        values.push_back(value);
    if (back) {
        for (int value = bar->maximum(); value >= bar->minimum(); value -= page)
            values.push_back(value);
    }
    return values;
}

// One frame: the bar moves, the viewport paints at once. The events that
// came meanwhile (the cells' pictures arriving, the notices of finished
// jobs) are handled after it, untimed, as the program's event loop handles
// them between frames: left waiting, their notices would hold every
// finished picture of the pass in memory.
void timedFrame(QAbstractScrollArea& area, QScrollBar* bar, int value, FrameTimes& times, bool asShown = false)
{
    const auto* grid = qobject_cast<const ThumbView*>(&area);
    const bool glidingBefore = grid && grid->isAnimating();
    const double queued = runQueueWaitMs();
    const double cpu = toolBenchThreadCpuMs();
    QElapsedTimer watch;
    watch.start();
    bar->setValue(value);
    if (asShown) {
        // What the window's next frame paints, as the event loop paints
        // it: the region the move left to be drawn (for a move shorter than
        // the viewport, the strip it exposed; the rest of the window's
        // pixels moved with it) and what the view asked for, then what the
        // scene asks for the cells that frame placed.
        QEvent request(QEvent::UpdateRequest);
        QCoreApplication::sendEvent(area.window(), &request);
        if (auto* view = qobject_cast<QGraphicsView*>(&area); view && view->scene()) {
            QCoreApplication::sendPostedEvents(view->scene(), QEvent::MetaCall);
            QCoreApplication::sendEvent(area.window(), &request);
        }
    } else {
        area.viewport()->repaint();
    }
    times.wall.push_back(watch.nsecsElapsed() / 1e6);
    times.cpu.push_back(toolBenchThreadCpuMs() - cpu);
    const double queuedAfter = runQueueWaitMs();
    if (queued >= 0 && queuedAfter >= 0)
        times.queued.push_back(queuedAfter - queued);
    times.gliding.push_back(glidingBefore || (grid && grid->isAnimating()));
    QCoreApplication::processEvents();
}

// The share of the cells in sight, from index `first` on, whose item (null
// where the cell has none) `counts`.
template <class Counts>
double shareInSight(ThumbView& view, int first, Counts counts)
{
    const QRectF visible = view.visibleRect();
    int cells = 0, counted = 0;
    for (int i = first; i >= 0 && i < view.cellCount(); ++i) {
        const QRectF cell = view.rectOfIndex(i);
        if (cell.top() > visible.bottom())
            break;
        if (!cell.intersects(visible))
            continue;
        ++cells;
        counted += counts(view.item(view.hidAt(i))) ? 1 : 0;
    }
    return cells > 0 ? double(counted) / cells : 0;
}

// The share of the cells in sight whose last paint showed their picture;
// a cell without an item counts as one without.
double picturedShare(ThumbView& view)
{
    const QRectF visible = view.visibleRect();
    // The grid's cells run in rows: the first in sight by bisection.
    int low = 0, high = view.cellCount();
    while (low < high) {
        const int middle = (low + high) / 2;
        if (view.rectOfIndex(middle).bottom() < visible.top())
            low = middle + 1;
        else
            high = middle;
    }
    return shareInSight(view, low, [](const ThumbItem* item) { return item && item->lastPaintShowedPicture(); });
}

// The share of the cells in sight with no picture at all yet (none decoded,
// or decoded and not delivered to the cell).
double picturelessShare(ThumbView& view)
{
    return shareInSight(view, view.indexAtPoint(view.visibleRect().topLeft()),
                        [](const ThumbItem* item) { return !item || item->image().isNull(); });
}

// From the last scroll until the view's own paints show every picture in
// sight with no glide running: the loop sleeps until an event comes, as
// the program's does (a timer wakes it at least every 20 ms). The wall ms,
// or -1 when that did not happen within a minute.
double settleMs(ThumbView& view)
{
    QTimer wake;
    wake.start(20);
    QElapsedTimer watch;
    watch.start();
    while (view.isAnimating() || picturedShare(view) < 1.0) {
        if (watch.elapsed() > 60000)
            return -1;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    return watch.nsecsElapsed() / 1e6;
}

void scrollPages(QAbstractScrollArea& area, QScrollBar* bar, bool back, FrameTimes& times)
{
    for (int value : pageValues(bar, back))
        timedFrame(area, bar, value, times);
}

QList<QPixmap> sharedPixmaps()
{
    QList<QPixmap> pixmaps;
    for (int i = 0; i < 64; ++i) {
        QPixmap pixmap(kBox, kBox * 2 / 3);
        pixmap.fill(QColor::fromHsv(i * 5, 180, 220));
        pixmaps.append(pixmap);
    }
    return pixmaps;
}

class IconModel : public QAbstractListModel
{
public:
    explicit IconModel(const QList<QPixmap>& pixmaps) : m_pixmaps(pixmaps) {}
    int rowCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : kThumbViewScrollVersions; }
    QVariant data(const QModelIndex& index, int role) const override
    {
        if (role == Qt::DecorationRole)
            return m_pixmaps.at(index.row() % m_pixmaps.size());
        return QVariant();
    }

private:
    QList<QPixmap> m_pixmaps;
};

constexpr int kMasters = 64;

// The catalog: kMasters JPEG masters catalogued and written the program's
// way (master, settings and version rows, the folder entry, the stored
// thumbnail), then their rows repeated to kThumbViewScrollVersions versions, each with its
// own master file (a hard link to one of the JPEGs), master, settings,
// version and thumbnail rows and folder entry. Writing 100,000 versions
// through the writers would take an hour; the repeated rows are what they
// would have written for the same pictures.
class ScrollCatalog : public writertest::WriterFixture
{
public:
    bool make()
    {
        WriterFixture::SetUp();
        if (HasFatalFailure())
            return false;
        openRootDatabase();
        DbManager::instance()->mount(m_catalog);
        QList<Version> sources;
        for (int k = 0; k < kMasters; ++k) {
            // Landscape and portrait pictures of a few sizes.
            const QSize size = k % 4 == 3 ? QSize(240, 360 + 8 * (k % 8)) : QSize(360 + 8 * (k % 8), 240);
            const Version v = catalogued(sourceName(k), cameratest::makeJpeg(size.width(), size.height()));
            if (!v || write(v) != 0) {
                std::fprintf(stderr, "master %d was not catalogued and written\n", k);
                return false;
            }
            sources.append(v);
        }
        const AssetPtr<ContainerAsset> folder = imageFolder();
        if (!folder)
            return false;
        folderId = folder->id();
        return repeat(sources) && linkFiles();
    }
    void TestBody() override {}

    DbID folderId;
    DbIndex catalog() const { return m_catalog; }

private:
    static QString sourceName(int k) { return QStringLiteral("m%1.jpg").arg(k, 2, 10, QLatin1Char('0')); }
    static QString copyName(int i) { return QStringLiteral("c%1.jpg").arg(i, 6, 10, QLatin1Char('0')); }

    // Copy i (kMasters <= i < kThumbViewScrollVersions) repeats source i % kMasters; its
    // ids follow the catalog's highest, three a copy (master, settings,
    // version), its folder entry and thumbnail row likewise.
    bool repeat(const QList<Version>& sources)
    {
        BSqlTransaction transaction(m_catalog, true);
        transaction.transaction();
        BSqlQuery query(m_catalog, true);
        bool ok = true;
        auto run = [&](const QString& sql) {
            if (ok && !query.exec(sql)) {
                std::fprintf(stderr, "%s: %s\n", qPrintable(sql), qPrintable(query.lastError().text()));
                ok = false;
            }
        };
        run(QStringLiteral("CREATE TEMP TABLE source (k INTEGER PRIMARY KEY, version INTEGER, master INTEGER, "
                           "settings INTEGER, thumb INTEGER)"));
        for (int k = 0; k < sources.size() && ok; ++k) {
            const VersionTableItem& row = sources.at(k)->versionRow();
            run(QStringLiteral("INSERT INTO temp.source VALUES (%1, %2, %3, %4, %5)")
                    .arg(k)
                    .arg(sources.at(k)->id().row())
                    .arg(row.masterID.row())
                    .arg(row.settingID.row())
                    .arg(row.thumbID.row()));
        }
        // The copies with their new ids and names.
        run(QStringLiteral(
                "CREATE TEMP TABLE copy AS WITH RECURSIVE n(i) AS (SELECT %1 UNION ALL SELECT i + 1 FROM n WHERE i + 1 "
                "< %2) SELECT n.i AS i, s.version AS sversion, s.master AS smaster, s.settings AS ssettings, "
                "s.thumb AS sthumb, (SELECT max(id) FROM ID) + 3 * (n.i - %1) + 1 AS master, "
                "(SELECT max(id) FROM ID) + 3 * (n.i - %1) + 2 AS settings, "
                "(SELECT max(id) FROM ID) + 3 * (n.i - %1) + 3 AS version, "
                "(SELECT max(hid) FROM Container) + n.i - %1 + 1 AS hid, "
                "(SELECT max(id) FROM thumbDb.Thumb) + n.i - %1 + 1 AS thumb, "
                "printf('c%06d.jpg', n.i) AS name, "
                "printf('{%s}', lower(hex(randomblob(16)))) AS muuid, printf('{%s}', lower(hex(randomblob(16)))) AS "
                "vuuid FROM n JOIN temp.source s ON s.k = n.i % %3")
                .arg(kMasters)
                .arg(kThumbViewScrollVersions)
                .arg(kMasters));
        run(QStringLiteral("INSERT INTO ID (id, type, remove, refcount) SELECT master, 1, 0, 0 FROM temp.copy UNION ALL "
                           "SELECT settings, 3, 0, 0 FROM temp.copy UNION ALL SELECT version, 2, 0, 0 FROM temp.copy"));
        run(QStringLiteral("INSERT INTO Master (id, exifID, thumbID, iptcID, previewID, fileWidth, fileHeight, camera, "
                           "masterVersionHID, reference, dirty, date, remove) SELECT c.master, m.exifID, m.thumbID, "
                           "m.iptcID, m.previewID, m.fileWidth, m.fileHeight, m.camera, c.hid, m.reference, m.dirty, "
                           "m.date, m.remove FROM temp.copy c JOIN Master m ON m.id = c.smaster"));
        run(QStringLiteral("INSERT INTO MasterFile (id, filename, pathId, fileDate, xmpDate, remove, uuid) SELECT "
                           "c.master, c.name, f.pathId, f.fileDate, f.xmpDate, f.remove, c.muuid FROM temp.copy c JOIN "
                           "MasterFile f ON f.id = c.smaster"));
        // The settings rows, and the version's own ones kept under its id.
        const char* const settingsIds[][2] = {{"settings", "ssettings"}, {"version", "sversion"}};
        for (const auto& id : settingsIds) {
            const QString copied = QLatin1String(id[0]), source = QLatin1String(id[1]);
            run(QStringLiteral("INSERT INTO settingsDb.Settings (id, currentHistory, modifiedDate, remove) SELECT c.%1, "
                               "t.currentHistory, t.modifiedDate, t.remove FROM temp.copy c JOIN settingsDb.Settings t "
                               "ON t.id = c.%2")
                    .arg(copied, source));
            for (const QString& table : {QStringLiteral("NewSettings"), QStringLiteral("NewSettingsMulti")})
                run(QStringLiteral("INSERT INTO settingsDb.%1 (settingsID, layer, name, value, remove) SELECT c.%2, "
                                   "t.layer, t.name, t.value, t.remove FROM temp.copy c JOIN settingsDb.%1 t ON "
                                   "t.settingsID = c.%3")
                        .arg(table, copied, source));
        }
        run(QStringLiteral("INSERT INTO thumbDb.Thumb (id, remove, thumb) SELECT c.thumb, t.remove, t.thumb FROM "
                           "temp.copy c JOIN thumbDb.Thumb t ON t.id = c.sthumb"));
        run(QStringLiteral("INSERT INTO Version (id, masterID, thumbID, settingID, importSettingID, previewID, name, "
                           "rating, label, tag, sortdate, remove, uuid) SELECT c.version, c.master, c.thumb, "
                           "c.settings, v.importSettingID, v.previewID, c.vuuid, v.rating, v.label, v.tag, "
                           "v.sortdate, v.remove, c.vuuid FROM temp.copy c JOIN Version v ON v.id = c.sversion"));
        run(QStringLiteral("INSERT INTO Container (hid, id, childID, userOrder, name, type, master, isStack, remove) "
                           "SELECT c.hid, e.id, c.version, e.userOrder, e.name, e.type, c.master, e.isStack, "
                           "e.remove FROM temp.copy c JOIN Container e ON e.childID = c.sversion"));
        const qint64 versions = ok && query.exec(QStringLiteral("SELECT count(*) FROM Version WHERE remove = 0"))
                                        && query.next()
                                    ? query.value(0).toLongLong()
                                    : -1;
        run(QStringLiteral("DROP TABLE temp.copy"));
        run(QStringLiteral("DROP TABLE temp.source"));
        if (versions != kThumbViewScrollVersions) {
            std::fprintf(stderr, "the catalog holds %lld versions, not %d\n", versions, kThumbViewScrollVersions);
            ok = false;
        }
        return ok && transaction.commit();
    }
    bool linkFiles()
    {
        for (int i = kMasters; i < kThumbViewScrollVersions; ++i) {
            const QByteArray from = QFile::encodeName(imagePath(sourceName(i % kMasters)));
            const QByteArray to = QFile::encodeName(imagePath(copyName(i)));
            if (::link(from.constData(), to.constData()) != 0) {
                std::perror("link");
                return false;
            }
        }
        return true;
    }
};

class ScrollBench
{
public:
    bool setUp()
    {
        if (!qEnvironmentVariableIsSet("MEMORY"))
            qputenv("MEMORY", "1024");
        toolBenchScheduler();
        QElapsedTimer watch;
        watch.start();
        if (!m_catalog.make())
            return false;
        m_query = AssetPtr<NContainerAsset>(new NContainerAsset);
        m_query->initialize(RefinementStrings(), QList<DbID>{m_catalog.folderId}, false);
        std::printf("catalog: %d versions made in %.1f s\n", kThumbViewScrollVersions, watch.elapsed() / 1000.0);
        m_pixmaps = sharedPixmaps();
        return true;
    }

    // A view bound to the container, its filter settled, in `mode`; the
    // wall time from setContainer to that view painted goes to `boundMs`.
    std::unique_ptr<ThumbView> makeView(ThumbView::Mode mode, double* boundMs = nullptr)
    {
        auto view = std::make_unique<ThumbView>();
        view->setMode(mode);
        QMetaObject::invokeMethod(view.get(), "zoomChanged", Q_ARG(int, kBox));
        view->resize(mode == ThumbView::HorizontalStrip ? QSize(kPane.width(), kBox + 40) : kPane);
        toolBenchShowExposed(*view);
        QElapsedTimer watch;
        watch.start();
        if (boundMs)
            m_heartbeat.start();
        view->setContainer(m_query);
        if (boundMs) {
            // Placed: every cell has its place, the glide into it may run.
            waitFor([&] { return view->filter()->settled() && view->cellCount() == m_versions; });
            view->viewport()->repaint();
            *boundMs = watch.nsecsElapsed() / 1e6;
            m_blocks["first placement and paint"].push_back(m_heartbeat.stop());
            m_blocksCpu["first placement and paint"].push_back(m_heartbeat.longestCpu());
        }
        waitFor([&] {
            return m_query->valid() && !m_query->isQueued() && !AssetHub::instance()->hasPending()
                   && view->filter()->settled() && view->cellCount() == m_versions && !view->isAnimating();
        });
        view->viewport()->repaint();
        QCoreApplication::processEvents();
        return view;
    }

    void run(const char* title)
    {
        std::printf("\n%s (load averages before: %s)\n", title, zandrelbench::loadAverages().constData());
        struct Row
        {
            const char* name = nullptr;
            std::vector<double> p50Wall, p95Wall, p50Cpu, p95Cpu;
            int frames = 0;
        };
        Row rows[4];
        const char* const names[] = {"view: grid, down and back", "anchor: QGraphicsView of pixmap items",
                                     "anchor: QListView icon mode", "view: horizontal strip to its end"};
        for (int i = 0; i < 4; ++i)
            rows[i].name = names[i];
        auto record = [](Row& row, const FrameTimes& t) {
            row.p50Wall.push_back(toolBenchPercentile(t.wall, 0.5));
            row.p95Wall.push_back(toolBenchPercentile(t.wall, 0.95));
            row.p50Cpu.push_back(toolBenchPercentile(t.cpu, 0.5));
            row.p95Cpu.push_back(toolBenchPercentile(t.cpu, 0.95));
            row.frames = int(t.wall.size());
        };
        std::vector<double> settle;
        std::vector<double> stepRatios;
        std::vector<double> boundMs;
        for (int rep = 0; rep < scrollRepetitions(); ++rep) {
            {
                FrameTimes grid;
                FrameTimes list;
                stepwise(grid, list);
                const double g = toolBenchPercentile(grid.wall, 0.5);
                const double l = toolBenchPercentile(list.wall, 0.5);
                stepRatios.push_back(g / l);
                std::printf("  in step rep %d: grid p50 %.3f ms (cpu %.3f), QListView p50 %.3f ms (cpu %.3f), "
                            "ratio %.2f\n",
                            rep, g, toolBenchPercentile(grid.cpu, 0.5), l, toolBenchPercentile(list.cpu, 0.5), g / l);
            }
            {
                double bound = 0;
                auto view = makeView(ThumbView::Grid, &bound);
                boundMs.push_back(bound);
                viewOperations(*view);
                FrameTimes t;
                scrollPages(*view, view->verticalScrollBar(), true, t);
                record(rows[0], t);
                // After the last scroll: until every cell in sight is
                // painted in its place with its picture.
                settle.push_back(settleMs(*view));
            }
            {
                FrameTimes t;
                graphicsAnchor(t);
                record(rows[1], t);
            }
            {
                FrameTimes t;
                listAnchor(t);
                record(rows[2], t);
            }
            {
                auto view = makeView(ThumbView::HorizontalStrip);
                FrameTimes t;
                scrollPages(*view, view->horizontalScrollBar(), false, t);
                record(rows[3], t);
                // Flat along the strip: the first and last tenth of frames.
                const size_t tenth = std::max<size_t>(1, t.wall.size() / 10);
                std::vector<double> head(t.wall.begin(), t.wall.begin() + tenth);
                std::vector<double> tail(t.wall.end() - tenth, t.wall.end());
                std::printf("  strip rep %d: p50 of first tenth %.3f ms, last tenth %.3f ms\n", rep, median(head),
                            median(tail));
            }
        }
        std::printf("  %-40s %7s %9s %9s %9s %9s\n", "", "frames", "p50 wall", "p95 wall", "p50 cpu", "p95 cpu");
        for (Row& row : rows)
            std::printf("  %-40s %7d %8.3fms %8.3fms %8.3fms %8.3fms\n", row.name, row.frames, median(row.p50Wall),
                        median(row.p95Wall), median(row.p50Cpu), median(row.p95Cpu));
        const double faster = std::min(median(rows[1].p50Wall), median(rows[2].p50Wall));
        std::printf("  grid p50 / faster anchor p50 (wall): %.2f (goal <= 2)\n", median(rows[0].p50Wall) / faster);
        std::printf("  grid p50 / QListView p50, frames taken in step (median of reps): %.2f (goal <= 2)\n",
                    median(stepRatios));
        std::printf("  last scroll to every picture in sight painted: %.1f ms (median of reps; -1: not within a "
                    "minute)\n",
                    median(settle));
        // Beside the first paint of a 500-version folder: the filter, the
        // placement of every cell and a paint of the cells in sight, whose
        // pictures may not all be there yet.
        std::printf("  grid, setContainer to every cell placed and painted (100,000 versions): "
                    "%.1f ms (median of reps)\n",
                    median(boundMs));
        printBlocks();
        std::printf("  load averages after: %s\n", zandrelbench::loadAverages().constData());
        std::fflush(stdout);
    }

    // The heartbeat's figures alone, without the scrolls: each repetition
    // binds a new grid (the first placement and paint), then changes its
    // sort, order, filter and selection.
    void runOperations(const char* title)
    {
        std::printf("\n%s (load averages before: %s)\n", title, zandrelbench::loadAverages().constData());
        std::vector<double> boundMs;
        for (int rep = 0; rep < scrollRepetitions(); ++rep) {
            double bound = 0;
            auto view = makeView(ThumbView::Grid, &bound);
            boundMs.push_back(bound);
            viewOperations(*view);
        }
        std::printf("  grid, setContainer to every cell placed and painted (100,000 versions): "
                    "%.1f ms (median of reps)\n",
                    median(boundMs));
        printBlocks();
        std::printf("  load averages after: %s\n", zandrelbench::loadAverages().constData());
        std::fflush(stdout);
    }

    // The paced fling: the grid scrolled ten pages a second through the
    // whole of it (ZANDREL_BENCH_FLING_PAGES stops it earlier for a first
    // look), the event loop running between the pages as the program's
    // does. At each page's frame, and at every paint between, the share of
    // the cells in sight painted with their picture; after the last page,
    // the wait until every picture in sight is painted. The pace is the
    // anchor: a frame every 100 ms, whatever the code.
    void runFling(const char* title)
    {
        std::printf("\n%s (load averages before: %s)\n", title, zandrelbench::loadAverages().constData());
        std::vector<double> frameShares, worstShares, paintShares, settle, wall, cpu, guiCpu, pages;
        for (int rep = 0; rep < scrollRepetitions(); ++rep) {
            auto view = makeView(ThumbView::Grid);
            const FlingFigures f = fling(*view);
            frameShares.push_back(f.frameShare);
            worstShares.push_back(f.worstFrameShare);
            paintShares.push_back(f.paintShare);
            settle.push_back(f.settleMs);
            wall.push_back(f.wallMs);
            cpu.push_back(f.cpuMs);
            guiCpu.push_back(f.guiCpuMs);
            pages.push_back(f.pages);
            std::printf("  rep %d: %d pages, %.1f %% of the cells in sight pictured at the pages' frames (worst "
                        "twentieth %.1f %%; %.1f %% had no picture yet), %.1f %% at every paint; settled %.1f ms "
                        "after the last page\n",
                        rep, f.pages, 100 * f.frameShare, 100 * f.worstFrameShare, 100 * f.picturelessShare,
                        100 * f.paintShare, f.settleMs);
        }
        std::printf("  pictured at the pages' frames: %.1f %% (median of reps; goal >= 90 %%), worst twentieth of "
                    "frames %.1f %%, at every paint %.1f %%\n",
                    100 * median(frameShares), 100 * median(worstShares), 100 * median(paintShares));
        std::printf("  last page to every picture in sight painted: %.1f ms (median of reps; goal <= 50; -1: not "
                    "within a minute)\n",
                    median(settle));
        std::printf("  the fling of %.0f pages: %.0f ms wall, %.0f ms process CPU, %.0f ms GUI-thread CPU (medians)\n",
                    median(pages), median(wall), median(cpu), median(guiCpu));
        std::printf("  load averages after: %s\n", zandrelbench::loadAverages().constData());
        std::fflush(stdout);
    }

    // Background work while the grid scrolls ten pages a second at sixty
    // frames a second (down, and back up when it reaches the end), beside
    // the same work with the browser idle and the same scroll with no work,
    // interleaved repetition by repetition. Figures: the heartbeat's
    // longest gap during the work, the work's time from its start until
    // `done` holds, and the scroll's p99 frame time (the bar moved and the
    // window painted at once).
    //
    // The scroll alone takes as many frames as the scroll during the work
    // just took, so that both p99s are the same order statistic: with 60
    // frames alone beside ~150 during the work, the one was the second
    // worst frame of 60 and the other the third worst of 150. The p99 of
    // the first 60 frames alone is printed beside, as that reading was.
    // The worst frames (the top fiftieth) of each scroll are also given as
    // GUI-thread CPU beside wall: a frame that lost its processor shows far
    // less CPU than wall, a frame that did more work shows both.
    struct BackgroundWork
    {
        // What the figures call it ("import") and what one run does ("import
        // of 500 files").
        std::string noun;
        std::string whole;
        // Made ready before each run, untimed and before the heartbeat.
        std::function<void()> prepare;
        std::function<void()> start;
        std::function<bool()> done;
        // After each run, untimed: what the run leaves to check or record.
        std::function<void()> finish = {};
        // A run not done in this time fails the benchmark.
        qint64 limitMs = 600000;
    };
    void runWhileScrolling(const char* title, const std::function<BackgroundWork(ThumbView&)>& workOn)
    {
        std::printf("\n%s (load averages before: %s)\n", title, zandrelbench::loadAverages().constData());
        std::vector<double> idleMs, idleGap, busyMs, busyGap, busyGapCpu, aloneP99, aloneP99Of60, withP99, aloneP50,
            withP50, aloneWorstWall, aloneWorstCpu, withWorstWall, withWorstCpu;
        std::vector<int> withFrames;
        // Every frame of every repetition, for the p99 of them all: during
        // an import a repetition's scroll has some 240 frames.
        FrameTimes allAlone, allWith;
        const PeerFloor peer = peerRepaintFloor();
        auto view = makeView(ThumbView::Grid);
        const BackgroundWork work = workOn(*view);
        const char* const noun = work.noun.c_str();
        // The process's other threads (the work's, the scroll's workers):
        // their processor time in each run.
        std::vector<double> idleOtherCpu, busyOtherCpu, aloneOtherCpu;
        for (int rep = 0; rep < scrollRepetitions() && !m_failed; ++rep) {
            // The work with the browser idle.
            {
                double gap = 0;
                const ThreadReading before;
                idleMs.push_back(runWork(*view, work, false, gap, nullptr, nullptr));
                idleGap.push_back(gap);
                const ThreadUse use = otherThreadsUse(before);
                idleOtherCpu.push_back(use.cpuMs);
                if (rep == 0)
                    printThreadUse(("the " + work.noun + " with the browser idle").c_str(), use, idleMs.back());
            }
            // The work while the grid scrolls.
            {
                double gap = 0, gapCpu = 0;
                FrameTimes t;
                const ThreadReading before;
                busyMs.push_back(runWork(*view, work, true, gap, &gapCpu, &t));
                const ThreadUse use = otherThreadsUse(before);
                busyOtherCpu.push_back(use.cpuMs);
                if (rep == 0)
                    printThreadUse(("the " + work.noun + " while the grid scrolls").c_str(), use, busyMs.back());
                busyGap.push_back(gap);
                busyGapCpu.push_back(gapCpu);
                withP99.push_back(toolBenchPercentile(t.wall, 0.99));
                withP50.push_back(toolBenchPercentile(t.wall, 0.5));
                withFrames.push_back(int(t.wall.size()));
                const auto worst = worstFrames(t);
                withWorstWall.push_back(worst.first);
                withWorstCpu.push_back(worst.second);
                appendFrames(allWith, t);
            }
            // The scroll alone, as many frames as the scroll above.
            {
                FrameTimes t;
                const ThreadReading before;
                QElapsedTimer clock;
                clock.start();
                pacedScroll(*view, {}, t, std::max(60, withFrames.back()));
                const ThreadUse use = otherThreadsUse(before);
                aloneOtherCpu.push_back(use.cpuMs);
                if (rep == 0)
                    printThreadUse("the scroll alone", use, clock.nsecsElapsed() / 1e6);
                aloneP99.push_back(toolBenchPercentile(t.wall, 0.99));
                aloneP50.push_back(toolBenchPercentile(t.wall, 0.5));
                aloneP99Of60.push_back(
                    toolBenchPercentile(std::vector<double>(t.wall.begin(), t.wall.begin() + 60), 0.99));
                const auto worst = worstFrames(t);
                aloneWorstWall.push_back(worst.first);
                aloneWorstCpu.push_back(worst.second);
                appendFrames(allAlone, t);
            }
            std::printf("  rep %d: %s idle %.0f ms (gap %.1f), scrolling %.0f ms (gap %.1f ms, cpu %.1f); scroll "
                        "p99 alone %.2f ms (first 60 frames %.2f), with the %s %.2f ms (%d frames each); worst "
                        "frames alone %.2f ms wall %.2f cpu, with the %s %.2f wall %.2f cpu\n",
                        rep, noun, idleMs.back(), idleGap.back(), busyMs.back(), busyGap.back(), busyGapCpu.back(),
                        aloneP99.back(), aloneP99Of60.back(), noun, withP99.back(), withFrames.back(),
                        aloneWorstWall.back(), aloneWorstCpu.back(), noun, withWorstWall.back(), withWorstCpu.back());
        }
        if (m_failed)
            return;
        std::printf("  %s, browser idle: %.0f ms, longest heartbeat gap %.1f ms (medians)\n", work.whole.c_str(),
                    median(idleMs), median(idleGap));
        std::printf("  the same %s while the grid scrolls: %.0f ms (%.2f x idle; goal <= 1.5), longest "
                    "heartbeat gap %.1f ms wall, %.1f ms cpu (goal <= 50)\n",
                    noun, median(busyMs), median(busyMs) / std::max(1e-9, median(idleMs)), median(busyGap),
                    median(busyGapCpu));
        std::printf("  the process's other threads: %.0f ms of processor in the %s with the browser idle, %.0f ms "
                    "while the grid scrolls, %.0f ms in the scroll alone (medians)\n",
                    median(idleOtherCpu), noun, median(busyOtherCpu), median(aloneOtherCpu));
        std::printf("  scroll frame time p99: alone %.2f ms, during the %s %.2f ms (+%.0f %%; goal <= +25 %%); "
                    "p50 %.2f and %.2f ms\n",
                    median(aloneP99), noun, median(withP99),
                    100 * (median(withP99) / std::max(1e-9, median(aloneP99)) - 1), median(aloneP50),
                    median(withP50));
        std::printf("  the earlier reading (p99 of 60 frames alone): %.2f ms, during the %s +%.0f %%\n",
                    median(aloneP99Of60), noun, 100 * (median(withP99) / std::max(1e-9, median(aloneP99Of60)) - 1));
        std::printf("  worst fiftieth of the frames, wall and GUI-thread cpu: alone %.2f / %.2f ms, during the "
                    "%s %.2f / %.2f ms (medians)\n",
                    median(aloneWorstWall), median(aloneWorstCpu), noun, median(withWorstWall),
                    median(withWorstCpu));
        const double pooledAlone = toolBenchPercentile(allAlone.wall, 0.99);
        const double pooledWith = toolBenchPercentile(allWith.wall, 0.99);
        std::printf("  all the reps' frames together: p99 alone %.2f ms (%zu frames), during the %s %.2f ms (%zu "
                    "frames, +%.0f %%); frames off their processor over 0.5 ms: %.1f %% alone, %.1f %% during "
                    "the %s\n",
                    pooledAlone, allAlone.wall.size(), noun, pooledWith, allWith.wall.size(),
                    100 * (pooledWith / std::max(1e-9, pooledAlone) - 1), 100 * offProcessorShare(allAlone),
                    100 * offProcessorShare(allWith), noun);
        // Where a growth comes from. A batch that lands in or above the
        // rows in sight moves every cell after it, and the cells in sight
        // glide to their new places: such a frame paints what moved, where
        // a scroll step paints the strip it exposed. A frame that waited
        // for a processor lost it to other work.
        const FrameTimes stillAlone = withoutGlides(allAlone);
        const FrameTimes stillWith = withoutGlides(allWith);
        const double stillAloneP99 = toolBenchPercentile(stillAlone.wall, 0.99);
        const double stillWithP99 = toolBenchPercentile(stillWith.wall, 0.99);
        std::printf("  frames with cells gliding: %.1f %% alone, %.1f %% during the %s; p99 of the frames without: "
                    "alone %.2f ms (%zu frames), during the %s %.2f ms (%zu frames, %+.0f %%); GUI-thread cpu p99 of "
                    "all frames: alone %.2f ms, during %.2f ms; frames that waited over 0.5 ms for a processor: "
                    "%.1f %% alone, %.1f %% during\n",
                    100 * glidingShare(allAlone), 100 * glidingShare(allWith), noun, stillAloneP99,
                    stillAlone.wall.size(), noun, stillWithP99, stillWith.wall.size(),
                    100 * (stillWithP99 / std::max(1e-9, stillAloneP99) - 1), toolBenchPercentile(allAlone.cpu, 0.99),
                    toolBenchPercentile(allWith.cpu, 0.99), 100 * waitedShare(allAlone), 100 * waitedShare(allWith));
        std::printf("  the peer, a plain QGraphicsView of the same grid: a scroll step %.2f ms wall (%.2f cpu), the "
                    "same step repainting all in sight %.2f ms wall (%.2f cpu) (p50s); a frame whose cells glide "
                    "takes at least %.2f ms more than a step, %.0f %% of the p99 of the frames alone\n",
                    peer.stepWall, peer.stepCpu, peer.wholeWall, peer.wholeCpu, peer.wholeWall - peer.stepWall,
                    100 * (peer.wholeWall - peer.stepWall) / std::max(1e-9, pooledAlone));
        std::printf("  load averages after: %s\n", zandrelbench::loadAverages().constData());
        std::fflush(stdout);
    }
    // The other threads in a run, by name, those that went to sleep most
    // often first: each name's processor time, its sleeps a second and its
    // mean run between them. Runs of a tenth of a millisecond between sleeps
    // are wake-ups, each of which waits for a processor on a busy machine.
    static void printThreadUse(const char* when, const ThreadUse& use, double wallMs)
    {
        std::vector<std::pair<QByteArray, ThreadUse::Named>> names(use.byName.begin(), use.byName.end());
        std::sort(names.begin(), names.end(),
                  [](const auto& a, const auto& b) { return a.second.sleeps > b.second.sleeps; });
        const double seconds = std::max(1e-9, wallMs / 1e3);
        std::printf("    the other threads in %s: %.0f ms of processor in %.0f ms, %.0f sleeps a second; workers "
                    "woken for queued work %.0f a second, ahead of it %.0f\n",
                    when, use.cpuMs, wallMs, use.sleeps / seconds, use.woken / seconds, use.wokenAhead / seconds);
        for (size_t k = 0; k < names.size() && k < 8; ++k) {
            const ThreadUse::Named& named = names[k].second;
            std::printf("      %-16s %2d threads: %6.0f ms, %6.0f sleeps a second, %.3f ms a run\n",
                        names[k].first.constData(), named.threads, named.cpuMs,
                        named.sleeps / seconds, named.cpuMs / std::max(1.0, named.sleeps));
        }
    }

    // An import of kImportFiles files into the folder the grid shows, each
    // run from a card of its own; done when the job has ended and every new
    // version has its cell. The grid is sorted by name: the cards' files
    // ("i…") land before every catalogued version (named by its uuid,
    // "{…}"), after the earlier imports', so that once the scroll has passed
    // them each batch moves every cell in sight; past the rows in sight,
    // they ("~…") land after every cell, where no scroll of a run reaches.
    void runImportWhileScrolling(const char* title) { runImport(title, QLatin1Char('i')); }
    void runImportPastSightWhileScrolling(const char* title) { runImport(title, QLatin1Char('~')); }
    void runImport(const char* title, QChar names)
    {
        runWhileScrolling(title, [this, names](ThumbView& view) {
            // The previews of the new versions wait, as in the operations.
            PreviewManager::instance()->setPaused(true);
            auto import = std::make_shared<AssetPtr<FolderImportAsset>>();
            auto card = std::make_shared<QString>();
            BackgroundWork work;
            work.noun = "import";
            work.whole = "import of " + std::to_string(kImportFiles) + " files";
            work.prepare = [this, card, names] { *card = writeCard(names); };
            work.start = [this, import, card] { *import = startImport(*card); };
            work.done = [this, &view, import] {
                return *import && (*import)->valid() && !(*import)->isQueued()
                       && view.cellCount() == m_versions + kImportFiles && view.filter()->settled();
            };
            work.finish = [this, &view, import] {
                if (*import && (*import)->waitList()->error() != 0)
                    std::printf("  the import ended with error %d\n", (*import)->waitList()->error());
                m_versions = view.cellCount();
            };
            return work;
        });
    }

    // Rebuild Previews on a fixed selection of the catalog's versions (each
    // with its own JPEG master), the preview manager running as in the
    // program; done when the queue writer has written every row and the
    // manager has built the preview of each of them.
    void runRebuildWhileScrolling(const char* title)
    {
        runWhileScrolling(title, [this](ThumbView& view) {
            // The batch engine that builds the previews, woken by its queues
            // as the program's start-up sets it up; once, as there.
            static const bool batchOutput = [] {
                BatchOutput::install();
                return true;
            }();
            (void)batchOutput;
            // The batch engine serves the queues the globals list, as the
            // program's start-up lists the built-in ones there.
            if (globals && !globals->batchQueues().contains(PreviewManager::instance()))
                globals->addBatchQueue(PreviewManager::instance());
            // Every batch item names its outputs with the rename engine, a
            // preview's too: without it each item fails in its set-up, and
            // nothing is rendered or written.
            if (globals && !globals->renamer) {
                Rename::installItemReader(&BatchItem::readForRename);
                globals->adopt(globals->renamer, new Rename);
            }
            // The import's runs pause the previews; these build them.
            PreviewManager::instance()->setPaused(false);
            const QVector<FilterEntry>* entries = view.filter()->entries();
            const int count = entries ? std::min(rebuildVersions(), entries->size()) : 0;
            m_rebuildSelection = std::make_unique<SelectionList>();
            m_rebuildSelection->beginChange();
            for (int i = 0; i < count; ++i) {
                SelectionRecord record(entries->at(i).hid, entries->at(i).parentId, entries->at(i).id);
                record.flags = SelectionRecord::Visible;
                m_rebuildSelection->addItem(record);
            }
            m_rebuildSelection->endChange();
            // Rebuild Previews acts on the top browser's selection: this one.
            ActOnVersions::Hooks hooks;
            hooks.topSelection = [this] { return m_rebuildSelection.get(); };
            ActOnVersions::installHooks(hooks);
            BackgroundWork work;
            work.noun = "rebuild";
            work.whole = "rebuild of " + std::to_string(count) + " previews";
            // Each run from an empty queue: the rows of the run before are
            // deleted (the manager does so a few seconds after they finished),
            // else the rebuild's rows for the same versions would be ignored
            // as queued already.
            work.prepare = [this] {
                if (!waitFor([] { return previewQueueEmpty(); }, 60000))
                    fail(previewState("the preview queue was not empty a minute after the last rebuild"));
            };
            // Rows an earlier run left are taken up, as at the program's start.
            PreviewManager::instance()->init();
            // An item that fails is removed and counted as completed like
            // one that wrote its preview: the failures are counted from the
            // batch engine's warnings, so that a run that renders nothing
            // fails the benchmark instead of timing it.
            work.start = [] {
                s_failedItems.store(0);
                s_previousHandler = qInstallMessageHandler(countFailedItems);
                Commander::instance()->rebuildPreviews();
            };
            work.done = [count] { return previewsBuilt(count); };
            work.finish = [this, count] {
                qInstallMessageHandler(s_previousHandler);
                if (!previewsBuilt(count))
                    fail(previewState("the rebuild did not build every queued preview"));
                if (s_failedItems.load() != 0)
                    fail(std::to_string(s_failedItems.load()) + " of the rebuild's " + std::to_string(count)
                         + " preview items failed");
            };
            // A few seconds' work: minutes mean it does not progress.
            work.limitMs = 120000;
            return work;
        });
        ActOnVersions::installHooks({});
    }
    bool failed() const { return m_failed; }

private:
    static inline std::atomic<int> s_failedItems{0};
    static inline QtMessageHandler s_previousHandler = nullptr;
    static void countFailedItems(QtMsgType type, const QMessageLogContext& context, const QString& message)
    {
        if (type == QtWarningMsg && message.startsWith(QLatin1String("BatchAsset: version"))
            && message.contains(QLatin1String("failed:")))
            s_failedItems.fetch_add(1);
        if (s_previousHandler)
            s_previousHandler(type, context, message);
    }
    struct FlingFigures
    {
        double frameShare = 0;
        double worstFrameShare = 0;
        double paintShare = 0;
        double picturelessShare = 0;
        double settleMs = -1;
        double wallMs = 0;
        double cpuMs = 0;
        double guiCpuMs = 0;
        int pages = 0;
    };
    static constexpr qint64 kPageMs = 100;
    // Counts the viewport's paints, whoever asks for them.
    class PaintCounter : public QObject
    {
    public:
        bool eventFilter(QObject*, QEvent* event) override
        {
            if (event->type() == QEvent::Paint)
                ++paints;
            return false;
        }
        int paints = 0;
    };
    // Runs the event loop, sleeping in it as the program's does, until the
    // clock reaches `until` ms; `after` is called after every turn.
    static void runLoopUntil(const QElapsedTimer& clock, qint64 until, const std::function<void()>& after = {})
    {
        QTimer wake;
        wake.setSingleShot(true);
        while (clock.elapsed() < until) {
            wake.start(int(std::max<qint64>(1, until - clock.elapsed())));
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
            if (after)
                after();
        }
    }
    FlingFigures fling(ThumbView& view)
    {
        FlingFigures f;
        QScrollBar* bar = view.verticalScrollBar();
        std::vector<int> values = pageValues(bar, false);
        bool ok = false;
        const int limit = qEnvironmentVariableIntValue("ZANDREL_BENCH_FLING_PAGES", &ok);
        if (ok && limit > 0 && size_t(limit) < values.size())
            values.resize(size_t(limit));
        PaintCounter counter;
        view.viewport()->installEventFilter(&counter);
        std::vector<double> frameShares;
        double paintShares = 0;
        double pictureless = 0;
        int paintsCounted = 0;
        int seen = 0;
        const auto countPaints = [&] {
            if (counter.paints != seen) {
                seen = counter.paints;
                paintShares += picturedShare(view);
                ++paintsCounted;
            }
        };
        const double cpuStart = toolBenchCpuMs();
        const double guiStart = toolBenchThreadCpuMs();
        QElapsedTimer clock;
        clock.start();
        for (size_t k = 0; k < values.size(); ++k) {
            runLoopUntil(clock, qint64(k) * kPageMs, countPaints);
            bar->setValue(values[k]);
            view.viewport()->repaint();
            seen = counter.paints;
            const double share = picturedShare(view);
            frameShares.push_back(share);
            pictureless += picturelessShare(view);
            paintShares += share;
            ++paintsCounted;
        }
        f.wallMs = clock.nsecsElapsed() / 1e6;
        f.cpuMs = toolBenchCpuMs() - cpuStart;
        f.guiCpuMs = toolBenchThreadCpuMs() - guiStart;
        f.settleMs = settleMs(view);
        view.viewport()->removeEventFilter(&counter);
        f.pages = int(values.size());
        double sum = 0;
        for (double share : frameShares)
            sum += share;
        f.frameShare = frameShares.empty() ? 0 : sum / frameShares.size();
        f.worstFrameShare = toolBenchPercentile(frameShares, 0.05);
        f.paintShare = paintsCounted > 0 ? paintShares / paintsCounted : 0;
        f.picturelessShare = frameShares.empty() ? 0 : pictureless / frameShares.size();
        return f;
    }
    static void appendFrames(FrameTimes& all, const FrameTimes& t)
    {
        all.wall.insert(all.wall.end(), t.wall.begin(), t.wall.end());
        all.cpu.insert(all.cpu.end(), t.cpu.begin(), t.cpu.end());
        all.queued.insert(all.queued.end(), t.queued.begin(), t.queued.end());
        all.gliding.insert(all.gliding.end(), t.gliding.begin(), t.gliding.end());
    }
    // The frames during which no cell glided.
    static FrameTimes withoutGlides(const FrameTimes& t)
    {
        FrameTimes still;
        for (size_t k = 0; k < t.wall.size() && k < t.gliding.size(); ++k) {
            if (t.gliding[k])
                continue;
            still.wall.push_back(t.wall[k]);
            still.cpu.push_back(t.cpu[k]);
            if (k < t.queued.size())
                still.queued.push_back(t.queued[k]);
        }
        return still;
    }
    static double glidingShare(const FrameTimes& t)
    {
        const auto gliding = std::count(t.gliding.begin(), t.gliding.end(), true);
        return t.gliding.empty() ? 0.0 : double(gliding) / double(t.gliding.size());
    }
    // The share of the frames that waited over half a millisecond for a
    // processor; -1 where the waits are not known.
    static double waitedShare(const FrameTimes& t)
    {
        if (t.queued.empty() || t.queued.size() != t.wall.size())
            return -1;
        const auto waited = std::count_if(t.queued.begin(), t.queued.end(), [](double ms) { return ms > 0.5; });
        return double(waited) / double(t.queued.size());
    }
    // The share of the frames whose wall time exceeds the GUI thread's CPU
    // time in them by over half a millisecond: frames that waited for their
    // processor or for another thread.
    static double offProcessorShare(const FrameTimes& t)
    {
        size_t off = 0;
        for (size_t k = 0; k < t.wall.size() && k < t.cpu.size(); ++k)
            off += t.wall[k] - t.cpu[k] > 0.5 ? 1 : 0;
        return t.wall.empty() ? 0.0 : double(off) / double(t.wall.size());
    }
    // The mean wall and GUI-thread CPU of the worst fiftieth of the frames
    // (at least two), worst by wall.
    static std::pair<double, double> worstFrames(const FrameTimes& t)
    {
        std::vector<size_t> order(t.wall.size());
        for (size_t k = 0; k < order.size(); ++k)
            order[k] = k;
        std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return t.wall[a] > t.wall[b]; });
        const size_t count = std::min(order.size(), std::max<size_t>(2, order.size() / 50));
        double wall = 0, cpu = 0;
        for (size_t k = 0; k < count; ++k) {
            wall += t.wall[order[k]];
            cpu += t.cpu[order[k]];
        }
        return count ? std::make_pair(wall / count, cpu / count) : std::make_pair(0.0, 0.0);
    }
    // Ten pages a second as a display shows a scroll: sixty frames a
    // second, each the bar moved a sixth of a page (down, back up at the
    // end) and painted at once as the window paints it, until `done` says
    // so or, with none, `frames` were taken. At a frame a page, an
    // import's scroll had some 40 frames a repetition, whose p99 was their
    // worst frame: two halves of one program, six runs each, gave medians
    // of +18 % and +138 % for the same figure.
    static constexpr int kFramesPerPage = 6;
    void pacedScroll(ThumbView& view, const std::function<bool()>& done, FrameTimes& t, int frames,
                     qint64 limitMs = 600000)
    {
        QScrollBar* bar = view.verticalScrollBar();
        QElapsedTimer clock;
        clock.start();
        int step = std::max(1, bar->pageStep() / kFramesPerPage);
        for (int k = 0; done ? !done() : k < frames; ++k) {
            if (done && clock.elapsed() > limitMs)
                break;
            runLoopUntil(clock, qint64(k) * kPageMs / kFramesPerPage);
            int value = bar->value() + step;
            if (value > bar->maximum() || value < bar->minimum()) {
                step = -step;
                value = bar->value() + step;
            }
            timedFrame(view, bar, value, t, true);
        }
    }
    // Runs `work`, scrolling the grid meanwhile with `scroll`; the wall ms
    // until it is done, the heartbeat's longest gap in `gap`. A run that is
    // not done within the waits' bound fails the benchmark.
    double runWork(ThumbView& view, const BackgroundWork& work, bool scroll, double& gap, double* gapCpu,
                   FrameTimes* t)
    {
        work.prepare();
        m_heartbeat.start();
        QElapsedTimer clock;
        clock.start();
        work.start();
        if (scroll)
            pacedScroll(view, work.done, *t, 0, work.limitMs);
        else
            waitFor(work.done, work.limitMs);
        const double ms = clock.nsecsElapsed() / 1e6;
        gap = m_heartbeat.stop();
        if (gapCpu)
            *gapCpu = m_heartbeat.longestCpu();
        if (!work.done())
            fail("the " + work.noun + " was not done within " + std::to_string(work.limitMs / 1000) + " s");
        if (work.finish)
            work.finish();
        return ms;
    }
    void fail(const std::string& why)
    {
        std::fprintf(stderr, "%s\n", why.c_str());
        m_failed = true;
    }
    // How many versions Rebuild Previews rebuilds:
    // ZANDREL_BENCH_REBUILD_VERSIONS, or four times an import's files. The
    // bench's photos are small, so 500 previews take under two seconds quiet
    // on six cores, some twenty frames: too few for a p99. 2,000 take some
    // 7 s quiet and 18 s beside stress-ng, a scroll of over 200 frames.
    static int rebuildVersions()
    {
        bool ok = false;
        const int asked = qEnvironmentVariableIntValue("ZANDREL_BENCH_REBUILD_VERSIONS", &ok);
        return ok && asked > 0 ? asked : 4 * kImportFiles;
    }
    // `what`, with the queue writer's and the preview manager's state.
    static std::string previewState(const std::string& what)
    {
        PreviewManager* manager = PreviewManager::instance();
        char state[320];
        std::snprintf(state, sizeof state,
                      ": writer %s, manager %s%s, %d waiting, %d active, %d remaining, %d completed (%d listed), "
                      "%d rows",
                      Commander::instance()->previewQueueWriter().idle() ? "idle" : "busy",
                      manager->isIdle() ? "idle" : "busy", manager->isPaused() ? " and paused" : "",
                      manager->totalCount(), manager->activeCount(), manager->remaining(), manager->completed(),
                      manager->completedVersions().size(), CatalogTables::instance().importPreviewTable().count());
        return what + state;
    }
    // No preview row is left in the queue and the manager holds no item.
    static bool previewQueueEmpty()
    {
        PreviewManager* manager = PreviewManager::instance();
        return manager->isIdle() && manager->totalCount() + manager->activeCount() == 0
               && CatalogTables::instance().importPreviewTable().count() == 0;
    }
    // The preview of every row written is built, and `count` were built since
    // the manager last went from idle to busy. The table is read only once
    // the cheap signs agree: the writer hands its rows to the manager through
    // a call that may be retried later, which leaves the manager idle (and
    // its count the last run's) for a while after the rows are written.
    static bool previewsBuilt(int count)
    {
        PreviewManager* manager = PreviewManager::instance();
        if (!Commander::instance()->previewQueueWriter().idle() || !manager->isIdle()
            || manager->totalCount() + manager->activeCount() != 0 || manager->completed() < count)
            return false;
        // Finished rows stay in the table a few seconds, listed as completed.
        const int rows = CatalogTables::instance().importPreviewTable().count();
        return rows >= 0 && rows - manager->completedVersions().size() <= 0;
    }
    void printBlocks()
    {
        std::printf("  the GUI thread's longest block (a 5 ms heartbeat's longest gap) and its longest own-CPU "
                    "stretch between beats, median of reps:\n");
        for (auto it = m_blocks.cbegin(); it != m_blocks.cend(); ++it)
            std::printf("    %-34s %8.1f ms wall, %8.1f ms cpu (goal <= 50)\n", it->first.c_str(),
                        median(it->second), median(m_blocksCpu[it->first]));
        m_blocks.clear();
        m_blocksCpu.clear();
    }
    // Operations on the bound grid, each from the event loop until the
    // filter has settled and the glide ended, under the heartbeat.
    void viewOperations(ThumbView& view)
    {
        ThumbFilter* filter = view.filter();
        FilterSpec ratingAtLeast3;
        ratingAtLeast3.setFlagWord(0x38 << 1 | 0x3f << 7 | 7 << 13);
        ratingAtLeast3.showSelected = true;
        FilterSpec none;
        none.setFlagWord(FilterSpec::kNoCondition);
        none.showSelected = true;
        // The import's card is written before its heartbeat starts.
        AssetPtr<FolderImportAsset> import;
        const QString card = writeCard();
        struct Operation
        {
            const char* name;
            std::function<void()> start;
            // What else must hold for the operation to count as done.
            std::function<bool()> done;
            // Made ready before the heartbeat starts.
            std::function<void()> before = {};
        };
        // Rebuild Previews acts on the top browser's selection: this view's.
        ActOnVersions::Hooks hooks;
        hooks.topSelection = [&view] { return view.selection(); };
        ActOnVersions::installHooks(hooks);
        // The previews themselves are not built: queued rows only.
        PreviewManager::instance()->setPaused(true);
        const Operation operations[] = {
            {"sort key: date", [&] { filter->setSort1(1); }, {}},
            {"sort key: ISO (EXIF)", [&] { filter->setSort1(9); }, {}},
            {"sort order", [&] { filter->setOrders(ThumbFilter::Descending); }, {}},
            {"filter: rating >= 3", [&] { filter->setFilterSpec(ratingAtLeast3); }, {}},
            {"no filter, name ascending",
             [&] {
                 filter->setFilterSpec(none);
                 filter->setOrders(ThumbFilter::Ascending);
                 filter->setSort1(0);
             },
             {}},
            // With no filter, so that every one of the 100,000 is selected:
            // the catalog's versions are unrated, and after the rating
            // filter select all selected none. Both go the user's way, as
            // undoable commands of the view.
            {"select all", [&] { view.selectAll(); }, {}},
            // Every version selected: as many queue rows as versions, on an
            // empty queue each time.
            {"preview rebuild (all selected)",
             [&] { Commander::instance()->rebuildPreviews(); },
             [&] { return Commander::instance()->previewQueueWriter().idle(); },
             [&] {
                 BSqlQuery query(DbManager::instance()->rootConnection(), true);
                 query.exec(QStringLiteral("DELETE FROM ImportPreview"));
             }},
            {"select none", [&] { view.selectNone(); }, {}},
            // The import job as the import dialog starts it, copying the
            // card's files flat into the folder the view shows; done when
            // the job has ended and every new version has its cell.
            {"import of 500 files into the folder",
             [&] { import = startImport(card); },
             [&] {
                 return import && import->valid() && !import->isQueued()
                        && view.cellCount() == m_versions + kImportFiles;
             }},
        };
        for (const Operation& operation : operations) {
            if (operation.before)
                operation.before();
            bool started = false;
            m_heartbeat.start();
            QTimer::singleShot(0, [&] {
                operation.start();
                started = true;
            });
            waitFor([&] {
                return started && filter->settled() && !AssetHub::instance()->hasPending() && !view.isAnimating()
                       && (!operation.done || operation.done());
            });
            m_blocks[operation.name].push_back(m_heartbeat.stop());
            m_blocksCpu[operation.name].push_back(m_heartbeat.longestCpu());
        }
        if (import && import->waitList()->error() != 0)
            std::printf("  the import ended with error %d\n", import->waitList()->error());
        m_versions = view.cellCount();
    }
    // kImportFiles small JPEGs of a few sizes in a new folder, named apart
    // from every earlier card's.
    QString writeCard(QChar names = QLatin1Char('i'))
    {
        if (m_cardJpegs.isEmpty())
            for (int k = 0; k < 8; ++k)
                m_cardJpegs << (k % 4 == 3 ? cameratest::makeJpeg(240, 360) : cameratest::makeJpeg(360 + 8 * k, 240));
        const QString folder = m_cards.filePath(QStringLiteral("card%1").arg(m_cardsWritten));
        QDir().mkpath(folder);
        for (int i = 0; i < kImportFiles; ++i) {
            const QByteArray& jpeg = m_cardJpegs.at(i % m_cardJpegs.size());
            QFile file(QStringLiteral("%1/%2%3-%4.jpg")
                           .arg(folder)
                           .arg(names)
                           .arg(m_cardsWritten)
                           .arg(i, 4, 10, QLatin1Char('0')));
            if (!file.open(QIODevice::WriteOnly) || file.write(jpeg) != jpeg.size())
                std::fprintf(stderr, "cannot write %s\n", qPrintable(file.fileName()));
        }
        ++m_cardsWritten;
        return folder;
    }
    AssetPtr<FolderImportAsset> startImport(const QString& card)
    {
        ImportSettings settings;
        settings.MoveCopy = 1;
        settings.Organize = 1;
        settings.ImportPath = card;
        settings.LibraryUuid = DbManager::instance()->guidOf(m_catalog.catalog()).toString();
        settings.LibraryID = m_catalog.folderId.row();
        ImportJobTable::ImportJob job;
        job.db = DbManager::instance()->guidOf(m_catalog.catalog());
        job.data = BString(settings.toString());
        const QUuid uid = BUuid::createUuid();
        if (CatalogTables::instance().importJobTable().createJob(job, uid).uid != uid) {
            std::fprintf(stderr, "the import job could not be recorded\n");
            return {};
        }
        AssetPtr<FolderImportAsset> run(new FolderImportAsset(uid));
        run->waitRedispatch()->unlock();
        return run;
    }
    // The peer's floor under a frame whose cells glide: a plain
    // QGraphicsView of pixmap items on the same grid, scrolled a sixth of a
    // page a frame as the window paints it, alternately as a scroll step
    // (the strip it exposed) and as the same step with everything in sight
    // repainted, as cells that all moved must be. The p50s of each.
    struct PeerFloor
    {
        double stepWall = 0, stepCpu = 0, wholeWall = 0, wholeCpu = 0;
    };
    PeerFloor peerRepaintFloor()
    {
        QGraphicsScene scene;
        fillPeerScene(scene, 6000);
        QGraphicsView view(&scene);
        showPeerView(view);
        QScrollBar* bar = view.verticalScrollBar();
        const int step = std::max(1, bar->pageStep() / kFramesPerPage);
        FrameTimes strip, whole;
        for (int k = 0; k < 240 && bar->value() + step <= bar->maximum(); ++k) {
            // What is due is painted first, so that a step moves the pixels.
            QEvent due(QEvent::UpdateRequest);
            QCoreApplication::sendEvent(view.window(), &due);
            const bool repaintAll = k % 2 == 1;
            if (repaintAll)
                view.viewport()->update();
            timedFrame(view, bar, bar->value() + step, repaintAll ? whole : strip, true);
        }
        return {median(strip.wall), median(strip.cpu), median(whole.wall), median(whole.cpu)};
    }
    // The peer's scene: `items` pixmap items on the grid's pitch.
    void fillPeerScene(QGraphicsScene& scene, int items) const
    {
        scene.setItemIndexMethod(QGraphicsScene::NoIndex);
        const int pitch = kBox + 4;
        const int columns = (kPane.width() - 20) / pitch;
        for (int i = 0; i < items; ++i) {
            auto* item = scene.addPixmap(m_pixmaps.at(i % m_pixmaps.size()));
            item->setPos((i % columns) * pitch + 2, (i / columns) * pitch + 2);
        }
    }
    static void showPeerView(QGraphicsView& view)
    {
        view.setFrameShape(QFrame::NoFrame);
        view.resize(kPane);
        toolBenchShowExposed(view);
    }
    void graphicsAnchor(FrameTimes& t)
    {
        QGraphicsScene scene;
        fillPeerScene(scene, kThumbViewScrollVersions);
        QGraphicsView view(&scene);
        showPeerView(view);
        scrollPages(view, view.verticalScrollBar(), true, t);
    }
    static void setUpListView(QListView& view, IconModel& model)
    {
        view.setViewMode(QListView::IconMode);
        view.setUniformItemSizes(true);
        view.setIconSize(QSize(kBox, kBox));
        view.setGridSize(QSize(kBox + 4, kBox + 4));
        view.setModel(&model);
        view.resize(kPane);
        toolBenchShowExposed(view);
    }
    void listAnchor(FrameTimes& t)
    {
        IconModel model(m_pixmaps);
        QListView view;
        setUpListView(view, model);
        scrollPages(view, view.verticalScrollBar(), true, t);
    }
    // The grid and the list view scrolled in step, a run of frames of one
    // and then of the other (which goes first alternates): the machine's
    // load, which moves over seconds, weighs on both alike, so their ratio
    // holds still where the ratio of whole passes follows the load. Runs
    // and not single frames, since the first frame after a switch finds
    // the caches holding the other view.
    void stepwise(FrameTimes& grid, FrameTimes& list)
    {
        constexpr size_t kRun = 25;
        auto view = makeView(ThumbView::Grid);
        IconModel model(m_pixmaps);
        QListView anchor;
        setUpListView(anchor, model);
        QScrollBar* gridBar = view->verticalScrollBar();
        QScrollBar* listBar = anchor.verticalScrollBar();
        const std::vector<int> gridValues = pageValues(gridBar, true);
        const std::vector<int> listValues = pageValues(listBar, true);
        const size_t frames = std::max(gridValues.size(), listValues.size());
        for (size_t start = 0; start < frames; start += kRun) {
            const size_t end = std::min(frames, start + kRun);
            for (int turn = 0; turn < 2; ++turn) {
                const bool gridNow = (turn == 0) == ((start / kRun) % 2 == 0);
                for (size_t i = start; i < end; ++i) {
                    if (gridNow && i < gridValues.size())
                        timedFrame(*view, gridBar, gridValues[i], grid);
                    else if (!gridNow && i < listValues.size())
                        timedFrame(anchor, listBar, listValues[i], list);
                }
            }
        }
    }
    // Runs the event loop until `done` holds or `limitMs` have passed; false
    // for the latter.
    static bool waitFor(const std::function<bool()>& done, qint64 limitMs = 600000)
    {
        QElapsedTimer timer;
        timer.start();
        while (!done()) {
            if (timer.elapsed() >= limitMs)
                return false;
            QCoreApplication::processEvents();
            QThread::usleep(200);
        }
        return true;
    }

    static constexpr int kImportFiles = 500;

    ScrollCatalog m_catalog;
    // The versions the folder holds: each repetition's import adds to them.
    int m_versions = kThumbViewScrollVersions;
    QTemporaryDir m_cards;
    int m_cardsWritten = 0;
    QList<QByteArray> m_cardJpegs;
    AssetPtr<NContainerAsset> m_query;
    QList<QPixmap> m_pixmaps;
    ToolBenchHeartbeat m_heartbeat;
    // The versions Rebuild Previews acts on.
    std::unique_ptr<SelectionList> m_rebuildSelection;
    bool m_failed = false;
    std::map<std::string, std::vector<double>> m_blocks;
    std::map<std::string, std::vector<double>> m_blocksCpu;
};

// One of the bench's runs on a fresh catalog: beside stress-ng first, under
// `loadedTitle`, then quiet. ZANDREL_BENCH_QUIET_ONLY leaves the loaded half
// out, for a run beside a load of one's own choosing.
void runLoadedThenQuiet(benchmark::State& state, void (ScrollBench::*run)(const char*), const QByteArray& loadedTitle)
{
    for (auto _ : state) {
        ScrollBench bench;
        if (!bench.setUp()) {
            state.SkipWithError("the catalog could not be made");
            return;
        }
        if (!qEnvironmentVariableIsSet("ZANDREL_BENCH_QUIET_ONLY")) {
            zandrelbench::CoreLoad load;
            if (!zandrelbench::loadRunsOrSkip(load, state))
                return;
            (bench.*run)(loadedTitle.constData());
        }
        if (!bench.failed())
            (bench.*run)("quiet");
        if (bench.failed())
            state.SkipWithError("a run was not done; see the messages above");
    }
}

void BM_ThumbViewScrollAgainstPlainViews(benchmark::State& state)
{
    runLoadedThenQuiet(state, &ScrollBench::run,
                       QByteArray("loaded: stress-ng, ")
                           .append(QByteArray::number(zandrelbench::CoreLoad::stressWorkers()))
                           .append(" busy workers"));
}

BENCHMARK(BM_ThumbViewScrollAgainstPlainViews)->Unit(benchmark::kSecond)->Iterations(1);

// The GUI thread's blocks alone, loaded then quiet: the scroll benchmark's
// heartbeat figures in minutes rather than the hour its scrolls take on a
// loaded machine.
void BM_ThumbViewOperationsHeartbeat(benchmark::State& state)
{
    for (auto _ : state) {
        ScrollBench bench;
        if (!bench.setUp()) {
            state.SkipWithError("the catalog could not be made");
            return;
        }
        {
            zandrelbench::CoreLoad load;
            if (!zandrelbench::loadRunsOrSkip(load, state))
                return;
            bench.runOperations("loaded: stress-ng busy on every core");
        }
        bench.runOperations("quiet");
    }
}

BENCHMARK(BM_ThumbViewOperationsHeartbeat)->Unit(benchmark::kSecond)->Iterations(1);

// The pictures at a paced fling, loaded then quiet.
void BM_ThumbViewPacedFling(benchmark::State& state)
{
    runLoadedThenQuiet(state, &ScrollBench::runFling, "loaded: stress-ng busy workers");
}

BENCHMARK(BM_ThumbViewPacedFling)->Unit(benchmark::kSecond)->Iterations(1);

// An import into the shown folder while the grid scrolls, loaded then quiet.
void BM_ThumbViewImportWhileScrolling(benchmark::State& state)
{
    runLoadedThenQuiet(state, &ScrollBench::runImportWhileScrolling, "loaded: stress-ng busy workers");
}

BENCHMARK(BM_ThumbViewImportWhileScrolling)->Unit(benchmark::kSecond)->Iterations(1);

// The same import, its files named to land past every cell.
void BM_ThumbViewImportPastSightWhileScrolling(benchmark::State& state)
{
    runLoadedThenQuiet(state, &ScrollBench::runImportPastSightWhileScrolling, "loaded: stress-ng busy workers");
}

BENCHMARK(BM_ThumbViewImportPastSightWhileScrolling)->Unit(benchmark::kSecond)->Iterations(1);

// Rebuild Previews of a fixed selection while the grid scrolls, loaded then
// quiet.
void BM_ThumbViewRebuildWhileScrolling(benchmark::State& state)
{
    runLoadedThenQuiet(state, &ScrollBench::runRebuildWhileScrolling, "loaded: stress-ng busy workers");
}

BENCHMARK(BM_ThumbViewRebuildWhileScrolling)->Unit(benchmark::kSecond)->Iterations(1);

} // namespace
