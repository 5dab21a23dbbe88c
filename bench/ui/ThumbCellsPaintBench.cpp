// A screen of thumbnail cells: a 1600 × 1000 view at box 173 holding 45
// cells with every badge and the file name shown. Made and painted (cells
// created, laid out, given their values and pictures, then the first
// paint), and painted again alone. The floor, in the same run: as many
// QGraphicsPixmapItems with the same pictures already scaled, in a plain
// QGraphicsView, made and painted, then painted again.
//
// The cells get their pictures as the image job delivers them: the
// thumbnail and, made on the job's worker (here before the clock starts,
// as the floor's pixmaps are), the picture at the size the cell shows.
// And their names as the data worker delivers a visible cell's: drawn on
// that worker (here on a thread of its own) in the look the cell reports,
// on the clock: the wall time includes waiting for the worker, the CPU
// time adds the worker's, which is also shown apart. Their controller
// lives through the run, as the view's does, and every repetition names
// its cells anew (cells of photos not shown before, as on opening a
// folder or scrolling on). Beside them, for reference, the same cells
// drawing their new names in their first paint, the same cells for names
// drawn before (scrolled back to), and cells given the thumbnail alone,
// which scale it in their first paint. And a floor
// for the names: as many names not drawn before, each drawn once by the
// painter's own text (shaped and blended once, no shadow, no elision). And
// the floor of a whole cell, the least it must draw: the pixmap items
// with, per cell, its badges' pixmaps and the rating digit and its new
// name each drawn by one plain drawText, in items of a plain view. All of
// them and the floors alternate repetition by repetition; medians of wall
// and thread CPU time, with stress-ng on every core and then quiet.
#include "BenchLoad.h"
#include "ToolBenchCatalog.h"

#include "core/state/Globals.h"
#include "library/thumbs/ThumbQImageAsset.h"
#include "ui/browser/grid/ThumbController.h"
#include "ui/browser/grid/ThumbItem.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFont>
#include <QGraphicsItem>
#include <QGraphicsPixmapItem>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QImage>
#include <QPainter>
#include <QSettings>
#include <QStandardPaths>
#include <QPair>
#include <QPoint>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QVector>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <functional>
#include <future>
#include <memory>
#include <vector>

namespace {

constexpr int kCellsBox = 173;
constexpr int kCellsColumns = 9;
constexpr int kCellsCount = 45;
constexpr int kCellsRepetitions = 5;

struct CellsTimes
{
    std::vector<double> madeWall, madeCpu, repaintWall, repaintCpu, workerCpu;
    // Names the cells drew in their paints although they were given drawn.
    int namesRedrawn = 0;
};

// Which names the cells get: seen before, new and drawn in the first paint,
// or new and drawn by the data worker.
enum class CellsNames { Seen, NewDrawnInPaint, NewDrawnByWorker };

QString cellsName(int names, int i)
{
    return QStringLiteral("photo_%1_%2_from_the_long_trip.dng").arg(names).arg(i);
}


QPointF cellsPlace(int i)
{
    return QPointF((i % kCellsColumns) * (kCellsBox + 4) + 2, (i / kCellsColumns) * (kCellsBox + 4) + 2);
}

// The floor's cell: its picture, badges, rating digit and name, each drawn
// once by the painter's plainest call.
class CellsFloorItem : public QGraphicsItem
{
public:
    CellsFloorItem(const QPixmap& picture, const QVector<QPair<QPoint, QPixmap>>& badges, const QString& digit,
                   const QString& name, const QFont& font)
        : m_picture(picture), m_badges(badges), m_digit(digit), m_name(name), m_font(font)
    {
    }
    QRectF boundingRect() const override { return QRectF(0, 0, kCellsBox, kCellsBox); }
    void paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) override
    {
        painter->drawPixmap(0, 29, m_picture);
        for (const QPair<QPoint, QPixmap>& badge : m_badges)
            painter->drawPixmap(badge.first, badge.second);
        painter->setFont(m_font);
        painter->setPen(Qt::white);
        painter->drawText(QPointF(2, 40), m_digit);
        painter->drawText(QPointF(2, 29 + m_picture.height() - 3), m_name);
    }

private:
    QPixmap m_picture;
    QVector<QPair<QPoint, QPixmap>> m_badges;
    QString m_digit;
    QString m_name;
    QFont m_font;
};

