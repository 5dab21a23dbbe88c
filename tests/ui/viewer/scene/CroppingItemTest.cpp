// The crop overlay over a catalogued, hot version: drawing, moving,
// resizing and wheeling the crop, each gesture one change that the crop
// stage turns into the rectangle the overlay then shows; the aspect lock and
// Shift, the image's edges, clicks, sides of no length and values from a
// sidecar that are not numbers; and what it draws.
#include "OverlayEvents.h"
#include "tools/ToolsFixture.h"

#include "library/versions/SettingsAsset.h"
#include "pipe/engine/Pipe.h"
#include "pipe/engine/TileStack.h"
#include "settings/Settings.h"
#include "settings/SettingsLayer.h"
#include "commands/bulk/SettingsChangedCmd.h"
#include "ui/viewer/panels/CropToolWidget.h"
#include "ui/viewer/scene/CroppingItem.h"
#include "ui/viewer/scene/StraightenTool.h"
#include "ui/viewer/scene/ImageItem.h"

#include <QDir>
#include <QCoreApplication>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QImage>
#include <QPainter>
#include <QStringList>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>

using namespace toolstest;
using overlaytest::drag;

namespace {

class CroppingItemTest : public ToolsFixture
{
protected:
    void TearDown() override
    {
        m_view.hide();
        m_item.reset();
        ToolsFixture::TearDown();
    }
    Version start(QSize size, const std::function<void(OptionList&)>& set)
    {
        const Version v = hotVersion(QStringLiteral("crop.jpg"), sceneJpeg(size.width(), size.height()));
        EXPECT_TRUE(v);
        if (!v)
            return v;
        apply(v, set);
        m_item = std::make_unique<ImageItem>();
        m_scene.addItem(m_item.get());
        m_item->setImage(v);
        m_item->cropToolEnabled(true);
        // The item paints, so the version's changes are let through.
        m_view.setScene(&m_scene);
        m_view.resize(size + QSize(20, 20));
        m_view.show();
        show();
        return v;
    }
    static void apply(const Version& v, const std::function<void(OptionList&)>& set)
    {
        Settings change(true);
        set(*change.layerByID(0)->options);
        v->settingsAsset()->changeSettings(&change);
        show();
    }
    // Notices delivered and the view painted, as between two gestures.
    static void show()
    {
        for (int i = 0; i < 3; ++i) {
            pump();
            QCoreApplication::processEvents();
        }
    }
    CroppingItem* overlay() const { return m_item->cropItem; }
    // The rectangle the stage computes, as the overlay shows it.
    static QRectF staged(const Version& v)
    {
        const QRect r = v->cropRect();
        return QRectF(r.x(), r.y(), r.width(), r.height());
    }
    static double base(const Version& v, const char* name)
    {
        SettingsDataLocker locker(v->settingsAsset().get());
        return v->settingsAsset()->settings.layerByID(0)->options->getDouble(QLatin1String(name));
    }

    QGraphicsScene m_scene;
    QGraphicsView m_view;
    std::unique_ptr<ImageItem> m_item;
};

void pixelCrop(OptionList& o, double w, double h, bool locked, bool on = true)
{
    o.setBool(QStringLiteral("cropon"), 0, on);
    o.setInt(QStringLiteral("cropstyle"), 0, 1);
    o.setDouble(QStringLiteral("cropwidth"), 0, w);
    o.setDouble(QStringLiteral("cropheight"), 0, h);
    o.setDouble(QStringLiteral("cropdpi"), 0, 1);
    o.setBool(QStringLiteral("croplocked"), 0, locked);
}

void aspectCrop(OptionList& o, double w, double h, double dpi)
{
    o.setBool(QStringLiteral("cropon"), 0, true);
    o.setInt(QStringLiteral("cropstyle"), 0, 0);
    o.setDouble(QStringLiteral("cropwidth"), 0, w);
    o.setDouble(QStringLiteral("cropheight"), 0, h);
    o.setDouble(QStringLiteral("cropdpi"), 0, dpi);
    o.setBool(QStringLiteral("croplocked"), 0, true);
}

} // namespace

