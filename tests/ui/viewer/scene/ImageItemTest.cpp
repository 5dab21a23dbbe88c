#include "DngTestWriter.h"
#include "ProgramPipes.h"
#include "TaskTestSupport.h"
#include "VersionFixture.h"

#include "core/state/Globals.h"
#include "library/versions/ImageMasterAsset.h"
#include "library/versions/SettingsAsset.h"
#include "options/OptionList.h"
#include "pipe/view/ViewFrame.h"
#include "pipe/view/ViewImage.h"
#include "pipe/view/ViewTile.h"
#include "pipe/view/ViewTileList.h"
#include "settings/Settings.h"
#include "settings/SettingsLayer.h"
#include "tasks/requests/SettingsRequestor.h"
#include "ui/viewer/scene/ImageItem.h"
#include "ui/viewer/scene/ImageViewportItem.h"
#include "ui/viewer/display/TileSinkTarget.h"

#include <QCoreApplication>
#include <QDir>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QPainter>
#include <QPalette>
#include <QRegion>
#include <QStandardPaths>
#include <QStyleOptionGraphicsItem>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <memory>
#include <random>

namespace {

// A DNG of colour bands over a diagonal ramp, with an embedded JPEG preview,
// so that a wrongly placed tile shows.
QByteArray bandedDng(int width, int height)
{
    dngtest::DngOptions options = dngtest::srgbCameraOptions(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const int colour = (y % 2) * 2 + (x % 2);
            const int band = (x * 4 / width) % 3;
            const double ramp = 0.05 + 0.4 * (x + y) / double(width + height);
            const bool lit = (colour == 0 && band == 0) || (colour == 3 && band == 2) || ((colour == 1 || colour == 2) && band == 1);
            options.samples[size_t(y) * size_t(width) + size_t(x)] = quint16((lit ? ramp + 0.3 : ramp * 0.5) * 65535);
        }
    options.previewWidth = 240;
    options.previewHeight = 160;
    return dngtest::dngBytes(options);
}

QString imageItemShotPath(const QString& name)
{
    QDir().mkpath(QStringLiteral(ZANDREL_SCREENSHOT_DIR));
    return QStringLiteral(ZANDREL_SCREENSHOT_DIR "/") + name;
}

class ImageItemTest : public VersionFixture
{
protected:
    void SetUp() override
    {
        tasktest::drainNotifications();
        SettingsRequestor::instance()->timer()->stop();
        VersionFixture::SetUp();
        ASSERT_TRUE(m_config.isValid());
        QStandardPaths::setTestModeEnabled(true);
        m_globals = std::make_unique<Globals>();
        globals = m_globals.get();
        m_homes = programpipes::prepare(m_dir.path());
        m_view.setFrameShape(QFrame::NoFrame);
        m_view.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m_view.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m_view.setBackgroundBrush(QColor(40, 40, 40));
        m_view.setScene(&m_scene);
        m_view.resize(640, 420);
    }
    void TearDown() override
    {
        m_item.reset();
        tasktest::drainNotifications();
        SettingsRequestor::instance()->timer()->stop();
        programpipes::restore(m_homes);
        globals = nullptr;
        m_globals.reset();
        QStandardPaths::setTestModeEnabled(false);
        VersionFixture::TearDown();
    }
    // The item showing a catalogued DNG in the shown view, scaled by `zoom`
    // at (10, 10).
    ImageItem* show(const Version& v, double zoom)
    {
        m_item = std::make_unique<ImageItem>();
        m_item->setImageViewportItem(&m_viewport);
        m_scene.addItem(m_item.get());
        m_item->setImage(v);
        m_item->setTransform(QTransform::fromScale(zoom, zoom));
        m_item->setPos(10, 10);
        m_scene.setSceneRect(0, 0, 640, 420);
        m_view.show();
        return m_item.get();
    }
    // The view's picture, once every frame of `item` (the shown one when
    // null) has been drawn at its best.
    QImage settled(ImageItem* item = nullptr)
    {
        ViewImage* image = (item ? item : m_item.get())->viewImage();
        QImage picture;
        for (int round = 0; round < 200; ++round) {
            tasktest::drainNotifications();
            QCoreApplication::processEvents();
            picture = m_view.grab().toImage();
            const AssetPtr<ViewFrame>& last = image->frame((image->nextSlot() + ViewImage::kFrames - 1) % ViewImage::kFrames);
            if (last->tileList() && last->tileList()->spec().mip < 4 && last->valid())
                break;
            QThread::msleep(20);
        }
        return picture;
    }
    // A change of the base layer's exposure, as the settings asset hands it
    // to the version: true when it opened a readiness wait.
    bool changeExposure(const Version& v, double value)
    {
        Settings change(true);
        change.layerByID(0)->options->setDouble(QStringLiteral("exposureval"), 0, value);
        const AssetPtr<SettingsAsset> settingsAsset = v->settingsAsset();
        {
            SettingsDataLocker locker(settingsAsset.get());
            settingsAsset->settings.layerByID(0)->options->setDouble(QStringLiteral("exposureval"), 0, value);
        }
        return v->settingsChanged(&change);
    }