class CellsBench
{
public:
    CellsBench()
    {
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_dir.filePath(QStringLiteral("config")));
        QStandardPaths::setTestModeEnabled(true);
        m_globals = std::make_unique<Globals>();
        m_saved = globals;
        globals = m_globals.get();
        globals->systemHome = BString(QStringLiteral(ZANDREL_BENCH_SOURCE_DIR "/resources"));
        // Every cell shows its name.
        globals->alwaysDisplayFilename = true;
        m_worker.setMaxThreadCount(1);
        m_worker.setExpiryTimeout(-1);
        for (int i = 0; i < 4; ++i) {
            QImage picture(256, 171, QImage::Format_RGB32);
            QPainter painter(&picture);
            painter.fillRect(picture.rect(), QColor::fromHsv(i * 80, 160, 200));
            painter.fillRect(QRect(40, 30, 120, 80), QColor::fromHsv(i * 80 + 40, 200, 120));
            m_pictures.append(picture);
            // What the image job makes for a cell of this box.
            double scale = 1.0;
            const QSize shown = ThumbController::CalculateThumbSize(picture.size(), QSize(kCellsBox, kCellsBox), true,
                                                                    ThumbController::Grid, scale);
            m_shownPictures.append(ThumbQImageAsset::shownPicture(picture, 0, shown.width(), shown.height()));
            m_scaled.append(QPixmap::fromImage(m_shownPictures.last()));
        }
    }
    ~CellsBench() { globals = m_saved; }

    // With `shownSize` the cells get their pictures also at the size they
    // show them at, as from the image job, and scale nothing; without it
    // they scale them in their first paint.
    void cells(CellsTimes& t, bool shownSize, CellsNames naming)
    {
        const int names = naming == CellsNames::Seen ? 0 : ++m_names;
        ThumbController& controller = m_controller;
        QGraphicsScene scene(0, 0, 1600, 1000);
        QGraphicsView view(&scene);
        showExposed(scene, view);
        std::vector<QImage> drawnNames(kCellsCount);
        ThumbController::NameLook nameLook;
        // The names' drawing is on the clock, on the worker as on this
        // thread: its wall time to the wait's end, its CPU time added.
        double cpu = toolBenchThreadCpuMs();
        QElapsedTimer clock;
        clock.start();
        if (naming == CellsNames::NewDrawnByWorker) {
            // The look every cell of this box and picture reports, drawn
            // with by the worker as the data pass draws it (found before
            // the clock starts: the data pass knows it from the cells).
            {
                ThumbItem probe(&controller, HID(1, 1000000));
                controller.setSize(QSize(kCellsBox, kCellsBox));
                probe.setSettings(QStringLiteral("autorotate"), 0);
                probe.setImage(m_pictures.first(), m_shownPictures.first(), 0);
                probe.nameLook(nameLook);
            }
            cpu = toolBenchThreadCpuMs();
            clock.restart();
            // One thread for the whole run, as the data worker's.
            std::promise<void> drawn;
            m_worker.start([&] {
                const double start = toolBenchThreadCpuMs();
                for (int i = 0; i < kCellsCount; ++i)
                    drawnNames[size_t(i)] = ThumbController::nameImage(cellsName(names, i), nameLook);
                t.workerCpu.push_back(toolBenchThreadCpuMs() - start);
                drawn.set_value();
            });
            drawn.get_future().wait();
            cpu -= t.workerCpu.back();
        }
        const int drawnBefore = controller.namesDrawn();
        std::vector<std::unique_ptr<ThumbItem>> items;
        for (int i = 0; i < kCellsCount; ++i) {
            auto item = std::make_unique<ThumbItem>(&controller, HID(1, quint64(i + 1)));
            controller.setSize(QSize(kCellsBox, kCellsBox));
            item->setSettings(QStringLiteral("autorotate"), 0);
            item->setSettings(QStringLiteral("rating"), 1 + i % 5);
            item->setSettings(QStringLiteral("tag"), 1 + i % 2);
            item->setSettings(QStringLiteral("label"), 1 + i % 5);
            item->setSettings(QStringLiteral("hasSettings"), 1);
            item->setSettings(QStringLiteral("cropon"), i % 2);
            if (naming == CellsNames::NewDrawnByWorker)
                item->setFilename(cellsName(names, i), std::move(drawnNames[size_t(i)]), nameLook);
            else
                item->setFilename(cellsName(names, i));
            item->setMasterVersionHid(HID(1, quint64(i % 3 == 0 ? 0 : i + 1)), false);
            item->setStackCount(i % 4 == 0 ? 3 : 0);
            const int picture = i % m_pictures.size();
            if (shownSize)
                item->setImage(m_pictures.at(picture), m_shownPictures.at(picture), 0);
            else
                item->setImage(m_pictures.at(picture));
            item->setPos(cellsPlace(i));
            scene.addItem(item.get());
            items.push_back(std::move(item));
        }
        view.viewport()->repaint();
        t.madeWall.push_back(clock.nsecsElapsed() / 1e6);
        t.madeCpu.push_back(toolBenchThreadCpuMs() - cpu);
        if (naming == CellsNames::NewDrawnByWorker)
            t.namesRedrawn += controller.namesDrawn() - drawnBefore;
        repaintOnly(view, t);
        for (auto& item : items)
            scene.removeItem(item.get());
    }
    void texts(CellsTimes& t)
    {
        const int names = ++m_names;
        QImage canvas(1600, 1000, QImage::Format_ARGB32_Premultiplied);
        canvas.fill(Qt::transparent);
        QFont font = QPainter(&canvas).font();
        font.setPointSize(9);
        font.setWeight(75);
        double cpu = toolBenchThreadCpuMs();
        QElapsedTimer clock;
        clock.start();
        QPainter painter(&canvas);
        painter.setRenderHints(QPainter::TextAntialiasing | QPainter::Antialiasing);
        painter.setFont(font);
        painter.setPen(Qt::white);
        for (int i = 0; i < kCellsCount; ++i)
            painter.drawText(cellsPlace(i) + QPointF(0, 150), cellsName(names, i));
        painter.end();
        t.madeWall.push_back(clock.nsecsElapsed() / 1e6);
        t.madeCpu.push_back(toolBenchThreadCpuMs() - cpu);
    }
    // The floor of a whole cell, with names never drawn before.
    void floor(CellsTimes& t)
    {
        const int names = ++m_names;
        if (m_badges.isEmpty()) {
            // The badges a cell of this box shows, at its badge size.
            const int badge = int(9 * (1 + (kCellsBox - 100) * 0.0036705202312138727));
            for (ThumbController::Features feature :
                 {ThumbController::Star1, ThumbController::SettingsBadge, ThumbController::StackBadge,
                  ThumbController::Star4, ThumbController::MasterBadge, ThumbController::LabelRed})
                m_badges.append(m_controller.getPixmap(nullptr, feature,
                                                       feature == ThumbController::StackBadge
                                                           ? QSize(2 * badge, 2 * badge)
                                                           : QSize(badge, badge)));
        }
        QFont font = QPainter(&m_scaled.first()).font();
        font.setPointSize(10);
        font.setWeight(75);
        madeAndPainted(t, [&](QGraphicsScene& scene) {
            for (int i = 0; i < kCellsCount; ++i) {
                const QPixmap& picture = m_scaled.at(i % m_scaled.size());
                const int b = m_badges.first().width();
                QVector<QPair<QPoint, QPixmap>> badges{{QPoint(b, 29), m_badges[0]},
                                                       {QPoint(picture.width() - 3 * b, 29), m_badges[1]},
                                                       {QPoint(picture.width() - 2 * b, 29), m_badges[3]},
                                                       {QPoint(picture.width() - b, 29), m_badges[5]}};
                if (i % 4 == 0)
                    badges.append({QPoint(0, 29 + picture.height() - 3 * b), m_badges[2]});
                if (i % 3 != 0)
                    badges.append({QPoint(picture.width() - b, 29 + picture.height() - b), m_badges[4]});
                auto* item = new CellsFloorItem(picture, badges, QString::number(1 + i % 5), cellsName(names, i), font);
                item->setPos(cellsPlace(i));
                scene.addItem(item);
            }
        });
    }
    void pixmaps(CellsTimes& t)
    {
        madeAndPainted(t, [&](QGraphicsScene& scene) {
            for (int i = 0; i < kCellsCount; ++i) {
                auto* item = scene.addPixmap(m_scaled.at(i % m_scaled.size()));
                item->setPos(cellsPlace(i) + QPointF(0, 29));
            }
        });
    }

