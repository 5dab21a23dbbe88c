// The fine-tune window driven as a user drives it: a seeded walk over its
// groups, tools, turn and undo buttons, Back and Process, checked against
// the pictures each record gave when it was made and the settings each group
// shows for the history's records; and the scripted run that
// ends in "Save and close", its file read back with libtiff and libjpeg.
#include "BatchOutputs.h"
#include "BracketFiles.h"
#include "StepsJourney.h"
#include "SwapFolder.h"
#include "../UITestSupport.h"
#include "../support/FineTuneRig.h"

#include "app/base/EventHandOff.h"
#include "app/base/UndoCommand.h"
#include "app/scene/history/DataRecordUndoCommand.h"
#include "app/scene/history/FineTuneHDRImageScenePivot.h"
#include "app/scene/view/HDRImageViewerBase.h"
#include "app/scene/sources/Navigator.h"
#include "app/tasks/PreprocessingTaskQueue.h"
#include "ui/bars/CropTool.h"
#include "ui/bars/ImageToolBars.h"
#include "ui/panels/FineTuneControlPanel.h"
#include "ui/panels/FineTuneControlPanelForm.h"
#include "ui/panels/ToolsStackWidget.h"
#include "ui/steps/AdjustmentsStep.h"
#include "ui/steps/FineTuneCore.h"
#include "ui/steps/FineTuneStep.h"
#include "ui/steps/FineTuneWindow.h"
#include "ui/tools/CloneBrushEngineController.h"
#include "ui/tools/CloneBrushToolPanel.h"
#include "ui/tools/CropToolEngineController.h"
#include "ui/tools/CropToolWidget.h"
#include "ui/tools/MakeOverToolWidget.h"
#include "ui/tools/MakeoverToolsEngineController.h"
#include "ui/tools/RedEyeToolEngineController.h"
#include "ui/tools/RedeyeToolPanel.h"
#include "ui/widgets/controls/SamplingSlideWidget.h"

#include <QAbstractSpinBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMainWindow>
#include <QMouseEvent>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <random>
#include <vector>

using uitest::samplesOf;