    QTemporaryDir m_config;
    std::unique_ptr<Globals> m_globals;
    QPair<BString, BString> m_homes;
    QGraphicsScene m_scene;
    QGraphicsView m_view;
    ImageViewportItem m_viewport;
    std::unique_ptr<ImageItem> m_item;
};

// The drawn picture is the frame's view tiles, each 1:1 at its position:
// what the view image serves is what the user sees.
TEST_F(ImageItemTest, ShowsThePreviewFirstThenTheRenderedTilesPixelForPixel)
{
    const Version v = catalogued(QStringLiteral("bands.dng"), bandedDng(1200, 800));
    ASSERT_TRUE(v);
    ImageItem* item = show(v, 0.5);
    EXPECT_EQ(item->imageSize(), QSize(1200, 800));
    EXPECT_EQ(item->boundingRect(), QRectF(0, 0, 1200, 800));
    EXPECT_TRUE(item->viewImage()->hasPreview());

    // The first paint has the preview to show, before any tile is rendered.
    const QImage first = m_view.grab().toImage();
    EXPECT_TRUE(first.save(imageItemShotPath(QStringLiteral("image-item-first-frame.png"))));
    EXPECT_NE(first.pixelColor(300, 200), QColor(40, 40, 40));

    const QImage picture = settled();
    EXPECT_TRUE(picture.save(imageItemShotPath(QStringLiteral("image-item-refined.png"))));
    // The same request again is served by the frame just drawn.
    const QRect roi(0, 0, 600, 400);
    const AssetPtr<ViewFrame>& frame = item->viewImage()->blockOnFrame(roi, 0.5, false);
    ASSERT_TRUE(frame->tileList());
    ASSERT_LT(frame->tileList()->spec().mip, 4);
    QImage expected(m_view.size(), QImage::Format_RGB32);
    expected.fill(QColor(40, 40, 40));
    {
        QPainter painter(&expected);
        painter.setClipRect(QRect(QPoint(10, 10), roi.size()));
        for (ViewTile* tile : frame->coreTiles() + frame->borderTiles())
            painter.drawImage(tile->position() + QPoint(10, 10), tile->image(),
                              QRect(0, 0, frame->tileList()->tileSize(), frame->tileList()->tileSize()));
    }
    int differing = 0;
    const QImage got = picture.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < got.height(); ++y)
        for (int x = 0; x < got.width(); ++x)
            differing += got.pixel(x, y) != expected.pixel(x, y);
    EXPECT_EQ(differing, 0);
    // Bands, not one flat colour: the picture is the master's.
    EXPECT_NE(got.pixel(60, 200), got.pixel(310, 200));
}

