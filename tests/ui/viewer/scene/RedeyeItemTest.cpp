// The red-eye tool over a hot version: the circle's radius from the spot
// size, each press one undoable step that appends the spot where the press
// lands in the image entering the rotation, the derived lists of the
// rotated and cropped image, presses beside the image, the overlay's life
// with the tool, the circle it draws, the red the stage takes away, and a
// seeded run of presses, sizes, crops, rotations, undo and redo.
#include "OverlayEvents.h"
#include "TaskTestSupport.h"
#include "tools/ToolsFixture.h"

#include "commands/bulk/SettingsChangedCmd.h"
#include "image/BImage.h"
#include "library/versions/SettingsAsset.h"
#include "pipe/engine/ImagePipeline.h"
#include "pipe/engine/Pipe.h"
#include "pipe/engine/TileStack.h"
#include "settings/Settings.h"
#include "settings/SettingsLayer.h"
#include "tasks/threads/AutoUser.h"
#include "tasks/threads/TMMangler.h"
#include "ui/frame/TarvelToolBar.h"
#include "ui/viewer/scene/ImageItem.h"
#include "ui/viewer/scene/RedeyeItem.h"
#include "ui/viewer/panels/RedeyeToolSetting.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <random>

using namespace toolstest;

namespace {

// Skin with a red pupil of radius 9 at `eye`.
QByteArray redeyeItemEyeJpeg(QSize size, QPoint eye)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(QColor(218, 164, 140));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(200, 25, 28));
    painter.drawEllipse(QPointF(eye), 9, 9);
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG", 95);
    return bytes;
}

struct RedeyeItemSpot
{
    double r, x, y;
};

QList<RedeyeItemSpot> redeyeItemSpots(const QString& list)
{
    QList<RedeyeItemSpot> spots;
    for (const QString& part : list.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const QStringList f = part.split(QLatin1Char(','));
        if (f.size() == 3)
            spots.append({f[0].toDouble(), f[1].toDouble(), f[2].toDouble()});
    }
    return spots;
}

int redeyeItemStep(const char* name)
{
    return Pipe::instance()->pipeline()->step(QLatin1String(name));
}