namespace {

ImageManipulateToolBarActions& manipulateActions(FineTuneNavigateItem& step)
{
    return const_cast<ColoredImageManipulateToolBar*>(step.window().manipulateToolBar())->actions;
}

int fineRunRecords(FineTuneHDRImageScenePivot* pivot)
{
    int n = 0;
    for (auto const& category : pivot->history())
        n += category.count();
    return n;
}

// Until the queue is idle and what its last task posted was delivered.
bool fineRunIdle(FineTuneNavigateItem& step)
{
    return uitest::waitFor([&] {
        QCoreApplication::sendPostedEvents();
        return !step.core()->queue()->isWorking();
    });
}

void fineRunMouse(FineTuneNavigateItem& step, QEvent::Type type, QPointF scenePoint, Qt::MouseButton button,
                  Qt::MouseButtons buttons)
{
    HDRImageViewer* viewer = step.window().viewer();
    QWidget* port = viewer->viewport();
    const QPoint p = viewer->mapFromScene(scenePoint);
    QMouseEvent event(type, p, port->mapToGlobal(p), button, buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(port, &event);
}

void fineRunRelease(QSlider* slider, int value)
{
    if (slider->value() == value)
        emit slider->valueChanged(value);
    else
        slider->setValue(value);
}

// What a group's controls show: each slider's value, then each box's, then
// the group's other controls.
using FineRunShown = std::vector<double>;

// A control group: its header button, the sliders and the boxes a value can
// be typed into (slider i and box i show one setting), the settings of its
// kind of record (the defaults for none) in the order of its sliders, and
// its other controls' values with what they should show.
struct FineRunGroup
{
    QPushButton* header;
    std::vector<QSlider*> sliders;
    std::vector<QAbstractSpinBox*> boxes;
    std::function<bool(UndoCommand const*)> ofKind;
    std::function<std::vector<double>(UndoCommand const*)> settings;
    std::function<FineRunShown()> others = [] { return FineRunShown(); };
    std::function<FineRunShown(UndoCommand const*)> othersFor = [](UndoCommand const*) { return FineRunShown(); };
};

template <typename Options>
Options fineRunOptions(UndoCommand const* record)
{
    auto const* data = dynamic_cast<DataRecordUndoCommand<Options> const*>(record);
    return data ? data->options() : Options();
}

template <typename Options>
bool fineRunIsKind(UndoCommand const* record)
{
    return dynamic_cast<DataRecordUndoCommand<Options> const*>(record) != nullptr;
}

std::vector<FineRunGroup> fineRunGroups(Ui_FineTuneControlPanel& ui)
{
    return {
        {ui.brivoraPushButton,
         {ui.brightnessSlider, ui.shadowsSlider, ui.highlightsSlider, ui.saturationSlider},
         {ui.BrightnessSpinBox, ui.shadowsSpinBox, ui.highlightsSpinBox, ui.saturationSpinBox},
         fineRunIsKind<SmartAdjustOptions>,
         [](UndoCommand const* r) {
             const SmartAdjustOptions o = fineRunOptions<SmartAdjustOptions>(r);
             return std::vector<double>{double(o.brightness()), double(o.shadow()), double(o.highlight()),
                                        double(o.saturation())};
         },
         [&ui] { return FineRunShown{double(ui.widget_4->blackValue()), double(ui.widget_4->whiteValue())}; },
         [](UndoCommand const* r) {
             const SmartAdjustOptions o = fineRunOptions<SmartAdjustOptions>(r);
             return FineRunShown{double(o.blackPoint()), double(o.whitePoint())};
         }},
        {ui.whiteBalancePushButton,
         {ui.temperatureSlider, ui.tineSlider},
         {ui.temperatureSpinBox, ui.tineSpinBox},
         fineRunIsKind<WhiteBalanceOptions>,
         [](UndoCommand const* r) {
             const WhiteBalanceOptions o = fineRunOptions<WhiteBalanceOptions>(r);
             return std::vector<double>{double(o.temperature()), double(o.tint())};
         }},
        {ui.brightnessPushButton,
         {ui.brightnessSlider_2, ui.contrastSlider},
         {ui.brightnessSpinBox, ui.contrastSpinBox},
         fineRunIsKind<AdjustBrightContrastOptions>,
         [](UndoCommand const* r) {
             const auto o = fineRunOptions<AdjustBrightContrastOptions>(r);
             return std::vector<double>{double(o.brightness), double(o.contrast)};
         }},
        {ui.fillLightPushButton,
         {ui.fillLightSlider, ui.claritySlider},
         {ui.fillLightSpinBox, ui.claritySpinBox},
         fineRunIsKind<AdjustFillLightClarityOptions>,
         [](UndoCommand const* r) {
             const auto o = fineRunOptions<AdjustFillLightClarityOptions>(r);
             return std::vector<double>{double(o.fillLight), double(o.clarity)};
         }},
        {ui.localTonePushButton,
         {ui.strengthSlider, ui.blockSizeSlider},
         {ui.strengthSpinBox_2, ui.blockSizeSpinBox},
         fineRunIsKind<LocalToneMappingOptions>,
         [](UndoCommand const* r) {
             const LocalToneMappingOptions o = fineRunOptions<LocalToneMappingOptions>(r);
             return std::vector<double>{o.strength(), double(o.blockSize())};
         }},
        {ui.highPassPushButton,
         {ui.rediusSlider, ui.highPassStrengthSlider},
         {ui.rediusDoubleSpinBox, ui.strengthSpinBox},
         fineRunIsKind<HighPassOptions>,
         [](UndoCommand const* r) {
             const HighPassOptions o = fineRunOptions<HighPassOptions>(r);
             return std::vector<double>{o.radius, double(o.strength)};
         },
         [&ui] { return FineRunShown{double(ui.blendMode_com_2->currentIndex())}; },
         [](UndoCommand const* r) { return FineRunShown{double(fineRunOptions<HighPassOptions>(r).modeIndex)}; }},
        {ui.digitalNoisePushButton,
         {ui.detailSlider, ui.correctionBlend_slider, ui.sharpeningSlider},
         {ui.detailDoubleSpinBox, ui.correctionBlendDoubleSpinBox, ui.sharpeningDoubleSpinBox},
         fineRunIsKind<NoiseRemovalOptions>,
         [](UndoCommand const* r) {
             const NoiseRemovalOptions o = fineRunOptions<NoiseRemovalOptions>(r);
             return std::vector<double>{o.detail(), o.blending(), o.sharpening()};
         }},
    };
}

double fineRunBoxValue(QAbstractSpinBox const* box)
{
    if (auto const* whole = qobject_cast<QSpinBox const*>(box))
        return whole->value();
    return qobject_cast<QDoubleSpinBox const*>(box)->value();
}

// The local tone mapping strength: a 0 set by the user is stored as 1.0, so
// a control at 0 and one at 1 both show a stored 1.0.
bool fineRunIsStrength(Ui_FineTuneControlPanel const& ui, QObject const* control)
{
    return control == ui.strengthSlider || control == ui.strengthSpinBox_2;
}

FineRunShown fineRunShownBy(FineRunGroup const& g, Ui_FineTuneControlPanel const& ui)
{
    FineRunShown shown;
    for (QSlider const* s : g.sliders)
        shown.push_back(fineRunIsStrength(ui, s) && s->value() == 0 ? 1.0 : s->value());
    for (QAbstractSpinBox const* b : g.boxes) {
        const double v = fineRunBoxValue(b);
        shown.push_back(fineRunIsStrength(ui, b) && v == 0.0 ? 1.0 : v);
    }
    for (double v : g.others())
        shown.push_back(v);
    return shown;
}

// What the group's controls show for the record `r` (null: the defaults): a
// slider the setting cut toward zero into its range, a box the setting held
// within its range at its decimals.
FineRunShown fineRunShownFor(FineRunGroup const& g, Ui_FineTuneControlPanel const& ui, UndoCommand const* r)
{
    const std::vector<double> settings = g.settings(r);
    FineRunShown shown;
    for (size_t i = 0; i < g.sliders.size(); ++i) {
        QSlider const* s = g.sliders[i];
        const double v = std::clamp(std::trunc(settings[i]), double(s->minimum()), double(s->maximum()));
        shown.push_back(fineRunIsStrength(ui, s) && v == 0.0 ? 1.0 : v);
    }
    for (size_t i = 0; i < g.boxes.size(); ++i) {
        double v = settings[i];
        double lo = 0.0, hi = 0.0;
        if (auto const* whole = qobject_cast<QSpinBox const*>(g.boxes[i])) {
            lo = whole->minimum();
            hi = whole->maximum();
            v = std::trunc(v);
        } else {
            auto const* real = qobject_cast<QDoubleSpinBox const*>(g.boxes[i]);
            lo = real->minimum();
            hi = real->maximum();
            const double scale = std::pow(10.0, real->decimals());
            v = std::round(v * scale) / scale;
        }
        v = std::clamp(v, lo, hi);
        shown.push_back(fineRunIsStrength(ui, g.boxes[i]) && v == 0.0 ? 1.0 : v);
    }
    for (double v : g.othersFor(r))
        shown.push_back(v);
    return shown;
}

bool fineRunSameShown(FineRunShown const& a, FineRunShown const& b)
{
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](double x, double y) { return std::abs(x - y) < 1e-6; });
}

