// The main window and its workspace, from nothing to the first paint in
// which the thumbnail view's visible cells show their pictures: three
// catalogs mounted, a folder of 200 catalogued versions with stored
// thumbnails opened in the browser. The anchor, in the same run, builds
// the equivalent window with Qt calls made directly: a main window with as
// many menu actions, two tool bars, an inner main window with the outer and
// inner splitters, a three-tab tool box whose tree lists the three
// catalogs, an icon list of 200 entries whose visible ones carry the same
// stored thumbnails (read with the SQLite C API and decoded by Qt), an
// image view and a tools dock; shown, until its list has painted.
//
// The browser opens every folder with a fade-in of a set length, and the
// equivalent window does the same: once its list has painted it starts a
// time line of the browser's own duration, update interval and easing
// curve that sets the opacity at which the list draws its entries. Both
// then count to the first paint in which every visible entry drew its
// picture above opacity 0, the first visible step of the fade. The old
// counts are printed beside: ours to the window shown and to the fade's
// start, the anchor's to its list's first paint (opacity 0 not drawn as
// nothing: the list then shows its pictures at once).
//
// Both loops sleep until an event comes. Ours and the anchor alternate
// repetition by repetition; medians of wall and process CPU time are
// printed with the load average. Run it once quietly and once beside
// `stress-ng --cpu 3`.
#include "BenchCamera.h"
#include "BenchLoad.h"
#include "ToolBenchCatalog.h"
#include "WriterFixture.h"

#include "catalog/engine/CatalogVfs.h"
#include "catalog/engine/DbManager.h"
#include "core/base/BUuid.h"
#include "library/containers/NContainerAsset.h"
#include "library/containers/RefinementStrings.h"
#include "ui/browser/grid/ThumbItem.h"
#include "ui/browser/grid/ThumbView.h"
#include "ui/frame/TarvelMainWindow.h"
#include "ui/frame/TarvelMenuBar.h"
#include "ui/frame/UberWindow.h"

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QDockWidget>
#include <QEasingCurve>
#include <QElapsedTimer>
#include <QGraphicsPixmapItem>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QIcon>
#include <QImage>
#include <QListWidget>
#include <QMainWindow>
#include <QMenuBar>
#include <QPixmap>
#include <QPainter>
#include <QScrollArea>
#include <QSlider>
#include <QSplitter>
#include <QStyledItemDelegate>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTimeLine>
#include <QTimer>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <QWindow>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr int kFirstShowVersions = 200;
constexpr int kFirstShowRepetitions = 7;

// When each step of our first show was done, in wall ms from the start;
// -1 for one not reached.
struct FirstShowPhases
{
    double made = -1;
    double shown = -1;
    double drawn = -1;
    double drawnOpacity = 0;
    double fadeStarted = -1;
    double fadeStartedCpu = -1;
    double shownCpu = -1;
    double fadeLength = 0;
    double opaque = -1;
    // The GUI thread's own CPU ms to the fade's first step drawn: the rest
    // of the process CPU is the other threads'.
    double drawnGuiCpu = -1;
};

// How the browser's fade-in runs, for the anchor's list to fade alike.
struct FadeSettings
{
    int duration = 0;
    int interval = 0;
    QEasingCurve curve;
};

// The anchor's steps, in wall and process CPU ms from its start.
struct AnchorPhases
{
    ToolBenchSample listPainted{-1, -1};
    ToolBenchSample fadeStarted{-1, -1};
    double drawnGuiCpu = -1;
};

// Draws the list's entries at the opacity its fade has reached, as the
// browser draws its cells, and notes a paint that drew an entry's picture
// above opacity 0.
class FadingDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    double opacity = 0;
    mutable bool drewPictureAbove0 = false;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        painter->save();
        painter->setOpacity(opacity);
        QStyledItemDelegate::paint(painter, option, index);
        painter->restore();
        if (opacity > 0 && !index.data(Qt::DecorationRole).isNull())
            drewPictureAbove0 = true;
    }
};