class RedeyeItemTest : public ToolsFixture
{
protected:
    void TearDown() override
    {
        m_view.hide();
        m_item.reset();
        ToolsFixture::TearDown();
    }
    Version start(const QByteArray& bytes, const std::function<void(OptionList&)>& set = {},
                  QSize view = QSize(420, 320))
    {
        const Version v = hotVersion(QStringLiteral("eye.jpg"), bytes);
        EXPECT_TRUE(v);
        if (!v)
            return v;
        if (set)
            send(v, set);
        m_item = std::make_unique<ImageItem>();
        m_scene.addItem(m_item.get());
        m_item->setImage(v);
        m_item->redeyeToolEnable(true);
        // The item paints, so the version's changes are let through.
        m_view.setScene(&m_scene);
        m_view.resize(view);
        m_view.show();
        show(v);
        return v;
    }
    // A change as the tools send it: completed by the version's rules.
    void send(const Version& v, const std::function<void(OptionList&)>& set)
    {
        auto change = std::make_unique<Settings>(true);
        OptionList* o = change->layerByID(0)->options;
        set(*o);
        v->doDependencies(o);
        QList<DbID> ids{v->id()};
        hub().push(new SettingsChangedCmd(ids, change.release(), QStringLiteral("Edit"), QStringList()));
        v->settingsAsset()->closeCurrentHistory();
        show(v);
    }
    // Notices delivered and the view painted until the version let the
    // change through; the view is asked to paint again meanwhile, as the
    // moving circle would have it.
    void show(const Version& v)
    {
        for (int i = 0; i < 200 && (i < 3 || v->readyWait.isActive()); ++i) {
            pump();
            if (i >= 3)
                m_view.viewport()->update();
            QCoreApplication::processEvents();
        }
        // The stacks take the change on a worker; its notice follows.
        tasktest::waitUntil([] { return TMMangler::instance()->busyWorkers() == 0; });
        pump();
    }
    RedeyeItem* tool() const { return m_item->redeyeItem; }
    bool press(const Version& v, QPointF at, Qt::MouseButton button = Qt::LeftButton)
    {
        const bool accepted =
            overlaytest::mouse(tool(), QEvent::GraphicsSceneMousePress, at, at, Qt::NoModifier, button);
        show(v);
        return accepted;
    }
    static OptionList base(const Version& v)
    {
        SettingsDataLocker locker(v->settingsAsset().get());
        OptionList copy(true);
        copy = *v->settingsAsset()->settings.layerByID(0)->options;
        return copy;
    }
    static QString text(const Version& v, const char* name)
    {
        return base(v).getString(QLatin1String(name)).toQString();
    }
    // Both derived lists name each spot of the track where the uncropped
    // stack's own stages put it, on the canvas and in the crop.
    static void expectListsFollow(const Version& v, const std::string& what)
    {
        const QList<RedeyeItemSpot> track = redeyeItemSpots(text(v, "redeyeTrack"));
        const QList<RedeyeItemSpot> stra = redeyeItemSpots(text(v, "redeyeTrackStra"));
        const QList<RedeyeItemSpot> crop = redeyeItemSpots(text(v, "redeyeTrackCrop"));
        ASSERT_EQ(stra.size(), track.size()) << what;
        ASSERT_EQ(crop.size(), track.size()) << what;
        const AssetPtr<TileStack> uncropped(v->tileStack(0, false));
        const TileStack::Steps& s = uncropped->steps();
        const int rotation = redeyeItemStep("SpatialDistortion"), cut = redeyeItemStep("Crop");
        const QSize entering = s.stepSizes[rotation - 1], canvas = s.stepSizes[cut - 1];
        const QTransform toCanvas = s.stepTransforms[rotation - 1].inverted() * s.stepTransforms[cut - 1];
        const QRect c = v->cropRect();
        for (int i = 0; i < track.size(); ++i) {
            const QPointF at = toCanvas.map(QPointF(track[i].x * entering.width(), track[i].y * entering.height()));
            const auto near = [&](double value, double expected) {
                EXPECT_NEAR(value, expected, 1e-4 + 1e-5 * std::abs(expected)) << what << " spot " << i;
            };
            near(stra[i].x, at.x() / canvas.width());
            near(stra[i].y, at.y() / canvas.height());
            near(crop[i].x, (at.x() - c.left()) / c.width());
            near(crop[i].y, (at.y() - c.top()) / c.height());
        }
    }
    // Where a pixel of the image entering the rotation is shown.
    static QPointF shownAt(const Version& v, QPointF source)
    {
        const AssetPtr<TileStack> uncropped(v->tileStack(0, false));
        const TileStack::Steps& s = uncropped->steps();
        const QTransform toCanvas = s.stepTransforms[redeyeItemStep("SpatialDistortion") - 1].inverted()
                                    * s.stepTransforms[redeyeItemStep("Crop") - 1];
        return toCanvas.map(source) - QPointF(v->cropRect().topLeft());
    }
    // Red over the mean of green and blue in the 7 x 7 square about a shown
    // pixel, as the image item shows it.
    static double redness(const Version& v, QPoint at)
    {
        const AssetPtr<TileStack> stack(v->tileStack(0, true));
        double sum = 0;
        int n = 0;
        for (const AssetPtr<StackTile>& tile : stack->tilesIn(QRect(at - QPoint(3, 3), QSize(7, 7)), stack->lastStep())) {
            AutoUser user;
            EXPECT_EQ(tile->waitBlock(user), 0);
            const BImage* image = tile->image();
            if (!image)
                continue;
            for (int y = at.y() - 3; y <= at.y() + 3; ++y)
                for (int x = at.x() - 3; x <= at.x() + 3; ++x) {
                    if (x < tile->x() || y < tile->y() || x >= tile->x() + image->width || y >= tile->y() + image->height)
                        continue;
                    std::array<double, 3> c{};
                    for (int k = 0; k < 3; ++k)
                        c[size_t(k)] = *reinterpret_cast<const quint16*>(
                            image->origin8 + qint64(y - tile->y()) * image->rowBytes + qint64(k) * image->planeBytes
                            + qint64(x - tile->x()) * 2 * image->nextPixel);
                    sum += c[0] / std::max(1.0, (c[1] + c[2]) / 2);
                    ++n;
                }
        }
        EXPECT_EQ(n, 49);
        return sum / std::max(1, n);
    }