private:
    // Times `make` filling a shown view's scene and the first paint, then
    // the repaints alone.
    static void madeAndPainted(CellsTimes& t, const std::function<void(QGraphicsScene&)>& make)
    {
        QGraphicsScene scene(0, 0, 1600, 1000);
        QGraphicsView view(&scene);
        showExposed(scene, view);
        double cpu = toolBenchThreadCpuMs();
        QElapsedTimer clock;
        clock.start();
        make(scene);
        view.viewport()->repaint();
        t.madeWall.push_back(clock.nsecsElapsed() / 1e6);
        t.madeCpu.push_back(toolBenchThreadCpuMs() - cpu);
        repaintOnly(view, t);
    }
    // A 1600 × 1000 view shown and laid out, so that a repaint paints.
    static void showExposed(QGraphicsScene& scene, QGraphicsView& view)
    {
        scene.setItemIndexMethod(QGraphicsScene::NoIndex);
        view.setFrameShape(QFrame::NoFrame);
        view.resize(1600, 1000);
        toolBenchShowExposed(view);
    }
    static void repaintOnly(QGraphicsView& view, CellsTimes& t)
    {
        std::vector<double> wall, cpu;
        for (int frame = 0; frame < 20; ++frame) {
            const double c = toolBenchThreadCpuMs();
            QElapsedTimer clock;
            clock.start();
            view.viewport()->repaint();
            wall.push_back(clock.nsecsElapsed() / 1e6);
            cpu.push_back(toolBenchThreadCpuMs() - c);
        }
        t.repaintWall.push_back(toolBenchMedian(wall));
        t.repaintCpu.push_back(toolBenchMedian(cpu));
    }

    QTemporaryDir m_dir;
    QThreadPool m_worker;
    std::unique_ptr<Globals> m_globals;
    ThumbController m_controller;
    int m_names = 0;
    Globals* m_saved = nullptr;
    QList<QImage> m_pictures;
    QList<QImage> m_shownPictures;
    QList<QPixmap> m_scaled;
    QList<QPixmap> m_badges;
};