TEST_F(CroppingItemTest, DrawingMovingAndResizingSendOneChangeEach)
{
    const Version v = start({600, 400}, [](OptionList& o) { pixelCrop(o, 0, 0, false, false); });
    ASSERT_TRUE(v && overlay());
    EXPECT_EQ(overlay()->imageRect(), QRectF(0, 0, 600, 400));
    EXPECT_EQ(overlay()->cropRect(), QRectF());
    const struct
    {
        const char* what;
        QPointF from, to;
        Qt::KeyboardModifiers modifiers;
        QRectF expected;
    } steps[] = {
        {"draw down right", {100, 80}, {300, 200}, Qt::NoModifier, {100, 80, 200, 120}},
        {"move", {200, 140}, {250, 150}, Qt::NoModifier, {150, 90, 200, 120}},
        {"moved against the edge", {200, 140}, {900, 140}, Qt::NoModifier, {400, 90, 200, 120}},
        {"bottom edge", {500, 210}, {500, 300}, Qt::NoModifier, {400, 90, 200, 210}},
        // The top-left corner past the bottom edge goes on as the
        // bottom-left one.
        {"corner flip", {400, 90}, {500, 350}, Qt::NoModifier, {500, 300, 100, 50}},
        // Unlocked, Shift keeps the crop's 2 : 1.
        {"shift keeps the aspect", {500, 350}, {450, 380}, Qt::ShiftModifier, {450, 300, 150, 75}},
    };
    for (const auto& s : steps) {
        // Nothing is sent while the pointer moves; the release sends one
        // change.
        const double left = base(v, "cropleft");
        overlaytest::mouse(overlay(), QEvent::GraphicsSceneMousePress, s.from, s.from, s.modifiers);
        overlaytest::mouse(overlay(), QEvent::GraphicsSceneMouseMove, (s.from + s.to) / 2, s.from, s.modifiers);
        overlaytest::mouse(overlay(), QEvent::GraphicsSceneMouseMove, s.to, s.from, s.modifiers);
        show();
        EXPECT_EQ(base(v, "cropleft"), left) << s.what;
        EXPECT_TRUE(overlay()->dragging()) << s.what;
        overlaytest::mouse(overlay(), QEvent::GraphicsSceneMouseRelease, s.to, s.from, s.modifiers);
        show();
        EXPECT_EQ(hub().undoText(), QStringLiteral("Adjust crop")) << s.what;
        EXPECT_EQ(overlay()->cropRect(), staged(v)) << s.what;
        const QRectF r = overlay()->cropRect();
        EXPECT_NEAR(r.x(), s.expected.x(), 1.0) << s.what;
        EXPECT_NEAR(r.y(), s.expected.y(), 1.0) << s.what;
        EXPECT_NEAR(r.width(), s.expected.width(), 1.0) << s.what;
        EXPECT_NEAR(r.height(), s.expected.height(), 1.0) << s.what;
    }

    // A click without a preset size takes the whole image (the stage keeps
    // a full-width crop a pixel before the right edge).
    apply(v, [](OptionList& o) { pixelCrop(o, 0, 0, false, false); });
    drag(overlay(), {590, 390}, {590, 390});
    show();
    EXPECT_EQ(overlay()->cropRect().size(), QSizeF(600, 400));
    EXPECT_EQ(base(v, "cropleft"), 0.0);
}