// Whatever way the view took (zooms and pans in any order, each painted,
// some with the frames' work let run between them and some not), once every
// frame is done at its best the picture is the one an item opened at the
// same zoom and place shows: no frame, tile or preview of an earlier step
// is left in it.
TEST_F(ImageItemTest, ASeededWayOfZoomsAndPansSettlesOnTheFreshPicture)
{
    const Version v = catalogued(QStringLiteral("bands.dng"), bandedDng(1200, 800));
    ASSERT_TRUE(v);
    // Every frame of the newest request at its natural level, nothing queued.
    const auto done = [this] {
        QImage picture;
        ViewImage* image = m_item->viewImage();
        const bool reached = tasktest::waitUntil([&] {
            tasktest::drainNotifications();
            QCoreApplication::processEvents();
            picture = m_view.grab().toImage();
            const AssetPtr<ViewFrame>& last =
                image->frame((image->nextSlot() + ViewImage::kFrames - 1) % ViewImage::kFrames);
            if (!last->tileList() || last->tileList()->spec().mip >= 4 || last->tileList()->spec().quality != 0
                || !last->valid())
                return false;
            for (int slot = 0; slot < ViewImage::kFrames; ++slot)
                if (image->frame(slot)->isQueued())
                    return false;
            return true;
        }, 60000);
        EXPECT_TRUE(reached);
        return picture.convertToFormat(QImage::Format_RGB32);
    };
    const double zooms[] = {0.25, 0.4, 0.5, 0.8, 1.0};
    std::mt19937 random(151);
    for (int round = 0; round < 4; ++round) {
        ImageItem* item = show(v, 0.5);
        m_view.grab();
        double zoom = 0.5;
        QPointF at(10, 10);
        const int steps = 2 + int(random() % 5);
        for (int step = 0; step < steps; ++step) {
            if (random() % 2)
                zoom = zooms[random() % 5];
            // Anywhere from a strip of the image at the view's far side
            // to one at its near side, past its end where the image is
            // the larger.
            const auto place = [&random](double side, int view) {
                const int low = std::min(40 - int(side), int(view - side) - 20);
                const int high = view - 40;
                return double(low + int(random() % unsigned(high - low + 1)));
            };
            at = QPointF(place(1200 * zoom, 640), place(800 * zoom, 420));
            item->setTransform(QTransform::fromScale(zoom, zoom));
            item->setPos(at);
            m_view.grab();
            for (int turn = int(random() % 3); turn > 0; --turn) {
                tasktest::drainNotifications();
                QCoreApplication::processEvents();
            }
        }
        const QImage walked = done();
        ImageItem* fresh = show(v, zoom);
        fresh->setPos(at);
        const QImage opened = done();
        int differing = 0, shown = 0;
        for (int y = 0; y < walked.height(); ++y)
            for (int x = 0; x < walked.width(); ++x) {
                differing += walked.pixel(x, y) != opened.pixel(x, y);
                shown += walked.pixel(x, y) != qRgb(40, 40, 40);
            }
        EXPECT_GE(shown, 40 * 40) << "round " << round; // a strip of the image at the least
        EXPECT_EQ(differing, 0) << "round " << round << ", zoom " << zoom << " at " << at.x() << ", " << at.y();
        if (differing != 0) {
            walked.save(imageItemShotPath(QStringLiteral("image-item-walked.png")));
            opened.save(imageItemShotPath(QStringLiteral("image-item-opened.png")));
        }
    }
}

TEST_F(ImageItemTest, AMissingMasterFileShowsNoImageAvailable)
{
    const Version v = catalogued(QStringLiteral("gone.dng"), bandedDng(1200, 800));
    ASSERT_TRUE(v);
    m_view.setPalette(QPalette(QColor(200, 200, 200), QColor(40, 40, 40)));
    ImageItem* item = show(v, 0.5);
    settled();
    const AssetPtr<ImageMasterAsset> master(v->imageMaster());
    ASSERT_TRUE(master);
    master->fileExists = false;
    item->update();
    const QImage picture = m_view.grab().toImage();
    EXPECT_TRUE(picture.save(imageItemShotPath(QStringLiteral("image-item-no-image.png"))));
    // Text over the background, nothing of the picture: the 96-point line
    // runs across the item's middle, its corners stay bare.
    int lit = 0;
    for (int x = 10; x < 610; ++x)
        lit += qGray(picture.pixel(x, 210)) > 120;
    EXPECT_GT(lit, 20);
    EXPECT_EQ(QColor(picture.pixel(15, 15)), QColor(40, 40, 40));
    EXPECT_TRUE(item->paintedSinceChange());
}

