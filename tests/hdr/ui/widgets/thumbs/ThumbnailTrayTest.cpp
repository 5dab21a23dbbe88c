// The batch tray: photos placed as they arrive, regrouped by count or by
// time, removed by selection, stacked in the view's width; and a seeded run
// of mixed operations against the tray's invariants.
#include "../../UITestSupport.h"
#include "TrayPhotos.h"

#include "app/base/HDRException.h"
#include "app/tasks/TaskNotifieeEvent.h"
#include "ui/widgets/thumbs/ThumbnailGroupScene.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QGraphicsView>
#include <QImage>
#include <QPointF>
#include <QScrollBar>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace traytest;

void deliverTo(ThumbnailGroupScene& scene, HDRThumbnailImage const& t)
{
    EXPECT_TRUE(traytest::deliver(scene, t));
}

TEST(ThumbnailGroupScene, SetsOfThreeAndRemovalPacksAgain)
{
    ThumbnailGroupScene scene(nullptr);
    QSignalSpy added(&scene, &ThumbnailGroupScene::thumbnailCountAdded);
    EXPECT_TRUE(scene.groupThumbnails().isEmpty());
    EXPECT_EQ(scene.itemCount(), 0);
    scene.setGroupBy(GroupEngine::GroupBySets, QVariant::fromValue(3u));
    for (int i = 0; i < 7; ++i)
        deliverTo(scene, trayPhoto(i));
    EXPECT_EQ(added.count(), 7);
    EXPECT_EQ(trayIds(scene), Sets({{0, 1, 2}, {3, 4, 5}, {6}}));
    EXPECT_EQ(scene.itemCount(), 7);

    scene.groups()[0]->items()[1]->setSelected(true);
    scene.removeSelectedThumbnails();
    EXPECT_EQ(trayIds(scene), Sets({{0, 2, 3}, {4, 5, 6}}));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    // Only the last group, partly: the others keep their photos.
    scene.groups()[1]->items()[2]->setSelected(true);
    scene.removeSelectedThumbnails();
    EXPECT_EQ(trayIds(scene), Sets({{0, 2, 3}, {4, 5}}));
    // A new count regroups at once; the same count changes nothing.
    scene.regroupBy(QVariant::fromValue(2u));
    EXPECT_EQ(trayIds(scene), Sets({{0, 2}, {3, 4}, {5}}));
    scene.regroupBy(QVariant::fromValue(2u));
    EXPECT_EQ(scene.groupingValue(), 2u);

    // Other payloads are not photos.
    TaskCompletedNotifieeEvent other(TaskCompletedNotifieeEvent::PartCompletedType, QVariant(5));
    scene.event(&other);
    EXPECT_EQ(scene.itemCount(), 5);
}

TEST(ThumbnailGroupScene, ByTimeFromEachSetsFirstShot)
{
    ThumbnailGroupScene scene(nullptr);
    // Out of order on purpose: regrouping sorts by time.
    const std::vector<std::pair<int, qint64>> shots = {{4, 9000}, {0, 0}, {5, 12000}, {2, 4999}, {1, 4000}, {3, 5000}};
    for (auto const& s : shots)
        scene.importImage(trayPhoto(s.first, s.second));
    scene.setGroupBy(GroupEngine::GroupByDateTime, QVariant::fromValue(5000u));
    EXPECT_EQ(scene.groupingMode(), GroupEngine::GroupByDateTime);
    EXPECT_EQ(trayIds(scene), Sets({{0, 1, 2}, {3, 4}, {5}}));

    // Import: exactly the threshold after a set's first shot joins it; a
    // photo without time is refused.
    QSignalSpy failed(&scene, &ThumbnailGroupScene::groupByTimeFailed);
    scene.importImage(trayPhoto(6, 5000 + 5000));
    EXPECT_EQ(trayIds(scene)[1], std::vector<int>({3, 4, 6}));
    scene.importImage(trayPhoto(7));
    EXPECT_EQ(failed.count(), 1);
    EXPECT_EQ(scene.itemCount(), 7);
    scene.importImage(trayPhoto(8, 40000));
    EXPECT_EQ(trayIds(scene).back(), std::vector<int>({8}));
}