std::string fineRunText(FineRunShown const& values)
{
    std::string text;
    for (double v : values)
        text += (text.empty() ? "" : " ") + QString::number(v).toStdString();
    return text;
}

// The history's records in order, the first one the initial record.
std::vector<UndoCommand const*> fineRunRecordList(FineTuneHDRImageScenePivot* pivot)
{
    std::vector<UndoCommand const*> list;
    for (auto const& category : pivot->history())
        for (UndoCommand const* record : category.commands())
            list.push_back(record);
    return list;
}

// What the step needs from its surroundings: a way in with a fresh picture,
// and Back followed by Process.
struct FineRunHarness
{
    FineTuneNavigateItem* step;
    std::function<bool()> backAndProcess;
};

// The seeded walk. After every action, once idle: the picture is the one its
// record gave when it was made (so undo and redo restore it bit for bit), one
// record per action that changed something, Undo and Redo enabled as the
// history says, the controls usable again, and every group's controls show
// the settings of its kind's last record up to the current one (the defaults
// without one). The one exception: an undo that goes back to a record of
// another kind is carried out at once without a replay, so the undone kind's
// controls keep the values they showed until that kind is shown anew.
void walkFineTune(FineRunHarness const& harness, unsigned seed, int steps)
{
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    std::mt19937 rng(seed);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, std::max(lo, hi))(rng); };
    FineTuneNavigateItem& step = *harness.step;
    FineTuneControlPanel* panel = step.window().controlPanel();
    Ui_FineTuneControlPanel& ui = *panel->form();
    ToolsStackWidget* tools = panel->toolsStack();
    ImageManipulateToolBarActions& manip = manipulateActions(step);
    const std::vector<FineRunGroup> groups = fineRunGroups(ui);
    FineTuneHDRImageScenePivot* pivot = step.finePivot();

    // Each walk starts from a fresh history.
    if (fineRunRecords(pivot) != 1) {
        ASSERT_TRUE(harness.backAndProcess());
        ASSERT_TRUE(fineRunIdle(step));
    }
    ASSERT_EQ(fineRunRecords(pivot), 1);
    std::vector<std::vector<int> > shots{samplesOf(pivot->current())};
    size_t at = 0;
    // A walk whose actions never reach the engines would pass the checks
    // below: count what was filed, undone and redone.
    int filed = 0, undone = 0, redone = 0;
    auto randomPoint = [&] {
        const HDRImage image = pivot->current();
        return QPointF(pick(2, image.width() - 3), pick(2, image.height() - 3));
    };

    // Half the changes stay in the group changed last, so that runs of one
    // kind, whose undo replays the record before, are common.
    size_t lastGroup = 0;
    auto nextGroup = [&] {
        if (pick(0, 1))
            lastGroup = size_t(pick(0, int(groups.size()) - 1));
        return lastGroup;
    };
    // The values a group keeps after an undo across kinds.
    std::vector<std::optional<FineRunShown> > pinned(groups.size());
    auto expectedShown = [&](size_t g) {
        if (pinned[g])
            return *pinned[g];
        const std::vector<UndoCommand const*> list = fineRunRecordList(pivot);
        UndoCommand const* last = nullptr;
        for (size_t k = 0; k <= at && k < list.size(); ++k)
            if (groups[g].ofKind(list[k]))
                last = list[k];
        return fineRunShownFor(groups[g], ui, last);
    };
    auto checkShown = [&] {
        for (size_t g = 0; g < groups.size(); ++g) {
            const FineRunShown shown = fineRunShownBy(groups[g], ui), expected = expectedShown(g);
            EXPECT_TRUE(fineRunSameShown(shown, expected))
                << groups[g].header->text().toStdString() << " shows " << fineRunText(shown) << ", its record "
                << fineRunText(expected) << (pinned[g] ? " (kept from an undo across kinds)" : "");
        }
    };
    checkShown();

    for (int i = 0; i < steps; ++i) {
        // The actions below by weight: changes of settings and undos are the
        // commonest, as runs of one kind undone and redone are what replays.
        static const int weighted[] = {0, 1, 1, 2, 2, 3, 4, 5, 6, 7, 8, 9, 9, 10, 10, 11};
        const int action = weighted[pick(0, int(std::size(weighted)) - 1)];
        SCOPED_TRACE(testing::Message() << "step " << i << " action " << action);
        const int recordsBefore = fineRunRecords(pivot);
        bool undoing = false, redoing = false;
        UndoCommand const* takenBack = nullptr;
        UndoCommand const* restored = nullptr;
        switch (action) {
        case 0:
        case 1: { // a slider released in any group
            FineRunGroup const& g = groups[nextGroup()];
            g.header->click();
            QSlider* s = g.sliders[size_t(pick(0, int(g.sliders.size()) - 1))];
            fineRunRelease(s, pick(s->minimum(), s->maximum()));
            break;
        }
        case 2: { // a value typed into a box and Enter
            FineRunGroup const& g = groups[nextGroup()];
            g.header->click();
            QAbstractSpinBox* box = g.boxes[size_t(pick(0, int(g.boxes.size()) - 1))];
            QString text;
            if (auto* whole = qobject_cast<QSpinBox*>(box))
                text = QString::number(pick(whole->minimum(), whole->maximum()));
            else if (auto* real = qobject_cast<QDoubleSpinBox*>(box))
                text = QString::number(pick(int(real->minimum() * 10), int(real->maximum() * 10)) / 10.0);
            box->findChild<QLineEdit*>()->selectAll();
            QTest::keyClicks(box, text);
            QTest::keyClick(box, Qt::Key_Return);
            break;
        }
        case 3: // a quarter turn
            (pick(0, 1) ? manip.rotateRightAction : manip.rotateLeftAction)->trigger();
            break;
        case 4: { // a crop of most of the picture
            const HDRImage image = pivot->current();
            if (image.width() < 40 || image.height() < 40)
                break;
            ui.cropPushButton->click();
            auto* crop = dynamic_cast<CropToolEngineControllerImpl*>(tools->cropPanel()->engineController());
            ASSERT_TRUE(crop);
            crop->tool()->setCropRect(QRectF(pick(0, 4), pick(0, 4), pick(image.width() * 3 / 4, image.width() - 5),
                                             pick(image.height() * 3 / 4, image.height() - 5)));
            crop->tool()->onCroppedClicked();
            break;
        }
        case 5: { // a red-eye click
            ui.redEyePushButton->click();
            tools->redEyePanel()->engineController()->setRedEyeSize(pick(2, 8));
            const QPointF p = randomPoint();
            fineRunMouse(step, QEvent::MouseMove, p, Qt::NoButton, Qt::NoButton);
            fineRunMouse(step, QEvent::MouseButtonPress, p, Qt::LeftButton, Qt::LeftButton);
            fineRunMouse(step, QEvent::MouseButtonRelease, p, Qt::LeftButton, Qt::NoButton);
            break;
        }
        case 6: { // a makeover dab
            ui.makeOverPushButton->click();
            MakeoverToolsEngineController* makeover = tools->makeoverPanel()->engineController();
            makeover->setCurrent(MakeoverToolsEngineController::SupportTools(pick(0, 4)));
            makeover->setBrushSize(pick(4, 16));
            const QPointF p = randomPoint();
            fineRunMouse(step, QEvent::MouseMove, p, Qt::NoButton, Qt::NoButton);
            fineRunMouse(step, QEvent::MouseButtonPress, p, Qt::LeftButton, Qt::LeftButton);
            fineRunMouse(step, QEvent::MouseButtonRelease, p, Qt::LeftButton, Qt::NoButton);
            break;
        }
        case 7: { // a clone stroke from a right-clicked source
            ui.brushClonePushButton->click();
            const QPointF source = randomPoint();
            fineRunMouse(step, QEvent::MouseButtonPress, source, Qt::RightButton, Qt::RightButton);
            fineRunMouse(step, QEvent::MouseButtonRelease, source, Qt::RightButton, Qt::NoButton);
            QPointF p = randomPoint();
            fineRunMouse(step, QEvent::MouseMove, p, Qt::NoButton, Qt::NoButton);
            fineRunMouse(step, QEvent::MouseButtonPress, p, Qt::LeftButton, Qt::LeftButton);
            for (int k = pick(1, 4); k > 0; --k) {
                p = randomPoint();
                fineRunMouse(step, QEvent::MouseMove, p, Qt::NoButton, Qt::LeftButton);
            }
            fineRunMouse(step, QEvent::MouseButtonRelease, p, Qt::LeftButton, Qt::NoButton);
            break;
        }
        case 8:
        case 9: // Undo
            if (at == 0)
                break;
            ASSERT_TRUE(manip.undoAction->isEnabled());
            {
                const std::vector<UndoCommand const*> list = fineRunRecordList(pivot);
                takenBack = list[at];
                restored = list[at - 1];
                const bool acrossKinds = takenBack->category() == 0 && restored->type() != takenBack->type() &&
                                         restored->type() != UndoCommand::InitType;
                for (size_t g = 0; g < groups.size(); ++g)
                    if (acrossKinds && groups[g].ofKind(takenBack))
                        pinned[g] = expectedShown(g);
            }
            manip.undoAction->trigger();
            undoing = true;
            break;
        case 10: // Redo
            if (at + 1 >= shots.size())
                break;
            ASSERT_TRUE(manip.redoAction->isEnabled());
            manip.redoAction->trigger();
            redoing = true;
            break;
        case 11: // Back, then Process: a fresh history
            if (pick(0, 2) > 0)
                break;
            ASSERT_TRUE(harness.backAndProcess());
            ASSERT_TRUE(fineRunIdle(step));
            ASSERT_EQ(fineRunRecords(pivot), 1);
            shots.assign(1, samplesOf(pivot->current()));
            at = 0;
            std::fill(pinned.begin(), pinned.end(), std::nullopt);
            checkShown();
            continue;
        }
        ASSERT_TRUE(fineRunIdle(step));
        const int records = fineRunRecords(pivot);
        bool made = false;
        if (undoing) {
            --at;
            ++undone;
            ASSERT_EQ(records, recordsBefore);
        } else if (redoing) {
            ++at;
            ++redone;
            ASSERT_EQ(records, recordsBefore);
        } else if (records == int(at) + 2 && !pivot->canRedo()) {
            // A new record drops whatever could have been redone.
            shots.resize(at + 1);
            shots.push_back(samplesOf(pivot->current()));
            ++at;
            ++filed;
            made = true;
        } else {
            ASSERT_EQ(records, recordsBefore) << "no record, and none dropped";
        }
        ASSERT_EQ(size_t(records), shots.size());
        ASSERT_EQ(samplesOf(pivot->current()), shots[at]);
        ASSERT_TRUE(uitest::waitFor([&] {
            return manip.undoAction->isEnabled() == pivot->canUndo() && manip.redoAction->isEnabled() == pivot->canRedo();
        })) << "undo " << pivot->canUndo() << " redo " << pivot->canRedo();
        EXPECT_EQ(pivot->canUndo(), at > 0);
        EXPECT_EQ(pivot->canRedo(), at + 1 < shots.size());
        EXPECT_TRUE(step.window().leftDock()->isEnabled());
        EXPECT_TRUE(step.window().manipulateToolBar()->isEnabled());

        // A kind shown anew: a record of it made or redone, an undo within
        // its run, or the reset that follows undoing a data record back to
        // the initial one (a tool's record is taken back by its own pixels,
        // which resets nothing).
        const std::vector<UndoCommand const*> list = fineRunRecordList(pivot);
        const bool reset = undoing && takenBack->category() == 0 && restored->type() == UndoCommand::InitType;
        for (size_t g = 0; g < groups.size(); ++g) {
            const bool madeOrRedone = (made || redoing) && groups[g].ofKind(list[at]);
            const bool undoneWithin = undoing && groups[g].ofKind(takenBack) && groups[g].ofKind(restored);
            if (reset || madeOrRedone || undoneWithin)
                pinned[g].reset();
        }
        checkShown();
    }
    EXPECT_GT(filed, steps / 3);
    EXPECT_GT(undone, 0);
    EXPECT_GT(redone, 0);
}

