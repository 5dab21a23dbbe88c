#include "DngTestWriter.h"
#include "../../ViewerFixture.h"

#include "commands/selection/Commander.h"
#include "core/state/Globals.h"
#include "pipe/view/ViewFrame.h"
#include "pipe/view/ViewImage.h"
#include "pipe/view/ViewTileList.h"
#include "ui/viewer/scene/ImageItem.h"
#include "ui/viewer/scene/ImageViewportItem.h"

#include <QCoreApplication>
#include <QDir>
#include <QGraphicsSceneMouseEvent>
#include <QGraphicsSceneWheelEvent>
#include <QGraphicsView>
#include <QSignalSpy>
#include <QSlider>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QThread>

#include <memory>
#include <set>

namespace {

// A flat grey DNG: the zoom model only needs its size.
QByteArray flatDng(int width, int height)
{
    dngtest::DngOptions options = dngtest::srgbCameraOptions(width, height);
    std::fill(options.samples.begin(), options.samples.end(), quint16(20000));
    return dngtest::dngBytes(options);
}

// Diagonal colour ramps, so that fit and 1:1 look different.
QByteArray rampDng(int width, int height)
{
    dngtest::DngOptions options = dngtest::srgbCameraOptions(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const int colour = (y % 2) * 2 + (x % 2);
            const double v = colour == 0 ? 0.05 + 0.5 * x / width
                             : colour == 3 ? 0.05 + 0.5 * y / height
                                           : 0.1 + 0.3 * ((x / 64 + y / 64) % 2);
            options.samples[size_t(y) * size_t(width) + size_t(x)] = quint16(v * 65535);
        }
    return dngtest::dngBytes(options);
}

const QString kAnimationKey = QStringLiteral("/Preferences/Display/doImageViewZoomAnimation");
const QColor kViewBackground(60, 60, 60);

// A viewport of 600 × 440 in a real view, as the program shows an image;
// each grab of the view is a paint.
struct ShownViewport
{
    explicit ShownViewport(const Version& v)
    {
        view.setFrameShape(QFrame::NoFrame);
        view.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        view.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        view.setBackgroundBrush(kViewBackground);
        view.resize(640, 480);
        scene.setSceneRect(0, 0, 640, 480);
        auto* item = new ImageItem;
        item->setImage(v);
        viewport.setImageItem(item);
        scene.addItem(&viewport);
        viewport.setPos(20, 20);
        viewport.setSize(QSizeF(600, 440));
        view.show();
    }
    ~ShownViewport() { scene.removeItem(&viewport); }
    ViewImage* image() const { return viewport.imageItem()->viewImage(); }
    const AssetPtr<ViewFrame>& newest() const
    {
        return image()->frame((image()->nextSlot() + ViewImage::kFrames - 1) % ViewImage::kFrames);
    }
    // The frames' work: each slot's list, rectangle, rendition and whether
    // it is queued. Unchanged, no frame was asked for.
    QStringList slotWork() const
    {
        QStringList work{QString::number(image()->nextSlot())};
        for (int slot = 0; slot < ViewImage::kFrames; ++slot) {
            const AssetPtr<ViewFrame>& frame = image()->frame(slot);
            const ViewTileList* list = frame->tileList();
            const QRect roi = frame->roi();
            work << QStringLiteral("%1 %2,%3 %4x%5 mip %6 zoom %7 quality %8 queued %9")
                        .arg(quintptr(list))
                        .arg(roi.x())
                        .arg(roi.y())
                        .arg(roi.width())
                        .arg(roi.height())
                        .arg(list ? list->spec().mip : -1)
                        .arg(list ? list->spec().zoom : 0.0, 0, 'g', 17)
                        .arg(list ? list->spec().quality : -1)
                        .arg(frame->isQueued());
        }
        return work;
    }
    // The zooms of the slots' renditions, the preview's left out.
    std::set<double> renderedZooms() const
    {
        std::set<double> zooms;
        for (int slot = 0; slot < ViewImage::kFrames; ++slot) {
            const ViewTileList* list = image()->frame(slot)->tileList();
            if (list && list->spec().mip < 4)
                zooms.insert(list->spec().zoom);
        }
        return zooms;
    }
    // Frames at `zoom` of full quality.
    int fullQualityFrames(double zoom) const
    {
        int count = 0;
        for (int slot = 0; slot < ViewImage::kFrames; ++slot) {
            const ViewTileList* list = image()->frame(slot)->tileList();
            count += list && list->spec().mip < 4 && list->spec().quality == 0 && list->spec().zoom == zoom;
        }
        return count;
    }
    // The picture once the newest request is done at its best, nothing
    // queued.
    QImage settled()
    {
        QImage picture;
        const bool reached = tasktest::waitUntil(
            [&] {
                tasktest::drainNotifications();
                QCoreApplication::processEvents();
                picture = view.grab().toImage().convertToFormat(QImage::Format_RGB32);
                const AssetPtr<ViewFrame>& last = newest();
                if (viewport.timeLine()->state() == QTimeLine::Running || !last->tileList()
                    || last->tileList()->spec().mip >= 4 || last->tileList()->spec().quality != 0 || !last->valid())
                    return false;
                for (int slot = 0; slot < ViewImage::kFrames; ++slot)
                    if (image()->frame(slot)->isQueued())
                        return false;
                return true;
            },
            60000);
        EXPECT_TRUE(reached);
        return picture;
    }
    // One step of the running animation at `ms`, painted, with no event
    // handled in between: the steps of a busy animation.
    QImage step(int ms)
    {
        viewport.timeLine()->setCurrentTime(ms);
        return view.grab().toImage().convertToFormat(QImage::Format_RGB32);
    }