// Notes the first paint of a widget.
class PaintSpy : public QObject
{
public:
    bool painted = false;
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            painted = true;
        return false;
    }
};

class FirstShowCatalogs : public writertest::WriterFixture
{
public:
    FirstShowCatalogs()
    {
        toolBenchScheduler();
        WriterFixture::SetUp();
        openRootDatabase();
        DbManager::instance()->mount(m_catalog);
        globals->userHome = m_dir.path();
        globals->systemHome = QStringLiteral(ZANDREL_BENCH_SOURCE_DIR "/resources");
        // Two more catalogs beside the one holding the photos.
        for (const char* name : {"Second", "Third"}) {
            const QString folder = m_dir.filePath(QLatin1String(name));
            m_ok = m_ok && QDir().mkpath(folder);
            const DbIndex index = DbManager::instance()->open(BString(name), BString(name), BUuid::createUuid(),
                                                              BString(folder), true, false, true);
            m_ok = m_ok && index != 0;
            if (index != 0)
                DbManager::instance()->mount(index);
        }
        dngtest::DngOptions options = writertest::pictureDngOptions(360, 240);
        useBenchCamera(options);
        const QByteArray picture = dngtest::dngBytes(options);
        for (int i = 0; i < kFirstShowVersions && m_ok; ++i) {
            const Version v = catalogued(QStringLiteral("s%1.dng").arg(i, 3, 10, QLatin1Char('0')), picture);
            m_ok = v && write(v) == 0;
        }
        QDirIterator files(m_dir.path(), {QStringLiteral("thumbs")}, QDir::Files, QDirIterator::Subdirectories);
        if (files.hasNext())
            m_thumbsFile = files.next();
        m_ok = m_ok && !m_thumbsFile.isEmpty();
        if (m_ok)
            m_folderId = imageFolder()->id();
    }
    void TestBody() override {}
    bool ok() const { return m_ok; }

    // The program's window: made, its workspace opened on the folder and
    // shown, until every visible cell painted its picture. The thumbnail
    // rows of those cells and the number of actions go to the anchor.
    // The sample ends at the first paint in which every visible cell drew
    // its picture: the window's work is done there. Opening a folder lets
    // its cells fade in over the view's time line, a fixed animation that
    // no work shortens, so its end (`phases.opaque`) is reported beside,
    // with when the fade started and how long it was set to run.
    bool showOurs(ToolBenchSample& sample, FirstShowPhases& phases, QList<qint64>& rows, int& actions,
                  FadeSettings& fadeSettings)
    {
        const double cpuStart = toolBenchCpuMs();
        const double guiCpuStart = toolBenchThreadCpuMs();
        QElapsedTimer clock;
        clock.start();
        bool shown = false;
        phases = FirstShowPhases();
        {
            TarvelMainWindow window;
            window.tarvelMenuBar()->newBrowser();
            UberWindow* workspace = window.topWindow();
            if (!workspace)
                return false;
            ThumbView* view = workspace->thumbView();
            phases.made = clock.nsecsElapsed() / 1e6;
            window.setGeometry(0, 0, 780, 560);
            window.show();
            // The first show restores the last selection (none here); the
            // folder opens right after it, as the restored one would.
            QCoreApplication::processEvents();
            phases.shown = clock.nsecsElapsed() / 1e6;
            phases.shownCpu = toolBenchCpuMs() - cpuStart;
            auto* fade = view->findChild<QTimeLine*>();
            QMetaObject::Connection fadeWatch;
            if (fade)
                fadeWatch = QObject::connect(fade, &QTimeLine::stateChanged, [&](QTimeLine::State now) {
                    if (now == QTimeLine::Running && phases.fadeStarted < 0) {
                        phases.fadeStarted = clock.nsecsElapsed() / 1e6;
                        phases.fadeStartedCpu = toolBenchCpuMs() - cpuStart;
                        phases.fadeLength = fade->duration();
                        fadeSettings = {fade->duration(), fade->updateInterval(), fade->easingCurve()};
                    }
                });
            AssetPtr<NContainerAsset> folder(new NContainerAsset);
            folder->initialize(RefinementStrings(), QList<DbID>{m_folderId}, false);
            view->setContainer(folder);
            // The loop sleeps until an event comes, as the program's does:
            // a loop that polls would add its own spinning to the CPU time.
            // The tick wakes it should the last paint post nothing after it.
            QTimer tick;
            tick.start(20);
            while (clock.elapsed() < 60000 && !shown) {
                QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
                if (phases.drawn < 0 && visiblePictures(*view, false, &rows, &phases.drawnOpacity)) {
                    phases.drawn = clock.nsecsElapsed() / 1e6;
                    sample.wall = phases.drawn;
                    sample.cpu = toolBenchCpuMs() - cpuStart;
                    phases.drawnGuiCpu = toolBenchThreadCpuMs() - guiCpuStart;
                }
                shown = phases.drawn >= 0 && visiblePictures(*view, true, &rows, nullptr);
            }
            phases.opaque = clock.nsecsElapsed() / 1e6;
            QObject::disconnect(fadeWatch);
            actions = window.findChildren<QAction*>().size();
        }
        QCoreApplication::processEvents();
        return shown;
    }

