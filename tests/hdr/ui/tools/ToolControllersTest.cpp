// The red-eye, makeover, crop, straighten and colour identity controllers
// over a real fine-tune core whose picture is in a real viewer: presses go
// through the viewport or the scene, records are read where the controller
// hands them on, and the picture and history where the work lands.
#include "../UITestSupport.h"
#include "../support/RecordingToolsLink.h"
#include "../support/ToolRig.h"

#include "app/scene/history/FineTuneHDRImageScenePivot.h"
#include "app/scene/view/HDRImageScene.h"
#include "app/scene/history/UndoRecords.h"
#include "app/tools/ColorIdentityTool.h"
#include "app/tools/RegionInteractive.h"
#include "app/tools/RegionInteractivePressedTool.h"
#include "app/tools/StraightenTool.h"
#include "ui/bars/CropBottomToolBar.h"
#include "ui/bars/CropTool.h"
#include "ui/widgets/controls/HDRToolComboBox.h"

#include <QCoreApplication>
#include <QGraphicsSceneMouseEvent>
#include <QSignalSpy>
#include <QTransform>

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>

using uitest::finePicture;
using uitest::RecordingToolsLink;
using uitest::samplesOf;
using uitest::ToolRig;

namespace {

// A press and release at a scene position, fractions kept. With `direct`
// the item gets them whatever lies under the position.
void pressAt(QGraphicsItem* item, QPointF p, bool direct = false)
{
    QGraphicsScene* scene = item->scene();
    for (QEvent::Type type : {QEvent::GraphicsSceneMousePress, QEvent::GraphicsSceneMouseRelease}) {
        QGraphicsSceneMouseEvent event(type);
        event.setScenePos(p);
        event.setPos(p);
        event.setButton(Qt::LeftButton);
        event.setButtons(type == QEvent::GraphicsSceneMousePress ? Qt::LeftButton : Qt::NoButton);
        if (direct)
            scene->sendEvent(item, &event);
        else
            QCoreApplication::sendEvent(scene, &event);
    }
}

int historySize(FineTuneHDRImageScenePivot* pivot)
{
    int n = 0;
    for (auto const& category : pivot->history())
        n += category.count();
    return n;
}

QList<qreal> reals(QSignalSpy const& spy)
{
    QList<qreal> out;
    for (QList<QVariant> const& args : spy)
        out << args.at(0).toReal();
    return out;
}

QList<int> ints(QSignalSpy const& spy)
{
    QList<int> out;
    for (QList<QVariant> const& args : spy)
        out << args.at(0).toInt();
    return out;
}

} // namespace

TEST(RedEyeControllerTest, ClickRoundsAndTheRingFollowsTheSize)
{
    ToolRig t(finePicture(120, 90, Format8Bit));
    RecordingToolsLink link;
    t.redEye->setDoToolsController(&link);
    QSignalSpy sizes(t.redEye.get(), &RedEyeToolEngineController::redEyeSizeChanged);
    t.choose(ToolRig::RedEye);
    ASSERT_TRUE(t.rig.pivot()->hasAttached(t.redEye->tool()));
    EXPECT_EQ(t.redEye->tool()->internal(), t.redEye->ring());
    EXPECT_FALSE(t.redEye->tool()->toolCursor().pixmap().isNull());

    pressAt(t.redEye->tool(), QPointF(10.5, 20.49));
    ASSERT_EQ(link.calls.size(), 1u);
    EXPECT_EQ(link.calls[0].slot, "redEye");
    auto r = link.last<UndoPixelOptionsWrapper<RedEyeOptions> >();
    EXPECT_EQ(r.options().point(), QPoint(11, 20));
    EXPECT_EQ(r.options().size(), 1.0);
    EXPECT_TRUE(r.pixels().isNull());
    EXPECT_EQ(r.origin(), QPoint(0, 0));

    t.redEye->setRedEyeSize(12);
    EXPECT_EQ(t.redEye->ring()->interactiveWidth(), 24u);
    pressAt(t.redEye->tool(), QPointF(-0.5, 3), true);
    EXPECT_EQ(link.last<UndoPixelOptionsWrapper<RedEyeOptions> >().options().size(), 12.0);
    EXPECT_EQ(link.last<UndoPixelOptionsWrapper<RedEyeOptions> >().options().point(), QPoint(0, 3));
    EXPECT_EQ(sizes.count(), 0);

    // A replay of an equal size emits nothing; of another one updates both.
    RecordingToolsLink side;
    t.redEye->invoke(&side, UndoPixelOptionsWrapper<RedEyeOptions>(RedEyeOptions(QPoint(5, 5), 12)));
    EXPECT_EQ(sizes.count(), 0);
    t.redEye->invoke(&side, UndoPixelOptionsWrapper<RedEyeOptions>(RedEyeOptions(QPoint(5, 5), 7.6)));
    EXPECT_EQ(ints(sizes), QList<int>{7});
    EXPECT_EQ(t.redEye->ring()->interactiveWidth(), 15u);
    EXPECT_EQ(side.calls.size(), 2u);
    EXPECT_EQ(link.calls.size(), 2u); // the replay went to the side it was given

    // Enabling twice leaves the tool attached; disabling takes it off.
    t.redEye->enableTool();
    EXPECT_TRUE(t.rig.pivot()->hasAttached(t.redEye->tool()));
    t.redEye->disableTool();
    t.redEye->disableTool();
    EXPECT_FALSE(t.rig.pivot()->hasAttached(t.redEye->tool()));
}

