// The batch tray's view and tool bar as the batch window joins them: the
// empty tray's hint, the photo count through arrivals and Delete, groups
// that follow the viewport's width, and the bar's hand-off to the loader.
#include "../../UITestSupport.h"
#include "TrayPhotos.h"

#include "app/base/AppEntryEvent.h"
#include "app/base/HDRException.h"
#include "app/controllers/batch/BatchImageLoaderController.h"
#include "ui/widgets/thumbs/ThumbnailGroupScene.h"
#include "ui/widgets/thumbs/ThumbnailGroupView.h"
#include "ui/widgets/thumbs/ThumbnailToolBarForm.h"

#include <QApplication>
#include <QFontMetrics>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QSet>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using namespace traytest;

namespace {

// The tray as the batch window wires it: bar over view.
struct Tray
{
    QWidget window;
    ThumbnailToolBar* bar;
    ThumbnailGroupView* view;
    Tray()
    {
        bar = new ThumbnailToolBar(&window);
        view = new ThumbnailGroupView(&window);
        bar->setGeometry(0, 0, 760, 35);
        view->setGeometry(0, 35, 760, 480);
        QObject::connect(bar, &ThumbnailToolBar::aboutToRefresh, view, &ThumbnailGroupView::refresh);
        QObject::connect(view, &ThumbnailGroupView::groupCountChanged, bar, &ThumbnailToolBar::onThumbnailItemCountChanged);
        window.resize(760, 515);
        window.show();
        QApplication::processEvents();
    }
    ThumbnailGroupScene& scene() { return *view->groupScene(); }
    QString label() const { return bar->form()->numOfPhotosLabel->text(); }
};

// Pixels of the hint's colour inside the rectangle the hint text takes.
int hintPixels(ThumbnailGroupView* view)
{
    const QImage shot = view->viewport()->grab().toImage();
    const QString hint = QStringLiteral("Click \"Add Photos\" to include files.");
    QRect area = QFontMetrics(view->viewport()->font()).boundingRect(hint);
    area.moveCenter(view->viewport()->rect().center());
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor c = shot.pixelColor(x, y);
            if (qAbs(c.red() - 200) < 25 && qAbs(c.green() - 200) < 25 && qAbs(c.blue() - 200) < 25)
                ++count;
        }
    return count;
}

class RecordingLoader : public BatchImageLoaderController
{
public:
    void loadImages(QWidget* parent) override { parents << parent; }
    void loadImagesByList(QStringList const& paths) override { lists << paths; }
    QList<QWidget*> parents;
    QList<QStringList> lists;
};

TEST(ThumbnailGroupView, HintWhileEmptyCountOnArrivalAndDelete)
{
    Tray tray;
    EXPECT_EQ(tray.label(), "Number of photos: 0");
    EXPECT_GT(hintPixels(tray.view), 20);
    EXPECT_TRUE(uitest::saveShot(&tray.window, "hdr-batch-tray-empty.png"));

    tray.scene().setGroupBy(GroupEngine::GroupBySets, QVariant::fromValue(3u));
    QSignalSpy counts(tray.view, &ThumbnailGroupView::groupCountChanged);
    for (int id = 0; id < 3; ++id)
        ASSERT_TRUE(deliver(tray.scene(), trayPhoto(id)));
    QApplication::processEvents();
    EXPECT_EQ(hintPixels(tray.view), 0);
    EXPECT_EQ(tray.label(), "Number of photos: 3");
    EXPECT_EQ(counts.count(), 3);

    // Delete with nothing selected: nothing changes and nothing is said.
    counts.clear();
    QTest::keyRelease(tray.view, Qt::Key_Delete);
    EXPECT_EQ(counts.count(), 0);
    EXPECT_EQ(trayIds(tray.scene()), Sets({{0, 1, 2}}));

    // Another key with a selection deletes nothing either.
    tray.scene().groups()[0]->items()[0]->setSelected(true);
    tray.scene().groups()[0]->items()[2]->setSelected(true);
    QTest::keyRelease(tray.view, Qt::Key_Backspace);
    EXPECT_EQ(tray.scene().itemCount(), 3);

    QTest::keyRelease(tray.view, Qt::Key_Delete);
    EXPECT_EQ(trayIds(tray.scene()), Sets({{1}}));
    ASSERT_EQ(counts.count(), 1);
    EXPECT_EQ(counts.at(0).at(0).toInt(), 1);
    EXPECT_EQ(tray.label(), "Number of photos: 1");

    // The count goes on from the real number after a deletion.
    ASSERT_TRUE(deliver(tray.scene(), trayPhoto(7)));
    EXPECT_EQ(tray.label(), "Number of photos: 2");
}