// The version's next change waits for the item's next paint, and only as
// long as a paint can come.
TEST_F(ImageItemTest, AChangeWaitsForThePaintOfTheCurrentOne)
{
    const Version v = catalogued(QStringLiteral("ready.dng"), bandedDng(600, 400));
    ASSERT_TRUE(v);
    ImageItem* item = show(v, 0.5);
    settled();
    ASSERT_TRUE(item->paintedSinceChange());

    // Painted since the last change: answered at once; the change itself
    // reaches the item, which now has not painted it.
    double exposure = 0.2;
    // The view paints on its own whenever events are processed; while a
    // change must stay unpainted, its viewport takes no updates, and each
    // case below gets them back right before it acts.
    QWidget* viewport = m_view.viewport();
    auto changeSincePaint = [&] {
        viewport->setUpdatesEnabled(true);
        settled();
        viewport->setUpdatesEnabled(false);
        EXPECT_TRUE(changeExposure(v, exposure += 0.1));
        EXPECT_FALSE(v->readyWait.isActive());
        tasktest::drainNotifications();
        QCoreApplication::processEvents();
        EXPECT_FALSE(item->paintedSinceChange());
    };

    struct Case
    {
        const char* what;
        std::function<void()> release;
    };
    const std::vector<Case> cases = {
        {"a paint", [&] { m_view.grab(); }},
        {"deactivation", [&] { item->setActive(false); }},
        {"hiding", [&] { item->hide(); }},
        {"a paint into no widget", [&] {
             QImage target(50, 50, QImage::Format_RGB32);
             QPainter painter(&target);
             QStyleOptionGraphicsItem option;
             option.exposedRect = item->boundingRect();
             item->paint(&painter, &option, nullptr);
         }},
        {"a paint of less than a pixel", [&] {
             QImage target(50, 50, QImage::Format_RGB32);
             QPainter painter(&target);
             QStyleOptionGraphicsItem option;
             option.exposedRect = QRectF(5, 5, 0.5, 40);
             item->paint(&painter, &option, &m_view);
         }},
    };
    for (const Case& c : cases) {
        item->setActive(true);
        item->show();
        changeSincePaint();
        // Nothing painted since the last change: held.
        ASSERT_TRUE(changeExposure(v, exposure += 0.1)) << c.what;
        EXPECT_TRUE(v->readyWait.isActive()) << c.what;
        EXPECT_TRUE(item->hasPendingReadyWait()) << c.what;
        EXPECT_TRUE(item->viewImage()->changePending) << c.what;
        viewport->setUpdatesEnabled(true);
        c.release();
        EXPECT_FALSE(v->readyWait.isActive()) << c.what;
        EXPECT_FALSE(item->hasPendingReadyWait()) << c.what;
        EXPECT_FALSE(item->viewImage()->changePending) << c.what;
    }

    // Deleting the item lets a held change go.
    item->setActive(true);
    item->show();
    changeSincePaint();
    ASSERT_TRUE(changeExposure(v, 1.5));
    EXPECT_TRUE(v->readyWait.isActive());
    m_item.reset();
    EXPECT_FALSE(v->readyWait.isActive());
}

// What a settings change does to the item, by the change's shape.
TEST_F(ImageItemTest, SettingsChangesReEvaluateTheImageByTheirShape)
{
    const Version v = catalogued(QStringLiteral("shape.dng"), bandedDng(600, 400));
    ASSERT_TRUE(v);
    ImageItem* item = show(v, 0.5);
    settled();

    struct Case
    {
        const char* what;
        std::function<void(Settings&)> build;
        bool before;
        bool refit;
        int orientation;
        bool fullQuality;
    };
    const std::vector<Case> cases = {
        {"exposure", [](Settings& c) { c.layerByID(0)->options->setDouble(QStringLiteral("exposureval"), 0, 0.5); },
         false, false, 0, false},
        {"sharpening", [](Settings& c) { c.layerByID(0)->options->setInt(QStringLiteral("newsharpen"), 0, 150); },
         false, false, 0, true},
        {"noise reduction", [](Settings& c) { c.layerByID(0)->options->setBool(QStringLiteral("bnn_enabled"), 0, true); },
         false, false, 0, true},
        {"a turn, announced before", [](Settings& c) { c.layerByID(0)->options->setInt(QStringLiteral("autorotate"), 0, 6); },
         true, false, 0, false},
        {"a turn", [](Settings& c) { c.layerByID(0)->options->setInt(QStringLiteral("autorotate"), 0, 6); },
         false, false, 6, false},
        // The live refresh of layer results keeps a zoomed view where it is.
        {"a live refresh", [](Settings& c) { c.fullRefresh = true; }, false, false, 6, false},
        {"a geometry change", [](Settings& c) { c.geometryChanged = true; }, false, true, 6, false},
    };
    const AssetPtr<SettingsAsset> settingsAsset = v->settingsAsset();
    for (const Case& c : cases) {
        Settings change(true);
        c.build(change);
        // The viewport was never sized: a refit stays pending.
        m_viewport.m_refitPending = false;
        item->viewImage()->fullQualityNext = false;
        item->settingsChanged(settingsAsset, v, &change, c.before);
        EXPECT_EQ(m_viewport.m_refitPending, c.refit) << c.what;
        EXPECT_EQ(item->orientation(), c.orientation) << c.what;
        EXPECT_EQ(item->viewImage()->orientation, c.orientation) << c.what;
        EXPECT_EQ(item->viewImage()->fullQualityNext, c.fullQuality) << c.what;
        EXPECT_EQ(item->imageSize(), QSize(600, 400)) << c.what;
    }

    // Without layers only the regions and the surface follow.
    Settings bare(false);
    item->viewImage()->fullQualityNext = false;
    item->settingsChanged(settingsAsset, v, &bare, false);
    EXPECT_FALSE(item->viewImage()->fullQualityNext);
    // The preference asks for full quality on every change with layers.
    globals->settings.setValue(QStringLiteral("/Preferences/Display/doOnlyShowHighQualityPreviews"), true);
    Settings any(true);
    item->settingsChanged(settingsAsset, v, &any, false);
    EXPECT_TRUE(item->viewImage()->fullQualityNext);
    globals->settings.remove(QStringLiteral("/Preferences/Display/doOnlyShowHighQualityPreviews"));

    // A broadcast change reaches the item once more, on the GUI thread,
    // only while it follows the version.
    Settings turn(true);
    turn.layerByID(0)->options->setInt(QStringLiteral("autorotate"), 0, 3);
    item->snoopedSettingsChanged(QList<DbID>{v->id()}, &turn);
    EXPECT_EQ(item->orientation(), 6);
    tasktest::drainNotifications();
    EXPECT_EQ(item->orientation(), 3);
    turn.layerByID(0)->options->setInt(QStringLiteral("autorotate"), 0, 8);
    item->snoopedSettingsChanged(settingsAsset, v, &turn);
    item->setActive(false);
    tasktest::drainNotifications();
    EXPECT_EQ(item->orientation(), 3);
    item->setActive(true);
    item->snoopedSettingsChanged(QList<DbID>{DbID()}, &turn);
    tasktest::drainNotifications();
    EXPECT_EQ(item->orientation(), 3);
}