    // The same window made with Qt directly. Its list fades its entries in
    // once it has painted, as the browser does when the folder opens; the
    // sample ends at the first paint of the fade that drew them above 0.
    bool showAnchor(const QList<qint64>& rows, int actions, const FadeSettings& fadeSettings, ToolBenchSample& sample,
                    AnchorPhases& phases)
    {
        const double cpuStart = toolBenchCpuMs();
        const double guiCpuStart = toolBenchThreadCpuMs();
        QElapsedTimer clock;
        clock.start();
        PaintSpy spy;
        bool ok = false;
        {
            QMainWindow window;
            QMenu* menus[4] = {window.menuBar()->addMenu(QStringLiteral("File")),
                               window.menuBar()->addMenu(QStringLiteral("Edit")),
                               window.menuBar()->addMenu(QStringLiteral("View")),
                               window.menuBar()->addMenu(QStringLiteral("Help"))};
            QToolBar* bars[2] = {window.addToolBar(QStringLiteral("Top")), window.addToolBar(QStringLiteral("Image"))};
            for (int i = 0; i < actions; ++i) {
                auto* action = new QAction(QStringLiteral("Action %1").arg(i), &window);
                action->setShortcut(QKeySequence(Qt::CTRL | Qt::ALT | (Qt::Key_A + i % 26)));
                menus[i % 4]->addAction(action);
                if (i < 40)
                    bars[i % 2]->addAction(action);
            }
            // A main window makes itself a window of its own: the inner one
            // is turned back into a plain widget.
            auto* inner = new QMainWindow(&window);
            inner->setWindowFlags(Qt::Widget);
            window.setCentralWidget(inner);
            auto* outer = new QSplitter(Qt::Horizontal, inner);
            inner->setCentralWidget(outer);
            auto* box = new QTabWidget;
            outer->addWidget(box);
            auto* tree = new QTreeWidget(box);
            for (const char* name : {"Photos", "Second", "Third"})
                new QTreeWidgetItem(tree, QStringList(QLatin1String(name)));
            box->addTab(tree, QStringLiteral("Library"));
            box->addTab(new QTreeWidget(box), QStringLiteral("File System"));
            box->addTab(new QListWidget(box), QStringLiteral("Output"));
            auto* split = new QSplitter(Qt::Horizontal);
            outer->addWidget(split);
            auto* list = new QListWidget;
            split->addWidget(list);
            list->setViewMode(QListView::IconMode);
            list->setIconSize(QSize(160, 160));
            auto* delegate = new FadingDelegate(list);
            list->setItemDelegate(delegate);
            const QList<QImage> pictures = storedThumbnails(rows);
            for (int i = 0; i < kFirstShowVersions; ++i) {
                auto* item = new QListWidgetItem(QStringLiteral("s%1.dng").arg(i, 3, 10, QLatin1Char('0')), list);
                if (i < pictures.size())
                    item->setIcon(QIcon(QPixmap::fromImage(pictures.at(i))));
            }
            auto* scene = new QGraphicsScene(split);
            if (!pictures.isEmpty())
                scene->addPixmap(QPixmap::fromImage(pictures.first()));
            split->addWidget(new QGraphicsView(scene));
            auto* dock = new QDockWidget(QStringLiteral("Tools"), inner);
            auto* tools = new QScrollArea(dock);
            auto* panel = new QWidget;
            auto* layout = new QVBoxLayout(panel);
            for (int i = 0; i < 30; ++i)
                layout->addWidget(new QSlider(Qt::Horizontal, panel));
            tools->setWidget(panel);
            dock->setWidget(tools);
            inner->addDockWidget(Qt::RightDockWidgetArea, dock);
            list->viewport()->installEventFilter(&spy);
            window.setGeometry(0, 0, 780, 560);
            window.show();
            QTimer tick;
            tick.start(20);
            while (clock.elapsed() < 60000 && !spy.painted)
                QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
            phases.listPainted = {clock.nsecsElapsed() / 1e6, toolBenchCpuMs() - cpuStart};
            QTimeLine fade(fadeSettings.duration);
            fade.setUpdateInterval(fadeSettings.interval);
            fade.setEasingCurve(fadeSettings.curve);
            QObject::connect(&fade, &QTimeLine::valueChanged, list, [delegate, list](qreal value) {
                delegate->opacity = value;
                list->viewport()->update();
            });
            fade.start();
            phases.fadeStarted = {clock.nsecsElapsed() / 1e6, toolBenchCpuMs() - cpuStart};
            while (clock.elapsed() < 60000 && spy.painted && !delegate->drewPictureAbove0)
                QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
            sample.wall = clock.nsecsElapsed() / 1e6;
            sample.cpu = toolBenchCpuMs() - cpuStart;
            phases.drawnGuiCpu = toolBenchThreadCpuMs() - guiCpuStart;
            fade.stop();
            ok = delegate->drewPictureAbove0 && pictures.size() == rows.size();
            if (!ok)
                std::fprintf(stderr, "painted %d, %d pictures of %d rows, list visible %d window visible %d exposed %d\n",
                             int(spy.painted), int(pictures.size()), int(rows.size()), int(list->isVisible()),
                             int(window.isVisible()), int(window.windowHandle() && window.windowHandle()->isExposed()));
        }
        QCoreApplication::processEvents();
        return ok;
    }

private:
    // Whether every cell wholly in sight drew its picture in its last
    // paint (`opaque`: at full opacity, the glide or fade over), with the
    // cells' thumbnail rows and the least opacity they were drawn at.
    static bool visiblePictures(ThumbView& view, bool opaque, QList<qint64>* rows, double* leastOpacity)
    {
        if (view.cellCount() != kFirstShowVersions || (opaque && view.isAnimating()))
            return false;
        rows->clear();
        double least = 1;
        const QRectF visible = view.visibleRect();
        for (int i = 0; i < view.cellCount(); ++i) {
            const QRectF cell = view.rectOfIndex(i);
            if (cell.top() > visible.bottom())
                break;
            // Cells cut by the view's edge count once wholly in sight.
            if (!visible.contains(cell))
                continue;
            ThumbItem* item = view.item(view.hidAt(i));
            if (!item || !item->version())
                return false;
            const double opacity = item->lastPaintPictureOpacity();
            if (opaque ? !item->lastPaintShowedPicture() : opacity <= 0)
                return false;
            least = std::min(least, opacity);
            rows->append(item->version()->versionRow().thumbID.row());
        }
        if (leastOpacity)
            *leastOpacity = least;
        return !rows->isEmpty();
    }
    QList<QImage> storedThumbnails(const QList<qint64>& rows) const
    {
        QList<QImage> pictures;
        sqlite3* db = nullptr;
        if (sqlite3_open_v2(CatalogVfs::uri(m_thumbsFile, false).toUtf8().constData(), &db,
                            SQLITE_OPEN_READWRITE | SQLITE_OPEN_URI, nullptr)
            != SQLITE_OK) {
            sqlite3_close(db);
            return pictures;
        }
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT thumb FROM Thumb WHERE id = ? AND remove = 0", -1, &statement, nullptr)
            == SQLITE_OK) {
            for (qint64 row : rows) {
                sqlite3_bind_int64(statement, 1, row);
                if (sqlite3_step(statement) == SQLITE_ROW) {
                    QImage picture;
                    picture.loadFromData(static_cast<const uchar*>(sqlite3_column_blob(statement, 0)),
                                         sqlite3_column_bytes(statement, 0));
                    if (!picture.isNull())
                        pictures.append(picture);
                }
                sqlite3_reset(statement);
            }
        }
        sqlite3_finalize(statement);
        sqlite3_close(db);
        return pictures;
    }

    bool m_ok = true;
    QString m_thumbsFile;
    DbID m_folderId;
};