// Enters a step as step 2 hands over: one initial record, then entry.
void enterFineTune(FineTuneNavigateItem& step, HDRImage const& image)
{
    FineTuneHDRImageScenePivot* pivot = step.finePivot();
    pivot->setProperty("ColorFormat", "RGB");
    pivot->clear();
    pivot->setImageUndoCommand(new UndoCommand(UndoCommand::InitType), image);
    step.afterForwardNavigateIn();
}

} // namespace

// 16-bit: the picture the adjustments step renders from a generated bracket,
// through the application's navigator, Back and Process included.
TEST(FineTuneRunTest, SeededWalkThroughTheWindowAfterTwoProcessPresses)
{
    uitest::AnsweringPrompt prompt;
    hdrtest::SwapFolder swaps;
    QTemporaryDir dir;
    {
        uitest::StepsJourney journey;
        ASSERT_TRUE(journey.exposed());
        journey.load(brackettest::writeBracket(dir.path(), {-2, 0, 2}, 240, 160));
        ASSERT_TRUE(journey.processTwice());
        ASSERT_TRUE(journey.fineTune->finePivot()->current().isHDRImage());
        FineRunHarness harness{journey.fineTune, [&] {
                                   journey.press(journey.fineTune->window().leftDock()->backButton(), 1);
                                   if (journey.navigator->currentIndex() != 1)
                                       return false;
                                   EXPECT_TRUE(journey.fineTune->finePivot()->history().empty());
                                   journey.press(journey.adjustments->dock()->processButton(), 2);
                                   return journey.navigator->currentIndex() == 2;
                               }};
        for (unsigned seed : {7301u, 7302u})
            walkFineTune(harness, seed, 90);
    }
    // A render's last reference that a worker held is let go on this
    // thread, by a call queued to it.
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(swaps.files(), 0) << "a swap file outlived its record";
}

