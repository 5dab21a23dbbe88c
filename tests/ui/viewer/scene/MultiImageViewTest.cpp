#include "DngTestWriter.h"
#include "common/TestSupport.h"
#include "../../ViewerFixture.h"
#include "ProgramWindow.h"

#include "commands/selection/Commander.h"
#include "commands/selection/SelectionList.h"
#include "core/state/Globals.h"
#include "library/versions/ImageMasterAsset.h"
#include "library/versions/VersionAsset.h"
#include "ui/dialogs/FramelessDialog.h"
#include "ui/frame/TarvelMainWindow.h"
#include "ui/frame/TarvelMenuBar.h"
#include "commands/bulk/SettingsChangedCmd.h"
#include "library/versions/SettingsAsset.h"
#include "options/OptionList.h"
#include "regions/BrushRegion.h"
#include "regions/CircularRegions.h"
#include "regions/RegionHost.h"
#include "regions/RegionKinds.h"
#include "ui/frame/SettingsRegionItem.h"
#include "settings/Settings.h"
#include "settings/SettingsLayer.h"
#include "ui/regions/RegionItemKinds.h"
#include "regions/CPolygonRegion.h"
#include "ui/frame/TopToolBar.h"
#include "ui/regions/CRegionDataModel.h"
#include "ui/regions/CRegionManager.h"
#include "ui/regions/CRegionManagerView.h"
#include "ui/regions/CircleContextViews.h"
#include "ui/regions/RegionContextPopup.h"
#include "ui/widgets/CFloatingTool.h"
#include "ui/widgets/IconGroupButton.h"
#include <QContextMenuEvent>
#include <QItemSelectionModel>
#include <QToolButton>
#include <QTreeView>
#include "ui/frame/TarvelToolBar.h"
#include "ui/frame/UberWindow.h"
#include "ui/viewer/scene/ImageItem.h"
#include "ui/viewer/scene/ImageViewportItem.h"
#include "ui/viewer/scene/MultiImageView.h"
#include "pipe/engine/TileStack.h"
#include "pipe/view/ViewFrameSpec.h"
#include "pipe/view/ViewImage.h"
#include "pipe/view/ViewTileList.h"

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QGraphicsSceneMouseEvent>
#include <QGraphicsSceneWheelEvent>
#include <QGraphicsSimpleTextItem>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QRandomGenerator>
#include <QSlider>
#include <QThread>

#include <algorithm>
#include <functional>
#include <memory>
#include <random>

namespace {

// Horizontal bands that differ between neighbouring images, so that each
// cell of a grid shows which version it holds.
QByteArray multiViewDng(int width, int height, int shade, QSize preview = QSize())
{
    dngtest::DngOptions options = dngtest::srgbCameraOptions(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const int colour = (y % 2) * 2 + (x % 2);
            const double base = 0.08 + 0.07 * (shade % 6);
            const double v = colour == (shade % 3) ? base + 0.35 * (y * 4 / height) / 4.0 : base;
            options.samples[size_t(y) * size_t(width) + size_t(x)] = quint16(std::min(v, 0.95) * 65535);
        }
    if (preview.isValid()) {
        options.previewWidth = preview.width();
        options.previewHeight = preview.height();
    }
    return dngtest::dngBytes(options);
}

// Records down the paint passes: which prepare-only flags it met.
class PassObserverItem : public QGraphicsItem
{
public:
    explicit PassObserverItem(const MultiImageView& view) : m_view(view) { setZValue(100); }
    QRectF boundingRect() const override { return QRectF(0, 0, 2000, 2000); }
    void paint(QPainter*, const QStyleOptionGraphicsItem*, QWidget*) override
    {
        QString flags;
        for (ImageViewportItem* viewport : m_view.viewports())
            flags += viewport->m_prepareOnly ? QLatin1Char('p') : QLatin1Char('-');
        passes << flags;
    }
    QStringList passes;

private:
    const MultiImageView& m_view;
};

class MultiImageViewTest : public ViewerFixture
{
protected:
    void SetUp() override
    {
        ViewerFixture::SetUp();
        globals->imageBackground = 0xFF303030u;
        m_toolBar = std::make_unique<TarvelToolBar>();
        m_view = std::make_unique<MultiImageView>(nullptr, nullptr);
        m_view->setSelectionList(&m_list);
        m_view->setZoomToolbar(m_toolBar.get());
        m_view->resize(900, 600);
        m_view->show();
        QCoreApplication::processEvents();
    }
    void TearDown() override
    {
        m_view.reset();
        m_toolBar.reset();
        Commander::instance()->setHotness(VersionPtr());
        Commander::instance()->clear();
        ViewerFixture::TearDown();
    }
    // `count` catalogued versions of `size`, each a little different.
    QList<Version> versions(int count, QSize size = QSize(150, 100))
    {
        QList<Version> made;
        for (int i = 0; i < count; ++i) {
            const int index = m_made++;
            made << catalogued(QStringLiteral("mv%1.dng").arg(index),
                               multiViewDng(size.width(), size.height(), index));
            EXPECT_TRUE(made.last()) << index;
        }
        return made;
    }
    // The selection holds these versions in order, `hot` the hot one (-1:
    // none); the hub follows it as the browser would make it.
    void select(const QList<Version>& shown, int hot) { select(m_list, shown, hot), settleLayout(); }
    static void select(SelectionList& list, const QList<Version>& shown, int hot)
    {
        list.beginChange();
        for (const SelectionRecord& record : list.selected())
            list.removeItem(record.hid);
        for (int i = 0; i < shown.size(); ++i) {
            SelectionRecord record(hid(shown.at(i)), DbID(1, 1), shown.at(i)->id());
            record.flags = SelectionRecord::Visible;
            list.addItem(record);
        }
        list.setHot(hot >= 0 ? hid(shown.at(hot)) : HID(), hot >= 0);
        list.endChange();
        Commander::instance()->setHotness(hot >= 0 ? shown.at(hot) : VersionPtr());
    }
    static HID hid(const Version& v) { return HID(1, v->id().row() + 1000); }
    // Ends a running layout animation as its last step would.
    void settleLayout()
    {
        if (m_view->layoutTimeLine()->state() == QTimeLine::Running) {
            m_view->layoutTimeLine()->setCurrentTime(333);
            m_view->layoutTimeLine()->stop();
            m_view->animationDone();
        }
    }
    QList<QRect> cells() const
    {
        QList<QRect> rects;
        for (ImageViewportItem* viewport : m_view->viewports())
            rects << viewport->mapRectToScene(viewport->boundingRect()).toRect();
        return rects;
    }
    DbID shownId(int index) const { return m_view->viewports().at(index)->imageItem()->version()->id(); }
    // The view after its work has come in: at least 1.2 s of events, and
    // then, up to 20 s in all, until `shown` holds for the grabbed picture
    // (a process that ran many tests before may render more slowly).
    QImage settled(const std::function<bool(const QImage&)>& shown = {})
    {
        QImage picture;
        QElapsedTimer clock;
        clock.start();
        for (int round = 0; round < 60 || (shown && !shown(picture) && clock.elapsed() < 20000); ++round) {
            tasktest::drainNotifications();
            QCoreApplication::processEvents();
            picture = m_view->grab().toImage();
            QThread::msleep(20);
        }
        return picture;
    }
    using ProgramWindow = viewertest::ProgramWindow;
    ProgramWindow openProgramWindow(FramelessDialog& frame) { return viewertest::openProgramWindow(frame, m_dir.path()); }
    void saveShot(const QImage& picture, const QString& name)
    {
        QDir().mkpath(QStringLiteral(ZANDREL_SCREENSHOT_DIR));
        EXPECT_TRUE(picture.save(QStringLiteral(ZANDREL_SCREENSHOT_DIR "/") + name));
    }
    // A scene event sent to the viewport as the view's scene would send it.
    void sendToViewport(ImageViewportItem* viewport, QEvent* event) { m_view->scene()->sendEvent(viewport, event); }
    void drag(ImageViewportItem* viewport, QPointF from, QPointF to, Qt::KeyboardModifiers modifiers)
    {
        QGraphicsSceneMouseEvent move(QEvent::GraphicsSceneMouseMove);
        move.setButtons(Qt::LeftButton);
        move.setModifiers(modifiers);
        move.setLastPos(from);
        move.setPos(to);
        move.setLastScenePos(viewport->mapToScene(from));
        move.setScenePos(viewport->mapToScene(to));
        sendToViewport(viewport, &move);
    }