// The median of a ratio of two lists' medians; 0 where the second is 0.
double medianRatio(const std::vector<double>& ours, const std::vector<double>& anchor)
{
    const double below = toolBenchMedian(anchor);
    return below > 0 ? toolBenchMedian(ours) / below : 0;
}

void BM_WorkspaceFirstShow(benchmark::State& state)
{
    for (auto _ : state) {
        // Lives until the process ends: the program's singletons point into it.
        static auto* catalogs = new FirstShowCatalogs;
        if (!catalogs->ok()) {
            state.SkipWithError("the catalogs could not be made");
            return;
        }
        std::vector<ToolBenchSample> ours, anchor;
        std::vector<double> made, shown, shownCpu, drawn, drawnCpu, drawnOpacity, fadeStarted, fadeStartedCpu,
            fadeLength, opaque, fadeLate;
        std::vector<double> anchorPainted, anchorPaintedCpu, anchorFadeStarted, anchorDrawn, anchorDrawnCpu;
        std::vector<double> drawnGuiCpu, anchorDrawnGuiCpu, drawnOtherCpu, anchorDrawnOtherCpu;
        int cells = 0;
        for (int rep = 0; rep < kFirstShowRepetitions; ++rep) {
            ToolBenchSample own{}, direct{};
            FirstShowPhases phases;
            AnchorPhases anchorPhases;
            FadeSettings fade;
            QList<qint64> rows;
            int actions = 0;
            if (!catalogs->showOurs(own, phases, rows, actions, fade)) {
                std::fprintf(stderr, "cells laid out: %d\n", int(rows.size()));
                state.SkipWithError("the workspace did not show every visible picture");
                return;
            }
            if (fade.duration <= 0) {
                state.SkipWithError("the browser did not fade the folder in");
                return;
            }
            if (!catalogs->showAnchor(rows, actions, fade, direct, anchorPhases)) {
                state.SkipWithError("the anchor window did not show its pictures");
                return;
            }
            cells = rows.size();
            ours.push_back(own);
            anchor.push_back(direct);
            made.push_back(phases.made);
            shown.push_back(phases.shown);
            shownCpu.push_back(phases.shownCpu);
            drawn.push_back(own.wall);
            drawnCpu.push_back(own.cpu);
            drawnOpacity.push_back(phases.drawnOpacity);
            fadeStarted.push_back(phases.fadeStarted);
            fadeStartedCpu.push_back(phases.fadeStartedCpu);
            fadeLength.push_back(phases.fadeLength);
            opaque.push_back(phases.opaque);
            if (phases.fadeStarted >= 0)
                fadeLate.push_back(phases.opaque - phases.fadeStarted - phases.fadeLength);
            anchorPainted.push_back(anchorPhases.listPainted.wall);
            anchorPaintedCpu.push_back(anchorPhases.listPainted.cpu);
            anchorFadeStarted.push_back(anchorPhases.fadeStarted.wall);
            anchorDrawn.push_back(direct.wall);
            anchorDrawnCpu.push_back(direct.cpu);
            drawnGuiCpu.push_back(phases.drawnGuiCpu);
            anchorDrawnGuiCpu.push_back(anchorPhases.drawnGuiCpu);
            drawnOtherCpu.push_back(own.cpu - phases.drawnGuiCpu);
            anchorDrawnOtherCpu.push_back(direct.cpu - anchorPhases.drawnGuiCpu);
        }
        std::printf("window and workspace to first show, %d visible cells of %d, 3 catalogs, medians of %d "
                    "interleaved repetitions, wall (process CPU) ms from the start:\n",
                    cells, kFirstShowVersions, kFirstShowRepetitions);
        std::printf("  ours: made %8.2f, shown %8.2f (%.2f), fade started %8.2f (%.2f), its first step drawn "
                    "%8.2f (%.2f), every visible cell at opacity %.3f or more\n",
                    toolBenchMedian(made), toolBenchMedian(shown), toolBenchMedian(shownCpu),
                    toolBenchMedian(fadeStarted), toolBenchMedian(fadeStartedCpu), toolBenchMedian(drawn),
                    toolBenchMedian(drawnCpu), toolBenchMedian(drawnOpacity));
        std::printf("  anchor: list painted %8.2f (%.2f), fade started %8.2f, its first step drawn %8.2f (%.2f)\n",
                    toolBenchMedian(anchorPainted), toolBenchMedian(anchorPaintedCpu),
                    toolBenchMedian(anchorFadeStarted), toolBenchMedian(anchorDrawn), toolBenchMedian(anchorDrawnCpu));
        std::printf("  to the fade's first step drawn, ours / anchor: wall %.2f, CPU %.2f\n",
                    medianRatio(drawn, anchorDrawn), medianRatio(drawnCpu, anchorDrawnCpu));
        std::printf("  of that CPU, the GUI thread's: ours %.2f, the anchor's %.2f (%.2f); the other threads': ours "
                    "%.2f, the anchor's %.2f\n",
                    toolBenchMedian(drawnGuiCpu), toolBenchMedian(anchorDrawnGuiCpu),
                    medianRatio(drawnGuiCpu, anchorDrawnGuiCpu),
                    toolBenchMedian(drawnOtherCpu), toolBenchMedian(anchorDrawnOtherCpu));
        // The counts before the anchor faded its list: the anchor to its
        // list's first paint, against ours to the fade's first step, to the
        // window shown and to the fade's start.
        std::printf("  against the anchor's list painted: our first step wall %.2f, CPU %.2f; shown wall %.2f, CPU "
                    "%.2f; fade started wall %.2f, CPU %.2f\n",
                    medianRatio(drawn, anchorPainted), medianRatio(drawnCpu, anchorPaintedCpu),
                    medianRatio(shown, anchorPainted), medianRatio(shownCpu, anchorPaintedCpu),
                    medianRatio(fadeStarted, anchorPainted), medianRatio(fadeStartedCpu, anchorPaintedCpu));
        // The first window of the process reads every file it shows for the
        // first time (the icons, the style's pictures, the fonts); the later
        // ones find what the process keeps.
        std::printf("  first repetition: made %8.2f, drawn %8.2f, CPU %8.2f; the anchor's %8.2f\n", made.front(),
                    drawn.front(), ours.front().cpu, anchor.front().wall);
        std::printf("  the folder's fade-in: set to %.0f ms, every picture opaque %8.2f (%.2f ms after the fade's set "
                    "end)\n",
                    toolBenchMedian(fadeLength), toolBenchMedian(opaque), toolBenchMedian(fadeLate));
        toolBenchReport(state,
                        QStringLiteral("workspace first show, to the fade's first step drawn in both (goal <= 2)"),
                        ours, anchor);
    }
}
BENCHMARK(BM_WorkspaceFirstShow)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
