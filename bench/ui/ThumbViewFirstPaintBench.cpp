// The first paint after opening a folder of 500 catalogued versions with
// stored thumbnails: from setContainer on a 1600 × 1000 grid at box 173 to
// the first paint in which every visible cell drew its picture. Opening a
// folder lets its cells fade in over the view's time line, a fixed
// animation that no work shortens: the paint in which every picture is
// opaque, at its end, is reported beside, with when the fade started and
// how long it was set to run.
//
// The floor, in the same run: the plain SQLite C API reading those cells'
// stored thumbnails from the catalog's thumbnail file and libjpeg-turbo
// decoding them at the size the cells show, on one thread, then drawing
// them into their cells of a window of the view's size, as the
// photographer waits for them on screen.
// The view's first paint with its pictures comes at the fade's first step,
// 20 ms after the fade starts (the step at its start draws them fully
// transparent), so the floor the goal is set against shows its pictures
// with the same fade, started at once as its reading begins: its first
// paint drawing them is the first step after they are decoded. The floor
// drawn without a fade and the decoding alone are printed beside. Engine
// and floor alternate repetition by repetition; medians of wall and process
// CPU time are printed, quiet and with stress-ng on every core
// (ZANDREL_BENCH_QUIET_ONLY leaves the loaded half out).
#include "BenchAnchor.h"
#include "BenchCamera.h"
#include "BenchLoad.h"
#include "ToolBenchCatalog.h"
#include "WriterFixture.h"

#include "catalog/engine/CatalogVfs.h"
#include "catalog/engine/DbManager.h"
#include "commands/selection/Commander.h"
#include "library/containers/NContainerAsset.h"
#include "library/containers/RefinementStrings.h"
#include "ui/browser/grid/ThumbItem.h"
#include "ui/browser/grid/ThumbView.h"

#include <QCoreApplication>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QThread>
#include <QTimeLine>
#include <QTimer>
#include <QWidget>

#include <benchmark/benchmark.h>
#include <sqlite3.h>
#ifdef ZANDREL_HAVE_TURBOJPEG
#include <turbojpeg.h>
#endif

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

constexpr int kFirstPaintVersions = 500;
constexpr int kFirstPaintRepetitions = 5;

// The floor's window: the decoded pictures drawn into the view's cells, at
// an opacity, over the view's background.
class FloorWindow : public QWidget
{
public:
    struct Picture
    {
        QRect cell;
        QImage image;
    };
    std::vector<Picture> pictures;
    double opacity = 1;
    // Whether the last paint drew every picture at an opacity above 0.
    bool drewPictures = false;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), QColor(0x27, 0x27, 0x27));
        painter.setOpacity(opacity);
        // Each picture is already at its shown size, centred in its cell.
        for (const Picture& picture : pictures) {
            const QSize size = picture.image.size();
            painter.drawImage(picture.cell.center() - QPoint(size.width() / 2, size.height() / 2), picture.image);
        }
        drewPictures = !pictures.empty() && opacity > 0;
    }
};

// One run of the floor, in wall ms from its start; `cpu` and `waited`
// until `drawn`.
struct FloorTimes
{
    double decoded = -1;
    double drawn = -1;
    double opacity = 0;
    double cpu = 0;
    double waited = 0;
};

// One opening of the folder, in wall ms from setContainer (-1: not
// reached); `cpu` and `waited` until `drawn`.
struct FirstPaintTimes
{
    double drawn = -1;
    double opacity = 0;
    double cpu = 0;
    double waited = 0;
    double placed = -1;
    double ownPaint = -1;
    double fadeStarted = -1;
    double fadeLength = 0;
    double shown = -1;
    double complete = -1;
};

class FirstPaintCatalog : public writertest::WriterFixture
{
public:
    FirstPaintCatalog()
    {
        toolBenchScheduler();
        WriterFixture::SetUp();
        openRootDatabase();
        DbManager::instance()->mount(m_catalog);
        dngtest::DngOptions options = writertest::pictureDngOptions(360, 240);
        useBenchCamera(options);
        const QByteArray picture = dngtest::dngBytes(options);
        for (int i = 0; i < kFirstPaintVersions && m_ok; ++i) {
            const Version v = catalogued(QStringLiteral("f%1.dng").arg(i, 3, 10, QLatin1Char('0')), picture);
            m_ok = v && write(v) == 0;
        }
        QDirIterator files(m_dir.path(), {QStringLiteral("thumbs")}, QDir::Files, QDirIterator::Subdirectories);
        if (files.hasNext())
            m_thumbsFile = files.next();
        m_ok = m_ok && !m_thumbsFile.isEmpty();
        // Looked up once here: the program knows a folder's id from its
        // folder tree when the photographer opens it, it does not search the
        // catalog's paths for it.
        if (m_ok)
            m_folderId = imageFolder()->id();
    }
    void TestBody() override {}
    bool ok() const { return m_ok; }