TEST_F(CroppingItemTest, DrawingEitherWayAndTheLockedAspectAtTheEdges)
{
    const Version v = start({600, 400}, [](OptionList& o) { pixelCrop(o, 0, 0, false, false); });
    ASSERT_TRUE(v && overlay());
    drag(overlay(), {300, 200}, {100, 80});
    show();
    EXPECT_EQ(overlay()->cropRect(), QRectF(100, 80, 200, 120));

    // Landscape aspect, locked: the bottom-right corner dragged below the
    // image cuts the height at the edge and the width follows.
    apply(v, [](OptionList& o) {
        aspectCrop(o, 3, 2, 60);
        o.setDouble(QStringLiteral("cropleft"), 0, 0.1);
        o.setDouble(QStringLiteral("croptop"), 0, 0.25);
    });
    const QRectF r = overlay()->cropRect();
    ASSERT_NEAR(r.width(), 180, 1);
    drag(overlay(), r.bottomRight(), {590, 600});
    show();
    const QRectF cut = overlay()->cropRect();
    EXPECT_NEAR(cut.bottom(), 400, 1.5);
    EXPECT_NEAR(cut.width() / cut.height(), 1.5, 0.02);
    EXPECT_NEAR(cut.top(), r.top(), 1.5);
    EXPECT_EQ(base(v, "cropwidth"), 3.0);
    EXPECT_NEAR(base(v, "cropdpi"), cut.height() / 2, 1.0);
}

TEST_F(CroppingItemTest, WheelNotchesGrowAroundTheCentreWithinTheImage)
{
    const Version v = start({600, 400}, [](OptionList& o) { aspectCrop(o, 3, 2, 60); });
    ASSERT_TRUE(v && overlay());
    EXPECT_NEAR(overlay()->cropRect().width(), 180, 1);
    const QPointF centre = overlay()->cropRect().center();
    const int before = hub().count();
    // Half notches add up; a whole one grows the crop by 25 on each side.
    overlaytest::wheel(overlay(), centre, 60);
    show();
    EXPECT_EQ(hub().count(), before);
    overlaytest::wheel(overlay(), centre, 60);
    show();
    EXPECT_EQ(hub().count(), before + 1);
    EXPECT_NEAR(overlay()->cropRect().width(), 230, 1);
    EXPECT_NEAR(overlay()->cropRect().center().x(), centre.x(), 1);
    // A notch that would pass the image does nothing.
    const QRectF kept = overlay()->cropRect();
    overlaytest::wheel(overlay(), centre, 120 * 10);
    show();
    EXPECT_EQ(overlay()->cropRect(), kept);
    // The preference turns the wheel round.
    globals->settings.setValue(QStringLiteral("/Preferences/wheelUpZoomsIn"), false);
    overlaytest::wheel(overlay(), centre, 120);
    show();
    EXPECT_NEAR(overlay()->cropRect().width(), 180, 1);
}

TEST_F(CroppingItemTest, ClicksAndSidesOfNoLength)
{
    // Locked pixel crop: a click outside moves it, centred and clamped.
    const Version v = start({600, 400}, [](OptionList& o) { pixelCrop(o, 200, 100, true); });
    ASSERT_TRUE(v && overlay());
    drag(overlay(), {580, 20}, {580, 20});
    show();
    EXPECT_NEAR(overlay()->cropRect().x(), 400, 1);
    EXPECT_EQ(overlay()->cropRect().y(), 0);
    EXPECT_EQ(overlay()->cropRect().size(), QSizeF(200, 100));

    // A locked "Custom" 0 x 0: drags act unlocked, nothing infinite.
    apply(v, [](OptionList& o) { pixelCrop(o, 0, 0, true, false); });
    drag(overlay(), {100, 100}, {250, 180});
    show();
    EXPECT_EQ(overlay()->cropRect(), QRectF(100, 100, 150, 80));
    overlaytest::wheel(overlay(), {150, 150}, 120);
    show();
    for (const char* name : {"cropleft", "croptop", "cropwidth", "cropheight", "cropdpi", "croppercent"})
        EXPECT_TRUE(std::isfinite(base(v, name))) << name;

    // Values from a sidecar that are not numbers.
    for (double bad : {std::nan(""), -5.0, 1e300}) {
        apply(v, [bad](OptionList& o) {
            aspectCrop(o, bad, 2, bad);
            o.setDouble(QStringLiteral("cropleft"), 0, bad);
        });
        const QRectF shown = overlay()->cropRect();
        EXPECT_TRUE(std::isfinite(shown.width()) && std::isfinite(shown.x()));
        drag(overlay(), {50, 50}, {300, 200});
        overlaytest::wheel(overlay(), {100, 100}, 120);
        show();
        EXPECT_TRUE(std::isfinite(overlay()->pixelsPerUnit()));
        for (const char* name : {"cropleft", "croptop", "cropwidth", "cropheight", "cropdpi", "croppercent"})
            EXPECT_TRUE(std::isfinite(base(v, name))) << name << " after " << bad;
        EXPECT_TRUE(QRectF(-1, -1, 601, 401).contains(overlay()->cropRect()));
    }

    // The tool switched on again keeps its overlay.
    CroppingItem* same = overlay();
    m_item->cropToolEnabled(true);
    EXPECT_EQ(overlay(), same);
    EXPECT_TRUE(m_item->cropToolActive());
    m_item->cropToolEnabled(false);
    EXPECT_EQ(overlay(), nullptr);
}

