// A seeded run of every tool on the real viewer at three zooms, with real
// mouse and hover events: tools switched on and off as the control panel
// does (also in the middle of a clone stroke), clicks, clone strokes with
// and without a source, crops, straightens, setter calls with new and equal
// values, and undo and redo through the undo records and the controllers'
// replay. After every step: one record per gesture, the picture equal to the
// model's, the settings equal to a replayed record's, no echo from an equal
// setter, and no clone dab without its stroke pair.
#include "../UITestSupport.h"
#include "../support/RecordingToolsLink.h"
#include "../support/ToolRig.h"

#include "app/scene/history/FineTuneHDRImageScenePivot.h"
#include "app/scene/history/UndoRecords.h"
#include "app/tools/CloneBrushTool.h"
#include "app/tools/StraightenTool.h"
#include "ui/bars/CropTool.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

using uitest::AnsweringPrompt;
using uitest::finePicture;
using uitest::RecordingToolsLink;
using uitest::samplesOf;
using uitest::ToolRig;

namespace {

int toolRunHistorySize(FineTuneHDRImageScenePivot* pivot)
{
    int n = 0;
    for (auto const& category : pivot->history())
        n += category.count();
    return n;
}

// Every signal a controller can send to its panel, counted.
struct PanelEchoes
{
    explicit PanelEchoes(ToolRig& t)
    {
        auto add = [this](QObject* o, const char* sig) { spies.emplace_back(std::make_unique<QSignalSpy>(o, sig)); };
        add(t.redEye.get(), SIGNAL(redEyeSizeChanged(qint32)));
        add(t.makeover.get(), SIGNAL(currentChanged()));
        for (const char* s : {SIGNAL(shapeChanged(bool)), SIGNAL(sizeChanged(qint32)), SIGNAL(hardnessChanged(qint32)),
                              SIGNAL(opacityChanged(qint32)), SIGNAL(densityChanged(qint32)),
                              SIGNAL(thicknessChanged(qint32)), SIGNAL(rotationChanged(qint32)),
                              SIGNAL(stepChanged(qint32)), SIGNAL(blendModeChanged(int))})
            add(t.clone.get(), s);
        for (const char* s : {SIGNAL(widthChanged(qint32)), SIGNAL(heightChanged(qint32)), SIGNAL(angleChanged(qreal))})
            add(t.crop.get(), s);
        add(t.straighten.get(), SIGNAL(angleChanged(qreal)));
    }
    int total() const
    {
        int n = 0;
        for (auto const& s : spies)
            n += s->count();
        return n;
    }
    std::vector<std::unique_ptr<QSignalSpy> > spies;
};

void runTools(unsigned seed, quint32 zoom, HDRImageFormat format)
{
    SCOPED_TRACE(testing::Message() << "seed " << seed << " zoom " << zoom << " format " << int(format));
    std::mt19937 rng(seed);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, std::max(lo, hi))(rng); };
    AnsweringPrompt prompt;
    ToolRig t(finePicture(72, 54, format), zoom);
    RecordingToolsLink link(t.rig.controller());
    for (ToolRig::Tool tool : {ToolRig::Crop, ToolRig::Straighten, ToolRig::RedEye, ToolRig::Clone,
                               ToolRig::Makeover})
        t.controllerOf(tool)->setDoToolsController(&link);
    FineTuneHDRImageScenePivot* pivot = t.rig.pivot();
    PanelEchoes echoes(t);

    // The last record each replay handed on, to compare settings with.
    UndoPixelOptionsWrapper<RedEyeOptions> redEyeReplay;
    UndoPixelOptionsWrapper<CloneBrushOptions> cloneReplay;
    int redEyeReplays = 0, cloneReplays = 0;
    QObject watch;
    QObject::connect(t.rig.records(), &UndoRecords::redEyeRecordChanged, &watch,
                     [&](UndoPixelOptionsWrapper<RedEyeOptions> const& r, bool) { redEyeReplay = r, ++redEyeReplays; });
    QObject::connect(t.rig.records(), &UndoRecords::cloneBrushRecordChanged, &watch,
                     [&](UndoPixelOptionsWrapper<CloneBrushOptions> const& r, bool) { cloneReplay = r, ++cloneReplays; });

    // The model: the picture after each record, the current one at `at`.
    std::vector<std::vector<int> > shots{samplesOf(pivot->current())};
    size_t at = 0;
    ToolRig::Tool chosen = ToolRig::None;
    bool strokeOpen = false;
    QPointF strokeAt;

    auto filed = [&] {
        shots.resize(at + 1);
        shots.push_back(samplesOf(pivot->current()));
        ++at;
    };
    auto randomPoint = [&] {
        // Inside the picture, which crops and straightens make smaller.
        const HDRImage image = pivot->current();
        return QPointF(pick(std::min(2, image.width() - 1), image.width() - 3),
                       pick(std::min(2, image.height() - 1), image.height() - 3));
    };
    auto choose = [&](ToolRig::Tool tool) {
        t.choose(tool);
        if (strokeOpen && tool != ToolRig::Clone) {
            // Switching off mid-stroke ends the stroke with one record.
            strokeOpen = false;
            ASSERT_TRUE(t.idle());
            filed();
        }
        chosen = tool;
    };

    for (int step = 0; step < 60; ++step) {
        SCOPED_TRACE(step);
        const size_t callsBefore = link.calls.size();
        const int action = strokeOpen ? (pick(0, 2) == 0 ? 0 : 4) : pick(0, 9);
        switch (action) {
        case 0: // switch tools, as the panel's tool buttons do
            choose(ToolRig::Tool(pick(0, 5)));
            break;
        case 1: // a click with red eye or a makeover brush
            if (pick(0, 1) == 0) {
                choose(ToolRig::RedEye);
                t.redEye->setRedEyeSize(pick(2, 6));
            } else {
                choose(ToolRig::Makeover);
                t.makeover->setCurrent(MakeoverToolsEngineController::SupportTools(pick(0, 4)));
                t.makeover->setBrushSize(pick(4, 12));
            }
            {
                const QPointF p = randomPoint();
                t.hover(p);
                t.click(p);
            }
            ASSERT_EQ(link.calls.size(), callsBefore + 1);
            ASSERT_TRUE(t.idle());
            filed();
            break;
        case 2: // a clone stroke, sometimes without a source or left open
            choose(ToolRig::Clone);
            if (pick(0, 3) > 0)
                t.click(randomPoint(), Qt::RightButton);
            {
                const bool hasSource = t.clone->tool()->isRightClick();
                strokeAt = randomPoint();
                t.hover(strokeAt);
                t.press(strokeAt);
                for (int i = pick(0, 3); i > 0; --i) {
                    strokeAt = randomPoint();
                    t.drag(strokeAt);
                }
                if (!hasSource) {
                    t.release(strokeAt);
                    ASSERT_EQ(link.calls.size(), callsBefore);
                } else if (pick(0, 2) == 0) {
                    strokeOpen = true;
                } else {
                    t.release(strokeAt);
                    ASSERT_TRUE(t.idle());
                    filed();
                }
            }
            break;
        case 3: { // a crop of part of the picture
            choose(ToolRig::Crop);
            const HDRImage image = pivot->current();
            // Most of the picture, so that later steps still have room.
            if (image.width() < 24 || image.height() < 24)
                break;
            t.crop->tool()->setCropRect(QRectF(pick(0, 3), pick(0, 3), pick(image.width() * 3 / 4, image.width() - 4),
                                               pick(image.height() * 3 / 4, image.height() - 4)));
            t.crop->tool()->onCroppedClicked();
            ASSERT_EQ(link.calls.size(), callsBefore + 1);
            ASSERT_TRUE(t.idle());
            filed();
            break;
        }
        case 4: // go on with an open stroke, or end it
            if (!strokeOpen)
                break;
            strokeAt = randomPoint();
            t.drag(strokeAt);
            ASSERT_TRUE(t.idle());
            EXPECT_FALSE(pivot->canUndo());
            if (pick(0, 1) == 0) {
                t.release(strokeAt);
                strokeOpen = false;
                ASSERT_TRUE(t.idle());
                filed();
            }
            break;
        case 5: // straighten
            choose(ToolRig::Straighten);
            t.straighten->setAngle(pick(-800, 800) / 100.0);
            t.straighten->apply(StraightenOptions::RotateMode(pick(0, 2)), pick(0, 1) == 1);
            ASSERT_EQ(link.calls.size(), callsBefore + 1);
            ASSERT_TRUE(t.idle());
            filed();
            break;
        case 6: { // setters with the values they hold: no echo, no record
            const int before = echoes.total();
            t.clone->setSize(t.clone->options().size());
            t.clone->setBlendMode(CloneBrushEngineControllerImpl::blendListIndex(t.clone->options().blendMode()));
            t.clone->setOpacity(t.clone->options().opacity());
            t.crop->setWidth(t.crop->tool()->cropRect().toRect().width());
            t.crop->setAngle(t.crop->tool()->rotation());
            t.straighten->setAngle(t.straighten->tool()->currentAngle());
            EXPECT_EQ(echoes.total(), before);
            EXPECT_EQ(link.calls.size(), callsBefore);
            break;
        }
        case 7: { // setters with new values: still no echo
            const int before = echoes.total();
            t.clone->setSize(pick(8, 40));
            t.clone->setThickness(pick(20, 100));
            t.clone->setBlendMode(pick(0, 21));
            if (pick(0, 1))
                t.clone->setSquareShape();
            else
                t.clone->setRoundShape();
            t.makeover->setStrength(pick(10, 90));
            t.crop->setAngle(pick(-30, 30));
            EXPECT_EQ(echoes.total(), before);
            break;
        }
        case 8: // undo
            if (at == 0 || strokeOpen)
                break;
            t.undo();
            ASSERT_TRUE(t.idle());
            --at;
            break;
        case 9: // redo
            if (at + 1 >= shots.size() || strokeOpen)
                break;
            t.redo();
            ASSERT_TRUE(t.idle());
            ++at;
            break;
        }
        // Every record filed, and the picture the model's.
        ASSERT_EQ(toolRunHistorySize(pivot), int(shots.size())) << "action " << action;
        // An open stroke has painted what no record holds yet.
        if (!strokeOpen) {
            ASSERT_EQ(samplesOf(pivot->current()), shots[at]) << "action " << action;
        }
        if (redEyeReplays > 0) {
            EXPECT_EQ(t.redEye->redEyeSize(), redEyeReplay.options().size());
            redEyeReplays = 0;
        }
        if (cloneReplays > 0) {
            CloneBrushOptions const& o = t.clone->options();
            CloneBrushOptions const& r = cloneReplay.options();
            EXPECT_EQ(QList<int>({o.size(), o.shape(), o.thickness(), o.blendMode(), o.opacity()}),
                      QList<int>({r.size(), r.shape(), r.thickness(), r.blendMode(), r.opacity()}));
            cloneReplays = 0;
        }
    }
    if (strokeOpen) {
        t.release(strokeAt);
        ASSERT_TRUE(t.idle());
    }
    for (auto const& call : link.calls)
        if (call.slot == "clone") {
            const auto dab = call.record.value<CloneBrushStrokeWrapper>();
            EXPECT_TRUE(dab.state() == ContinuousOptionsWrapperNS::Idle || dab.stroke());
        }
}

} // namespace

TEST(ToolRunTest, SeededToolsAtThreeZooms)
{
    unsigned seed = 2101;
    for (int round = 0; round < 3; ++round)
        for (quint32 zoom : {50u, 100u, 200u})
            for (HDRImageFormat format : {Format8Bit, Format16Bit})
                runTools(seed++, zoom, format);
}