TEST(RedEyeControllerTest, ClickAtEveryZoomRemovesTheRedOfThePicture)
{
    for (quint32 zoom : {50u, 100u, 200u}) {
        SCOPED_TRACE(zoom);
        ToolRig t(finePicture(61, 47, Format16Bit), zoom);
        t.redEye->setRedEyeSize(6);
        t.choose(ToolRig::RedEye);
        const std::vector<int> before = samplesOf(t.rig.pivot()->current());
        const int records = historySize(t.rig.pivot());
        t.hover(QPointF(20, 15));
        t.click(QPointF(20, 15));
        ASSERT_TRUE(t.idle());
        EXPECT_EQ(historySize(t.rig.pivot()), records + 1);
        EXPECT_NE(samplesOf(t.rig.pivot()->current()), before);
        if (zoom == 200) {
            EXPECT_TRUE(uitest::saveShot(&t.viewer, "hdr-redeye-ring.png"));
        }
        t.undo();
        ASSERT_TRUE(t.idle());
        EXPECT_EQ(samplesOf(t.rig.pivot()->current()), before);
        t.redo();
        ASSERT_TRUE(t.idle());
        EXPECT_NE(samplesOf(t.rig.pivot()->current()), before);
    }
}

TEST(MakeoverControllerTest, PressesMakeTheCurrentBrushsRecord)
{
    ToolRig t(finePicture(200, 100, Format8Bit));
    RecordingToolsLink link;
    t.makeover->setDoToolsController(&link);
    auto* m = t.makeover.get();
    EXPECT_EQ(m->current(), MakeoverToolsEngineController::Blemish);
    EXPECT_EQ(m->currentData(), qMakePair(100, 20));
    EXPECT_EQ(m->currentBrushSizeRange(), qMakePair(2, 500));
    t.choose(ToolRig::Makeover);
    EXPECT_EQ(m->tool()->internal(), m->blemishRing());
    // The rings keep their own widths until a size is set.
    EXPECT_EQ(m->blemishRing()->interactiveWidth(), 5u);

    m->setBrushSize(21);
    EXPECT_EQ(m->blemishRing()->interactiveWidth(), 21u);
    pressAt(m->tool(), QPointF(30.5, 40.4));
    auto b = link.last<UndoPixelOptionsWrapper<BlemishFixerOptions> >().options();
    EXPECT_EQ(link.calls.back().slot, "blemish");
    EXPECT_EQ(b.strength(), 100);
    EXPECT_EQ(b.spotRadius(), 10);
    EXPECT_EQ(b.patchRadius(), 21);
    EXPECT_EQ(b.spotCentre(), QPoint(31, 40));
    EXPECT_EQ(b.patchCentre(), QPoint(31, 40));

    // Switching to thinify takes the ring off the tool; the same tool again
    // changes nothing, not even the cursor.
    m->setCurrent(MakeoverToolsEngineController::Thinify);
    EXPECT_EQ(m->tool()->internal(), nullptr);
    EXPECT_EQ(m->blemishRing()->interactiveRingShape()->scene(), nullptr);
    const QPixmap thinifyCursor = m->tool()->toolCursor().pixmap();
    m->tool()->setToolCursor(QCursor(Qt::CrossCursor));
    m->setCurrent(MakeoverToolsEngineController::Thinify);
    EXPECT_EQ(m->tool()->toolCursor().shape(), Qt::CrossCursor);
    EXPECT_FALSE(thinifyCursor.isNull());
    pressAt(m->tool(), QPointF(0, 50));
    pressAt(m->tool(), QPointF(200, 50), true);
    EXPECT_EQ(link.at<UndoPixelOptionsWrapper<ThinifyOptions> >(1).options().position(), 0.0);
    EXPECT_EQ(link.at<UndoPixelOptionsWrapper<ThinifyOptions> >(2).options().position(), 100.0);
    EXPECT_DOUBLE_EQ(link.last<UndoPixelOptionsWrapper<ThinifyOptions> >().options().strength(), 0.1);
    m->setBrushSize(40); // thinify has no size: only the table changes
    EXPECT_EQ(m->currentData().second, 40);
    EXPECT_EQ(m->blemishRing()->interactiveWidth(), 21u);

    struct WhiteningCase
    {
        MakeoverToolsEngineController::SupportTools tool;
        const char* slot;
        QPointF at;
        QPoint expected;
    } whitening[] = {
        {MakeoverToolsEngineController::Tooth, "tooth", QPointF(10.9, 3.9), QPoint(10, 3)},
        {MakeoverToolsEngineController::EyeDrop, "eyeDrop", QPointF(10.9, 3.9), QPoint(10, 3)},
        {MakeoverToolsEngineController::Tooth, "tooth", QPointF(-0.5, 3.9), QPoint(0, 3)},
    };
    for (auto const& c : whitening) {
        m->setCurrent(c.tool);
        m->setStrength(c.tool == MakeoverToolsEngineController::Tooth ? 70 : 30);
        pressAt(m->tool(), c.at, c.at.x() < 0);
        ASSERT_EQ(link.calls.back().slot, c.slot);
        const QVariant& v = link.calls.back().record;
        const int x = c.tool == MakeoverToolsEngineController::Tooth
                          ? v.value<UndoPixelOptionsWrapper<ToothbrushOptions> >().options().x()
                          : v.value<UndoPixelOptionsWrapper<EyeDropOptions> >().options().x();
        const int y = c.tool == MakeoverToolsEngineController::Tooth
                          ? v.value<UndoPixelOptionsWrapper<ToothbrushOptions> >().options().y()
                          : v.value<UndoPixelOptionsWrapper<EyeDropOptions> >().options().y();
        const int strength = c.tool == MakeoverToolsEngineController::Tooth
                                 ? v.value<UndoPixelOptionsWrapper<ToothbrushOptions> >().options().strength()
                                 : v.value<UndoPixelOptionsWrapper<EyeDropOptions> >().options().strength();
        EXPECT_EQ(QPoint(x, y), c.expected) << c.slot;
        EXPECT_EQ(strength, c.tool == MakeoverToolsEngineController::Tooth ? 70 : 30);
    }

    m->setCurrent(MakeoverToolsEngineController::Suntan);
    EXPECT_EQ(m->currentData(), qMakePair(50, 32));
    EXPECT_EQ(m->currentBrushSizeRange(), qMakePair(1, 999));
    EXPECT_EQ(m->tool()->internal(), m->suntanRing());
    m->setBrushSize(40);
    EXPECT_EQ(m->suntanRing()->interactiveWidth(), 80u);
    pressAt(m->tool(), QPointF(-0.5, 9.5), true);
    auto s = link.last<UndoPixelOptionsWrapper<SuntanBrushOptions> >().options();
    EXPECT_EQ(link.calls.back().slot, "suntan");
    EXPECT_EQ(s.point(), QPoint(0, 10));
    EXPECT_EQ(s.brushSize(), 40);
    EXPECT_EQ(s.strength(), 50);
}