    AssetPtr<NContainerAsset> folder()
    {
        AssetPtr<NContainerAsset> query(new NContainerAsset);
        query->initialize(RefinementStrings(), QList<DbID>{m_folderId}, false);
        return query;
    }
    // The engine, in wall ms from binding: `drawn` when the first paint in
    // which every visible cell drew its picture was done (each cell tells
    // at which opacity its last paint drew it; `opacity` is the least), with
    // the process's CPU ms until then; `shown` when every visible cell
    // showed its picture opaque, the fade-in over (`fadeStarted` and
    // `fadeLength` are when the fade began and its set length, -1 and 0
    // for none); the thumbnail rows of the cells it showed.
    // `waited` is how long the process's threads were ready to run but
    // waited for a processor until `shown`.
    // `placed` is when the filter's order was placed (every cell counted),
    // the rest of the wall time went on the pictures. `ownPaint` is when
    // every visible cell had its picture and the events its arrival posted
    // were handled; `complete` when the benchmark's repaint of the whole
    // viewport after that was done (it repaints every cell, which the
    // program does not).
    bool showOnce(FirstPaintTimes& t, QList<qint64>& shownRows, QList<QRect>& shownCells)
    {
        double& shown = t.shown;
        double& placed = t.placed;
        ThumbView view;
        view.setMode(ThumbView::Grid);
        view.resize(1600, 1000);
        view.show();
        QMetaObject::invokeMethod(&view, "zoomChanged", Q_ARG(int, 173));
        // The window is up and painted before the folder opens, as when a
        // photographer opens one: its first exposure is not counted.
        toolBenchShowExposed(view);
        const std::map<int, qint64> waitsBefore = toolBenchRunQueueWaits();
        const double cpuStart = toolBenchCpuMs();
        QElapsedTimer clock;
        clock.start();
        t = FirstPaintTimes();
        auto* fade = view.findChild<QTimeLine*>();
        QMetaObject::Connection fadeWatch;
        if (fade)
            fadeWatch = QObject::connect(fade, &QTimeLine::stateChanged, [&](QTimeLine::State now) {
                if (now == QTimeLine::Running && t.fadeStarted < 0) {
                    t.fadeStarted = clock.nsecsElapsed() / 1e6;
                    t.fadeLength = fade->duration();
                }
            });
        view.setContainer(folder());
        // Checked after every event the loop handles: the paint that shows
        // the last picture ends inside one of them.
        auto checkShown = [&] {
            if (t.drawn < 0 && allVisiblePainted(view, false, &t.opacity)) {
                t.drawn = clock.nsecsElapsed() / 1e6;
                t.cpu = toolBenchCpuMs() - cpuStart;
                t.waited = toolBenchRunQueueWaitMs(waitsBefore);
            }
            if (t.drawn >= 0 && shown < 0 && allVisiblePainted(view, true, nullptr))
                shown = clock.nsecsElapsed() / 1e6;
        };
        while (clock.elapsed() < 60000) {
            // The pictures reach the cells only through events: the loop
            // sleeps until one comes, as the program's does, rather than
            // polling the cells, whose lock the workers need meanwhile.
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
            if (placed < 0 && view.cellCount() == kFirstPaintVersions)
                placed = clock.nsecsElapsed() / 1e6;
            checkShown();
            if (allVisibleShown(view, &shownRows, &shownCells)) {
                // The last picture's paint may still be on its way: the
                // scene's dirty-item pass, the viewport's update request and
                // the paint each come as an event posted by the one before.
                for (int round = 0; round < 4; ++round) {
                    QCoreApplication::processEvents(QEventLoop::AllEvents);
                    checkShown();
                }
                t.ownPaint = clock.nsecsElapsed() / 1e6;
                // The fade's ticks wake the loop until its end; the tick,
                // should its last paint post nothing after it.
                QTimer tick;
                tick.start(20);
                while (shown < 0 && clock.elapsed() < 60000) {
                    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
                    checkShown();
                }
                QObject::disconnect(fadeWatch);
                view.viewport()->repaint();
                t.complete = clock.nsecsElapsed() / 1e6;
                return shown >= 0;
            }
            shownRows.clear();
            shownCells.clear();
        }
        QObject::disconnect(fadeWatch);
        return false;
    }
    // The floor: the same rows read and decoded on this thread and drawn
    // into the same cells of its window, at once or with the view's fade
    // started as the reading begins.
    bool floorOnce(const QList<qint64>& rows, const QList<QRect>& cells, bool fade, FloorTimes& t)
    {
#ifdef ZANDREL_HAVE_TURBOJPEG
        if (!m_window) {
            m_window = std::make_unique<FloorWindow>();
            m_window->resize(1600, 1000);
            m_window->show();
            QElapsedTimer shown;
            shown.start();
            while (shown.elapsed() < 300)
                QCoreApplication::processEvents();
        }
        FloorWindow& window = *m_window;
        window.pictures.clear();
        window.opacity = 1;
        window.repaint();
        t = FloorTimes();
        const std::map<int, qint64> waitsBefore = toolBenchRunQueueWaits();
        const double cpuStart = toolBenchCpuMs();
        QElapsedTimer clock;
        clock.start();
        // The view's time line: its length, steps and curve.
        QTimeLine timeLine(500);
        timeLine.setUpdateInterval(20);
        if (fade) {
            window.opacity = 0;
            QObject::connect(&timeLine, &QTimeLine::valueChanged, [&](qreal value) {
                window.opacity = value;
                window.repaint();
            });
            timeLine.start();
        }
        sqlite3* db = nullptr;
        if (sqlite3_open_v2(CatalogVfs::uri(m_thumbsFile, false).toUtf8().constData(), &db,
                            SQLITE_OPEN_READWRITE | SQLITE_OPEN_URI, nullptr)
            != SQLITE_OK) {
            std::fprintf(stderr, "the thumbnail file did not open: %s\n", sqlite3_errmsg(db));
            sqlite3_close(db);
            return false;
        }
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT thumb FROM Thumb WHERE id = ? AND remove = 0", -1, &statement, nullptr)
            != SQLITE_OK) {
            std::fprintf(stderr, "the thumbnail statement failed: %s\n", sqlite3_errmsg(db));
            sqlite3_close(db);
            return false;
        }
        tjhandle decoder = tjInitDecompress();
        std::vector<FloorWindow::Picture> pictures;
        for (int i = 0; i < rows.size() && i < cells.size(); ++i) {
            sqlite3_bind_int64(statement, 1, rows.at(i));
            if (sqlite3_step(statement) == SQLITE_ROW) {
                const auto* bytes = static_cast<const unsigned char*>(sqlite3_column_blob(statement, 0));
                const int size = sqlite3_column_bytes(statement, 0);
                int width = 0, height = 0, subsampling = 0, colours = 0;
                if (tjDecompressHeader3(decoder, bytes, size, &width, &height, &subsampling, &colours) == 0) {
                    // Decoded at the least of the decoder's scales that is
                    // not smaller than the cell shows, in the window's
                    // pixel format, then scaled to the shown size once.
                    const QSize fitted = QSize(width, height).scaled(cells.at(i).size(), Qt::KeepAspectRatio);
                    int factors = 0;
                    const tjscalingfactor* scales = tjGetScalingFactors(&factors);
                    int w = width, h = height;
                    for (int f = 0; f < factors; ++f) {
                        const int sw = TJSCALED(width, scales[f]);
                        const int sh = TJSCALED(height, scales[f]);
                        if (sw >= fitted.width() && sh >= fitted.height() && sw * sh < w * h) {
                            w = sw;
                            h = sh;
                        }
                    }
                    QImage image(w, h, QImage::Format_RGB32);
                    if (tjDecompress2(decoder, bytes, size, image.bits(), w, image.bytesPerLine(), h, TJPF_BGRA, 0)
                        == 0)
                        pictures.push_back({cells.at(i), image.size() == fitted
                                                             ? image
                                                             : image.scaled(fitted, Qt::IgnoreAspectRatio,
                                                                            Qt::SmoothTransformation)});
                }
            }
            sqlite3_reset(statement);
        }
        tjDestroy(decoder);
        sqlite3_finalize(statement);
        sqlite3_close(db);
        t.decoded = clock.nsecsElapsed() / 1e6;
        const bool all = int(pictures.size()) == rows.size();
        window.pictures = std::move(pictures);
        if (!fade)
            window.repaint();
        // With the fade, the next step draws them; the loop sleeps until it.
        while (fade && !window.drewPictures && clock.elapsed() < 60000)
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        t.drawn = clock.nsecsElapsed() / 1e6;
        t.cpu = toolBenchCpuMs() - cpuStart;
        t.waited = toolBenchRunQueueWaitMs(waitsBefore);
        t.opacity = window.opacity;
        timeLine.stop();
        if (!all)
            std::fprintf(stderr, "decoded %d of %d stored thumbnails\n", int(window.pictures.size()),
                         int(rows.size()));
        return all && window.drewPictures;
#else
        (void)rows;
        (void)cells;
        (void)fade;
        (void)t;
        return false;
#endif
    }