// 8-bit: the step entered as step 2 would hand over a picture of that depth.
TEST(FineTuneRunTest, SeededWalkThroughTheWindowOnAnEightBitPicture)
{
    uitest::AnsweringPrompt prompt;
    hdrtest::SwapFolder swaps;
    {
        FineTuneNavigateItem step;
        step.window().mainWindow()->resize(760, 560);
        step.window().mainWindow()->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(step.window().mainWindow()));
        const HDRImage initial = uitest::finePicture(121, 83, Format8Bit);
        enterFineTune(step, initial);
        FineRunHarness harness{&step, [&] {
                                   step.beforeBackwardNavigateOut();
                                   if (!step.finePivot()->history().empty())
                                       return false;
                                   enterFineTune(step, initial);
                                   return true;
                               }};
        for (unsigned seed : {7401u, 7402u})
            walkFineTune(harness, seed, 90);
        QEvent quit(QEvent::Quit);
        QCoreApplication::sendEvent(&step, &quit);
    }
    // A render's last reference that a worker held is let go on this
    // thread, by a call queued to it.
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(swaps.files(), 0) << "a swap file outlived its record";
}

namespace {

// Notes when the application is told to close, and whether the saved file
// was complete by then.
class FineRunCloseWatch : public QObject
{
public:
    explicit FineRunCloseWatch(QString path) : m_path(std::move(path)) { qApp->installEventFilter(this); }
    ~FineRunCloseWatch() override { qApp->removeEventFilter(this); }