TEST(ThumbnailGroupView, SelectAllPicksEveryPhotoAndRefreshRestacks)
{
    // Five photos in pairs: the last group holds one photo, which the scene
    // (its scroll range and its selection area) must still cover.
    Tray tray;
    tray.scene().setGroupBy(GroupEngine::GroupBySets, QVariant::fromValue(2u));
    for (int id = 0; id < 5; ++id)
        ASSERT_TRUE(deliver(tray.scene(), trayPhoto(id)));
    tray.view->setFocus();
    QTest::keyClick(tray.view, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(tray.scene().selectedItems().size(), 5);

    for (QGraphicsItem* item : tray.scene().selectedItems())
        EXPECT_EQ(item->type(), int(ThumbnailItem::Type));

    // Moving a group out of place: Refresh stacks the groups again.
    tray.scene().groups()[1]->setPos(0, 5000);
    tray.bar->form()->refreshPushButton->click();
    qreal y = 0;
    for (ThumbnailItemGroup* group : tray.scene().groups()) {
        EXPECT_EQ(group->pos(), QPointF(0, y));
        y += group->boundingRect().height();
    }
}

TEST(ThumbnailGroupView, GroupsSpanTheViewportWithOneColumnPer300)
{
    Tray tray;
    tray.scene().setGroupBy(GroupEngine::GroupBySets, QVariant::fromValue(5u));
    for (int id = 0; id < 7; ++id)
        ASSERT_TRUE(deliver(tray.scene(), trayPhoto(id)));
    // Widen, narrow below one cell, then widen again.
    for (int width : {980, 1300, 620, 250, 950}) {
        SCOPED_TRACE(width);
        tray.window.resize(width + 40, 515);
        tray.view->resize(width, 480);
        QApplication::processEvents();
        const int viewport = tray.view->viewport()->width();
        const int columns = std::max(1, viewport / 300);
        EXPECT_EQ(tray.scene().sceneRect().width(), std::max(viewport, 300));
        qreal height = 0;
        for (ThumbnailItemGroup* group : tray.scene().groups()) {
            EXPECT_EQ(group->boundingRect().width(), std::max(viewport, 300));
            QSet<qreal> xs;
            for (ThumbnailItem* item : group->items())
                xs.insert(item->pos().x());
            EXPECT_EQ(xs.size(), std::min(columns, group->count()));
            EXPECT_EQ(group->rowCount(), (group->count() + columns - 1) / columns);
            height += group->boundingRect().height();
        }
        EXPECT_EQ(tray.scene().sceneRect().height(), height);
    }
}

TEST(ThumbnailToolBar, AddPhotosAndTheStartListReachTheLoader)
{
    ThumbnailToolBar bar;
    Ui_ThumbnailToolBar* ui = bar.form();
    EXPECT_EQ(ui->importImgPushButton->text(), "Add Photos");
    EXPECT_EQ(ui->refreshPushButton->text(), "Refresh");
    EXPECT_EQ(bar.maximumHeight(), 35);
    EXPECT_TRUE(bar.styleSheet().contains("Thumbnail-Add.png"));
    EXPECT_THROW(bar.onImportFiles(), LogicException);
    // Clicked before a loader is set: refused quietly, nothing thrown out of
    // the event loop.
    ui->importImgPushButton->click();

    RecordingLoader loader;
    bar.setBatchImageLoaderController(&loader);
    ui->importImgPushButton->click();
    ASSERT_EQ(loader.parents.size(), 1);
    EXPECT_EQ(loader.parents.first(), &bar);

    AppEntryEvent none{QStringList()};
    EXPECT_TRUE(QApplication::sendEvent(&bar, &none));
    EXPECT_TRUE(loader.lists.isEmpty());
    AppEntryEvent two(QStringList{"/a/IMG_1.jpg", "/a/IMG_2.jpg"});
    EXPECT_TRUE(QApplication::sendEvent(&bar, &two));
    ASSERT_EQ(loader.lists.size(), 1);
    EXPECT_EQ(loader.lists.first(), QStringList({"/a/IMG_1.jpg", "/a/IMG_2.jpg"}));

    QSignalSpy refresh(&bar, &ThumbnailToolBar::aboutToRefresh);
    ui->refreshPushButton->click();
    EXPECT_EQ(refresh.count(), 1);
}

} // namespace