TEST_F(CroppingItemTest, RandomGesturesKeepTheCropInsideAndUndoRestoresTheStart)
{
    std::mt19937 random(20261231);
    const QSize size(480 + int(random() % 200), 320 + int(random() % 200));
    const Version v = start(size, [](OptionList& o) {
        aspectCrop(o, 3, 2, 50);
        o.setString(QStringLiteral("redeyeTrack"), 0, QStringLiteral("0.02,0.4,0.5;"));
    });
    ASSERT_TRUE(v && overlay());
    OptionList first(true);
    first = *v->settingsAsset()->settings.layerByID(0)->options;
    std::uniform_real_distribution<double> x(-40, size.width() + 40), y(-40, size.height() + 40);
    for (int i = 0; i < 60; ++i) {
        const int kind = int(random() % 5);
        if (kind == 0) {
            overlaytest::wheel(overlay(), overlay()->cropRect().center(), (int(random() % 3) - 1) * 120);
        } else if (kind == 1) {
            apply(v, [&](OptionList& o) { o.setBool(QStringLiteral("croplocked"), 0, random() % 2 == 0); });
        } else {
            const QRectF r = overlay()->cropRect();
            const QPointF from = kind == 2 ? r.bottomRight() : kind == 3 ? r.center() : QPointF(x(random), y(random));
            drag(overlay(), from, {x(random), y(random)}, random() % 4 == 0 ? Qt::ShiftModifier : Qt::NoModifier);
        }
        show();
        const QRectF shown = overlay()->cropRect();
        ASSERT_EQ(shown, staged(v)) << "step " << i;
        // The stage keeps a crop that reaches the right or bottom edge one
        // pixel before it.
        ASSERT_TRUE(QRectF(-1, -1, size.width() + 1, size.height() + 1).contains(shown)) << "step " << i;
        for (const char* name : {"cropleft", "croptop", "cropwidth", "cropheight", "cropdpi", "croppercent"})
            ASSERT_TRUE(std::isfinite(base(v, name))) << name << " step " << i;
        // The cropped spot list names the spot where the crop puts it.
        SettingsDataLocker locker(v->settingsAsset().get());
        const OptionList& o = *v->settingsAsset()->settings.layerByID(0)->options;
        const QStringList crop = o.getString(QStringLiteral("redeyeTrackCrop")).toQString().split(QLatin1Char(','));
        if (hub().count() > 0 && crop.size() == 3) {
            const QRect c = v->cropRect();
            EXPECT_NEAR(crop[1].toDouble(), (0.4 * size.width() - c.left()) / c.width(), 1e-4) << "step " << i;
        }
    }
    while (hub().canUndo())
        hub().undo();
    show();
    const OptionList& now = *v->settingsAsset()->settings.layerByID(0)->options;
    for (const char* name : {"cropleft", "croptop", "cropwidth", "cropheight", "cropdpi", "croppercent", "cropstyle"})
        EXPECT_EQ(now.getDouble(QLatin1String(name)), first.getDouble(QLatin1String(name))) << name;
    EXPECT_EQ(overlay()->cropRect(), staged(v));
}

