// The straighten tool over a catalogued, hot version: the angle a dragged
// line asks for, added to the rotation shown, one undoable change with the
// spot lists of the new canvas, clicks and other versions left alone, and
// the protractor it draws.
#include "OverlayEvents.h"
#include "tools/ToolsFixture.h"

#include "library/versions/SettingsAsset.h"
#include "settings/Settings.h"
#include "settings/SettingsLayer.h"
#include "ui/frame/TarvelToolBar.h"
#include "ui/viewer/scene/ImageItem.h"
#include "ui/viewer/scene/StraightenTool.h"

#include <QDir>
#include <QGraphicsScene>
#include <QGraphicsSceneHoverEvent>
#include <QSignalSpy>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <cmath>

using namespace toolstest;
using overlaytest::drag;

namespace {

class StraightenToolTest : public ToolsFixture
{
protected:
    void show(const Version& version)
    {
        m_item = std::make_unique<ImageItem>();
        m_scene.addItem(m_item.get());
        m_item->setImage(version);
        m_item->straightenToolEnabled(true);
        ASSERT_NE(m_item->straightenTool, nullptr);
    }
    void TearDown() override
    {
        m_item.reset();
        ToolsFixture::TearDown();
    }
    static double baseDouble(const Version& v, const char* name)
    {
        SettingsDataLocker locker(v->settingsAsset().get());
        return v->settingsAsset()->settings.layerByID(0)->options->getDouble(QLatin1String(name));
    }
    static QString baseText(const Version& v, const char* name)
    {
        SettingsDataLocker locker(v->settingsAsset().get());
        return v->settingsAsset()->settings.layerByID(0)->options->getString(QLatin1String(name)).toQString();
    }

    QGraphicsScene m_scene;
    std::unique_ptr<ImageItem> m_item;
};

} // namespace

TEST(StraightenAngle, LinesFoldToTheNearestAxis)
{
    const struct
    {
        QPointF from, to;
        double current;
        float expected;
    } cases[] = {
        {{100, 100}, {300, 110}, 0.0, -2.86241f},
        // Nearly vertical, upwards: the same correction.
        {{100, 300}, {110, 100}, 0.0, -2.86241f},
        // The correction measured on the shown image adds to its rotation.
        {{100, 100}, {300, 110}, -2.86241, -5.72481f},
        {{300, 110}, {100, 100}, 0.0, -2.86241f},
        {{100, 100}, {100, 300}, 0.0, 0.0f},
        // A diagonal sits on the fold (its single-precision angle just past it).
        {{0, 0}, {100, 100}, 0.0, 45.0f},
        // Angles from a sidecar of any size fold by remainder.
        {{100, 100}, {300, 100}, 1e300, std::nanf("")},
        {{100, 100}, {300, 100}, std::nan(""), 0.0f},
    };
    for (const auto& c : cases) {
        const float angle = StraightenTool::straightenAngle(c.from, c.to, c.current);
        EXPECT_TRUE(std::isfinite(angle));
        EXPECT_GE(angle, -45.0f);
        EXPECT_LE(angle, 45.0f);
        if (!std::isnan(c.expected)) {
            EXPECT_NEAR(angle, c.expected, 2e-4) << c.from.x() << "," << c.from.y() << " " << c.current;
        }
    }
    EXPECT_FLOAT_EQ(StraightenTool::lineAngle({0, 0}, {0, -5}), float(3 * M_PI / 2));
    EXPECT_FLOAT_EQ(StraightenTool::lineAngle({0, 0}, {0, 5}), float(M_PI / 2));
}

TEST_F(StraightenToolTest, ADragStraightensInOneStepWithTheSpotsOfTheNewCanvas)
{
    const Version version = hotVersion(QStringLiteral("level.jpg"), sceneJpeg(400, 300));
    ASSERT_TRUE(version);
    show(version);
    StraightenTool* tool = m_item->straightenTool;
    EXPECT_EQ(tool->boundingRect(), QRectF(0, 0, 400, 300));
    const int before = hub().count();

    // A click is not a line: 3 pixels in all send nothing.
    drag(tool, {50, 50}, {52, 51});
    EXPECT_EQ(hub().count(), before);
    EXPECT_FALSE(tool->dragging());

    drag(tool, {100, 100}, {300, 110});
    pump();
    EXPECT_EQ(hub().count(), before + 1);
    EXPECT_EQ(hub().undoText(), QStringLiteral("Straighten angle -2.86241"));
    EXPECT_NEAR(baseDouble(version, "rotateangle"), -2.86241, 1e-4);
    // The crop is off: the cropped list is the straightened one.
    EXPECT_FALSE(baseText(version, "redeyeTrackStra").isNull());
    EXPECT_EQ(baseText(version, "redeyeTrackCrop"), baseText(version, "redeyeTrackStra"));
    // Nothing of the crop is touched.
    EXPECT_FALSE(version->settingsAsset()->settings.layerByID(0)->options->getBool(QStringLiteral("cropon")));

    // Manhattan 4 is a line.
    drag(tool, {10, 10}, {12, 12});
    pump();
    EXPECT_NEAR(baseDouble(version, "rotateangle"), 42.1376, 1e-3);

    // Undo brings the first rows back.
    while (hub().canUndo())
        hub().undo();
    pump();
    EXPECT_EQ(baseDouble(version, "rotateangle"), 0.0);
}