    SelectionList m_list;
    std::unique_ptr<TarvelToolBar> m_toolBar;
    std::unique_ptr<MultiImageView> m_view;
    int m_made = 0;
};

// The grid: three images of aspect 1.5 in 900 × 600 take two rows, the
// second centred; one image fills the view but for the margins.
TEST_F(MultiImageViewTest, LaysOutEqualCellsAndCentresTheLastRow)
{
    const QList<Version> three = versions(3, QSize(450, 300));
    select(three, 0);
    ASSERT_EQ(m_view->viewports().size(), 1) << "single mode shows the hot version alone";
    EXPECT_EQ(cells(), QList<QRect>({QRect(2, 2, 896, 596)}));
    EXPECT_EQ(shownId(0), three.at(0)->id());

    m_view->doMulti(true);
    settleLayout();
    ASSERT_EQ(m_view->viewports().size(), 3);
    EXPECT_EQ(cells(), QList<QRect>({QRect(2, 2, 447, 297), QRect(451, 2, 447, 297), QRect(226, 301, 447, 297)}));
    EXPECT_FALSE(m_view->othersLabel()->isVisible());
    EXPECT_TRUE(globals->settings.value(QStringLiteral("/Preferences/Display/multiView")).toBool());
    QImage picture =
        settled([](const QImage& shot) { return QColor(shot.pixel(225, 150)) != QColor(0x30, 0x30, 0x30); });
    saveShot(picture, "multi-view-three.png");
    // Each cell shows its image; the gaps show the background.
    EXPECT_NE(QColor(picture.pixel(225, 150)), QColor(0x30, 0x30, 0x30));
    EXPECT_EQ(QColor(picture.pixel(100, 450)), QColor(0x30, 0x30, 0x30));
}

// More records than the view shows: the newest ones and a line that counts
// the rest under a grid that is 20 pixels lower.
TEST_F(MultiImageViewTest, TheOverflowLabelCountsTheRecordsNotShown)
{
    const QList<Version> ten = versions(10, QSize(90, 60));
    m_view->doMulti(true);
    struct Case
    {
        int records, most;
        QString label; // empty: no label
        int shown;
    };
    for (const Case& c : {Case{10, 6, QStringLiteral("and 4 others..."), 6}, Case{6, 6, QString(), 6},
                          Case{5, 4, QStringLiteral("and 1 others..."), 4}}) {
        globals->setMaxMultiviewImages(c.most);
        select(ten.mid(0, c.records), 0);
        ASSERT_EQ(m_view->viewports().size(), c.shown) << c.records;
        EXPECT_EQ(m_view->othersLabel()->isVisible(), !c.label.isEmpty()) << c.records;
        if (!c.label.isEmpty()) {
            EXPECT_EQ(m_view->othersLabel()->text(), c.label);
        }
        int bottom = 0;
        for (const QRect& r : cells())
            bottom = std::max(bottom, r.bottom());
        EXPECT_EQ(bottom < 580, !c.label.isEmpty()) << c.records << " bottom " << bottom;
    }
    globals->setMaxMultiviewImages(6);
    select(ten, 0);
    saveShot(settled(), "multi-view-six-and-others.png");
}

// The newest records are collected from the end; a hot version not among
// them takes the place of the first collected and is shown first.
TEST_F(MultiImageViewTest, AnUncollectedHotVersionIsShownFirst)
{
    const QList<Version> three = versions(3);
    globals->setMaxMultiviewImages(2);
    m_view->doMulti(true);
    select(three, 0);
    ASSERT_EQ(m_view->viewports().size(), 2);
    EXPECT_EQ(shownId(0), three.at(0)->id());
    EXPECT_EQ(shownId(1), three.at(1)->id());
    // Hot among the collected: the two newest in grid order.
    select(three, 2);
    ASSERT_EQ(m_view->viewports().size(), 2);
    EXPECT_EQ(shownId(0), three.at(1)->id());
    EXPECT_EQ(shownId(1), three.at(2)->id());
}

// A plain switch in single mode starts from the defaults unless the zoom is
// to be kept; a version shown again in the same set gets its state back.
TEST_F(MultiImageViewTest, ViewStatesAcrossSwitches)
{
    const QList<Version> two = versions(2, QSize(1500, 1000));
    for (bool maintain : {false, true}) {
        globals->maintainZoomWhenSwitchingImages = maintain;
        select(two, 0);
        ImageViewportItem* first = m_view->viewports().value(0);
        ASSERT_TRUE(first);
        ASSERT_TRUE(first->fitToScreen());
        first->setZoomOneToOne();
        first->centerOn(QPointF(600, 400));
        select(two, 1);
        ImageViewportItem* second = m_view->viewports().value(0);
        ASSERT_TRUE(second);
        EXPECT_EQ(shownId(0), two.at(1)->id());
        EXPECT_EQ(second->fitToScreen(), !maintain) << maintain;
        // 1500 × 1000 in 896 × 596 fits at 0.596, shown as level -1 (71 %).
        EXPECT_EQ(second->zoomLevel(), maintain ? 0 : -1) << maintain;
        if (maintain) {
            EXPECT_NEAR(second->center().x(), 600, 0.51);
            EXPECT_NEAR(second->center().y(), 400, 0.51);
        }
    }

    // In a multi set: a version that leaves and comes back keeps its state.
    globals->maintainZoomWhenSwitchingImages = false;
    globals->setLockZoom(false);
    const QList<Version> third = versions(1, QSize(1500, 1000));
    m_view->doMulti(true);
    select({two.at(0), two.at(1)}, 0);
    ImageViewportItem* kept = m_view->viewports().value(1);
    ASSERT_TRUE(kept);
    kept->setZoomOneToOne();
    kept->centerOn(QPointF(700, 500));
    select({two.at(0)}, 0);
    select({two.at(0), two.at(1), third.at(0)}, 0);
    ImageViewportItem* back = nullptr;
    for (ImageViewportItem* viewport : m_view->viewports())
        if (viewport->imageItem()->version()->id() == two.at(1)->id())
            back = viewport;
    ASSERT_TRUE(back);
    EXPECT_EQ(back->zoomLevel(), 0);
    EXPECT_FALSE(back->fitToScreen());
}

// Linked viewports pan and zoom together; Control+Alt dragging moves one.
TEST_F(MultiImageViewTest, LinkedViewportsFollowEachOther)
{
    const QList<Version> two = versions(2, QSize(1500, 1000));
    m_view->doMulti(true);
    select(two, 0);
    ASSERT_EQ(m_view->viewports().size(), 2);
    ImageViewportItem* a = m_view->viewports().at(0);
    ImageViewportItem* b = m_view->viewports().at(1);

    // A wheel notch with Control on one viewport steps both.
    const int start = a->zoomLevel();
    ASSERT_EQ(b->zoomLevel(), start);
    QGraphicsSceneWheelEvent wheel(QEvent::GraphicsSceneWheel);
    wheel.setDelta(120);
    wheel.setPos(QPointF(100, 100));
    wheel.setModifiers(Qt::ControlModifier);
    sendToViewport(a, &wheel);
    EXPECT_EQ(a->zoomLevel(), start + 1);
    EXPECT_EQ(b->zoomLevel(), start + 1);
    a->setZoomIndex(0, false);
    b->setZoomIndex(0, false);
    a->centerOn(QPointF(750, 500));
    b->centerOn(QPointF(750, 500));

    // A Control drag pans both by the same image distance.
    drag(a, QPointF(200, 150), QPointF(180, 140), Qt::ControlModifier);
    EXPECT_NEAR(a->center().x(), 770, 0.51);
    EXPECT_NEAR(a->center().y(), 510, 0.51);
    EXPECT_NEAR(b->center().x(), 770, 0.51);
    EXPECT_NEAR(b->center().y(), 510, 0.51);
    // Control+Alt: only the viewport under the pointer.
    drag(a, QPointF(200, 150), QPointF(230, 150), Qt::ControlModifier | Qt::AltModifier);
    EXPECT_NEAR(a->center().x(), 740, 0.51);
    EXPECT_NEAR(b->center().x(), 770, 0.51);
    // Fit toggled on one goes for all.
    a->toggleZoomFit();
    EXPECT_TRUE(a->fitToScreen());
    EXPECT_TRUE(b->fitToScreen());

    // Unlinked by the preference: each on its own.
    globals->setLockZoom(false);
    sendToViewport(b, &wheel);
    EXPECT_EQ(b->zoomLevel(), a->zoomLevel() + 1);
}

// The tool bar's slider follows the hot viewport and drives it; in a
// linked view the others follow through the slider's feedback.
TEST_F(MultiImageViewTest, TheZoomControlsFollowTheHotViewport)
{
    const QList<Version> two = versions(2, QSize(1500, 1000));
    m_view->doMulti(true);
    select(two, 1);
    ASSERT_EQ(m_view->viewports().size(), 2);
    ImageViewportItem* hot = m_view->zoomViewport();
    ASSERT_TRUE(hot);
    EXPECT_EQ(hot->imageItem()->version()->id(), two.at(1)->id());
    QSlider* slider = m_toolBar->zoomSlider();
    EXPECT_EQ(slider->value(), hot->zoomLevel());
    EXPECT_EQ(slider->minimum(), hot->minLevel());
    EXPECT_EQ(m_toolBar->zoomLabel()->text(), TarvelToolBar::zoomString(hot->zoomLevel()));

    hot->incrementZoom();
    EXPECT_EQ(slider->value(), hot->zoomLevel());
    for (ImageViewportItem* viewport : m_view->viewports())
        EXPECT_EQ(viewport->zoomLevel(), hot->zoomLevel());
    emit slider->sliderMoved(1);
    for (ImageViewportItem* viewport : m_view->viewports())
        EXPECT_EQ(viewport->zoomLevel(), 1);

    // Another hot version rebinds the controls.
    select(two, 0);
    ASSERT_TRUE(m_view->zoomViewport());
    EXPECT_EQ(m_view->zoomViewport()->imageItem()->version()->id(), two.at(0)->id());
    // No hot version: nothing bound.
    select(two, -1);
    EXPECT_EQ(m_view->zoomViewport(), nullptr);
}

// The image items follow the bar's cursor mode, which decides whether
// their regions are shown; an item made later starts in the bar's mode.
TEST_F(MultiImageViewTest, ImageItemsFollowTheBarsCursorMode)
{
    const QList<Version> three = versions(3, QSize(600, 400));
    m_view->doMulti(true);
    select(three.mid(0, 2), 1);
    ASSERT_EQ(m_view->viewports().size(), 2);
    for (int mode : {int(RegionHost::eCircle), int(RegionHost::eBrush)}) {
        m_toolBar->setCursorMode(TarvelToolBar::cursorModes(mode));
        for (ImageViewportItem* viewport : m_view->viewports())
            EXPECT_EQ(viewport->imageItem()->cursorMode(), mode);
    }
    // A hot version on its base layer leaves the region modes, so the new
    // item's start is seen in another mode.
    m_toolBar->setCursorMode(TarvelToolBar::ClickWhiteMode);
    select(three, 2);
    ASSERT_EQ(m_view->viewports().size(), 3);
    ASSERT_EQ(int(m_toolBar->cursorMode()), int(TarvelToolBar::ClickWhiteMode));
    for (ImageViewportItem* viewport : m_view->viewports())
        EXPECT_EQ(viewport->imageItem()->cursorMode(), int(TarvelToolBar::ClickWhiteMode));
}

// With several images every paint asks for all frames first, then draws;
// no flag stays set. One image, or the two passes switched off: a single
// pass.
TEST_F(MultiImageViewTest, SeveralImagesPaintInTwoPasses)
{
    const QList<Version> two = versions(2);
    m_view->doMulti(true);
    select(two, 0);
    auto* observer = new PassObserverItem(*m_view);
    m_view->scene()->addItem(observer);
    m_view->grab();
    EXPECT_EQ(observer->passes, QStringList({"pp", "--"}));
    // Switched off for the benchmarks' one-pass figure: a single pass.
    observer->passes.clear();
    MultiImageView::setTwoPassPaint(false);
    m_view->grab();
    MultiImageView::setTwoPassPaint(true);
    EXPECT_EQ(observer->passes, QStringList({"--"}));
    observer->passes.clear();
    m_view->doMulti(false);
    settleLayout();
    m_view->grab();
    EXPECT_EQ(observer->passes, QStringList({"-"}));
    m_view->scene()->removeItem(observer);
    delete observer;
}

// The sizes of the preview stacks the image's preview frames are made from.
QList<QSize> previewFrameStacks(ImageItem* item)
{
    QList<QSize> sizes;
    ViewImage* view = item ? item->viewImage() : nullptr;
    for (int i = 0; view && i < ViewImage::kLists; ++i) {
        ViewTileList* list = view->tileList(i);
        if (list && list->spec().mip == ViewFrameSpec::kPreviewMip && list->tileStack()
            && !sizes.contains(list->tileStack()->size()))
            sizes << list->tileStack()->size();
    }
    return sizes;
}

// An image shown at half its preview's size or less takes its preview
// frames from a decode at half size; one shown larger, from the full one.
TEST_F(MultiImageViewTest, SmallCellsShowPreviewsDecodedAtHalfSize)
{
    QList<Version> seven;
    for (int i = 0; i < 7; ++i)
        seven << catalogued(QStringLiteral("half%1.dng").arg(i), multiViewDng(600, 400, i, QSize(600, 400)));
    // Six fitted into 297 x 297 cells: each is shown at a little under half
    // its size.
    m_view->doMulti(true);
    select(seven.mid(0, 6), 0);
    const QImage picture = settled();
    ASSERT_EQ(m_view->viewports().size(), 6);
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(previewFrameStacks(m_view->viewports().at(i)->imageItem()), QList<QSize>({QSize(300, 200)}));
    }
    saveShot(picture, "multi-view-six-half-previews.png");
    // One alone, fitted into 896 x 596: the full decode.
    m_view->doMulti(false);
    select(seven.mid(6), 0);
    m_view->grab();
    ASSERT_EQ(m_view->viewports().size(), 1);
    EXPECT_EQ(previewFrameStacks(m_view->viewports().at(0)->imageItem()), QList<QSize>({QSize(600, 400)}));
}