TEST_F(CroppingItemTest, ShadingGridHandleAndLabels)
{
    const Version v = start({600, 400}, [](OptionList& o) {
        pixelCrop(o, 300, 200, false);
        o.setDouble(QStringLiteral("cropleft"), 0, 0.2);
        o.setDouble(QStringLiteral("croptop"), 0, 0.2);
    });
    ASSERT_TRUE(v && overlay());
    overlaytest::mouse(overlay(), QEvent::GraphicsSceneMousePress, {420, 280}, {420, 280});
    overlaytest::mouse(overlay(), QEvent::GraphicsSceneMouseMove, {440, 300}, {420, 280});
    ASSERT_TRUE(overlay()->dragging());
    EXPECT_EQ(overlay()->grab(), CroppingItem::BottomRight);
    const auto render = [&](const QTransform& world) {
        QImage picture(600, 600, QImage::Format_RGB32);
        picture.fill(QColor(200, 200, 200));
        QPainter painter(&picture);
        painter.setWorldTransform(world);
        overlay()->paint(&painter, nullptr, nullptr);
        return picture;
    };
    const QImage plain = render(QTransform());
    // Outside the crop is shaded at half opacity, inside is left alone.
    EXPECT_EQ(plain.pixelColor(50, 50), QColor(100, 100, 100));
    EXPECT_EQ(plain.pixelColor(200, 150), QColor(200, 200, 200));
    // The drag made the crop 320 wide: a grid line at a third of it.
    EXPECT_EQ(overlay()->cropRect(), QRectF(120, 80, 320, 220));
    EXPECT_LT(plain.pixelColor(226, 200).lightness(), 150);
    QDir().mkpath(QStringLiteral(ZANDREL_SCREENSHOT_DIR));
    plain.save(QStringLiteral(ZANDREL_SCREENSHOT_DIR "/crop-overlay-drag.png"));
    // The view turned a quarter: the labels measure from the shown corner.
    render(QTransform().translate(500, 0).rotate(90))
        .save(QStringLiteral(ZANDREL_SCREENSHOT_DIR "/crop-overlay-turned.png"));
    overlaytest::mouse(overlay(), QEvent::GraphicsSceneMouseRelease, {440, 300}, {420, 280});
    show();

    // The grid only while dragging.
    globals->settings.setValue(QStringLiteral("/Preferences/Cropping/cropGridOn"), 2);
    globals->settings.setValue(QStringLiteral("/Preferences/Cropping/cropShowSize"), 1);
    const QImage idle = render(QTransform());
    EXPECT_EQ(idle.pixelColor(226, 200), QColor(200, 200, 200));
    // A crop of the whole image draws no shading.
    apply(v, [](OptionList& o) { pixelCrop(o, 600, 400, false); });
    EXPECT_EQ(render(QTransform()).pixelColor(300, 30), QColor(200, 200, 200));
}