TEST(MakeoverControllerTest, ReplaysStoreTheRecordAndSignalOnlyForTheCurrentBrush)
{
    ToolRig t(finePicture(80, 60, Format8Bit));
    auto* m = t.makeover.get();
    RecordingToolsLink side;
    QSignalSpy changed(m, &MakeoverToolsEngineController::currentChanged);
    auto thinify = [](double strength) {
        return UndoPixelOptionsWrapper<ThinifyOptions>(ThinifyOptions(strength, 40));
    };

    // Thinify records while another brush is current: stored, no signal.
    m->invoke(&side, thinify(0.25));
    EXPECT_EQ(m->data(MakeoverToolsEngineController::Thinify).first, 25);
    EXPECT_EQ(changed.count(), 0);
    m->setCurrent(MakeoverToolsEngineController::Thinify);
    m->invoke(&side, thinify(0.25));
    EXPECT_EQ(changed.count(), 0);
    // Rounded, not truncated: 0.29 × 100 is 28.999…
    const struct
    {
        double strength;
        int stored;
    } rounding[] = {{0.29, 29}, {0.57, 57}, {0.58, 58}, {0.1, 10}, {0.0, 0}, {1.0, 100}};
    for (auto const& c : rounding) {
        const int before = changed.count();
        const bool differs = m->data(MakeoverToolsEngineController::Thinify).first != c.stored;
        m->invoke(&side, thinify(c.strength));
        EXPECT_EQ(m->data(MakeoverToolsEngineController::Thinify).first, c.stored) << c.strength;
        EXPECT_EQ(changed.count(), before + (differs ? 1 : 0)) << c.strength;
    }
    // A record's strength that no int holds is kept within range.
    m->invoke(&side, thinify(std::numeric_limits<double>::quiet_NaN()));
    EXPECT_EQ(m->data(MakeoverToolsEngineController::Thinify).first, 0);

    // Suntan: size and strength from the record; ring twice the size; a
    // signal whenever suntan is current.
    m->setCurrent(MakeoverToolsEngineController::Suntan);
    changed.clear();
    m->invoke(&side, UndoPixelOptionsWrapper<SuntanBrushOptions>(SuntanBrushOptions(60, 40)));
    EXPECT_EQ(m->currentData(), qMakePair(60, 40));
    EXPECT_EQ(m->suntanRing()->interactiveWidth(), 80u);
    EXPECT_EQ(changed.count(), 1);
    m->invoke(&side, UndoPixelOptionsWrapper<SuntanBrushOptions>(SuntanBrushOptions(60, 40)));
    EXPECT_EQ(changed.count(), 2);

    // Blemish while suntan is current: the table only.
    BlemishFixerOptions blemish(70, 30, QPoint(3, 3));
    m->invoke(&side, UndoPixelOptionsWrapper<BlemishFixerOptions>(blemish));
    EXPECT_EQ(m->data(MakeoverToolsEngineController::Blemish), qMakePair(70, 30));
    EXPECT_EQ(m->blemishRing()->interactiveWidth(), 5u);
    EXPECT_EQ(changed.count(), 2);
    m->setCurrent(MakeoverToolsEngineController::Blemish);
    m->invoke(&side, UndoPixelOptionsWrapper<BlemishFixerOptions>(BlemishFixerOptions(70, 44, QPoint(3, 3))));
    EXPECT_EQ(m->blemishRing()->interactiveWidth(), 44u);
    EXPECT_EQ(changed.count(), 3);

    // Tooth and eye drop: a signal only for a changed strength of the
    // current brush.
    m->setCurrent(MakeoverToolsEngineController::Tooth);
    m->invoke(&side, UndoPixelOptionsWrapper<ToothbrushOptions>(ToothbrushOptions(50, 1, 1)));
    EXPECT_EQ(changed.count(), 3);
    m->invoke(&side, UndoPixelOptionsWrapper<ToothbrushOptions>(ToothbrushOptions(65, 1, 1)));
    EXPECT_EQ(changed.count(), 4);
    m->invoke(&side, UndoPixelOptionsWrapper<EyeDropOptions>(EyeDropOptions(10, 1, 1)));
    EXPECT_EQ(m->data(MakeoverToolsEngineController::EyeDrop).first, 10);
    EXPECT_EQ(changed.count(), 4);

    const QStringList slotNames = [&] {
        QStringList s;
        for (auto const& c : side.calls)
            s << c.slot;
        return s;
    }();
    EXPECT_EQ(slotNames.count("thinify"), 9);
    EXPECT_EQ(slotNames.count("suntan"), 2);
    EXPECT_EQ(slotNames.count("blemish"), 2);
    EXPECT_EQ(slotNames.count("tooth"), 2);
    EXPECT_EQ(slotNames.count("eyeDrop"), 1);
}