    int closes = 0;
    qint64 sizeAtClose = -1;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched != qApp)
            return false;
        // The saving task builds its request on the queue's thread.
        receiveHandedOffEvent(event);
        if (event->type() == QEvent::Close) {
            ++closes;
            sizeAtClose = QFileInfo(m_path).size();
        }
        return false;
    }

private:
    QString m_path;
};

double fineRunPsnr(std::vector<unsigned char> const& a, std::vector<int> const& b)
{
    if (a.size() != b.size() || a.empty())
        return 0.0;
    double squares = 0.0;
    for (size_t i = 0; i < a.size(); ++i)
        squares += double(a[i] - b[i]) * double(a[i] - b[i]);
    if (squares == 0.0)
        return 99.0;
    return 10.0 * std::log10(255.0 * 255.0 / (squares / double(a.size())));
}

} // namespace

// Process, Process; white balance 5000 K, a right turn, a crop, a red-eye
// click and a clone stroke; undo twice, redo once; then "Save and close". The
// file is complete before the application is told to close, and holds the
// current picture's 8-bit preview: byte for byte as TIFF, close as JPEG.
TEST(FineTuneRunTest, ScriptedRunSavesAndCloses)
{
    const struct
    {
        char const* name;
        char const* filter;
    } runs[] = {{"run.tif", "TIF Tagged Image File Format(*.tif *.tiff)"},
                {"run.jpg", "JPG JPEG (*.jpg *.jif *.jpe *.jpeg)"}};
    for (auto const& run : runs) {
        SCOPED_TRACE(run.name);
        uitest::AnsweringPrompt prompt;
        QTemporaryDir dir;
        uitest::StepsJourney journey(QSize(1000, 700));
        ASSERT_TRUE(journey.exposed());
        journey.load(brackettest::writeBracket(dir.path(), {-2, 0, 2}, 600, 400));
        ASSERT_TRUE(journey.processTwice());
        FineTuneNavigateItem& step = *journey.fineTune;
        FineTuneControlPanel* panel = step.window().controlPanel();
        Ui_FineTuneControlPanel& ui = *panel->form();
        ImageManipulateToolBarActions& manip = manipulateActions(step);
        FineTuneHDRImageScenePivot* pivot = step.finePivot();
        ASSERT_EQ(pivot->current().width(), 600);

        ui.whiteBalancePushButton->click();
        fineRunRelease(ui.temperatureSlider, 5000);
        ASSERT_TRUE(fineRunIdle(step));
        EXPECT_EQ(ui.temperatureSpinBox->value(), 5000);
        manip.rotateRightAction->trigger();
        ASSERT_TRUE(fineRunIdle(step));
        ASSERT_EQ(pivot->current().width(), 400);
        ui.cropPushButton->click();
        auto* crop = dynamic_cast<CropToolEngineControllerImpl*>(panel->toolsStack()->cropPanel()->engineController());
        ASSERT_TRUE(crop);
        crop->tool()->setCropRect(QRectF(20, 30, 300, 500));
        crop->tool()->onCroppedClicked();
        ASSERT_TRUE(fineRunIdle(step));
        ASSERT_EQ(pivot->current().width(), 300);
        const std::vector<int> cropped = samplesOf(pivot->current());
        ui.redEyePushButton->click();
        fineRunMouse(step, QEvent::MouseMove, QPointF(150, 200), Qt::NoButton, Qt::NoButton);
        fineRunMouse(step, QEvent::MouseButtonPress, QPointF(150, 200), Qt::LeftButton, Qt::LeftButton);
        fineRunMouse(step, QEvent::MouseButtonRelease, QPointF(150, 200), Qt::LeftButton, Qt::NoButton);
        ASSERT_TRUE(fineRunIdle(step));
        const std::vector<int> redEyed = samplesOf(pivot->current());
        ui.brushClonePushButton->click();
        fineRunMouse(step, QEvent::MouseButtonPress, QPointF(60, 60), Qt::RightButton, Qt::RightButton);
        fineRunMouse(step, QEvent::MouseButtonRelease, QPointF(60, 60), Qt::RightButton, Qt::NoButton);
        fineRunMouse(step, QEvent::MouseMove, QPointF(200, 300), Qt::NoButton, Qt::NoButton);
        fineRunMouse(step, QEvent::MouseButtonPress, QPointF(200, 300), Qt::LeftButton, Qt::LeftButton);
        fineRunMouse(step, QEvent::MouseMove, QPointF(220, 340), Qt::NoButton, Qt::LeftButton);
        fineRunMouse(step, QEvent::MouseButtonRelease, QPointF(220, 340), Qt::LeftButton, Qt::NoButton);
        ASSERT_TRUE(fineRunIdle(step));
        ASSERT_EQ(fineRunRecords(pivot), 6);
        EXPECT_NE(samplesOf(pivot->current()), redEyed) << "the clone stroke painted";

        manip.undoAction->trigger();
        ASSERT_TRUE(fineRunIdle(step));
        ASSERT_TRUE(uitest::waitFor([&] { return manip.undoAction->isEnabled(); }));
        manip.undoAction->trigger();
        ASSERT_TRUE(fineRunIdle(step));
        EXPECT_EQ(samplesOf(pivot->current()), cropped);
        ASSERT_TRUE(uitest::waitFor([&] { return manip.redoAction->isEnabled(); }));
        manip.redoAction->trigger();
        ASSERT_TRUE(fineRunIdle(step));
        EXPECT_EQ(samplesOf(pivot->current()), redEyed);
        const HDRImage current = pivot->current();
        const std::vector<int> preview = uitest::previewSamples(current);

        const QString path = dir.path() + "/" + run.name;
        const FineTuneControlPanel::DialogRunner savedRunner = FineTuneControlPanel::dialogRunner();
        FineTuneControlPanel::dialogRunner() = [&](QFileDialog* dialog) {
            dialog->selectNameFilter(run.filter);
            emit dialog->filterSelected(dialog->selectedNameFilter());
            dialog->selectFile(path);
            return int(QDialog::Accepted);
        };
        FineRunCloseWatch watch(path);
        step.window().leftDock()->saveCloseButton()->click();
        FineTuneControlPanel::dialogRunner() = savedRunner;
        ASSERT_TRUE(uitest::waitFor([&] { return watch.closes > 0; }));
        EXPECT_EQ(watch.closes, 1);
        EXPECT_GT(watch.sizeAtClose, 0);
        EXPECT_EQ(QFileInfo(path).size(), watch.sizeAtClose) << "nothing written after the close";
        EXPECT_EQ(prompt.questions.size(), 1) << "the 24-bit question";

        if (QString(run.name).endsWith(".tif")) {
            const batchtest::TiffFile tiff = batchtest::readTiff(path);
            ASSERT_TRUE(tiff.read);
            EXPECT_EQ(tiff.warnings, 0);
            EXPECT_EQ(tiff.bits, 8);
            EXPECT_EQ(tiff.samples, 3);
            EXPECT_EQ(int(tiff.width), current.width());
            EXPECT_EQ(int(tiff.height), current.height());
            EXPECT_TRUE(std::equal(tiff.data.begin(), tiff.data.end(), preview.begin(), preview.end()))
                << "the TIFF holds the 8-bit preview";
        } else {
            const batchtest::JpegFile jpeg = batchtest::readJpeg(path);
            ASSERT_TRUE(jpeg.read);
            EXPECT_EQ(jpeg.warnings, 0);
            EXPECT_EQ(jpeg.width, current.width());
            EXPECT_EQ(jpeg.height, current.height());
            EXPECT_EQ(jpeg.components, 3);
            EXPECT_GE(fineRunPsnr(jpeg.data, preview), 30.0);
        }
    }
}