// Spots through every road a crop or a rotation takes: overlay drags and
// wheel notches, the panel's presets and Fit, straighten drags, the tools
// panel's rotation (through the version's dependencies), undo and redo, in
// a seeded order. After each step both derived lists name the spots where
// the rendered stacks put them.
TEST_F(CroppingItemTest, SpotListsFollowEveryRoadInAnyOrder)
{
    std::mt19937 random(155);
    const QSize size(520 + int(random() % 160), 360 + int(random() % 160));
    const Version v = start(size, [](OptionList& o) {
        aspectCrop(o, 3, 2, 40);
        o.setString(QStringLiteral("redeyeTrack"), 0, QStringLiteral("0.02,0.35,0.45;0.015,0.6,0.55;"));
    });
    ASSERT_TRUE(v && overlay());
    CropToolWidget panel;
    QList<int> kinds;
    const auto expectFollow = [&](int step) {
        SettingsDataLocker locker(v->settingsAsset().get());
        const OptionList& o = *v->settingsAsset()->settings.layerByID(0)->options;
        const auto spots = [&](const char* name) {
            QList<QPointF> out;
            for (const QString& part : o.getString(QLatin1String(name)).toQString().split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
                const QStringList f = part.split(QLatin1Char(','));
                out << QPointF(f.value(1).toDouble(), f.value(2).toDouble());
            }
            return out;
        };
        const QList<QPointF> track = spots("redeyeTrack"), stra = spots("redeyeTrackStra"), crop = spots("redeyeTrackCrop");
        ASSERT_EQ(stra.size(), 2) << "step " << step;
        ASSERT_EQ(crop.size(), 2) << "step " << step;
        const AssetPtr<TileStack> uncropped(v->tileStack(0, false));
        const TileStack::Steps& s = uncropped->steps();
        const int rotation = Pipe::instance()->pipeline()->step(QStringLiteral("SpatialDistortion"));
        const int cut = Pipe::instance()->pipeline()->step(QStringLiteral("Crop"));
        const QSize entering = s.stepSizes[rotation - 1], canvas = s.stepSizes[cut - 1];
        const QTransform toCanvas = s.stepTransforms[rotation - 1].inverted() * s.stepTransforms[cut - 1];
        const QRect c = v->cropRect();
        for (int i = 0; i < 2; ++i) {
            const QPointF at = toCanvas.map(QPointF(track[i].x() * entering.width(), track[i].y() * entering.height()));
            const auto near = [&](double value, double expected) {
                EXPECT_NEAR(value, expected, 1e-4 + 1e-5 * std::abs(expected)) << "step " << step << " kind " << kinds.back();
            };
            near(stra[i].x(), at.x() / canvas.width());
            near(stra[i].y(), at.y() / canvas.height());
            near(crop[i].x(), (at.x() - c.left()) / c.width());
            near(crop[i].y(), (at.y() - c.top()) / c.height());
        }
    };
    const auto slider = [&](double angle) {
        auto change = std::make_unique<Settings>(true);
        OptionList* o = change->layerByID(0)->options;
        o->setDouble(QStringLiteral("rotateangle"), 0, angle);
        v->doDependencies(o);
        QList<DbID> ids{v->id()};
        hub().push(new SettingsChangedCmd(ids, change.release(), QStringLiteral("Rotate"), QStringList()));
    };
    std::uniform_real_distribution<double> fraction(0.05, 0.95), angle(-30, 30);
    for (int step = 0; step < 40; ++step) {
        const int kind = int(random() % 8);
        kinds << kind;
        const QRectF r = overlay() ? overlay()->cropRect() : QRectF();
        const QSizeF image = overlay() ? overlay()->imageRect().size() : QSizeF(size);
        const auto point = [&] { return QPointF(fraction(random) * image.width(), fraction(random) * image.height()); };
        switch (kind) {
        case 0:
            drag(overlay(), point(), point());
            break;
        case 1:
            drag(overlay(), r.center(), r.center() + QPointF(int(random() % 61) - 30, int(random() % 61) - 30));
            break;
        case 2:
            overlaytest::wheel(overlay(), r.center(), random() % 2 ? 120 : -120);
            break;
        case 3:
            panel.croppresets_combo->setCurrentIndex(int(random() % panel.croppresets_combo->count()));
            panel.selectSize(panel.croppresets_combo->currentIndex());
            break;
        case 4:
            panel.fitCrop();
            break;
        case 5: {
            m_item->cropToolEnabled(false);
            m_item->straightenToolEnabled(true);
            const QPointF from = point();
            drag(m_item->straightenTool, from, from + QPointF(80 + random() % 100, int(random() % 41) - 20));
            m_item->straightenToolEnabled(false);
            m_item->cropToolEnabled(true);
            break;
        }
        case 6:
            slider(angle(random));
            break;
        default:
            if (random() % 2 && hub().canUndo())
                hub().undo();
            else if (hub().canRedo())
                hub().redo();
        }
        // The stacks follow once every requestor let the change through.
        for (int i = 0; i < 200 && (i < 1 || v->readyWait.isActive()); ++i)
            show();
        ASSERT_FALSE(v->readyWait.isActive()) << "step " << step << " kind " << kind << ": the change was never let through";
        expectFollow(step);
        if (HasFatalFailure())
            return;
    }
}