// The crop tool edits over the whole picture: while it is on the item shows
// the uncropped image, and the crop again once it is off.
TEST_F(ImageItemTest, TheCropToolShowsTheUncroppedImage)
{
    const Version v = catalogued(QStringLiteral("crop.dng"), bandedDng(600, 400));
    ASSERT_TRUE(v);
    {
        const AssetPtr<SettingsAsset> settingsAsset = v->settingsAsset();
        SettingsDataLocker locker(settingsAsset.get());
        OptionList* base = settingsAsset->settings.layerByID(0)->options;
        base->setBool(QStringLiteral("cropon"), 0, true);
        base->setInt(QStringLiteral("cropstyle"), 0, 1);
        base->setDouble(QStringLiteral("cropwidth"), 0, 300);
        base->setDouble(QStringLiteral("cropheight"), 0, 200);
        base->setDouble(QStringLiteral("cropleft"), 0, 0.25);
        base->setDouble(QStringLiteral("croptop"), 0, 0.25);
    }
    ImageItem* item = show(v, 0.5);
    EXPECT_EQ(item->imageSize(), QSize(300, 200));
    for (bool on : {true, false}) {
        item->cropToolEnabled(on);
        EXPECT_EQ(item->cropToolActive(), on);
        EXPECT_EQ(item->imageSize(), on ? QSize(600, 400) : QSize(300, 200)) << on;
        EXPECT_EQ(item->boundingRect().size(), on ? QSizeF(600, 400) : QSizeF(300, 200)) << on;
    }
}

