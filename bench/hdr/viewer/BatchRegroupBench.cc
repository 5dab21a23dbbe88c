// Regrouping the batch tray: 1000 photos in a view 1200 wide, regrouped from
// 3 to 5 per set and back (one regrouping per iteration) on the GUI thread.
// Anchor: a plain QGraphicsScene moving 1000 pixmap items of the same
// pictures between the same two layouts, with its default spatial index and
// without one. Each iteration ends as a turn of the
// event loop would, with the scenes' deferred work (the polish of new items
// and the dirty-item pass) done, for both; painting is not timed for either.
// Run interleaved:
//   bench_hdr_regroup --benchmark_repetitions=9 --benchmark_enable_random_interleaving=true
#include "app/HDRTypes.h"
#include "ui/widgets/thumbs/ThumbnailGroupScene.h"
#include "ui/widgets/thumbs/ThumbnailItems.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QGraphicsPixmapItem>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QImage>

#include <memory>
#include <vector>

namespace {

constexpr int Photos = 1000;

// What the event loop does for a scene between two user actions, short of
// painting: the scene's own deferred calls.
void settle(QGraphicsScene& scene)
{
    QCoreApplication::sendPostedEvents(&scene, QEvent::MetaCall);
}

// A view shown and painted once, as on screen, that paints no more: the
// scene's dirty-item pass still runs and marks the view, but what a repaint
// costs (the tray's drop shadows above all) is no part of either figure.
void exposeThenFreeze(QGraphicsView& view)
{
    QCoreApplication::processEvents();
    view.setUpdatesEnabled(false);
}

QImage picture(int id)
{
    QImage image(160, 107, QImage::Format_RGB32);
    image.fill(QColor((id * 37) % 256, (id * 91) % 256, 128));
    return image;
}

struct Tray
{
    ThumbnailGroupScene scene{nullptr};
    QGraphicsView view{&scene};
    // Scene positions of every photo after grouping by 3 and by 5.
    std::vector<QPointF> byThree, byFive;

    Tray()
    {
        view.resize(1200, 800);
        view.show();
        scene.notifyViewportChanged();
        scene.setGroupBy(GroupEngine::GroupBySets, QVariant::fromValue(3u));
        for (int i = 0; i < Photos; ++i) {
            HDRThumbnailImage t = HDRThumbnailImage::withNewRecord();
            t.setImage(picture(i));
            scene.importImage(t);
        }
        exposeThenFreeze(view);
        byThree = positions();
        scene.regroupBySets(5, -1);
        byFive = positions();
        scene.regroupBySets(3, -1);
        settle(scene);
    }
    std::vector<QPointF> positions() const
    {
        std::vector<QPointF> out;
        for (ThumbnailItemGroup* group : scene.groups())
            for (ThumbnailItem* item : group->items())
                out.push_back(item->scenePos());
        return out;
    }
};

std::unique_ptr<Tray>& traySlot()
{
    static std::unique_ptr<Tray> slot;
    return slot;
}

Tray& tray()
{
    if (!traySlot())
        traySlot().reset(new Tray);
    return *traySlot();
}

void BM_RegroupThreeAndFivePerSet(benchmark::State& state)
{
    Tray& t = tray();
    bool five = true;
    for (auto _ : state) {
        t.scene.regroupBySets(five ? 5 : 3, -1);
        settle(t.scene);
        five = !five;
    }
    state.counters["groups"] = double(t.scene.groups().size());
}

void movePixmaps(benchmark::State& state, QGraphicsScene::ItemIndexMethod index)
{
    Tray& t = tray();
    QGraphicsScene plain;
    plain.setItemIndexMethod(index);
    QGraphicsView view(&plain);
    view.resize(1200, 800);
    view.show();
    std::vector<QGraphicsPixmapItem*> items;
    for (int i = 0; i < Photos; ++i)
        items.push_back(plain.addPixmap(QPixmap::fromImage(picture(i))));
    exposeThenFreeze(view);
    settle(plain);
    bool five = true;
    for (auto _ : state) {
        std::vector<QPointF> const& target = five ? t.byFive : t.byThree;
        for (int i = 0; i < Photos; ++i)
            items[size_t(i)]->setPos(target[size_t(i)]);
        plain.setSceneRect(plain.itemsBoundingRect());
        settle(plain);
        five = !five;
    }
}

void BM_PlainSceneMovesPixmapsAnchor(benchmark::State& state)
{
    movePixmaps(state, QGraphicsScene::BspTreeIndex);
}

// The same without a spatial index, as the tray has none: the default
// index makes a move's cost hang on where the index's work list holds the
// item, which the event loop's timing decides (on a loaded machine one
// iteration took seconds), and without it the anchor is the faster one.
void BM_PlainSceneWithoutIndexMovesPixmapsAnchor(benchmark::State& state)
{
    movePixmaps(state, QGraphicsScene::NoIndex);
}

BENCHMARK(BM_RegroupThreeAndFivePerSet)->Unit(benchmark::kMillisecond)->MinTime(1.0)->UseRealTime()->MeasureProcessCPUTime();
BENCHMARK(BM_PlainSceneMovesPixmapsAnchor)->Unit(benchmark::kMillisecond)->MinTime(1.0)->UseRealTime()->MeasureProcessCPUTime();
BENCHMARK(BM_PlainSceneWithoutIndexMovesPixmapsAnchor)->Unit(benchmark::kMillisecond)->MinTime(1.0)->UseRealTime()->MeasureProcessCPUTime();

} // namespace

int main(int argc, char** argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    registerHDRTypes();
    benchmark::Initialize(&argc, argv);
    const size_t ran = benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    traySlot().reset();
    return ran > 0 ? 0 : 1;
}