// A press on an image that is not hot makes it hot with one undoable
// selection command; a press on the hot one pushes nothing.
TEST_F(MultiImageViewTest, ClickingAnImageMakesItHot)
{
    const QList<Version> two = versions(2);
    m_view->doMulti(true);
    select(two, 0);
    Commander* hub = Commander::instance();
    const int before = hub->count();
    auto press = [&](int index) {
        ImageViewportItem* viewport = m_view->viewports().at(index);
        QGraphicsSceneMouseEvent event(QEvent::GraphicsSceneMousePress);
        event.setButton(Qt::LeftButton);
        event.setButtons(Qt::LeftButton);
        event.setScenePos(viewport->mapToScene(viewport->boundingRect().center()));
        QCoreApplication::sendEvent(m_view->scene(), &event);
    };
    ImageViewportItem* hotOne = m_view->viewports().at(0)->imageItem()->version()->id() == two.at(0)->id()
                                    ? m_view->viewports().at(0)
                                    : m_view->viewports().at(1);
    press(m_view->viewports().indexOf(hotOne));
    EXPECT_EQ(hub->count(), before);
    press(1 - m_view->viewports().indexOf(hotOne));
    EXPECT_EQ(hub->count(), before + 1);
    EXPECT_EQ(m_list.hotness().id, two.at(1)->id());
    ASSERT_TRUE(hub->hotness());
    EXPECT_EQ(hub->hotness()->id(), two.at(1)->id());
    hub->undo();
    EXPECT_EQ(m_list.hotness().id, two.at(0)->id());
}