    QGraphicsScene m_scene;
    QGraphicsView m_view;
    std::unique_ptr<ImageItem> m_item;
};

} // namespace

// A new item keeps the half pixel of an odd size, a notice truncates it;
// before any hover report the circle sits on the top-left corner.
TEST_F(RedeyeItemTest, TheRadiusFollowsTheSpotSize)
{
    const Version v = start(sceneJpeg(200, 150), [](OptionList& o) { o.setInt(QStringLiteral("redeyeSize"), 0, 21); });
    ASSERT_TRUE(v && tool());
    EXPECT_FLOAT_EQ(tool()->radius(), 10.5f);
    EXPECT_EQ(tool()->hoverPoint(), QPointF(0, 0));
    EXPECT_EQ(tool()->getRedeyeArea(tool()->hoverPoint()), QRect(-10, -10, 21, 21));
    Settings notice(true);
    notice.layerByID(0)->options->setInt(QStringLiteral("redeyeSize"), 0, 21);
    tool()->settingsChanged(v->settingsAsset(), v, &notice, false);
    EXPECT_FLOAT_EQ(tool()->radius(), 10.0f);
    // The notice before a change is not the change.
    notice.layerByID(0)->options->setInt(QStringLiteral("redeyeSize"), 0, 30);
    tool()->settingsChanged(v->settingsAsset(), v, &notice, true);
    EXPECT_FLOAT_EQ(tool()->radius(), 10.0f);
    send(v, [](OptionList& o) { o.setInt(QStringLiteral("redeyeSize"), 0, 30); });
    EXPECT_FLOAT_EQ(tool()->radius(), 15.0f);
    // Any image's hover report moves the circle.
    hub().sendMouseHover(DbID(7, 7), QPointF(40.5, 60.25));
    EXPECT_EQ(tool()->hoverPoint(), QPointF(40.5, 60.25));
    EXPECT_EQ(tool()->getRedeyeArea(tool()->hoverPoint()), QRect(25, 45, 30, 30));
}

// Unrotated and uncropped: the spot's entry in fractions of the image; each
// press is its own step, any button presses, and undo takes the last spot
// back out of the item's copy too.
TEST_F(RedeyeItemTest, EachPressAppendsOneSpotAsItsOwnStep)
{
    const Version v = start(sceneJpeg(4000, 3000), {}, QSize(300, 200));
    ASSERT_TRUE(v && tool());
    EXPECT_EQ(tool()->boundingRect(), QRectF(0, 0, 4000, 3000));
    const int before = hub().index();
    EXPECT_TRUE(press(v, {2000, 1500}));
    EXPECT_EQ(hub().index(), before + 1);
    EXPECT_EQ(hub().undoText(), QStringLiteral("Remove redeye"));
    EXPECT_EQ(text(v, "redeyeTrack"), QStringLiteral("0.0025,0.5,0.5;"));
    // Nothing moves the spots: the derived lists are the same list.
    EXPECT_EQ(text(v, "redeyeTrackStra"), QStringLiteral("0.0025,0.5,0.5;"));
    EXPECT_EQ(text(v, "redeyeTrackCrop"), QStringLiteral("0.0025,0.5,0.5;"));

    EXPECT_TRUE(press(v, {1000, 750}, Qt::RightButton));
    EXPECT_EQ(hub().index(), before + 2) << "a second press is not folded into the first";
    EXPECT_EQ(text(v, "redeyeTrack"), QStringLiteral("0.0025,0.5,0.5;0.0025,0.25,0.25;"));
    EXPECT_EQ(tool()->spotList(), text(v, "redeyeTrack"));

    // Beside the image: nothing, and the event goes on.
    EXPECT_FALSE(press(v, {4000.5, 10}));
    EXPECT_FALSE(press(v, {-1, 10}));
    EXPECT_EQ(hub().index(), before + 2);

    hub().undo();
    show(v);
    EXPECT_EQ(text(v, "redeyeTrack"), QStringLiteral("0.0025,0.5,0.5;"));
    EXPECT_EQ(tool()->spotList(), QStringLiteral("0.0025,0.5,0.5;"));
    hub().undo();
    show(v);
    EXPECT_EQ(text(v, "redeyeTrack"), QString());
}