// A setImage overtaken by another while it runs (here from inside its own
// layout step, through the viewport's report of the zoom it laid the older
// version out at) stops there: the item is left drawing exactly what an item
// given only the newer version draws, from its first paint on, not the older
// one's pixels in the newer one's shape.
TEST_F(ImageItemTest, ASetImageOvertakenWhileItRunsLeavesTheNewerVersion)
{
    const Version older = catalogued(QStringLiteral("older.dng"), bandedDng(1200, 800));
    // The newer picture twice, so that each case starts from cold caches.
    const QByteArray newerBytes = bandedDng(400, 600);
    const Version newer[2] = {catalogued(QStringLiteral("newer-a.dng"), newerBytes),
                              catalogued(QStringLiteral("newer-b.dng"), newerBytes)};
    ASSERT_TRUE(older && newer[0] && newer[1]);
    m_scene.setSceneRect(0, 0, 640, 420);
    m_view.show();
    // The view's first picture and its settled one, of a viewport whose item
    // is given the older version and overtaken by the newer one, or given the
    // newer one alone.
    auto shown = [&](bool overtaken) {
        const Version& shownVersion = newer[overtaken ? 0 : 1];
        ImageViewportItem viewport;
        auto* item = new ImageItem;
        viewport.setImageItem(item);
        viewport.setSize(QSizeF(600, 400));
        viewport.setPos(10, 10);
        m_scene.addItem(&viewport);
        int reports = 0;
        const QMetaObject::Connection overtake = QObject::connect(&viewport, &ImageViewportItem::zoomIndexChanged, [&] {
            if (overtaken && reports++ == 0)
                item->setImage(shownVersion);
        });
        item->setImage(overtaken ? older : shownVersion);
        QObject::disconnect(overtake);
        if (overtaken) {
            EXPECT_GE(reports, 1) << "the older version's layout reported no zoom";
        }
        EXPECT_EQ(item->version(), shownVersion);
        EXPECT_EQ(item->imageSize(), QSize(400, 600));
        // Before any event: a notice that the master changed sets the
        // item's version again, which would hide a stale one later.
        std::pair<QImage, QImage> pictures;
        pictures.first = m_view.grab().toImage().convertToFormat(QImage::Format_RGB32);
        pictures.second = settled(item).convertToFormat(QImage::Format_RGB32);
        m_scene.removeItem(&viewport);
        return pictures;
    };
    const auto overtaken = shown(true);
    EXPECT_TRUE(overtaken.first.save(imageItemShotPath(QStringLiteral("image-item-overtaken-first.png"))));
    const auto alone = shown(false);
    auto differing = [](const QImage& a, const QImage& b) {
        if (a.size() != b.size())
            return -1;
        int count = 0;
        for (int y = 0; y < a.height(); ++y)
            for (int x = 0; x < a.width(); ++x)
                count += a.pixel(x, y) != b.pixel(x, y);
        return count;
    };
    EXPECT_EQ(differing(overtaken.first, alone.first), 0);
    EXPECT_EQ(differing(overtaken.second, alone.second), 0);
    // Pictures, not the background alone: the embedded preview's ramp first,
    // then the master's bands.
    EXPECT_NE(alone.first.pixel(200, 200), alone.first.pixel(320, 200));
    EXPECT_NE(alone.second.pixel(200, 200), alone.second.pixel(320, 200));
}

// Seeded zooms and pans, each painted into a part of the view: the tiles
// that render while the paint waits write themselves into the device, and
// the picture is the one drawImage makes of the same frame; nothing outside
// the painted part changes.
TEST_F(ImageItemTest, TilesWrittenWhileThePaintWaitsShowWhatDrawImageShows)
{
    const Version v = catalogued(QStringLiteral("bands.dng"), bandedDng(1200, 800));
    ASSERT_TRUE(v);
    ImageItem* item = show(v, 0.5);
    settled();
    ViewImage* image = item->viewImage();
    const auto drawnFrame = [image] {
        return image->frame((image->nextSlot() + ViewImage::kFrames - 1) % ViewImage::kFrames).get();
    };
    std::mt19937 random(1229);
    auto uniform = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
    int compared = 0, written = 0;
    for (int step = 0; step < 24; ++step) {
        SCOPED_TRACE(step);
        // A zoom not shown before, so that its tiles render during the paint.
        const double zoom = 0.3 + 0.05 * step;
        item->setTransform(QTransform::fromScale(zoom, zoom));
        item->setPos(uniform(-400, 200), uniform(-300, 150));
        QRegion region;
        for (int i = uniform(1, 3); i > 0; --i)
            region += QRect(uniform(0, 600), uniform(0, 400), uniform(20, 640), uniform(20, 420));
        QImage got(m_view.size(), QImage::Format_RGB32), want(m_view.size(), QImage::Format_RGB32);
        got.fill(Qt::magenta);
        want.fill(Qt::magenta);
        static_cast<QWidget&>(m_view).render(&got, QPoint(), region);
        const int writtenNow = item->tilesWrittenDuringLastWait();
        const ViewFrame* first = drawnFrame();
        setDirectTileWrites(false);
        static_cast<QWidget&>(m_view).render(&want, QPoint(), region);
        setDirectTileWrites(true);
        // The second paint may be served a finer frame that completed since.
        if (drawnFrame() == first) {
            ++compared;
            written += writtenNow;
            int differing = 0;
            for (int y = 0; y < got.height(); ++y)
                for (int x = 0; x < got.width(); ++x)
                    differing += got.pixel(x, y) != want.pixel(x, y);
            ASSERT_EQ(differing, 0);
        }
        tasktest::drainNotifications();
        QCoreApplication::processEvents();
    }
    EXPECT_GT(compared, 12);
    EXPECT_GT(written, 0);
}

} // namespace