// The view as the user sees it: one image fitted, then 1:1 by the tool
// bar's toggle action path.
TEST_F(MultiImageViewTest, ShowsTheHotImageFittedAndOneToOne)
{
    const QList<Version> one = versions(1, QSize(1200, 800));
    select(one, 0);
    ImageViewportItem* viewport = m_view->zoomViewport();
    ASSERT_TRUE(viewport);
    EXPECT_TRUE(viewport->fitToScreen());
    const QImage fitted = settled();
    saveShot(fitted, "multi-view-single-fit.png");
    // 1200 × 800 fitted into 896 × 596: 894 × 596 centred.
    EXPECT_NE(QColor(fitted.pixel(450, 300)), QColor(0x30, 0x30, 0x30));
    viewport->toggleZoomOneToOne();
    EXPECT_EQ(viewport->zoomLevel(), 0);
    EXPECT_EQ(m_toolBar->zoomLabel()->text(), QStringLiteral("100%"));
    const QImage oneToOne = settled();
    saveShot(oneToOne, "multi-view-single-one-to-one.png");
    // At 1:1 the image fills its cell, (2, 2) to (897, 597), and the hot
    // outline is one black pixel wide on the cell's outer pixels.
    for (const QPoint& edge : {QPoint(2, 300), QPoint(897, 300), QPoint(450, 2), QPoint(450, 597)})
        EXPECT_EQ(QColor(oneToOne.pixel(edge)), QColor(Qt::black)) << edge.x() << ", " << edge.y();
    for (const QPoint& past : {QPoint(1, 300), QPoint(898, 300), QPoint(450, 1), QPoint(450, 598)})
        EXPECT_EQ(QColor(oneToOne.pixel(past)), QColor(0x30, 0x30, 0x30)) << past.x() << ", " << past.y();
}

