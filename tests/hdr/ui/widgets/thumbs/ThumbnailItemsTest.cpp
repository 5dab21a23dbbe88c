// The batch tray's cells and groups: picture fitting and placement, a group's
// columns and rows as the scene's width changes, incremental adds that move
// the groups below only on a new row, removal, and the misuse errors.
#include "../../UITestSupport.h"

#include "ui/widgets/thumbs/ThumbnailItems.h"

#include <QGraphicsPixmapItem>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QImage>
#include <QPointF>
#include <QPointer>

#include <gtest/gtest.h>

#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// The scene as a group sees it: a width, and a count of the times the groups
// below were asked to move.
class TrayStub : public ThumbnailGroupController
{
public:
    void setGroupBy(GroupEngine::GroupBy, QVariant const&) override {}
    void regroupBy(QVariant const&) override {}
    QList<QList<HDRThumbnailImage>> groupThumbnails() override { return {}; }
    void rearrange() override {}
    void updateGroupsGeometryAfter(ThumbnailItemGroup* group) override { moved.push_back(group); }
    QRectF visualizedBoundingRect() const override { return QRectF(0, 0, width, 500); }
    ThumbnailItemGroup* groupAt(int) const override { return nullptr; }
    void addGroup(ThumbnailItemGroup*) override {}
    void removeGroup(ThumbnailItemGroup*) override {}

    qreal width = 950;
    std::vector<ThumbnailItemGroup*> moved;
};

HDRThumbnailImage thumbnailOf(QSize const& size, QColor const& colour = QColor(200, 40, 40))
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    HDRThumbnailImage t = HDRThumbnailImage::withNewRecord();
    t.setImage(image);
    return t;
}

ThumbnailItem* photo(ThumbnailItemGroup* group = nullptr)
{
    auto* item = new ThumbnailItem(group);
    item->setThumbnailImage(thumbnailOf(QSize(600, 400)));
    return item;
}

template <typename F>
std::string logicErrorOf(F&& f)
{
    try {
        f();
    } catch (std::logic_error const& e) {
        return e.what();
    }
    return "no error";
}