TEST(ThumbnailGroupScene, SwitchingToTimeWithAPhotoWithoutTimeChangesNothing)
{
    ThumbnailGroupScene scene(nullptr);
    scene.regroupBySets(2, -1);
    scene.importImage(trayPhoto(0, 0));
    scene.importImage(trayPhoto(1));
    scene.importImage(trayPhoto(2, 100));
    const Sets before = trayIds(scene);
    QSignalSpy failed(&scene, &ThumbnailGroupScene::groupByTimeFailed);
    scene.setGroupBy(GroupEngine::GroupByDateTime, QVariant::fromValue(1000u));
    EXPECT_EQ(failed.count(), 1);
    EXPECT_EQ(scene.groupingMode(), GroupEngine::GroupBySets);
    EXPECT_EQ(trayIds(scene), before);
    // A value that is no number is ignored.
    scene.setGroupBy(GroupEngine::GroupByDateTime, QVariant(QStringLiteral("soon")));
    EXPECT_EQ(scene.groupingMode(), GroupEngine::GroupBySets);
    // A count of 0 packs one photo a set.
    scene.setGroupBy(GroupEngine::GroupBySets, QVariant::fromValue(0u));
    EXPECT_EQ(trayIds(scene), Sets({{0}, {1}, {2}}));
}

TEST(ThumbnailGroupScene, StacksInTheViewportWidthAndSelectsPhotosOnly)
{
    ThumbnailGroupScene scene(nullptr);
    QGraphicsView view(&scene);
    view.setFrameShape(QFrame::NoFrame);
    view.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view.setBackgroundBrush(QColor(38, 38, 38));
    view.resize(950, 700);
    view.show();
    scene.setGroupBy(GroupEngine::GroupBySets, QVariant::fromValue(4u));
    for (int i = 0; i < 9; ++i)
        scene.importImage(trayPhoto(i));
    scene.notifyViewportChanged();
    EXPECT_EQ(scene.sceneRect().width(), 950);
    qreal y = 0;
    for (ThumbnailItemGroup* g : scene.groups()) {
        EXPECT_EQ(g->pos(), QPointF(0, y));
        EXPECT_EQ(g->geometry().width(), 950);
        EXPECT_EQ(g->calculateGroupColumn(), 3);
        y += g->boundingRect().height();
    }
    EXPECT_EQ(scene.sceneRect().height(), y);
    EXPECT_TRUE(uitest::saveShot(&view, "hdr-batch-tray-sets.png"));

    scene.selectAllItems();
    EXPECT_EQ(scene.selectedItems().size(), 9);
    for (QGraphicsItem* item : scene.selectedItems())
        EXPECT_EQ(item->type(), ThumbnailItem::Type);

    ThumbnailGroupScene lonely(nullptr);
    EXPECT_THROW(lonely.notifyViewportChanged(), LogicException);
    EXPECT_THROW(lonely.addGroup(nullptr), LogicException);
    ThumbnailItemGroup stranger("(1)");
    EXPECT_THROW(lonely.removeGroup(&stranger), LogicException);
    EXPECT_THROW(lonely.updateGroupsGeometryAfter(&stranger), LogicException);
}