TEST(MakeoverControllerTest, EveryBrushChangesThePictureAndUndoes)
{
    ToolRig t(finePicture(90, 70, Format16Bit));
    auto* m = t.makeover.get();
    t.choose(ToolRig::Makeover);
    const std::vector<int> start = samplesOf(t.rig.pivot()->current());
    int records = historySize(t.rig.pivot());
    for (auto tool : {MakeoverToolsEngineController::Blemish, MakeoverToolsEngineController::Suntan,
                      MakeoverToolsEngineController::Tooth, MakeoverToolsEngineController::EyeDrop,
                      MakeoverToolsEngineController::Thinify}) {
        SCOPED_TRACE(int(tool));
        m->setCurrent(tool);
        if (tool == MakeoverToolsEngineController::Blemish || tool == MakeoverToolsEngineController::Suntan)
            m->setBrushSize(12);
        const std::vector<int> before = samplesOf(t.rig.pivot()->current());
        t.hover(QPointF(30, 30));
        t.click(QPointF(30, 30));
        ASSERT_TRUE(t.idle());
        EXPECT_EQ(historySize(t.rig.pivot()), ++records);
        EXPECT_NE(samplesOf(t.rig.pivot()->current()), before);
    }
    for (int i = 0; i < 5; ++i) {
        t.undo();
        ASSERT_TRUE(t.idle());
    }
    EXPECT_EQ(samplesOf(t.rig.pivot()->current()), start);
}