private:
    // The items of the cells in sight, or none when one has no item.
    static QList<ThumbItem*> visibleItems(ThumbView& view)
    {
        QList<ThumbItem*> items;
        const QRectF visible = view.visibleRect();
        for (int i = 0; i < view.cellCount(); ++i) {
            const QRectF cell = view.rectOfIndex(i);
            // The grid's cells run in rows: none after this one is visible.
            if (cell.top() > visible.bottom())
                break;
            if (!cell.intersects(visible))
                continue;
            ThumbItem* item = view.item(view.hidAt(i));
            if (!item)
                return {};
            items.append(item);
        }
        return items;
    }
    // Whether every visible cell drew its picture in its last paint, with
    // the least opacity it was drawn at; `opaque`: at full opacity, the
    // glide or fade over (a glide still moving the cells shows them
    // elsewhere).
    static bool allVisiblePainted(ThumbView& view, bool opaque, double* leastOpacity)
    {
        if (view.cellCount() != kFirstPaintVersions || (opaque && view.isAnimating()))
            return false;
        const QList<ThumbItem*> items = visibleItems(view);
        double least = 1;
        for (ThumbItem* item : items) {
            if (opaque ? !item->lastPaintShowedPicture() : item->lastPaintPictureOpacity() <= 0)
                return false;
            least = std::min(least, item->lastPaintPictureOpacity());
        }
        if (leastOpacity)
            *leastOpacity = least;
        return !items.isEmpty();
    }
    // Whether every visible cell has its picture, with their thumbnail rows
    // and their cells in the viewport.
    bool allVisibleShown(ThumbView& view, QList<qint64>* rows, QList<QRect>* cells)
    {
        if (view.cellCount() != kFirstPaintVersions)
            return false;
        const QList<ThumbItem*> items = visibleItems(view);
        for (ThumbItem* item : items) {
            if (item->image().isNull() || !item->version())
                return false;
            rows->append(item->version()->versionRow().thumbID.row());
            cells->append(view.mapFromScene(item->mapToScene(item->cellRect())).boundingRect());
        }
        return !rows->isEmpty();
    }

    bool m_ok = true;
    std::unique_ptr<FloorWindow> m_window;
    QString m_thumbsFile;
    DbID m_folderId;
};