// With the crop on, the shown image is the crop: a press on its corner is a
// spot at the crop's corner of the whole image.
TEST_F(RedeyeItemTest, APressOnTheCropLandsWhereTheCropSits)
{
    const Version v = start(sceneJpeg(600, 400), [](OptionList& o) {
        o.setBool(QStringLiteral("cropon"), 0, true);
        o.setInt(QStringLiteral("cropstyle"), 0, 1);
        o.setDouble(QStringLiteral("cropwidth"), 0, 300);
        o.setDouble(QStringLiteral("cropheight"), 0, 200);
        o.setDouble(QStringLiteral("cropdpi"), 0, 1);
        o.setDouble(QStringLiteral("cropleft"), 0, 0.5);
        o.setDouble(QStringLiteral("croptop"), 0, 0.5);
    });
    ASSERT_TRUE(v && tool());
    const QRect crop = v->cropRect();
    ASSERT_GT(crop.left(), 0);
    ASSERT_GT(crop.top(), 0);
    EXPECT_EQ(tool()->boundingRect(), QRectF(QPointF(0, 0), QSizeF(crop.size())));
    EXPECT_TRUE(press(v, {0, 0}));
    const QList<RedeyeItemSpot> spots = redeyeItemSpots(text(v, "redeyeTrack"));
    ASSERT_EQ(spots.size(), 1);
    EXPECT_NEAR(spots[0].x * 600, crop.left(), 1e-3);
    EXPECT_NEAR(spots[0].y * 400, crop.top(), 1e-3);
    EXPECT_NEAR(spots[0].r * 600, 10, 1e-3);
    // In the crop the spot is at its corner.
    const QList<RedeyeItemSpot> cropped = redeyeItemSpots(text(v, "redeyeTrackCrop"));
    ASSERT_EQ(cropped.size(), 1);
    EXPECT_NEAR(cropped[0].x, 0.0, 1e-5);
    EXPECT_NEAR(cropped[0].y, 0.0, 1e-5);
}

// Rotated by 30 degrees and cropped: a press on the shown pupil puts the
// spot on the pupil of the original, the derived lists follow the stages,
// and the rendered pupil loses its red; undo brings it back.
TEST_F(RedeyeItemTest, APressOnARotatedCroppedPupilTakesItsRedAway)
{
    const QPoint eye(420, 160);
    const Version v = start(redeyeItemEyeJpeg({600, 400}, eye), {}, QSize(520, 420));
    ASSERT_TRUE(v && tool());
    send(v, [](OptionList& o) { o.setDouble(QStringLiteral("rotateangle"), 0, 30.0); });
    send(v, [](OptionList& o) {
        o.setBool(QStringLiteral("cropon"), 0, true);
        o.setInt(QStringLiteral("cropstyle"), 0, 0);
        o.setDouble(QStringLiteral("cropwidth"), 0, 3);
        o.setDouble(QStringLiteral("cropheight"), 0, 2);
        o.setDouble(QStringLiteral("cropdpi"), 0, 80);
        o.setDouble(QStringLiteral("cropleft"), 0, 0.45);
        o.setDouble(QStringLiteral("croptop"), 0, 0.38);
    });
    const QPointF shown = shownAt(v, QPointF(eye));
    ASSERT_TRUE(tool()->boundingRect().contains(shown)) << shown.x() << "," << shown.y();
    const double red = redness(v, shown.toPoint());
    EXPECT_GT(red, 3.0);

    EXPECT_TRUE(press(v, shown));
    const QList<RedeyeItemSpot> spots = redeyeItemSpots(text(v, "redeyeTrack"));
    ASSERT_EQ(spots.size(), 1);
    EXPECT_NEAR(spots[0].x * 600, eye.x(), 0.01);
    EXPECT_NEAR(spots[0].y * 400, eye.y(), 0.01);
    expectListsFollow(v, "rotated and cropped");
    const double corrected = redness(v, shown.toPoint());
    EXPECT_LT(corrected, 1.5) << "red " << red;

    hub().undo();
    show(v);
    EXPECT_GT(redness(v, shown.toPoint()), 3.0);
}