// The background is left out under a drawn frame: every pixel is still
// painted, by a frame or the background, as over a full background - alone at
// fit and at 1:1 off centre, three side by side, and where the frame gives
// way to "No Image Available".
TEST_F(MultiImageViewTest, FramesCoverTheBackgroundLeftOutUnderThem)
{
    const QColor background(0x30, 0x30, 0x30);
    auto expectCovered = [&](const char* state, bool firstImageDrawn) {
        QImage over(m_view->size(), QImage::Format_RGB32);
        QImage under(m_view->size(), QImage::Format_RGB32);
        over.fill(Qt::magenta);
        under.fill(background);
        m_view->QWidget::render(&over);
        m_view->QWidget::render(&under);
        int differing = 0;
        for (int y = 0; y < over.height(); ++y)
            for (int x = 0; x < over.width(); ++x)
                differing += over.pixel(x, y) != under.pixel(x, y);
        EXPECT_EQ(differing, 0) << state;
        // The first image is there, not only background.
        if (firstImageDrawn) {
            EXPECT_NE(QColor(over.pixel(cells().first().center())), background) << state;
        }
    };
    const QList<Version> one = versions(1, QSize(1200, 800));
    select(one, 0);
    settled();
    expectCovered("fit", true);
    ImageViewportItem* viewport = m_view->zoomViewport();
    ASSERT_TRUE(viewport);
    viewport->toggleZoomOneToOne();
    viewport->centerOn(QPointF(700, 450));
    settled();
    expectCovered("one to one", true);

    select(versions(3), 0);
    settled();
    expectCovered("three", true);

    const AssetPtr<ImageMasterAsset> master(m_view->viewports().at(1)->imageItem()->version()->imageMaster());
    ASSERT_TRUE(master);
    master->fileExists = false;
    m_view->viewports().at(1)->imageItem()->update();
    expectCovered("no image", false);
}

// Selections, hot versions, modes and limits changed at random: after each
// step the view shows exactly the versions the rules pick, in their order,
// in equal cells that do not overlap, with the zoom controls on the hot one.
TEST_F(MultiImageViewTest, RandomSelectionChangesKeepTheShownSetRight)
{
    const QList<Version> pool = versions(7, QSize(90, 60));
    QRandomGenerator random(20261219);
    for (int step = 0; step < 60; ++step) {
        const int action = random.bounded(10);
        if (action == 0)
            m_view->doMulti(!m_view->isMulti());
        else if (action == 1)
            globals->setMaxMultiviewImages(2 + random.bounded(5));
        QList<Version> chosen = pool;
        std::shuffle(chosen.begin(), chosen.end(), std::mt19937(random.generate()));
        chosen = chosen.mid(0, random.bounded(pool.size() + 1));
        const int hot = chosen.isEmpty() || random.bounded(5) == 0 ? -1 : random.bounded(chosen.size());
        select(chosen, hot);

        // The rules: single mode the hot one; multi mode the newest records
        // up to the limit, a hot one left out taking the first place.
        QList<DbID> expected;
        const int most = globals->maxMultiviewImages;
        if (!m_view->isMulti()) {
            if (hot >= 0)
                expected << chosen.at(hot)->id();
        } else {
            QList<int> picked;
            for (int i = chosen.size() - 1; i >= 0 && picked.size() < most; --i)
                picked.prepend(i);
            if (hot >= 0 && !picked.contains(hot)) {
                picked.removeLast();
                picked.prepend(hot);
            }
            for (int i : picked)
                expected << chosen.at(i)->id();
        }
        QList<DbID> shown;
        for (int i = 0; i < m_view->viewports().size(); ++i)
            shown << shownId(i);
        ASSERT_EQ(shown, expected) << "step " << step;

        const QList<QRect> rects = cells();
        for (int i = 0; i < rects.size(); ++i) {
            EXPECT_TRUE(QRect(0, 0, 900, 600).contains(rects.at(i))) << "step " << step;
            EXPECT_EQ(rects.at(i).size(), rects.first().size()) << "step " << step;
            for (int j = i + 1; j < rects.size(); ++j)
                EXPECT_FALSE(rects.at(i).intersects(rects.at(j))) << "step " << step;
        }
        EXPECT_EQ(m_view->othersLabel()->isVisible(), m_view->isMulti() && chosen.size() > most) << "step " << step;
        if (hot >= 0) {
            ASSERT_TRUE(m_view->zoomViewport()) << "step " << step;
            EXPECT_EQ(m_view->zoomViewport()->imageItem()->version()->id(), chosen.at(hot)->id()) << "step " << step;
        } else {
            EXPECT_EQ(m_view->zoomViewport(), nullptr) << "step " << step;
        }
    }
}