TEST(CropControllerTest, CropTakesTheFrameBackToThePicture)
{
    ToolRig t(finePicture(400, 300, Format8Bit));
    RecordingToolsLink link;
    t.crop->setDoToolsController(&link);
    QSignalSpy angles(t.crop.get(), &CropToolEngineController::angleChanged);
    QSignalSpy targets(t.crop.get(), &CropToolEngineController::targetRectChanged);
    t.choose(ToolRig::Crop);
    EXPECT_EQ(t.crop->targetSize(), QSize(400, 300));
    EXPECT_GE(targets.count(), 1);
    CropTool* tool = t.crop->tool();

    const struct
    {
        qreal turn;
        QRect expected;
        double angle;
    } cases[] = {{0, QRect(100, 50, 200, 100), 0}, {90, QRect(-200, 150, 200, 100), -90}};
    for (auto const& c : cases) {
        SCOPED_TRACE(c.turn);
        tool->rotate(c.turn);
        tool->setCropRect(QRectF(100, 50, 200, 100));
        angles.clear();
        tool->onCroppedClicked();
        auto r = link.last<UndoPixelOptionsWrapper<CropOptions> >();
        EXPECT_EQ(link.calls.back().slot, "crop");
        EXPECT_EQ(r.options().cropRect(), c.expected);
        EXPECT_EQ(r.options().angle(), c.angle);
        EXPECT_TRUE(r.pixels().isNull());
        // The frame is switched off and the panel told angle 0.
        EXPECT_FALSE(tool->isCropVisible());
        EXPECT_EQ(tool->rotation(), 0);
        EXPECT_EQ(reals(angles), QList<qreal>{0});
    }
}

TEST(CropControllerTest, SettersSkipEqualValuesAndTheAngleNeverEchoes)
{
    ToolRig t(finePicture(400, 300, Format8Bit));
    t.choose(ToolRig::Crop);
    CropTool* tool = t.crop->tool();
    tool->setCropRect(QRectF(10, 10, 120, 80));
    t.crop->setMaintainRatio(false);
    EXPECT_FALSE(tool->maintainsRatio());
    QSignalSpy toolRects(tool, &CropTool::cropRectChanged);
    QSignalSpy widths(t.crop.get(), &CropToolEngineController::widthChanged);
    QSignalSpy heights(t.crop.get(), &CropToolEngineController::heightChanged);
    QSignalSpy angles(t.crop.get(), &CropToolEngineController::angleChanged);
    t.crop->setWidth(120);
    t.crop->setHeight(80);
    t.crop->setCropRect(QRectF(10, 10, 120, 80));
    EXPECT_EQ(toolRects.count(), 0);
    EXPECT_EQ(widths.count(), 0);
    t.crop->setWidth(150);
    EXPECT_EQ(tool->cropRect().width(), 150);
    EXPECT_EQ(ints(widths), QList<int>{150});
    EXPECT_EQ(ints(heights), QList<int>{80});
    t.crop->setAngle(30);
    EXPECT_EQ(tool->rotation(), 30);
    t.crop->setAngle(30);
    EXPECT_EQ(angles.count(), 0);
    // The frame's own turn is relayed as it is.
    emit tool->rotationReleased(12.5);
    EXPECT_EQ(reals(angles), QList<qreal>{12.5});
    QSignalSpy cleared(t.crop.get(), &CropToolEngineController::allCleared);
    tool->onClearedClicked();
    EXPECT_EQ(cleared.count(), 1);
}