    QGraphicsScene scene;
    QGraphicsView view{&scene};
    ImageViewportItem viewport;
};

// Pixels of `picture` inside `area` that show the view's background.
int backgroundPixels(const QImage& picture, const QRect& area)
{
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            count += QColor(picture.pixel(x, y)) == kViewBackground;
    return count;
}

class ImageViewportTest : public ViewerFixture
{
protected:
    void TearDown() override
    {
        m_viewport.reset();
        ViewerFixture::TearDown();
    }
    // A viewport of `size` showing a catalogued image of `image` pixels.
    ImageViewportItem* viewport(QSize image, QSizeF size)
    {
        const Version v = catalogued(QStringLiteral("v%1x%2.dng").arg(image.width()).arg(image.height()),
                                     flatDng(image.width(), image.height()));
        EXPECT_TRUE(v);
        m_viewport = std::make_unique<ImageViewportItem>();
        auto* item = new ImageItem;
        item->setImage(v);
        m_viewport->setImageItem(item);
        m_levels = std::make_unique<QSignalSpy>(m_viewport.get(), &ImageViewportItem::zoomLevelsChanged);
        m_indexes = std::make_unique<QSignalSpy>(m_viewport.get(), &ImageViewportItem::zoomIndexChanged);
        m_viewport->setSize(size);
        return m_viewport.get();
    }
    // Where the image's corners land in the viewport.
    QRectF shown() const { return m_viewport->transform().mapRect(m_viewport->imageItem()->boundingRect()); }
    void wheel(int delta, QPointF at = QPointF(100, 75))
    {
        QGraphicsSceneWheelEvent event(QEvent::GraphicsSceneWheel);
        event.setDelta(delta);
        event.setPos(at);
        event.setModifiers(Qt::ControlModifier);
        QGraphicsScene scene;
        scene.addItem(m_viewport.get());
        scene.sendEvent(m_viewport.get(), &event);
        scene.removeItem(m_viewport.get());
    }