// The program's own window: the workspace's viewer place holds the view,
// which shows the version the shared selection makes hot, above the image
// tool bar; the window's zoom and multi-view actions reach it.
TEST_F(MultiImageViewTest, TheMainWindowShowsTheHotVersionInItsViewerPlace)
{
    const QList<Version> two = versions(2, QSize(1200, 800));
    FramelessDialog frame;
    const ProgramWindow program = openProgramWindow(frame);
    TarvelMainWindow* window = program.window;
    UberWindow* workspace = program.workspace;
    MultiImageView* view = program.view;
    ASSERT_TRUE(workspace);
    ASSERT_TRUE(view);
    select(*workspace->selectionList(), two, 0);
    ASSERT_EQ(view->viewports().size(), 1);
    ImageViewportItem* shown = view->zoomViewport();
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->imageItem()->version()->id(), two.at(0)->id());
    EXPECT_TRUE(shown->fitToScreen());
    auto* bar = qobject_cast<TarvelToolBar*>(workspace->imageToolBar());
    ASSERT_TRUE(bar);
    EXPECT_EQ(bar->zoomSlider()->value(), shown->zoomLevel());

    QImage picture;
    for (int round = 0; round < 60; ++round) {
        tasktest::drainNotifications();
        QCoreApplication::processEvents();
        picture = frame.grab().toImage();
        QThread::msleep(20);
    }
    saveShot(picture, "main-window-viewer.png");

    const int fitted = shown->zoomLevel();
    window->action(88)->trigger(); // "Increase Zoom"
    EXPECT_EQ(shown->zoomLevel(), fitted + 1);
    EXPECT_EQ(bar->zoomSlider()->value(), fitted + 1);
    window->action(86)->trigger(); // "Toggle Fit"
    EXPECT_TRUE(shown->fitToScreen());
    window->action(TarvelMainWindow::MultiViewAction)->setChecked(true);
    EXPECT_TRUE(view->isMulti());
    EXPECT_EQ(view->viewports().size(), 2);
    window->action(TarvelMainWindow::MultiViewAction)->setChecked(false);
    EXPECT_EQ(view->viewports().size(), 1);
}