TEST(ThumbnailGroupScene, SeededMixOfOperationsKeepsTheTrayConsistent)
{
    std::mt19937 random(40121);
    ThumbnailGroupScene scene(nullptr);
    QGraphicsView view(&scene);
    view.setFrameShape(QFrame::NoFrame);
    view.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view.resize(900, 600);
    view.show();
    std::map<int, qint64> times;  // id -> shot time, -1 none
    std::set<int> present;
    int nextId = 0;
    qint64 usedTime = 0;
    for (int step = 0; step < 300; ++step) {
        SCOPED_TRACE(step);
        const Sets before = trayIds(scene);
        bool regrouped = false;
        const int op = int(random() % 10);
        if (op < 4) {
            const bool timed = random() % 8 != 0;
            usedTime += 1 + qint64(random() % 4000);  // distinct times
            const qint64 t = timed ? usedTime : -1;
            const int id = nextId++;
            const int count = scene.itemCount();
            deliverTo(scene, trayPhoto(id, t));
            if (scene.itemCount() > count) {
                present.insert(id);
                times[id] = t;
            } else {
                ASSERT_TRUE(t < 0 && scene.groupingMode() == GroupEngine::GroupByDateTime);
            }
        } else if (op < 6) {
            // Half the time every photo without a shot time goes too, so
            // grouping by time becomes possible again.
            const bool untimedToo = random() % 2 == 0;
            for (ThumbnailItemGroup* g : scene.groups())
                for (ThumbnailItem* item : g->items())
                    if (random() % 5 == 0 || (untimedToo && !item->hasDateTime())) {
                        item->setSelected(true);
                        present.erase(item->thumbnailImage().sharedAttributes()->m_filePath.toInt());
                    }
            scene.removeSelectedThumbnails();
            regrouped = true;
        } else if (op < 8) {
            if (random() % 2)
                scene.setGroupBy(GroupEngine::GroupBySets, QVariant::fromValue(quint32(random() % 6)));
            else
                scene.setGroupBy(GroupEngine::GroupByDateTime, QVariant::fromValue(quint32(1000 + random() % 9000)));
            regrouped = true;
        } else if (op < 9) {
            if (scene.groupingMode() == GroupEngine::GroupByDateTime)
                scene.regroupBy(QVariant::fromValue(quint32(1000 + random() % 9000)));
            else
                scene.regroupBy(QVariant::fromValue(quint32(random() % 6)));
            regrouped = true;
        } else {
            view.resize(150 + int(random() % 1500), 600);
            scene.notifyViewportChanged();
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

        const Sets now = trayIds(scene);
        std::vector<int> flat;
        for (auto const& set : now) {
            ASSERT_FALSE(set.empty());
            flat.insert(flat.end(), set.begin(), set.end());
        }
        ASSERT_EQ(std::set<int>(flat.begin(), flat.end()), present);
        ASSERT_EQ(flat.size(), present.size());
        ASSERT_EQ(scene.itemCount(), int(flat.size()));
        const quint32 value = scene.groupingValue();
        if (scene.groupingMode() == GroupEngine::GroupBySets) {
            for (size_t i = 0; i + 1 < now.size(); ++i)
                ASSERT_EQ(now[i].size(), size_t(std::max(1u, value))) << i;
            if (regrouped) {
                // Packing keeps the photos' order.
                std::vector<int> kept;
                for (auto const& set : before)
                    for (int id : set)
                        if (present.count(id))
                            kept.push_back(id);
                ASSERT_EQ(flat, kept);
            }
        } else if (regrouped) {
            for (size_t i = 1; i < flat.size(); ++i)
                ASSERT_LT(times[flat[i - 1]], times[flat[i]]);
            for (auto const& set : now)
                ASSERT_LT(times[set.back()] - times[set.front()], qint64(value));
        }
        // Stacked without gap, each group with the width's columns.
        qreal y = 0;
        const int columns = std::max(1, int(std::max<qreal>(scene.sceneRect().width(), 300) / 300));
        for (ThumbnailItemGroup* g : scene.groups()) {
            ASSERT_EQ(g->pos().y(), y);
            // Each photo stands in its cell of the group's rows, wherever
            // the group was moved to.
            const int laidColumns = std::max(1, int(g->itemsGeometry().width()) / 300);
            for (int k = 0; k < g->count(); ++k) {
                ThumbnailItem* item = g->items()[k];
                ASSERT_EQ(item->group(), g);
                ASSERT_EQ(item->scene(), &scene);
                ASSERT_EQ(item->scenePos(), g->pos() + QPointF(k % laidColumns * 300,
                                                               g->itemsGeometry().top() + k / laidColumns * 300))
                    << "photo " << k << " of a group at " << y;
            }
            y += g->boundingRect().height();
            if (!regrouped && op < 4)
                continue;
            ASSERT_EQ(g->rowCount(), (g->count() - 1) / columns + 1);
        }
        // A photo that opens a group leaves the scene ending at that
        // group's title until the next new row or rearrangement; fitting to
        // the view rearranges.
        if (op == 9)
            ASSERT_EQ(scene.sceneRect().height(), y);
        else
            ASSERT_LE(scene.sceneRect().height(), y);
    }
}

} // namespace