TEST_F(StraightenToolTest, SpotsAreCarriedOntoTheRotatedCanvasAndIntoTheCrop)
{
    const Version version = hotVersion(QStringLiteral("eyes.jpg"), sceneJpeg(400, 300));
    ASSERT_TRUE(version);
    {
        Settings spots(true);
        OptionList* o = spots.layerByID(0)->options;
        o->setString(QStringLiteral("redeyeTrack"), 0, QStringLiteral("0.02,0.25,0.5;"));
        o->setBool(QStringLiteral("cropon"), 0, true);
        o->setInt(QStringLiteral("cropstyle"), 0, 1);
        o->setDouble(QStringLiteral("cropwidth"), 0, 200);
        o->setDouble(QStringLiteral("cropheight"), 0, 150);
        version->settingsAsset()->changeSettings(&spots);
        pump();
    }
    show(version);
    drag(m_item->straightenTool, {100, 100}, {300, 110});
    pump();
    const QString stra = baseText(version, "redeyeTrackStra");
    const QString crop = baseText(version, "redeyeTrackCrop");
    EXPECT_FALSE(stra.isEmpty());
    EXPECT_FALSE(crop.isEmpty());
    EXPECT_NE(crop, stra);
    EXPECT_NE(stra, QStringLiteral("0.02,0.25,0.5;"));
    // The crop options are the ones set before.
    EXPECT_EQ(baseDouble(version, "cropwidth"), 200.0);
}

TEST_F(StraightenToolTest, OtherVersionsAndOtherButtonsAreLeftToTheView)
{
    const Version shown = hotVersion(QStringLiteral("a.jpg"), sceneJpeg(200, 150));
    show(shown);
    StraightenTool* tool = m_item->straightenTool;
    EXPECT_FALSE(overlaytest::mouse(tool, QEvent::GraphicsSceneMousePress, {50, 50}, {50, 50}, Qt::NoModifier,
                                    Qt::MiddleButton));
    EXPECT_FALSE(overlaytest::mouse(tool, QEvent::GraphicsSceneMousePress, {250, 50}, {250, 50}));
    const Version other = hotVersion(QStringLiteral("b.jpg"), sceneJpeg(200, 150));
    ASSERT_TRUE(other);
    EXPECT_FALSE(overlaytest::mouse(tool, QEvent::GraphicsSceneMousePress, {50, 50}, {50, 50}));
    EXPECT_FALSE(tool->dragging());

    // Switching the tool on again keeps the one overlay; off removes it.
    m_item->straightenToolEnabled(true);
    EXPECT_EQ(m_item->straightenTool, tool);
    m_item->straightenToolEnabled(false);
    EXPECT_EQ(m_item->straightenTool, nullptr);
}

TEST_F(StraightenToolTest, TheProtractorIsDrawnWhileDragging)
{
    const Version version = hotVersion(QStringLiteral("draw.jpg"), sceneJpeg(400, 300));
    show(version);
    StraightenTool* tool = m_item->straightenTool;
    overlaytest::mouse(tool, QEvent::GraphicsSceneMousePress, {150, 150}, {150, 150});
    overlaytest::mouse(tool, QEvent::GraphicsSceneMouseMove, {260, 190}, {150, 150});
    QImage picture(400, 300, QImage::Format_RGB32);
    picture.fill(QColor(40, 60, 90));
    {
        QPainter painter(&picture);
        tool->paint(&painter, nullptr, nullptr);
    }
    // The line's end and the circle's far side.
    EXPECT_GT(picture.pixelColor(150 + 55, 150 + 20).lightness(), 220);
    int grey = 0;
    for (int y = 0; y < 300; ++y)
        for (int x = 0; x < 400; ++x)
            grey += picture.pixelColor(x, y).red() == picture.pixelColor(x, y).blue()
                    && picture.pixelColor(x, y) != QColor(Qt::white);
    EXPECT_GT(grey, 200);
    QDir().mkpath(QStringLiteral(ZANDREL_SCREENSHOT_DIR));
    picture.save(QStringLiteral(ZANDREL_SCREENSHOT_DIR "/straighten-protractor.png"));
    overlaytest::mouse(tool, QEvent::GraphicsSceneMouseRelease, {260, 190}, {150, 150});
}

TEST_F(StraightenToolTest, AVersionShownInATooledModeGetsItsOverlayAndHoversAreReported)
{
    const Version version = hotVersion(QStringLiteral("mode.jpg"), sceneJpeg(200, 150));
    for (const int mode : {int(TarvelToolBar::StraightenMode), int(TarvelToolBar::CropMode)}) {
        ImageItem item;
        m_scene.addItem(&item);
        item.cursorModeChanged(mode);
        item.setImage(version);
        EXPECT_EQ(item.straightenTool != nullptr, mode == TarvelToolBar::StraightenMode);
        EXPECT_EQ(item.cropItem != nullptr, mode == TarvelToolBar::CropMode);
        EXPECT_EQ(item.cropToolActive(), mode == TarvelToolBar::CropMode);
        m_scene.removeItem(&item);
    }
    show(version);
    QSignalSpy hovers(Commander::instance(), &Commander::versionHover);
    QGraphicsSceneHoverEvent hover(QEvent::GraphicsSceneHoverMove);
    hover.setPos(QPointF(30, 40));
    m_scene.sendEvent(m_item->straightenTool, &hover);
    ASSERT_EQ(hovers.size(), 1);
    EXPECT_EQ(hovers.first().at(1).toPointF(), QPointF(30, 40));
}