    std::unique_ptr<ImageViewportItem> m_viewport;
    std::unique_ptr<QSignalSpy> m_levels, m_indexes;
};

TEST(ImageViewportZoomTable, SeventeenLevelsFromOneThirtySecondToEight)
{
    const ImageViewportItem::ZoomValues& table = ImageViewportItem::zoomValues();
    ASSERT_EQ(table.values.size(), 17);
    EXPECT_EQ(table.oneToOne, 10);
    QStringList percent;
    for (double v : table.values)
        percent << QString::number(int(v * 100 + 0.5));
    EXPECT_EQ(percent.join(QLatin1Char(' ')),
              QStringLiteral("3 4 6 9 13 18 25 35 50 71 100 141 200 283 400 566 800"));
}

// The ratios of a 6000 × 4000 image in 800 × 600, at a quarter of the size.
TEST_F(ImageViewportTest, ALargeImageOpensFittedAndCentred)
{
    ImageViewportItem* view = viewport(QSize(1500, 1000), QSizeF(200, 150));
    EXPECT_TRUE(view->fitToScreen());
    EXPECT_EQ(view->minLevel(), -6);
    EXPECT_EQ(view->zoomLevel(), -5);
    ASSERT_FALSE(m_indexes->isEmpty());
    EXPECT_EQ(m_indexes->last().at(0).toInt(), -5);
    EXPECT_EQ(m_levels->last().at(0).toInt(), -6);
    // fitScale 0.1333: 200 × 133.3, centred vertically.
    const QRectF r = shown();
    EXPECT_NEAR(r.width(), 200, 0.01);
    EXPECT_NEAR(r.top(), (150 - 1000 * 200.0 / 1500) / 2, 0.01);

    // A wheel at the minimum asks for the lowest level; the viewport stops
    // at its own minimum and stays fitted-size.
    // A level request out of fit mode (as the loupe makes it).
    view->setFitToScreen(false);
    view->setZoomIndex(-6, false);
    EXPECT_EQ(view->zoomLevel(), -6);
    wheel(-120);
    EXPECT_EQ(view->zoomLevel(), -6);
    // Toggling fit twice comes back to the level it left.
    view->incrementZoom();
    view->incrementZoom();
    view->incrementZoom();
    view->incrementZoom();
    ASSERT_EQ(view->zoomLevel(), -2);
    view->toggleZoomFit();
    EXPECT_TRUE(view->fitToScreen());
    view->toggleZoomFit();
    EXPECT_FALSE(view->fitToScreen());
    EXPECT_EQ(view->zoomLevel(), -2);
    // 1:1 from fit and back to fit.
    view->setZoomFit();
    ASSERT_TRUE(view->fitToScreen());
    view->toggleZoomOneToOne();
    EXPECT_EQ(view->zoomLevel(), 0);
    EXPECT_NEAR(ImageViewportItem::zoomOf(view->transform()), 1.0, 1e-9);
    view->toggleZoomOneToOne();
    EXPECT_TRUE(view->fitToScreen());
    EXPECT_EQ(view->zoomLevel(), -5);
}

TEST_F(ImageViewportTest, ASmallImageOpensOneToOneCentred)
{
    ImageViewportItem* view = viewport(QSize(100, 74), QSizeF(200, 150));
    EXPECT_FALSE(view->fitToScreen());
    EXPECT_EQ(view->zoomLevel(), 0);
    EXPECT_EQ(view->minLevel(), 0);
    const QRectF r = shown();
    EXPECT_NEAR(r.left(), 50, 0.51);
    EXPECT_NEAR(r.top(), 38, 0.51);
    EXPECT_NEAR(r.width(), 100, 1e-9);
}

// Pans stay over the image; an image narrower than the viewport recentres.
TEST_F(ImageViewportTest, PanIsClampedToTheImage)
{
    ImageViewportItem* view = viewport(QSize(1500, 1000), QSizeF(200, 150));
    view->setFitToScreen(false);
    view->setZoomIndex(0, false);
    ASSERT_FALSE(view->fitToScreen());
    struct Case
    {
        QPointF move;
        double left, top;
    };
    // Centred at 1:1: (-650, -425); dragging right past the left edge stops
    // at 0, up past the bottom at 150 - 1000.
    for (const Case& c : {Case{QPointF(100, 0), -550, -425}, Case{QPointF(1000, 0), 0, -425},
                          Case{QPointF(0, -2000), 0, -850}, Case{QPointF(-5000, 5000), -1300, 0}}) {
        view->setTransform(QTransform::fromTranslate(c.move.x(), c.move.y()), true);
        const QRectF r = shown();
        EXPECT_NEAR(r.left(), c.left, 0.51) << c.move.x() << "," << c.move.y();
        EXPECT_NEAR(r.top(), c.top, 0.51) << c.move.x() << "," << c.move.y();
    }

    // A Control-drag pans this viewport by the pointer's travel; a plain
    // drag goes to the image.
    QGraphicsScene scene;
    scene.addItem(view);
    const auto release = qScopeGuard([&] { scene.removeItem(view); });
    auto drag = [&](Qt::KeyboardModifiers modifiers) {
        QGraphicsSceneMouseEvent move(QEvent::GraphicsSceneMouseMove);
        move.setLastPos(QPointF(100, 100));
        move.setLastScenePos(QPointF(100, 100));
        move.setPos(QPointF(70, 80));
        move.setScenePos(QPointF(70, 80));
        move.setButtons(Qt::LeftButton);
        move.setModifiers(modifiers);
        scene.sendEvent(view, &move);
    };
    view->centerOn(QPointF(750, 500));
    const QRectF before = shown();
    drag(Qt::NoModifier);
    EXPECT_EQ(shown(), before);
    drag(Qt::ControlModifier);
    EXPECT_NEAR(shown().left(), before.left() - 30, 1e-6);
    EXPECT_NEAR(shown().top(), before.top() - 20, 1e-6);
}

// High-resolution wheels send small deltas: whole notches make steps.
TEST_F(ImageViewportTest, WheelStepsAreWholeNotches)
{
    ImageViewportItem* view = viewport(QSize(1500, 1000), QSizeF(200, 150));
    view->setFitToScreen(false);
    view->setZoomIndex(-2, false);
    struct Case
    {
        QList<int> deltas;
        int level;
    };
    for (const Case& c : {Case{{15, 15, 15, 15, 15, 15, 15, 15}, -1}, Case{{120}, 0}, Case{{-120}, -1},
                          Case{{60, -60, 60}, -1}, Case{{60}, 0}, Case{{240}, 2}}) {
        for (int d : c.deltas)
            wheel(d);
        EXPECT_EQ(view->zoomLevel(), c.level) << c.deltas.size() << " events from " << c.deltas.first();
    }
    // The point under the pointer stays there.
    const QPointF at(30, 40);
    const QPointF before = view->transform().inverted().map(at);
    wheel(120, at);
    EXPECT_NEAR(QLineF(view->transform().inverted().map(at), before).length(), 0, 0.51);
}

TEST_F(ImageViewportTest, AQuarterTurnKeepsTheCentre)
{
    ImageViewportItem* view = viewport(QSize(1500, 1000), QSizeF(200, 150));
    view->setFitToScreen(false);
    view->setZoomIndex(0, false);
    view->centerOn(QPointF(700, 500));
    const QPointF centre = view->center();
    view->imageOrientationChanged(1);
    EXPECT_NEAR(QLineF(view->center(), centre).length(), 0, 0.51);
    const QRectF r = shown();
    EXPECT_NEAR(r.width(), 1000, 1e-6);
    EXPECT_NEAR(r.height(), 1500, 1e-6);
}

// The viewport in a real view: the image fitted, then 1:1 about the centre,
// with the hot version's outline.
TEST_F(ImageViewportTest, ShowsTheImageFittedAndOneToOne)
{
    const Version v = catalogued(QStringLiteral("ramp.dng"), rampDng(1200, 800));
    ASSERT_TRUE(v);
    QGraphicsScene scene;
    QGraphicsView view(&scene);
    view.setFrameShape(QFrame::NoFrame);
    view.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view.setBackgroundBrush(QColor(60, 60, 60));
    view.resize(640, 480);
    scene.setSceneRect(0, 0, 640, 480);
    m_viewport = std::make_unique<ImageViewportItem>();
    auto* item = new ImageItem;
    item->setImage(v);
    m_viewport->setImageItem(item);
    scene.addItem(m_viewport.get());
    // The fixture owns the viewport, not the scene.
    const auto release = qScopeGuard([&] { scene.removeItem(m_viewport.get()); });
    m_viewport->setPos(20, 20);
    m_viewport->setSize(QSizeF(600, 440));
    Commander::instance()->setHotness(v);
    view.show();

    auto settle = [&] {
        QImage picture;
        for (int round = 0; round < 100; ++round) {
            tasktest::drainNotifications();
            QCoreApplication::processEvents();
            picture = view.grab().toImage();
            QThread::msleep(20);
        }
        return picture;
    };
    ASSERT_TRUE(m_viewport->fitToScreen());
    const QImage fitted = settle();
    QDir().mkpath(QStringLiteral(ZANDREL_SCREENSHOT_DIR));
    EXPECT_TRUE(fitted.save(QStringLiteral(ZANDREL_SCREENSHOT_DIR "/viewport-fit.png")));
    // Fitted: 600 × 400 centred in 600 × 440, at (20, 40) in the view.
    const QRectF r = shown();
    EXPECT_NEAR(r.left(), 0, 0.01);
    EXPECT_NEAR(r.top(), 20, 0.01);
    EXPECT_EQ(QColor(fitted.pixel(25, 30)), QColor(60, 60, 60));
    EXPECT_NE(QColor(fitted.pixel(100, 200)), QColor(60, 60, 60));
    // The hot outline runs on the image's outer pixels, on all four sides.
    for (const QPoint& edge : {QPoint(20, 200), QPoint(619, 200), QPoint(300, 40), QPoint(300, 439)})
        EXPECT_EQ(QColor(fitted.pixel(edge)), QColor(Qt::black)) << edge.x() << ", " << edge.y();
    for (const QPoint& past : {QPoint(620, 200), QPoint(300, 440), QPoint(300, 39)})
        EXPECT_EQ(QColor(fitted.pixel(past)), QColor(60, 60, 60)) << past.x() << ", " << past.y();

    m_viewport->toggleZoomOneToOne();
    EXPECT_EQ(m_viewport->zoomLevel(), 0);
    const QImage oneToOne = settle();
    EXPECT_TRUE(oneToOne.save(QStringLiteral(ZANDREL_SCREENSHOT_DIR "/viewport-one-to-one.png")));
    EXPECT_NEAR(m_viewport->center().x(), 600, 0.51);
    EXPECT_NEAR(m_viewport->center().y(), 400, 0.51);
    Commander::instance()->setHotness(VersionPtr());
}

// The zoom animation glides the scale with the anchored point held; the
// loupe's ant-killer mode swallows events.
TEST_F(ImageViewportTest, ZoomAnimatesAroundTheAnchorAndTheLoupeIgnoresEvents)
{
    ImageViewportItem* view = viewport(QSize(1500, 1000), QSizeF(200, 150));
    globals->settings.setValue(QStringLiteral("/Preferences/Display/doImageViewZoomAnimation"), true);
    view->setFitToScreen(false);
    view->setZoomIndex(-4, false);
    const double start = ImageViewportItem::zoomOf(view->transform());
    const QPointF anchorImage = view->transform().inverted().map(QPointF(100, 75));
    view->setZoomIndex(0, true);
    ASSERT_EQ(view->timeLine()->state(), QTimeLine::Running);
    view->timeLine()->stop();
    view->timeLine()->setCurrentTime(250);
    const double middle = ImageViewportItem::zoomOf(view->transform());
    EXPECT_GT(middle, start);
    EXPECT_LT(middle, 1.0);
    EXPECT_NEAR(QLineF(view->transform().inverted().map(QPointF(100, 75)), anchorImage).length(), 0, 0.51);
    view->timeLine()->setCurrentTime(500);
    EXPECT_NEAR(ImageViewportItem::zoomOf(view->transform()), 1.0, 1e-9);

    view->setAntKillerMode(true);
    const int level = view->zoomLevel();
    wheel(120);
    wheel(120);
    EXPECT_EQ(view->zoomLevel(), level);
}

// The steps of an animated zoom in are superseded before a frame of their
// own would be done: they show the frame at hand resampled and ask the
// workers for nothing. Its end renders one full-quality frame at 1:1 and
// looks as the same zoom not animated does.
TEST_F(ImageViewportTest, ZoomAnimationStepsAskForNoFrameAndItsEndRendersAsAZoomNotAnimated)
{
    const Version v = catalogued(QStringLiteral("ramp.dng"), rampDng(1200, 800));
    ASSERT_TRUE(v);
    globals->settings.setValue(kAnimationKey, false);
    ShownViewport reference(v);
    reference.settled();
    reference.viewport.setZoomOneToOne();
    const QImage notAnimated = reference.settled();

    ShownViewport shown(v);
    const QImage fitted = shown.settled();
    const double fit = ImageViewportItem::zoomOf(shown.viewport.transform());
    ASSERT_NEAR(fit, 0.5, 1e-9);
    const QStringList before = shown.slotWork();
    globals->settings.setValue(kAnimationKey, true);
    shown.viewport.setZoomOneToOne();
    ASSERT_EQ(shown.viewport.timeLine()->state(), QTimeLine::Running);
    shown.viewport.timeLine()->setPaused(true);
    // The image fills the viewport once it is 0.55 of its size.
    const QRect inside(21, 21, 598, 438);
    for (int ms = 20; ms < 500; ms += 20) {
        const QImage picture = shown.step(ms);
        EXPECT_EQ(shown.slotWork(), before) << ms << " ms";
        const double zoom = ImageViewportItem::zoomOf(shown.viewport.transform());
        ASSERT_GT(zoom, fit) << ms << " ms";
        if (zoom >= 0.55) {
            EXPECT_EQ(backgroundPixels(picture, inside), 0) << ms << " ms";
        }
        EXPECT_NE(picture, fitted) << ms << " ms";
    }
    shown.viewport.timeLine()->setPaused(false);
    const QImage animated = shown.settled();
    QDir().mkpath(QStringLiteral(ZANDREL_SCREENSHOT_DIR));
    EXPECT_TRUE(animated.save(QStringLiteral(ZANDREL_SCREENSHOT_DIR "/viewport-zoom-animation-end.png")));
    EXPECT_EQ(ImageViewportItem::zoomOf(shown.viewport.transform()), 1.0);
    EXPECT_EQ(shown.renderedZooms(), (std::set<double>{fit, 1.0}));
    EXPECT_EQ(shown.fullQualityFrames(1.0), 1);
    EXPECT_EQ(animated, notAnimated);
}

// A step that no newer one follows is where the animation rests: it is
// rendered at its zoom at full quality, and the steps after it show that.
TEST_F(ImageViewportTest, AZoomAnimationStepItRestsOnIsRenderedAtFullQuality)
{
    const Version v = catalogued(QStringLiteral("ramp.dng"), rampDng(1200, 800));
    ASSERT_TRUE(v);
    globals->settings.setValue(kAnimationKey, true);
    ShownViewport shown(v);
    shown.settled();
    shown.viewport.setZoomOneToOne();
    shown.viewport.timeLine()->setPaused(true);
    shown.step(240);
    const double zoom = ImageViewportItem::zoomOf(shown.viewport.transform());
    const bool rested = tasktest::waitUntil(
        [&] {
            tasktest::drainNotifications();
            QCoreApplication::processEvents();
            shown.view.grab();
            const AssetPtr<ViewFrame>& last = shown.newest();
            return last->valid() && last->tileList() && last->tileList()->spec().mip < 4
                   && last->tileList()->spec().quality == 0 && last->tileList()->spec().zoom == zoom;
        },
        30000);
    EXPECT_TRUE(rested);
    const QStringList restedWork = shown.slotWork();
    shown.step(260);
    EXPECT_EQ(shown.slotWork(), restedWork);
    shown.viewport.timeLine()->setPaused(false);
    shown.settled();
}

// Zooming out from 1:1, the steps show the earlier frame of the whole image
// where one of the current settings is left and ask for nothing; where the
// settings changed at 1:1, a step beyond the 1:1 frame and its ring renders
// as before. No part of the image is left showing the background either way.
TEST_F(ImageViewportTest, ZoomOutStepsShowAFrameThatCoversThemOrRenderOne)
{
    const Version v = catalogued(QStringLiteral("ramp.dng"), rampDng(1200, 800));
    ASSERT_TRUE(v);
    for (const bool changed : {false, true}) {
        SCOPED_TRACE(changed ? "settings changed at 1:1" : "fitted, then 1:1");
        globals->settings.setValue(kAnimationKey, false);
        ShownViewport shown(v);
        shown.settled();
        shown.viewport.setZoomOneToOne();
        shown.settled();
        if (changed) {
            // The frames made before are of other settings now.
            shown.viewport.imageItem()->guiSettingsChanged();
            shown.viewport.imageItem()->update();
            shown.settled();
        }
        globals->settings.setValue(kAnimationKey, true);
        shown.viewport.setZoomFit();
        ASSERT_EQ(shown.viewport.timeLine()->state(), QTimeLine::Running);
        shown.viewport.timeLine()->setPaused(true);
        const QStringList before = shown.slotWork();
        for (int ms = 100; ms < 500; ms += 100) {
            const QImage picture = shown.step(ms);
            const QRect image = shown.viewport.transform()
                                    .mapRect(shown.viewport.imageItem()->boundingRect())
                                    .translated(20, 20)
                                    .toAlignedRect()
                                    .adjusted(2, 2, -2, -2)
                                & QRect(21, 21, 598, 438);
            EXPECT_EQ(backgroundPixels(picture, image), 0) << ms << " ms";
        }
        EXPECT_EQ(shown.slotWork() == before, !changed);
        shown.viewport.timeLine()->setPaused(false);
        shown.settled();
    }
}

// The tool bar's slider shows the level and feeds it back without blocking
// its signals: announced levels and the viewport's own requests do not loop.
TEST_F(ImageViewportTest, TheZoomSliderFollowsAndDrivesTheLevel)
{
    ImageViewportItem* view = viewport(QSize(1500, 1000), QSizeF(200, 150));
    QSlider slider;
    slider.setRange(-10, 6);
    QObject::connect(view, &ImageViewportItem::zoomLevelsChanged, &slider, &QSlider::setRange);
    QObject::connect(view, &ImageViewportItem::zoomIndexChanged, &slider, &QSlider::setValue);
    QObject::connect(&slider, &QSlider::valueChanged, view, [&](int v) { QMetaObject::invokeMethod(view, "sliderValueChanged", Q_ARG(int, v)); });
    QObject::connect(&slider, &QSlider::sliderMoved, view, [&](int v) { QMetaObject::invokeMethod(view, "sliderMoved", Q_ARG(int, v)); });
    view->pushZoom();
    EXPECT_EQ(slider.minimum(), -6);
    EXPECT_EQ(slider.value(), -5);
    EXPECT_TRUE(view->fitToScreen()); // the announced fit level did not leave fit

    view->incrementZoom();
    EXPECT_EQ(view->zoomLevel(), -4);
    EXPECT_EQ(slider.value(), -4);
    // The user drags the slider: fit and 1:1 toggles off, the level follows;
    // at the minimum it asks for the lowest level and stops there.
    struct Case
    {
        int position, level;
    };
    for (const Case& c : {Case{2, 2}, Case{-6, -6}, Case{-3, -3}}) {
        emit slider.sliderMoved(c.position);
        EXPECT_EQ(view->zoomLevel(), c.level) << c.position;
        EXPECT_FALSE(view->fitToScreen()) << c.position;
    }
}

} // namespace