TEST(CropControllerTest, PresetNumbersStayFinite)
{
    ToolRig t(finePicture(400, 300, Format8Bit));
    t.choose(ToolRig::Crop);
    CropTool* tool = t.crop->tool();
    tool->setCropRect(QRectF(10, 10, 120, 80));
    QSignalSpy widths(t.crop.get(), &CropToolEngineController::widthChanged);
    QSignalSpy heights(t.crop.get(), &CropToolEngineController::heightChanged);
    QSignalSpy angles(t.crop.get(), &CropToolEngineController::angleChanged);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    t.crop->setAngle(nan);
    t.crop->setAngle(1e300);
    t.crop->setWidth(-1);
    t.crop->setHeight(INT_MAX);
    t.crop->setCropRect(QRectF(nan, 0, 10, 10));
    t.crop->setWidth(INT_MAX);
    const QRectF r = tool->cropRect();
    for (double v : {r.x(), r.y(), r.width(), r.height(), tool->rotation()})
        EXPECT_TRUE(std::isfinite(v));
    EXPECT_GE(r.width(), 0);
    for (QSignalSpy* spy : {&widths, &heights, &angles})
        for (QList<QVariant> const& args : *spy)
            EXPECT_TRUE(std::isfinite(args.at(0).toDouble()));
    EXPECT_GT(widths.count(), 0);
}

TEST(CropControllerTest, UndoShowsTheFrameAndRedoClearsIt)
{
    ToolRig t(finePicture(400, 300, Format8Bit));
    t.choose(ToolRig::Crop);
    CropTool* tool = t.crop->tool();
    RecordingToolsLink side;
    QSignalSpy widths(t.crop.get(), &CropToolEngineController::widthChanged);
    QSignalSpy heights(t.crop.get(), &CropToolEngineController::heightChanged);
    QSignalSpy angles(t.crop.get(), &CropToolEngineController::angleChanged);
    const UndoPixelOptionsWrapper<CropOptions> record(CropOptions(QRect(10, 20, 300, 200), 5));
    // Whatever turn the frame had, the undone one stands where it was cut:
    // its centre, carried back to the picture, is the record's.
    tool->rotate(30);
    t.crop->invoke(&side, record, true);
    ASSERT_EQ(side.calls.size(), 1u);
    EXPECT_EQ(side.calls[0].slot, "crop");
    EXPECT_EQ(tool->cropRect().size(), QSizeF(300, 200));
    const QPointF centre = QTransform().rotate(tool->rotation()).map(tool->cropRect().center());
    EXPECT_NEAR(centre.x(), 160, 1e-9);
    EXPECT_NEAR(centre.y(), 120, 1e-9);
    EXPECT_EQ(tool->rotation(), -5);
    EXPECT_TRUE(tool->isCropVisible());
    EXPECT_EQ(ints(widths), QList<int>{300});
    EXPECT_EQ(ints(heights), QList<int>{200});
    EXPECT_EQ(reals(angles), QList<qreal>{-5});
    t.crop->invoke(&side, record, false);
    EXPECT_EQ(ints(widths), (QList<int>{300, 1}));
    EXPECT_EQ(ints(heights), (QList<int>{200, 1}));
    EXPECT_EQ(reals(angles), (QList<qreal>{-5, 0}));
    EXPECT_FALSE(tool->isCropVisible());
    EXPECT_EQ(side.calls.size(), 2u);
}

TEST(CropControllerTest, UndoneCropWhileAnotherToolIsOnShowsWhenCropIsChosen)
{
    ToolRig t(finePicture(160, 120, Format16Bit));
    t.choose(ToolRig::Crop);
    CropTool* tool = t.crop->tool();
    const std::vector<int> before = samplesOf(t.rig.pivot()->current());
    tool->setCropRect(QRectF(20, 10, 100, 80));
    tool->onCroppedClicked();
    ASSERT_TRUE(t.idle());
    EXPECT_EQ(t.rig.pivot()->current().width(), 100);
    EXPECT_EQ(t.rig.pivot()->current().height(), 80);

    t.choose(ToolRig::RedEye);
    t.undo();
    ASSERT_TRUE(t.idle());
    EXPECT_EQ(samplesOf(t.rig.pivot()->current()), before);
    t.choose(ToolRig::Crop);
    EXPECT_EQ(tool->cropRect(), QRectF(20, 10, 100, 80));
    EXPECT_TRUE(tool->isCropVisible());
    EXPECT_EQ(t.crop->targetSize(), QSize(160, 120));
    EXPECT_TRUE(uitest::saveShot(&t.viewer, "hdr-crop-undone.png"));
    t.redo();
    ASSERT_TRUE(t.idle());
    EXPECT_EQ(t.rig.pivot()->current().width(), 100);
    EXPECT_FALSE(tool->isCropVisible());
}