// On keeps one overlay however often it comes, off removes it; a version
// set while the tool bar is in the red-eye mode gets one, another version
// drops it.
TEST_F(RedeyeItemTest, TheOverlayLivesWithTheTool)
{
    const Version v = start(sceneJpeg(200, 150));
    ASSERT_TRUE(v && tool());
    RedeyeItem* first = tool();
    m_item->redeyeToolEnable(true);
    EXPECT_EQ(tool(), first);
    EXPECT_EQ(first->parentItem(), m_item.get());
    m_item->redeyeToolEnable(false);
    EXPECT_EQ(tool(), nullptr);
    m_item->redeyeToolEnable(false);
    EXPECT_EQ(tool(), nullptr);
    m_item->redeyeToolEnable(true);
    ASSERT_NE(tool(), nullptr);

    const Version other = hotVersion(QStringLiteral("other.jpg"), sceneJpeg(150, 200));
    ASSERT_TRUE(other);
    m_item->setImage(other);
    EXPECT_EQ(tool(), nullptr);

    // The item reads the mode from the main window's tool bar.
    TarvelToolBar bar;
    ImageItem shown;
    m_scene.addItem(&shown);
    shown.cursorModeChanged(TarvelToolBar::RedeyeMode);
    shown.setImage(other);
    ASSERT_NE(shown.redeyeItem, nullptr);
    EXPECT_EQ(shown.redeyeItem->boundingRect(), QRectF(0, 0, 150, 200));
    m_scene.removeItem(&shown);
}

// A one-screen-pixel circle of the spot's size about the hover point,
// whatever the zoom; nothing inside it.
TEST_F(RedeyeItemTest, TheCircleIsDrawnAboutThePointer)
{
    const Version v = start(sceneJpeg(200, 150), [](OptionList& o) { o.setInt(QStringLiteral("redeyeSize"), 0, 40); });
    ASSERT_TRUE(v && tool());
    hub().sendMouseHover(v->id(), QPointF(100, 75));
    QImage picture(400, 300, QImage::Format_RGB32);
    picture.fill(Qt::white);
    {
        QPainter painter(&picture);
        painter.scale(2, 2);
        tool()->paint(&painter, nullptr, nullptr);
    }
    QDir().mkpath(QStringLiteral(ZANDREL_SCREENSHOT_DIR));
    picture.save(QStringLiteral(ZANDREL_SCREENSHOT_DIR "/redeye-circle.png"));
    // Radius 20 image pixels is 40 screen pixels at zoom 2.
    EXPECT_LT(qGray(picture.pixel(200 + 40, 150)), 160);
    EXPECT_LT(qGray(picture.pixel(200, 150 - 40)), 160);
    EXPECT_EQ(picture.pixel(200, 150), qRgb(255, 255, 255));
    EXPECT_EQ(picture.pixel(200 + 30, 150), qRgb(255, 255, 255));
    EXPECT_EQ(picture.pixel(200 + 44, 150), qRgb(255, 255, 255));
}