bool cellsRun(CellsBench& bench, const char* label)
{
    CellsTimes cells, plain, namesInPaint, namesSeen, scaling, texts, floor;
    const QByteArray loadBefore = zandrelbench::loadAverages();
    for (int rep = 0; rep < kCellsRepetitions; ++rep) {
        bench.cells(cells, true, CellsNames::NewDrawnByWorker);
        bench.pixmaps(plain);
        bench.cells(namesInPaint, true, CellsNames::NewDrawnInPaint);
        bench.cells(namesSeen, true, CellsNames::Seen);
        bench.floor(floor);
        bench.cells(scaling, false, CellsNames::NewDrawnInPaint);
        bench.texts(texts);
    }
    std::printf("%s (load averages %s, after %s), %d cells, medians of %d interleaved repetitions (wall / thread "
                "CPU, ms):\n",
                label, loadBefore.constData(), zandrelbench::loadAverages().constData(), kCellsCount,
                kCellsRepetitions);
    std::printf("  cells made and painted %8.2f / %8.2f   repainted %7.3f / %7.3f\n", toolBenchMedian(cells.madeWall),
                toolBenchMedian(cells.madeCpu), toolBenchMedian(cells.repaintWall), toolBenchMedian(cells.repaintCpu));
    std::printf("  the data worker drawing their names: %.2f ms thread CPU\n", toolBenchMedian(cells.workerCpu));
    std::printf("  cells, names in paint  %8.2f / %8.2f   repainted %7.3f / %7.3f\n",
                toolBenchMedian(namesInPaint.madeWall), toolBenchMedian(namesInPaint.madeCpu),
                toolBenchMedian(namesInPaint.repaintWall), toolBenchMedian(namesInPaint.repaintCpu));
    std::printf("  pixmap items           %8.2f / %8.2f   repainted %7.3f / %7.3f\n", toolBenchMedian(plain.madeWall),
                toolBenchMedian(plain.madeCpu), toolBenchMedian(plain.repaintWall), toolBenchMedian(plain.repaintCpu));
    std::printf("  cells, names seen      %8.2f / %8.2f   repainted %7.3f / %7.3f\n", toolBenchMedian(namesSeen.madeWall),
                toolBenchMedian(namesSeen.madeCpu), toolBenchMedian(namesSeen.repaintWall),
                toolBenchMedian(namesSeen.repaintCpu));
    std::printf("  floor: pixmap items, badges, one drawText per digit and name %8.2f / %8.2f   repainted %7.3f / "
                "%7.3f\n",
                toolBenchMedian(floor.madeWall), toolBenchMedian(floor.madeCpu), toolBenchMedian(floor.repaintWall),
                toolBenchMedian(floor.repaintCpu));
    std::printf("  cells scaling pictures %8.2f / %8.2f   repainted %7.3f / %7.3f\n", toolBenchMedian(scaling.madeWall),
                toolBenchMedian(scaling.madeCpu), toolBenchMedian(scaling.repaintWall),
                toolBenchMedian(scaling.repaintCpu));
    std::printf("  made and painted: %.2f (goal <= 3); repaint: %.2f (goal <= 2)\n",
                toolBenchMedian(cells.madeWall) / toolBenchMedian(plain.madeWall),
                toolBenchMedian(cells.repaintWall) / toolBenchMedian(plain.repaintWall));
    std::printf("  new names drawn in the paint: %.2f; names drawn before: %.2f\n",
                toolBenchMedian(namesInPaint.madeWall) / toolBenchMedian(plain.madeWall),
                toolBenchMedian(namesSeen.madeWall) / toolBenchMedian(plain.madeWall));
    std::printf("  floor of a cell with a new name: %.2f of the pixmap items; cells made and painted: %.2f of the "
                "floor\n",
                toolBenchMedian(floor.madeWall) / toolBenchMedian(plain.madeWall),
                toolBenchMedian(cells.madeWall) / toolBenchMedian(floor.madeWall));
    std::printf("  names drawn once, the painter's text alone: %.2f / %.2f ms, %.2f of the pixmap items\n",
                toolBenchMedian(texts.madeWall), toolBenchMedian(texts.madeCpu),
                toolBenchMedian(texts.madeWall) / toolBenchMedian(plain.madeWall));
    std::printf("  cells scaling their pictures in the paint: %.2f; the scaling: %.2f ms\n",
                toolBenchMedian(scaling.madeWall) / toolBenchMedian(plain.madeWall),
                toolBenchMedian(scaling.madeWall) - toolBenchMedian(namesInPaint.madeWall));
    std::fflush(stdout);
    if (cells.namesRedrawn != 0) {
        std::fprintf(stderr, "%d names given drawn were drawn again in the paint\n", cells.namesRedrawn);
        return false;
    }
    return true;
}

void BM_ThumbCellsAgainstPixmapItems(benchmark::State& state)
{
    for (auto _ : state) {
        CellsBench bench;
        {
            zandrelbench::CoreLoad load;
            if (!zandrelbench::loadRunsOrSkip(load, state))
                return;
            if (!cellsRun(bench, "loaded: stress-ng busy on every core")) {
                state.SkipWithError("the cells did not take the names the worker drew");
                return;
            }
        }
        if (!cellsRun(bench, "quiet"))
            state.SkipWithError("the cells did not take the names the worker drew");
    }
}
BENCHMARK(BM_ThumbCellsAgainstPixmapItems)->Unit(benchmark::kSecond)->Iterations(1);

} // namespace