TEST(StraightenControllerTest, ApplyQueuesTheLineAndResetsIt)
{
    ToolRig t(finePicture(300, 200, Format8Bit));
    RecordingToolsLink link;
    t.straighten->setDoToolsController(&link);
    t.choose(ToolRig::Straighten);
    StraightenTool* tool = t.straighten->tool();
    QSignalSpy angles(t.straighten.get(), &StraightenToolEngineController::angleChanged);
    QSignalSpy lines(t.straighten.get(), &StraightenToolEngineController::lineChanged);
    t.straighten->setAngle(7.5);
    EXPECT_DOUBLE_EQ(tool->currentAngle(), 7.5);
    const QLineF drawn = tool->line();
    t.straighten->apply(StraightenOptions::MakeHorizontal, true);
    ASSERT_EQ(link.calls.size(), 1u);
    auto r = link.last<UndoPixelOptionsWrapper<StraightenOptions> >().options();
    EXPECT_EQ(r.mode(), StraightenOptions::MakeHorizontal);
    EXPECT_EQ(r.line(), drawn);
    EXPECT_TRUE(r.isCropImage());
    // Reset: the line's default place, announced.
    EXPECT_EQ(reals(angles), QList<qreal>{0});
    ASSERT_EQ(lines.count(), 1);
    EXPECT_EQ(lines[0][1].toReal(), 0.5);
    EXPECT_EQ(tool->angle(), 0);

    t.straighten->setLine(QPointF(0.25, 0.5), 0.3);
    EXPECT_NEAR(tool->line().length(), 90, 1.5);
    t.straighten->resetTool();
    EXPECT_EQ(lines.count(), 2);
    t.straighten->setAngle(std::numeric_limits<double>::quiet_NaN());
    t.straighten->setAngle(1e300);
    EXPECT_TRUE(std::isfinite(tool->angle()));
    for (QList<QVariant> const& args : angles)
        EXPECT_TRUE(std::isfinite(args.at(0).toDouble()));
}

TEST(StraightenControllerTest, ReplaySetsTheLineWithinOneTurn)
{
    // On a 1000-wide picture the line runs from (200, 200) to (800, 200);
    // its end dragged 21 down reads 2.00 degrees (atan(21 / 600) = 2.0046).
    ToolRig t(finePicture(1000, 400, Format8Bit), 100, QSize(1100, 520));
    t.choose(ToolRig::Straighten);
    StraightenTool* tool = t.straighten->tool();
    auto dragTo = [&](double dy) {
        t.straighten->resetTool();
        t.hover(QPointF(800, 200));
        t.press(QPointF(800, 200));
        t.drag(QPointF(800, 200 + dy / 2));
        t.drag(QPointF(800, 200 + dy));
        t.release(QPointF(800, 200 + dy));
    };
    dragTo(21);
    ASSERT_DOUBLE_EQ(tool->angle(), 2.0);
    RecordingToolsLink side;
    QSignalSpy angles(t.straighten.get(), &StraightenToolEngineController::angleChanged);
    auto recordAt = [](double lineAngle) {
        StraightenOptions o;
        QLineF line(0, 0, 100, 0);
        line.setAngle(lineAngle);
        o.setLine(line);
        return UndoPixelOptionsWrapper<StraightenOptions>(o);
    };
    // A 358 degree line at 2: set to 2, nothing emitted.
    t.straighten->invoke(&side, recordAt(358));
    EXPECT_EQ(tool->currentAngle(), 2.0);
    EXPECT_EQ(angles.count(), 0);

    // Level lines are 0, never 360: emitted only when the line was not level.
    const struct
    {
        double dragged;
        double lineAngle;
        bool emits;
        double sent;
    } cases[] = {{0, 0, false, 0}, {21, 0, true, 0}, {0, 270, true, 90}};
    for (auto const& c : cases) {
        SCOPED_TRACE(c.lineAngle);
        dragTo(c.dragged);
        angles.clear();
        t.straighten->invoke(&side, recordAt(c.lineAngle));
        EXPECT_EQ(tool->currentAngle(), c.sent);
        ASSERT_EQ(angles.count(), c.emits ? 1 : 0);
        if (c.emits) {
            EXPECT_EQ(angles[0][0].toDouble(), c.sent);
        }
    }
    EXPECT_EQ(side.calls.size(), 4u);
}