TEST(ThumbnailItem, PicturesAreFittedAndCentredInTheCell)
{
    struct Case
    {
        QSize source;
        QSize shown;
        QPointF at;
    };
    const std::vector<Case> cases = {
        {{600, 400}, {284, 189}, {8, 55}},  {{200, 100}, {200, 100}, {50, 100}},
        {{284, 284}, {284, 284}, {8, 8}},   {{285, 100}, {284, 99}, {8, 100}},
        {{400, 900}, {126, 284}, {87, 8}},  {{100, 284}, {100, 284}, {100, 8}},
        {{5000, 3}, {284, 1}, {8, 149}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(std::to_string(c.source.width()) + "x" + std::to_string(c.source.height()));
        ThumbnailItem item(nullptr);
        item.setThumbnailImage(thumbnailOf(c.source));
        EXPECT_EQ(item.pixmapItem()->pixmap().size(), c.shown);
        EXPECT_EQ(item.pixmapItem()->pos(), c.at);
        EXPECT_EQ(item.boundingRect(), QRectF(0, 0, 300, 300));
    }
    EXPECT_THROW(Private::ThumbnailItemHelper::fitImage(QPixmap()), std::invalid_argument);
    ThumbnailItem item(nullptr);
    EXPECT_EQ(item.type(), QGraphicsItem::UserType + 1);
    EXPECT_TRUE(item.flags() & QGraphicsItem::ItemIsSelectable);
    EXPECT_FALSE(item.flags() & QGraphicsItem::ItemIsMovable);
    EXPECT_FALSE(item.hasDateTime());
}

TEST(ThumbnailItemGroup, ColumnsRowsAndWidthFollowTheScene)
{
    TrayStub tray;
    ThumbnailItemGroup group("(1)");
    group.setController(&tray);
    QList<ThumbnailItem*> five;
    for (int i = 0; i < 5; ++i)
        five << photo();
    group.quickAddThumbnails(five);
    group.notifyVisualizedRectChanged();
    group.relayout();
    const qreal top = group.titleBottom();
    EXPECT_GT(top, 17);
    EXPECT_EQ(group.calculateGroupColumn(), 3);
    EXPECT_EQ(group.rowCount(), 2);
    const std::vector<QPointF> at = {{0, top}, {300, top}, {600, top}, {0, top + 300}, {300, top + 300}};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(group.items()[i]->pos(), at[size_t(i)]) << i;
    EXPECT_EQ(group.geometry(), QRectF(0, 0, 950, top + 600));
    EXPECT_EQ(group.itemsGeometry(), QRectF(0, top, 900, 600));
    EXPECT_FALSE(group.needRelayout());

    // Narrow: the minimum width of a group with photos, one column.
    tray.width = 250;
    group.notifyVisualizedRectChanged();
    EXPECT_TRUE(group.needRelayout());
    group.relayout();
    EXPECT_EQ(group.geometry().width(), 300);
    EXPECT_EQ(group.calculateGroupColumn(), 1);
    EXPECT_EQ(group.rowCount(), 5);
    EXPECT_EQ(group.items()[4]->pos(), QPointF(0, top + 1200));

    // Wide again: another column fits, so a relayout is due.
    tray.width = 1500;
    group.notifyVisualizedRectChanged();
    EXPECT_TRUE(group.needRelayout());

    // An empty group is as wide as the scene, even below 300.
    ThumbnailItemGroup empty("(1)");
    empty.setController(&tray);
    tray.width = 120;
    empty.notifyVisualizedRectChanged();
    EXPECT_EQ(empty.geometry().width(), 120);
    EXPECT_FALSE(empty.needRelayout());
    empty.relayout();
    EXPECT_EQ(empty.itemsGeometry(), QRectF(0, empty.titleBottom(), -1, -1));
    EXPECT_EQ(empty.rowCount(), 0);
    EXPECT_EQ(empty.geometry().height(), empty.titleBottom() - 1);

    ThumbnailItemGroup loose("(1)");
    EXPECT_EQ(logicErrorOf([&] { loose.notifyVisualizedRectChanged(); }), "controller NOT attached");
}

TEST(ThumbnailItemGroup, AddingMovesTheGroupsBelowOnlyOnANewRow)
{
    TrayStub tray;
    ThumbnailItemGroup group("(1)");
    group.setController(&tray);
    for (int i = 0; i < 5; ++i)
        group.addThumbnailItemToGroup(photo());
    const qreal top = group.titleBottom();
    // Photo 1 opened row 1 and photo 4 row 2; the others fill rows.
    EXPECT_EQ(tray.moved.size(), 2u);
    group.addThumbnailItemToGroup(photo());
    EXPECT_EQ(group.items()[5]->pos(), QPointF(600, top + 300));
    EXPECT_EQ(tray.moved.size(), 2u);
    group.addThumbnailItemToGroup(photo());
    EXPECT_EQ(group.items()[6]->pos(), QPointF(0, top + 600));
    EXPECT_EQ(tray.moved.size(), 3u);
    EXPECT_EQ(tray.moved.back(), &group);
    EXPECT_EQ(group.rowCount(), 3);
    EXPECT_EQ(group.geometry().height(), top + 900);

    ThumbnailItem* dup = group.items()[2];
    EXPECT_EQ(logicErrorOf([&] { group.addThumbnailItemToGroup(dup); }), "already attached item append to group");
    EXPECT_EQ(logicErrorOf([&] { group.addThumbnailItemToGroup(nullptr); }), "null item given");
    ThumbnailItem stranger(nullptr);
    EXPECT_EQ(logicErrorOf([&] { group.removeThumbnailItemFromGroup(&stranger); }),
              "no attached item removed from group");
    EXPECT_EQ(logicErrorOf([&] { group.removeThumbnailItemFromGroup(nullptr); }), "null item given");
}

TEST(ThumbnailItemGroup, IncrementalAddsAgreeWithAFullRelayout)
{
    // Any sequence of widths and adds leaves the photos where relayout puts
    // them, and the groups below move exactly once per row opened.
    std::mt19937 random(40125);
    for (int round = 0; round < 40; ++round) {
        TrayStub tray;
        tray.width = 200 + random() % 1800;
        ThumbnailItemGroup group("(1)");
        group.setController(&tray);
        const int n = 1 + int(random() % 14);
        for (int i = 0; i < n; ++i)
            group.addThumbnailItemToGroup(photo());
        std::vector<QPointF> incremental;
        for (ThumbnailItem* item : group.items())
            incremental.push_back(item->pos());
        const int rows = group.rowCount();
        const QRectF geometry = group.geometry();
        EXPECT_EQ(int(tray.moved.size()), rows) << tray.width << " " << n;
        group.relayout();
        for (int i = 0; i < n; ++i)
            ASSERT_EQ(group.items()[i]->pos(), incremental[size_t(i)]) << tray.width << " " << n << " " << i;
        EXPECT_EQ(group.rowCount(), rows);
        EXPECT_EQ(group.geometry(), geometry);
        EXPECT_EQ(group.rowCount(), (n - 1) / std::max(1, int(std::max<qreal>(tray.width, 300)) / 300) + 1);
    }
}

TEST(ThumbnailItemGroup, RemovingClearingAndResetting)
{
    QGraphicsScene scene;
    TrayStub tray;
    tray.width = 650;  // two columns
    auto* group = new ThumbnailItemGroup("(1)");
    scene.addItem(group);
    group->setController(&tray);
    for (int i = 0; i < 5; ++i)
        group->addThumbnailItemToGroup(photo());
    const qreal top = group->titleBottom();
    tray.moved.clear();

    // 4 left, a multiple of the columns: laid out and the groups below move.
    ThumbnailItem* last = group->items().last();
    group->removeThumbnailItemFromGroup(last);
    EXPECT_EQ(last->scene(), nullptr);
    delete last;
    EXPECT_EQ(group->rowCount(), 2);
    EXPECT_EQ(tray.moved.size(), 1u);
    // 3 left: relaid out, rows unchanged, nobody moved.
    ThumbnailItem* first = group->items().first();
    group->removeThumbnailItemFromGroup(first);
    delete first;
    EXPECT_EQ(tray.moved.size(), 1u);
    EXPECT_EQ(group->items()[0]->pos(), QPointF(0, top));
    EXPECT_EQ(group->items()[2]->pos(), QPointF(0, top + 300));

    const QList<ThumbnailItem*> taken = group->clear();
    EXPECT_EQ(taken.size(), 3);
    for (ThumbnailItem* item : taken) {
        EXPECT_EQ(item->parentItem(), nullptr);
        EXPECT_EQ(item->scene(), &scene);
    }
    EXPECT_EQ(group->count(), 0);
    EXPECT_EQ(group->itemsGeometry(), QRectF());
    EXPECT_EQ(group->geometry().height(), group->titleBottom());
    EXPECT_EQ(group->rowCount(), 0);

    group->quickAddThumbnails(taken);
    group->quickRemoveThumbnails({taken[1]});
    EXPECT_EQ(group->count(), 2);
    group->reset();
    EXPECT_EQ(group->count(), 0);
    EXPECT_TRUE(group->childItems().isEmpty());
}

// A group holds its photos without being their parent item: they stand in
// its scene, move with it, leave and join scenes with it, and go when it is
// deleted; a photo deleted on its own leaves the group's list.
TEST(ThumbnailItemGroup, PhotosFollowTheirGroup)
{
    QGraphicsScene scene;
    TrayStub tray;
    tray.width = 650;
    auto* group = new ThumbnailItemGroup("(1)");
    scene.addItem(group);
    group->setController(&tray);
    for (int i = 0; i < 3; ++i)
        group->addThumbnailItemToGroup(photo());
    const qreal top = group->titleBottom();
    for (ThumbnailItem* item : group->items()) {
        EXPECT_EQ(item->group(), group);
        EXPECT_EQ(item->scene(), &scene);
        EXPECT_GT(item->zValue(), group->zValue());
    }

    group->setPos(0, 1000);
    EXPECT_EQ(group->items()[1]->scenePos(), QPointF(300, 1000 + top));
    EXPECT_EQ(group->items()[2]->scenePos(), QPointF(0, 1300 + top));
    // The cell (beside its picture) is found there, and its group through it.
    const QList<QGraphicsItem*> hit = scene.items(QPointF(303, 1000 + top + 3));
    ASSERT_FALSE(hit.isEmpty());
    ASSERT_EQ(hit.first()->type(), int(ThumbnailItem::Type));
    EXPECT_EQ(static_cast<ThumbnailItem*>(hit.first())->group(), group);

    // Regrouping takes photos without laying out; the next layout places them.
    const QList<ThumbnailItem*> taken = group->clear();
    EXPECT_EQ(taken[0]->group(), nullptr);
    auto* other = new ThumbnailItemGroup("{1}");
    scene.addItem(other);
    other->setController(&tray);
    other->setPos(0, 200);
    other->quickAddThumbnails({taken[2], taken[0]});
    other->setPos(0, 400);
    other->notifyVisualizedRectChanged();
    other->relayout();
    EXPECT_EQ(taken[2]->scenePos(), QPointF(0, 400 + top));
    EXPECT_EQ(taken[0]->scenePos(), QPointF(300, 400 + top));

    scene.removeItem(other);
    EXPECT_EQ(taken[0]->scene(), nullptr);
    QGraphicsScene second;
    second.addItem(other);
    EXPECT_EQ(taken[2]->scene(), &second);

    delete taken[0];
    EXPECT_EQ(other->items(), QList<ThumbnailItem*>{taken[2]});
    QPointer<ThumbnailItem> kept(taken[2]);
    delete other;
    EXPECT_TRUE(kept.isNull());
    // The photo left out of every group stays where the group left it.
    EXPECT_EQ(taken[1]->scene(), &scene);
    EXPECT_EQ(taken[1]->group(), nullptr);
}

TEST(ThumbnailItemGroup, PaintsItsCountAndCellsShowSelection)
{
    QGraphicsScene scene;
    scene.setBackgroundBrush(QColor(38, 38, 38));
    TrayStub tray;
    tray.width = 950;
    auto* group = new ThumbnailItemGroup("(1)");
    scene.addItem(group);
    group->setController(&tray);
    const std::vector<QColor> colours = {Qt::red, Qt::green, Qt::blue, Qt::yellow, Qt::cyan};
    for (QColor const& c : colours) {
        auto* item = new ThumbnailItem(nullptr);
        item->setThumbnailImage(thumbnailOf(QSize(600, 400), c));
        group->addThumbnailItemToGroup(item);
    }
    group->items()[1]->setSelected(true);
    scene.setSceneRect(group->geometry());
    QGraphicsView view(&scene);
    view.setFrameShape(QFrame::NoFrame);
    view.resize(int(group->geometry().width()), int(group->geometry().height()));
    view.show();
    const QImage shot = view.grab().toImage();
    EXPECT_TRUE(uitest::saveShot(&view, "hdr-batch-thumbnail-group.png"));
    EXPECT_EQ(group->title(), "( 5 )");
    const int top = int(group->titleBottom());
    // Cell backgrounds: normal, selected.
    EXPECT_EQ(QColor(shot.pixel(3, top + 3)), QColor(110, 110, 110));
    EXPECT_EQ(QColor(shot.pixel(303, top + 3)), QColor(192, 192, 192));
    // The pictures themselves, centred.
    EXPECT_EQ(QColor(shot.pixel(150, top + 150)).red(), 255);
    EXPECT_EQ(QColor(shot.pixel(450, top + 150)).green(), 255);
}

} // namespace