// The program's window with a version whose current layer holds a circle
// and a brush: the Edit menu's region modes show them on the image, a drag
// moves the circle and a stroke is painted, each an undo step, and the
// image shows the change.
TEST_F(MultiImageViewTest, TheMainWindowEditsCirclesAndBrushesOnTheImage)
{
    RegionKinds::install();
    RegionItemKinds::install();
    const QList<Version> one = versions(1, QSize(1200, 800));
    auto* circle = new CircularSettingsRegion;
    circle->regionid = circle->regionpos = 1;
    circle->setCentre({600, 400});
    circle->setRad1(120);
    circle->setRad2(220);
    auto* brush = new CBrushRegion(QSize(1200, 800));
    brush->regionid = brush->regionpos = 2;
    QMap<int, SettingsRegion*> regions{{1, circle}, {2, brush}};
    auto* options = new OptionList(true);
    options->setDouble(QStringLiteral("exposureval"), 0, 1.0);
    auto* layer = new SettingsLayer(options, regions);
    layer->layerId = 1;
    layer->layerPos = 1;
    auto* change = new Settings(false);
    change->addLayer(layer);
    change->curLayer = 1;
    QList<DbID> ids{one.first()->id()};
    Commander::instance()->clear();
    ASSERT_TRUE(Commander::instance()->push(new SettingsChangedCmd(ids, change, QStringLiteral("Add Layer"), {})));
    one.first()->settingsAsset()->closeCurrentHistory();

    FramelessDialog frame;
    const ProgramWindow program = openProgramWindow(frame);
    TarvelMainWindow* window = program.window;
    UberWindow* workspace = program.workspace;
    MultiImageView* view = program.view;
    ASSERT_TRUE(workspace);
    ASSERT_TRUE(view);
    select(*workspace->selectionList(), one, 0);
    ASSERT_TRUE(view->zoomViewport());
    ImageItem* image = view->zoomViewport()->imageItem();
    auto settle = [&frame] {
        QImage picture;
        for (int round = 0; round < 30; ++round) {
            tasktest::drainNotifications();
            QCoreApplication::processEvents();
            picture = frame.grab().toImage();
            QThread::msleep(20);
        }
        return picture;
    };
    auto live = [&one](int id) { return one.first()->settingsAsset()->settings.layerByID(1)->regions.value(id); };

    window->action(72)->trigger(); // Edit > Cursor Mode > Circle Region
    EXPECT_EQ(image->cursorMode(), int(RegionHost::eCircle));
    SettingsRegionItem* circleItem = image->regionItem(1, 1);
    ASSERT_TRUE(circleItem);
    EXPECT_TRUE(circleItem->isVisible());
    saveShot(settle(), "main-window-circle-region.png");

    // A drag of the circle by a quarter of its radius on the screen.
    // The image item lies in its viewport's own scene: from there to the
    // widget through the viewport's transform.
    ImageViewportItem* cell = view->zoomViewport();
    auto onScreen = [&](QGraphicsItem* item, QPointF p) {
        return view->mapFromScene(cell->mapToScene(cell->transform().map(item->mapToScene(p))));
    };
    auto inImage = [&](QPoint widget) {
        return circleItem->parentItem()->mapFromScene(
            cell->transform().inverted().map(cell->mapFromScene(view->mapToScene(widget))));
    };
    const QPoint from = onScreen(circleItem, QPointF(0, 0));
    const QPoint to = from + QPoint(40, 25);
    // A drag as the window system sends it: moves carry the held button.
    auto drag = [view](const QList<QPoint>& points) {
        auto send = [view](QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons buttons) {
            QMouseEvent event(type, at, view->viewport()->mapToGlobal(at), button, buttons, Qt::NoModifier);
            QCoreApplication::sendEvent(view->viewport(), &event);
        };
        send(QEvent::MouseButtonPress, points.first(), Qt::LeftButton, Qt::LeftButton);
        for (int i = 1; i < points.size(); ++i)
            send(QEvent::MouseMove, points.at(i), Qt::NoButton, Qt::LeftButton);
        send(QEvent::MouseButtonRelease, points.last(), Qt::LeftButton, Qt::NoButton);
    };
    drag({from, from + QPoint(20, 12), to});
    const QPoint moved = static_cast<CircularSettingsRegion*>(live(1))->centre();
    const QPointF expected = inImage(to) - inImage(from) + QPointF(600, 400);
    EXPECT_NEAR(moved.x(), expected.x(), 2);
    EXPECT_NEAR(moved.y(), expected.y(), 2);
    EXPECT_GT(moved.x(), 600);
    EXPECT_EQ(Commander::instance()->undoText(), QStringLiteral("Move Circular Region"));
    saveShot(settle(), "main-window-circle-moved.png");
    // The circle clicked has the keys: "]" is its feather, not the next
    // image.
    view->setFocus();
    QKeyEvent override(QEvent::ShortcutOverride, Qt::Key_BracketRight, Qt::NoModifier, QStringLiteral("]"));
    override.ignore();
    QCoreApplication::sendEvent(view, &override);
    EXPECT_TRUE(override.isAccepted());
    // In pan mode it pages.
    auto* bar = qobject_cast<TarvelToolBar*>(workspace->imageToolBar());
    ASSERT_TRUE(bar);
    bar->setCursorMode(TarvelToolBar::PanMode);
    QKeyEvent paging(QEvent::ShortcutOverride, Qt::Key_BracketRight, Qt::NoModifier, QStringLiteral("]"));
    paging.ignore();
    QCoreApplication::sendEvent(view, &paging);
    EXPECT_FALSE(paging.isAccepted());

    window->action(75)->trigger(); // Brush Region
    EXPECT_EQ(image->cursorMode(), int(RegionHost::eBrush));
    SettingsRegionItem* brushItem = image->regionItem(1, 2);
    ASSERT_TRUE(brushItem);
    EXPECT_EQ(brushItem->zValue(), 10000); // above the other regions while painting
    const QPoint start = onScreen(brushItem, QPointF(200, 650));
    const QPoint end = onScreen(brushItem, QPointF(1000, 650));
    QList<QPoint> path;
    for (int i = 0; i <= 8; ++i)
        path << start + (end - start) * i / 8;
    drag(path);
    ASSERT_EQ(static_cast<CBrushRegion*>(live(2))->strokes().size(), 1);
    EXPECT_GE(static_cast<CBrushRegion*>(live(2))->strokes().first()->points().size(), 9);
    EXPECT_EQ(Commander::instance()->undoText(), QStringLiteral("Add brush stroke"));
    static_cast<CBrushRegion*>(live(2))->setShowStrokes(true);
    saveShot(settle(), "main-window-brush-stroke.png");

    window->action(TarvelMainWindow::MultiViewAction)->setChecked(false);
    Commander::instance()->clear();
}