TEST(StraightenControllerTest, StraightenUndoRedoThroughTheHistory)
{
    ToolRig t(finePicture(120, 80, Format16Bit));
    t.choose(ToolRig::Straighten);
    StraightenTool* tool = t.straighten->tool();
    const std::vector<int> before = samplesOf(t.rig.pivot()->current());
    t.straighten->setAngle(4);
    const QLineF drawn = tool->line();
    t.straighten->apply(StraightenOptions::Auto, false);
    ASSERT_TRUE(t.idle());
    const std::vector<int> straightened = samplesOf(t.rig.pivot()->current());
    EXPECT_NE(straightened, before);
    EXPECT_EQ(tool->angle(), 0);
    t.undo();
    ASSERT_TRUE(t.idle());
    EXPECT_EQ(samplesOf(t.rig.pivot()->current()), before);
    // The undone record's line is shown again.
    EXPECT_NEAR(tool->currentAngle(), std::trunc((360 - drawn.angle()) * 100) / 100, 1e-9);
    t.redo();
    ASSERT_TRUE(t.idle());
    EXPECT_EQ(samplesOf(t.rig.pivot()->current()), straightened);
    EXPECT_TRUE(uitest::saveShot(&t.viewer, "hdr-straighten-replayed.png"));
}

TEST(ColorIdentityControllerTest, ReportsOnlyWhileEnabled)
{
    ToolRig t(finePicture(120, 90, Format8Bit));
    auto* c = t.colorIdentity.get();
    c->setToolEnabled(false); // not attached: nothing
    EXPECT_EQ(t.rig.pivot()->getHDRScene()->attachedTool(), nullptr);
    QSignalSpy hovered(c, &ColorIdentityToolController::colorHovered);
    QSignalSpy pressed(c, &ColorIdentityToolController::colorPressed);
    c->setToolEnabled(true);
    c->setToolEnabled(true); // again: detached and attached afresh
    ASSERT_TRUE(t.rig.pivot()->hasAttached(c->tool()));
    t.hover(QPointF(30, 20));
    t.hover(QPointF(31, 20));
    ASSERT_GE(hovered.count(), 1);
    const QColor expected = t.viewer.viewingImage().pixelColor(31, 20);
    EXPECT_EQ(hovered.last()[0].value<QColor>().rgb(), expected.rgb());
    t.click(QPointF(31, 20));
    ASSERT_EQ(pressed.count(), 1);
    EXPECT_EQ(pressed[0][0].value<QColor>().rgb(), expected.rgb());
    c->setToolEnabled(false);
    hovered.clear();
    t.hover(QPointF(40, 40));
    t.click(QPointF(40, 40));
    EXPECT_EQ(hovered.count(), 0);
    EXPECT_EQ(pressed.count(), 1);
    c->setToolEnabled(true);
    t.colorIdentity.reset(); // deleted while attached
    EXPECT_EQ(t.rig.pivot()->getHDRScene()->attachedTool(), nullptr);
}

TEST(CropControllerTest, PanelSlotsReachTheFrameAndItsToolbar)
{
    ToolRig t(finePicture(200, 150, Format8Bit));
    t.choose(ToolRig::Crop);
    CropTool* tool = t.crop->tool();
    HDRToolComboBox* presets = tool->bottomToolBar()->comboBox();
    const int listed = presets->count();
    ASSERT_TRUE(QMetaObject::invokeMethod(t.crop.get(), "onFileSaved", Q_ARG(QString, QStringLiteral("Mine"))));
    EXPECT_EQ(presets->count(), listed + 1);
    EXPECT_EQ(presets->currentText(), "Mine");
    ASSERT_TRUE(QMetaObject::invokeMethod(t.crop.get(), "onItemSelectedChanged",
                                          Q_ARG(QString, presets->itemText(0))));
    EXPECT_EQ(presets->currentIndex(), 0);
    tool->setCropRect(QRectF(5, 5, 50, 40));
    ASSERT_TRUE(tool->isCropVisible());
    ASSERT_TRUE(QMetaObject::invokeMethod(t.crop.get(), "cropToolDisenable"));
    EXPECT_FALSE(tool->isCropVisible());
}

TEST(MakeoverControllerTest, CursorsAreCentredOnTheirPixmaps)
{
    ToolRig t(finePicture(40, 30, Format8Bit));
    for (auto tool : {MakeoverToolsEngineController::Blemish, MakeoverToolsEngineController::Thinify,
                      MakeoverToolsEngineController::Tooth, MakeoverToolsEngineController::EyeDrop,
                      MakeoverToolsEngineController::Suntan}) {
        const QCursor cursor = t.makeover->cursorOf(tool);
        ASSERT_FALSE(cursor.pixmap().isNull()) << int(tool);
        EXPECT_EQ(cursor.hotSpot(), QPoint(cursor.pixmap().width() / 2, cursor.pixmap().height() / 2));
        t.makeover->setCurrent(tool);
        EXPECT_EQ(t.makeover->tool()->toolCursor().pixmap().cacheKey(), cursor.pixmap().cacheKey());
    }
}