void firstPaintRun(FirstPaintCatalog& catalog, const char* label, benchmark::State& state)
{
    std::vector<double> viewDrawn, viewOpacity, viewCpu, viewWaited, viewPlaced, viewOwnPaint, viewFadeStarted,
        viewFadeLength, viewShown, viewFadeLate, viewComplete, decodedWall, plainWall, plainCpu, floorWall,
        floorCpu, floorWaited, floorOpacity;
    int cells = 0;
    for (int rep = 0; rep < kFirstPaintRepetitions; ++rep) {
        FirstPaintTimes t;
        QList<qint64> rows;
        QList<QRect> places;
        if (!catalog.showOnce(t, rows, places)) {
            state.SkipWithError("the visible cells did not all show their pictures");
            return;
        }
        viewDrawn.push_back(t.drawn);
        viewOpacity.push_back(t.opacity);
        viewCpu.push_back(t.cpu);
        viewWaited.push_back(t.waited);
        viewPlaced.push_back(t.placed);
        viewOwnPaint.push_back(t.ownPaint);
        viewFadeStarted.push_back(t.fadeStarted);
        viewFadeLength.push_back(t.fadeLength);
        viewShown.push_back(t.shown);
        if (t.fadeStarted >= 0)
            viewFadeLate.push_back(t.shown - t.fadeStarted - t.fadeLength);
        viewComplete.push_back(t.complete);
        cells = rows.size();
        FloorTimes plain, faded;
        if (!catalog.floorOnce(rows, places, false, plain) || !catalog.floorOnce(rows, places, true, faded)) {
            state.SkipWithError("the floor could not read, decode or draw the stored thumbnails");
            return;
        }
        decodedWall.push_back(plain.decoded);
        plainWall.push_back(plain.drawn);
        plainCpu.push_back(plain.cpu);
        floorWall.push_back(faded.drawn);
        floorCpu.push_back(faded.cpu);
        floorWaited.push_back(faded.waited);
        floorOpacity.push_back(faded.opacity);
    }
    const double floor = toolBenchMedian(floorWall);
    const double drawn = toolBenchMedian(viewDrawn);
    std::printf("%s, %d visible cells of %d, medians of %d interleaved repetitions:\n", label, cells,
                kFirstPaintVersions, kFirstPaintRepetitions);
    std::printf("  view, setContainer to the first paint drawing every visible picture: %8.2f ms wall %8.2f ms CPU "
                "(first rep %.2f ms; drawn at opacity %.3f or more)\n",
                toolBenchMedian(viewDrawn), toolBenchMedian(viewCpu), viewDrawn.front(), toolBenchMedian(viewOpacity));
    std::printf("    its threads' time ready to run, waiting for a processor: %8.2f ms\n", toolBenchMedian(viewWaited));
    std::printf("    of which the order filtered and placed:   %8.2f ms wall\n", toolBenchMedian(viewPlaced));
    std::printf("    every picture arrived, its events handled: %8.2f ms wall\n", toolBenchMedian(viewOwnPaint));
    std::printf("  the folder's fade-in: started %8.2f ms, set to %.0f ms; every visible picture opaque %8.2f ms "
                "(%.2f ms after the fade's set end)\n",
                toolBenchMedian(viewFadeStarted), toolBenchMedian(viewFadeLength), toolBenchMedian(viewShown),
                toolBenchMedian(viewFadeLate));
    std::printf("    the benchmark's repaint of every cell after: %8.2f ms wall\n", toolBenchMedian(viewComplete));
    std::printf("  floor, SQLite + libjpeg-turbo on one thread: decoded at the cells' size %8.2f ms wall; drawn into "
                "the window "
                "%8.2f ms wall %8.2f ms CPU\n",
                toolBenchMedian(decodedWall), toolBenchMedian(plainWall), toolBenchMedian(plainCpu));
    std::printf("    with the view's fade started at once, its first paint drawing every picture: %8.2f ms wall "
                "%8.2f ms CPU %8.2f ms waiting (drawn at opacity %.3f)\n",
                floor, toolBenchMedian(floorCpu), toolBenchMedian(floorWaited), toolBenchMedian(floorOpacity));
    std::printf("  view drawing every picture / floor with the same fade (wall): %.2f (goal <= 2)\n", drawn / floor);
    std::printf("    / floor drawn without a fade: %.2f; / floor decoded at the cells' size: %.2f\n",
                drawn / toolBenchMedian(plainWall), drawn / toolBenchMedian(decodedWall));
    std::fflush(stdout);
}

#ifdef ZANDREL_HAVE_TURBOJPEG
void BM_ThumbViewFirstPaintAgainstDecoding(benchmark::State& state)
{
    for (auto _ : state) {
        // Lives until the process ends: the program's singletons point into it.
        static auto* catalog = new FirstPaintCatalog;
        if (!catalog->ok()) {
            state.SkipWithError("the catalog could not be made");
            return;
        }
        if (!qEnvironmentVariableIsSet("ZANDREL_BENCH_QUIET_ONLY")) {
            zandrelbench::CoreLoad load;
            if (!zandrelbench::loadRunsOrSkip(load, state))
                return;
            firstPaintRun(*catalog, "loaded: stress-ng busy on every core", state);
        }
        firstPaintRun(*catalog, "quiet", state);
    }
}
BENCHMARK(BM_ThumbViewFirstPaintAgainstDecoding)->Unit(benchmark::kSecond)->Iterations(1);
#else
ZANDREL_MISSING_ANCHOR(BM_ThumbViewFirstPaintAgainstDecoding, "libturbojpeg");
#endif

} // namespace