// The program's window with a version holding an adjust layer (circle and
// polygon) and the heal/clone layer (a spot): a right-click on the circle
// opens its popup over the image; the top tool bar's "Layers" button opens
// the layer panel over the real manager; "Adjust" adds a layer, selects it
// and puts the image tool bar in the circle tool; undo gives the start back.
TEST_F(MultiImageViewTest, TheLayersWindowAndTheRegionPopupWorkInTheMainWindow)
{
    RegionKinds::install();
    RegionItemKinds::install();
    const QList<Version> one = versions(1, QSize(1200, 800));
    auto* circle = new CircularSettingsRegion;
    circle->regionid = 1;
    circle->regionpos = 0;
    circle->setCentre({600, 400});
    circle->setRad1(120);
    circle->setRad2(220);
    circle->setName(BString(QStringLiteral("Circle 1")));
    auto* polygon = new CPolygonRegion(QList<QPoint>{{0, 0}, {200, 0}, {200, 120}, {0, 120}});
    polygon->regionid = 2;
    polygon->regionpos = 1;
    polygon->setPos({100, 500});
    polygon->setFeatherRadius(20);
    polygon->setInputMode(CShapeRegion::eEditing);
    polygon->setName(BString(QStringLiteral("<b>x</b>")));
    QMap<int, SettingsRegion*> regions{{1, circle}, {2, polygon}};
    auto* options = new OptionList(true);
    options->setDouble(QStringLiteral("exposureval"), 0, 1.0);
    auto* layer = new SettingsLayer(options, regions);
    layer->layerId = 1;
    layer->layerPos = 1;
    layer->name = BString(QStringLiteral("Sky"));
    auto* spot = new CircularCloneRegion;
    spot->regionid = 0;
    spot->regionpos = 0;
    spot->setCentre({300, 200});
    spot->setName(BString(QStringLiteral("Spot 1")));
    QMap<int, SettingsRegion*> spots{{0, spot}};
    auto* heal = new SettingsLayer(new OptionList(true), spots);
    heal->layerId = Settings::kHealCloneLayerId;
    heal->layerPos = 2;
    heal->name = BString(QStringLiteral("Heal/Clone Layer"));
    auto* change = new Settings(false);
    change->addLayer(layer);
    change->addLayer(heal);
    change->curLayer = 1;
    QList<DbID> ids{one.first()->id()};
    Commander::instance()->clear();
    ASSERT_TRUE(Commander::instance()->push(new SettingsChangedCmd(ids, change, QStringLiteral("Add Layer"), {})));
    one.first()->settingsAsset()->closeCurrentHistory();
    Commander::instance()->clear();

    // The panel's icons come from the support files.
    globals->systemHome = BString(testsupport::sourceDir() + QStringLiteral("/resources"));
    FramelessDialog frame;
    const ProgramWindow program = openProgramWindow(frame);
    TarvelMainWindow* window = program.window;
    MultiImageView* view = program.view;
    ASSERT_TRUE(program.workspace);
    ASSERT_TRUE(view);
    select(*program.workspace->selectionList(), one, 0);
    ASSERT_TRUE(view->zoomViewport());
    ImageItem* image = view->zoomViewport()->imageItem();
    auto settle = [&frame] {
        for (int round = 0; round < 30; ++round) {
            tasktest::drainNotifications();
            QCoreApplication::processEvents();
            QThread::msleep(20);
        }
        return frame.grab().toImage();
    };
    auto settingsText = [&one] {
        XQString text;
        EXPECT_TRUE(one.first()->settingsAsset()->settings.writeToString(text));
        return QString(text);
    };
    const QString start = settingsText();

    // A right-click on the circle in the circle tool: its popup.
    window->action(72)->trigger(); // Edit > Cursor Mode > Circle Region
    SettingsRegionItem* circleItem = image->regionItem(1, 1);
    ASSERT_TRUE(circleItem);
    ImageViewportItem* cell = view->zoomViewport();
    const QPoint at =
        view->mapFromScene(cell->mapToScene(cell->transform().map(circleItem->mapToScene(QPointF(0, 0)))));
    QContextMenuEvent menu(QContextMenuEvent::Mouse, at, view->viewport()->mapToGlobal(at));
    QCoreApplication::sendEvent(view->viewport(), &menu);
    auto* popup = window->findChild<RegionContextPopup*>(QStringLiteral("CircleContextHud"));
    ASSERT_TRUE(popup);
    EXPECT_TRUE(popup->isVisible());
    auto* circleView = dynamic_cast<CircleContextView*>(popup->view());
    ASSERT_TRUE(circleView);
    EXPECT_EQ(circleView->sldrSize->value(), 240);
    settle();
    saveShot(popup->grab().toImage(), "main-window-circle-popup.png");
    // Its size slider, let go, is one step.
    circleView->sldrSize->setSliderDown(true);
    circleView->sldrSize->setSliderPosition(300);
    circleView->sldrSize->setSliderDown(false);
    EXPECT_EQ(Commander::instance()->undoText(), QStringLiteral("Resize Circle"));
    EXPECT_EQ(static_cast<CircularSettingsRegion*>(one.first()->settingsAsset()->settings.layerByID(1)->regions.value(1))
                  ->rad1(),
              150);
    popup->hide();

    // Choosing the circle tool showed the layer panel; the Layers button
    // closes and opens it.
    TopToolBar* top = window->topToolBar();
    EXPECT_TRUE(top->layersPanel()->isVisible());
    ASSERT_TRUE(top->layersButton()->isEnabled());
    top->layersButton()->click();
    EXPECT_FALSE(top->layersPanel()->isVisible());
    top->layersButton()->click();
    CRegionManagerView* panel = top->regionManagerView();
    EXPECT_TRUE(top->layersPanel()->isVisible());
    EXPECT_EQ(panel->manager(), CRegionManager::instance());
    EXPECT_EQ(panel->model()->rowCount(), 3);
    EXPECT_EQ(panel->model()->data(panel->model()->index(2, 0)).toString(), QStringLiteral("Heal/Clone Layer"));
    EXPECT_EQ(panel->model()->data(panel->model()->index(1, 0, panel->model()->index(1, 0))).toString(),
              QStringLiteral("<b>x</b>"));
    EXPECT_EQ(panel->toolGroup()->checkedButton(), panel->toolGroup()->button(TarvelToolBar::CircleRegionMode));
    settle();
    saveShot(top->layersPanel()->grab().toImage(), "main-window-layers-panel.png");

    // "Adjust": a new layer on top, selected, and the circle tool.
    window->action(62)->trigger(); // back to pan first
    auto* bar = qobject_cast<TarvelToolBar*>(program.workspace->imageToolBar());
    ASSERT_TRUE(bar);
    EXPECT_EQ(bar->cursorMode(), TarvelToolBar::PanMode);
    panel->form().btnAddLayer->click();
    EXPECT_EQ(Commander::instance()->undoText(), QStringLiteral("New Layer: Adjust Layer 3"));
    EXPECT_EQ(panel->model()->rowCount(), 4);
    EXPECT_EQ(CRegionManager::instance()->currentLayer()->layerPos, 3);
    EXPECT_EQ(bar->cursorMode(), TarvelToolBar::CircleRegionMode);
    const QModelIndexList selected = panel->form().treeView->selectionModel()->selectedRows();
    ASSERT_EQ(selected.size(), 1);
    EXPECT_EQ(selected.first().row(), 3);
    saveShot(settle(), "main-window-layers-adjust.png");

    // Undo to the start: the settings are those of the start.
    Commander::instance()->setIndex(0);
    EXPECT_EQ(settingsText(), start);
    EXPECT_EQ(panel->model()->rowCount(), 3);
    window->action(62)->trigger();
    Commander::instance()->clear();
}

} // namespace