// Presses, spot sizes from the panel, crops, rotations, undo and redo in a
// seeded order. After each step the track holds exactly the presses of the
// steps not undone, placed where the uncropped stack puts the shown point,
// the derived lists follow the stages, the radius follows the size and the
// bounds the shown image; undo to the start gives the first rows back.
TEST_F(RedeyeItemTest, SeededEditsKeepTheSpotsOfTheLivePresses)
{
    std::mt19937 random(156);
    const QSize size(480 + int(random() % 120), 320 + int(random() % 120));
    const Version v = start(sceneJpeg(size.width(), size.height()), {}, size + QSize(20, 20));
    ASSERT_TRUE(v && tool());
    RedeyeToolSetting panel;
    const OptionList first = base(v);
    const int startIndex = hub().index();
    // What each step of the stack added to the track: the stack's steps
    // from the test's start, by index.
    QStringList added;
    std::uniform_real_distribution<double> fraction(0.02, 0.98), angle(-30, 30);
    for (int step = 0; step < 40; ++step) {
        const int kind = int(random() % 7);
        const int index = hub().index() - startIndex;
        QString entry;
        switch (kind) {
        case 0:
        case 1: {
            const QRectF shown = tool()->boundingRect();
            const QPointF at(fraction(random) * shown.width(), fraction(random) * shown.height());
            // Independently of the item: the shown point back through the
            // crop's corner and the uncropped stack's rotation.
            const AssetPtr<TileStack> uncropped(v->tileStack(0, false));
            const TileStack::Steps& s = uncropped->steps();
            const int rotation = redeyeItemStep("SpatialDistortion");
            const QTransform toCanvas = s.stepTransforms[rotation - 1].inverted() * s.stepTransforms[redeyeItemStep("Crop") - 1];
            const QPointF source = toCanvas.inverted().map(at + QPointF(v->cropRect().topLeft()));
            const QSize entering = s.stepSizes[rotation - 1];
            entry = QStringLiteral("%1,%2,%3;")
                        .arg(double(tool()->radius() / float(entering.width())), 0, 'g', 6)
                        .arg(source.x() / entering.width(), 0, 'g', 6)
                        .arg(source.y() / entering.height(), 0, 'g', 6);
            ASSERT_TRUE(press(v, at)) << "step " << step;
            break;
        }
        case 2:
            panel.m_slider->setValue(5 + int(random() % 60));
            show(v);
            break;
        case 3:
            send(v, [&](OptionList& o) {
                o.setBool(QStringLiteral("cropon"), 0, true);
                o.setInt(QStringLiteral("cropstyle"), 0, 1);
                o.setDouble(QStringLiteral("cropwidth"), 0, 200 + int(random() % 200));
                o.setDouble(QStringLiteral("cropheight"), 0, 150 + int(random() % 150));
                o.setDouble(QStringLiteral("cropdpi"), 0, 1);
                o.setDouble(QStringLiteral("cropleft"), 0, fraction(random));
                o.setDouble(QStringLiteral("croptop"), 0, fraction(random));
            });
            break;
        case 4: {
            const double a = angle(random);
            send(v, [&](OptionList& o) { o.setDouble(QStringLiteral("rotateangle"), 0, a); });
            break;
        }
        default:
            if (random() % 2 && hub().canUndo() && hub().index() > startIndex)
                hub().undo();
            else if (hub().canRedo())
                hub().redo();
            show(v);
        }
        const int now = hub().index() - startIndex;
        if (kind <= 4) {
            // A new step cuts what was undone; a size drag may fold into
            // the step before.
            added = added.mid(0, index);
            if (now > index)
                added << entry;
            else
                ASSERT_EQ(kind, 2) << "step " << step << ": only size edits fold";
        }
        ASSERT_FALSE(v->readyWait.isActive()) << "step " << step << " kind " << kind;
        EXPECT_EQ(text(v, "redeyeTrack"), added.mid(0, now).join(QString())) << "step " << step << " kind " << kind;
        EXPECT_EQ(tool()->spotList(), text(v, "redeyeTrack")) << "step " << step;
        expectListsFollow(v, "step " + std::to_string(step) + " kind " + std::to_string(kind));
        EXPECT_FLOAT_EQ(tool()->radius(), float(int(base(v).getInt(QStringLiteral("redeyeSize")) * 0.5)))
            << "step " << step;
        EXPECT_EQ(tool()->boundingRect().size(), QSizeF(AssetPtr<TileStack>(v->tileStack(0, true))->size()))
            << "step " << step;
        if (HasFatalFailure())
            return;
    }
    hub().setIndex(startIndex);
    show(v);
    EXPECT_TRUE(base(v).getString(QStringLiteral("redeyeTrack")).toQString().isEmpty());
    const OptionList last = base(v);
    for (const char* name : {"redeyeTrack", "redeyeTrackStra", "redeyeTrackCrop"})
        EXPECT_EQ(last.getString(QLatin1String(name)).toQString(), first.getString(QLatin1String(name)).toQString())
            << name;
    for (const char* name : {"rotateangle", "cropwidth", "cropheight", "cropleft", "croptop"})
        EXPECT_EQ(last.getDouble(QLatin1String(name)), first.getDouble(QLatin1String(name))) << name;
    EXPECT_EQ(last.getInt(QStringLiteral("redeyeSize")), first.getInt(QStringLiteral("redeyeSize")));
    EXPECT_EQ(last.getBool(QStringLiteral("cropon")), first.getBool(QStringLiteral("cropon")));
}
