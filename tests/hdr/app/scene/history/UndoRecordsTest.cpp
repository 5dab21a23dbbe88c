// The undo records: which record an undo or a redo hands on and with which
// flag, when an undo is carried out at once, the availability of the actions,
// and the options a cancelled adjustment falls back to.
#include "../../ShellTestSupport.h"

#include "app/scene/history/DataRecordUndoCommand.h"
#include "app/scene/history/FineTuneHDRImageScenePivot.h"
#include "app/scene/history/UndoRecords.h"
#include "app/tasks/PreprocessingTaskQueue.h"
#include "app/tasks/TaskNotifiee.h"

#include <QSharedPointer>
#include <QStringList>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

using hdrtest::filledImage;

QString text(AdjustBrightContrastOptions const& o) { return QString("%1 %2").arg(o.brightness).arg(o.contrast); }
QString text(AdjustFillLightClarityOptions const& o) { return QString("%1 %2").arg(o.fillLight).arg(o.clarity); }
QString text(HighPassOptions const& o) { return QString("%1 %2 %3").arg(o.radius).arg(o.strength).arg(o.modeIndex); }
QString text(LocalToneMappingOptions const& o) { return QString("%1 %2").arg(o.strength()).arg(o.blockSize()); }
QString text(NoiseRemovalOptions const& o)
{
    return QString("%1 %2 %3").arg(o.detail()).arg(o.blending()).arg(o.sharpening());
}
QString text(WhiteBalanceOptions const& o) { return QString("%1 %2").arg(o.temperature()).arg(o.tint()); }
QString text(SmartAdjustOptions const& o) { return QString("%1 %2").arg(o.whitePoint()).arg(o.brightness()); }
template <typename Options>
QString text(UndoPixelOptionsWrapper<Options> const& o)
{
    return QString("at %1,%2").arg(o.origin().x()).arg(o.origin().y());
}

// The queue's outcomes go nowhere: these tests drive the records alone.
class SilentNotifiee : public TaskNotifiee
{
public:
    void onRanToCompletion(QVariant const&) override {}
};

// Every signal of the records as one line of text.
class RecordsRig
{
public:
    FineTuneHDRImageScenePivot pivot;
    QSharedPointer<TaskNotifiee> notifiee = QSharedPointer<SilentNotifiee>::create();
    PreprocessingTaskQueue queue{notifiee};
    UndoRecords records{&queue, &pivot};
    QStringList log;
    HDRImage initial = filledImage(4, 3, Format8Bit, 10);

    RecordsRig()
    {
        pivot.setImageUndoCommand(new UndoCommand(UndoCommand::InitType), initial);
        auto flag = [this](QString const& name) {
            return [this, name](bool on) { log << name + (on ? " on" : " off"); };
        };
        QObject::connect(&records, &UndoRecords::undoEnableChanged, flag("undo"));
        QObject::connect(&records, &UndoRecords::redoEnableChanged, flag("redo"));
        QObject::connect(&records, &UndoRecords::workingEnableChanged, flag("working"));
        QObject::connect(&records, &UndoRecords::initUndo, [this] { log << "init"; });
        QObject::connect(&records, &UndoRecords::rotateRecordChanged,
                         [this](qreal angle, bool isUndo) { log << QString("turn %1 %2").arg(angle).arg(way(isUndo)); });
        record(&UndoRecords::smartAdjustRecordChanged, "smart");
        record(&UndoRecords::noiseRemovalRecordChanged, "noise");
        record(&UndoRecords::highPassRecordChanged, "high pass");
        record(&UndoRecords::localToneMappingRecordChanged, "tone");
        record(&UndoRecords::fillLightClarityRecordChanged, "fill");
        record(&UndoRecords::whiteBalanceRecordChanged, "balance");
        record(&UndoRecords::brightContrastRecordChanged, "bright");
        record(&UndoRecords::thinifyRecordChanged, "thinify");
        record(&UndoRecords::blemishRecordChanged, "blemish");
        record(&UndoRecords::toothbrushRecordChanged, "tooth");
        record(&UndoRecords::eyeDropRecordChanged, "eye drop");
        record(&UndoRecords::cropRecordChanged, "crop");
        record(&UndoRecords::straightenRecordChanged, "straighten");
        record(&UndoRecords::cloneBrushRecordChanged, "clone");
        record(&UndoRecords::suntaBrushRecordChanged, "suntan");
        record(&UndoRecords::redEyeRecordChanged, "red eye");
        reverted(&UndoRecords::smartAdjustOptionsReverted, "smart");
        reverted(&UndoRecords::noiseRemovalOptionsReverted, "noise");
        reverted(&UndoRecords::highPassOptionsReverted, "high pass");
        reverted(&UndoRecords::localToneMappingOptionsReverted, "tone");
        reverted(&UndoRecords::fillLightClarityOptionsReverted, "fill");
        reverted(&UndoRecords::whiteBalanceOptionsReverted, "balance");
        reverted(&UndoRecords::brightContrastOptionsReverted, "bright");
    }

    static QString way(bool isUndo) { return isUndo ? "undo" : "redo"; }

    template <typename Options>
    void record(void (UndoRecords::*signal)(Options, bool), QString const& name)
    {
        QObject::connect(&records, signal, [this, name](Options const& options, bool isUndo) {
            log << name + " " + text(options) + " " + way(isUndo);
        });
    }
    template <typename Options>
    void reverted(void (UndoRecords::*signal)(Options), QString const& name)
    {
        QObject::connect(&records, signal,
                         [this, name](Options const& options) { log << "reverted " + name + " " + text(options); });
    }

    // Files a record with a picture of its own, as a completed do does.
    template <typename Options>
    UndoCommand* add(Options const& options, unsigned char value)
    {
        auto* command = new DataRecordUndoCommand<Options>(options);
        pivot.setImageUndoCommand(command, filledImage(4, 3, Format8Bit, value));
        return command;
    }

    int shown() const { return pivot.current().constScanLine(0)[0]; }

    QString undo()
    {
        log.clear();
        records.onUndoTriggered();
        return log.join(", ");
    }
    QString redo()
    {
        log.clear();
        records.onRedoTriggered();
        return log.join(", ");
    }
};

AdjustBrightContrastOptions bright(int b, int c)
{
    AdjustBrightContrastOptions options;
    options.brightness = b;
    options.contrast = c;
    return options;
}

template <typename Options>
UndoPixelOptionsWrapper<Options> at(int x, int y)
{
    return UndoPixelOptionsWrapper<Options>(Options(), HDRPixels(), QPoint(x, y));
}

TEST(UndoRecordsTest, WhatUndoAndRedoHandOn)
{
    struct Case
    {
        const char* name;
        std::function<void(RecordsRig&)> history;
        const char* undo;
        int shownAfterUndo; // -1: the pivot is not touched
        const char* redo;   // after the undo has been applied
    };
    const std::vector<Case> cases{
        {"initial record only", [](RecordsRig&) {}, "", -1, ""},
        {"a run of brightness: the record before is recomputed",
         [](RecordsRig& r) {
             r.add(bright(5, 6), 20);
             r.add(bright(7, 8), 30);
         },
         "bright 5 6 undo", -1, "bright 7 8 redo"},
        {"the first record after the initial one: at once, back to the start",
         [](RecordsRig& r) { r.add(bright(5, 6), 20); }, "redo on, undo off, init", 10, "bright 5 6 redo"},
        {"across kinds: at once, to the image the history keeps",
         [](RecordsRig& r) {
             r.add(WhiteBalanceOptions(), 40);
             r.add(bright(5, 6), 50);
         },
         "redo on", 40, "bright 5 6 redo"},
        {"red-eye clicks: the record taken back",
         [](RecordsRig& r) {
             r.add(at<RedEyeOptions>(1, 1), 20);
             r.add(at<RedEyeOptions>(2, 2), 30);
         },
         "red eye at 2,2 undo", -1, "red eye at 2,2 redo"},
        {"a pixel record over a data record",
         [](RecordsRig& r) {
             r.add(bright(5, 6), 20);
             r.add(at<CropOptions>(0, 0), 30);
         },
         "crop at 0,0 undo", -1, "crop at 0,0 redo"},
        {"a clone stroke over the initial record",
         [](RecordsRig& r) { r.add(at<CloneBrushOptions>(3, 1), 20); }, "clone at 3,1 undo", -1,
         "clone at 3,1 redo"},
        {"two right turns: the one undone turns back",
         [](RecordsRig& r) {
             r.add(90.0, 20);
             r.add(90.0, 30);
         },
         "turn -90 undo", -1, "turn 90 redo"},
        {"a left turn after a right one",
         [](RecordsRig& r) {
             r.add(90.0, 20);
             r.add(-90.0, 30);
         },
         "turn 90 undo", -1, "turn -90 redo"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        RecordsRig rig;
        c.history(rig);
        UndoCommand* before = rig.pivot.peekCurrentCommand();
        const int shownBefore = rig.shown();
        EXPECT_EQ(rig.undo(), c.undo);
        if (c.shownAfterUndo < 0) {
            EXPECT_EQ(rig.pivot.peekCurrentCommand(), before) << "an undo by task leaves the history for the task";
            EXPECT_EQ(rig.shown(), shownBefore);
            if (rig.pivot.canUndo()) // the task's image, as the replay would bring it
                rig.pivot.undo(rig.pivot.peekUndoImage());
        } else {
            EXPECT_EQ(rig.shown(), c.shownAfterUndo);
        }
        EXPECT_EQ(rig.redo(), c.redo);
    }
}

TEST(UndoRecordsTest, AvailabilityFollowsQueueAndHistory)
{
    RecordsRig rig;
    rig.queue.start();
    EXPECT_EQ(rig.log.join(", "), "undo off, redo off");
    rig.log.clear();
    emit rig.queue.statusChanged(TaskCreateable::Undo, true);
    emit rig.queue.statusChanged(TaskCreateable::Redo, true);
    emit rig.queue.statusChanged(TaskCreateable::Do, true);
    emit rig.queue.statusChanged(TaskCreateable::Other, true);
    EXPECT_EQ(rig.log.join(", "), "undo off, redo off") << "only the initial record: nothing to undo or redo";
    rig.add(bright(1, 1), 20);
    rig.log.clear();
    emit rig.queue.statusChanged(TaskCreateable::Undo, true);
    emit rig.queue.statusChanged(TaskCreateable::Redo, true);
    emit rig.queue.workingStatusChanged(true);
    EXPECT_EQ(rig.log.join(", "), "undo on, redo off, working on");
    EXPECT_FALSE(rig.records.canUndo()) << "the queue does not take an undo now";
    rig.queue.waitTillFinish();
}

// An undo across kinds is carried out at once and moves the queue on; while a
// task works that would end the working maker under its running task.
TEST(UndoRecordsTest, NoUndoWhileATaskWorks)
{
    RecordsRig rig;
    rig.add(WhiteBalanceOptions(), 40);
    rig.add(bright(5, 6), 50);
    struct Working : TaskCreateable
    {
        TaskType creationType() const override { return Other; }
        RunningTask* create() override { return nullptr; }
        bool isAsync() const override { return true; }
    };
    rig.queue.queue(new Working);
    ASSERT_TRUE(rig.queue.isWorking());
    EXPECT_EQ(rig.undo(), "");
    EXPECT_EQ(rig.shown(), 50);
    EXPECT_TRUE(rig.queue.isWorking());
    rig.queue.clearQueue();
    EXPECT_EQ(rig.undo(), "redo on");
    EXPECT_EQ(rig.shown(), 40);
}

TEST(UndoRecordsTest, CancelledAdjustmentFallsBackToItsLastRecord)
{
    // The defaults stand when no record of the kind is on the undo side.
    struct Case
    {
        unsigned int type;
        const char* fresh;
        std::function<void(RecordsRig&)> record;
        const char* recorded;
    };
    const std::vector<Case> cases{
        {DataRecordUndoCommand<AdjustBrightContrastOptions>::Type, "reverted bright 0 0",
         [](RecordsRig& r) { r.add(bright(3, 4), 20); }, "reverted bright 7 8"},
        {DataRecordUndoCommand<HighPassOptions>::Type, "reverted high pass 10 70 1",
         [](RecordsRig& r) { r.add(HighPassOptions{2.5, 30, 0}, 20); }, "reverted high pass 2.5 30 0"},
        {DataRecordUndoCommand<AdjustFillLightClarityOptions>::Type, "reverted fill 0 0",
         [](RecordsRig& r) { r.add(AdjustFillLightClarityOptions{12, -5}, 20); }, "reverted fill 12 -5"},
        {DataRecordUndoCommand<LocalToneMappingOptions>::Type, "reverted tone 0 1",
         [](RecordsRig& r) { r.add(LocalToneMappingOptions(0.5, 4), 20); }, "reverted tone 0.5 4"},
        {DataRecordUndoCommand<NoiseRemovalOptions>::Type, "reverted noise 50 70 0",
         [](RecordsRig& r) { r.add(NoiseRemovalOptions().setDetail(20).setBlending(90), 20); },
         "reverted noise 20 90 0"},
        {DataRecordUndoCommand<WhiteBalanceOptions>::Type, "reverted balance 6500 0",
         [](RecordsRig& r) {
             WhiteBalanceOptions options;
             options.setTemperature(4000);
             options.setTint(7);
             r.add(options, 20);
         },
         "reverted balance 4000 7"},
        {DataRecordUndoCommand<SmartAdjustOptions>::Type, "reverted smart 100 0",
         [](RecordsRig& r) {
             SmartAdjustOptions options;
             options.setWhitePoint(90);
             options.setBrightness(12);
             r.add(options, 20);
         },
         "reverted smart 90 12"},
        {DataRecordUndoCommand<double>::Type, "", [](RecordsRig& r) { r.add(90.0, 20); }, ""},
        {DataRecordUndoCommand<UndoPixelOptionsWrapper<RedEyeOptions> >::Type, "",
         [](RecordsRig& r) { r.add(at<RedEyeOptions>(1, 1), 20); }, ""},
        {DataRecordUndoCommand<CloneBrushStrokeWrapper>::Type, "", [](RecordsRig&) {}, ""},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.type);
        RecordsRig rig;
        rig.records.onRevertTriggered(c.type);
        EXPECT_EQ(rig.log.join(", "), c.fresh);
        rig.log.clear();
        c.record(rig);
        // Another kind and, for brightness, a later record of the same kind
        // on top: the latest of the kind counts.
        rig.add(90.0, 60);
        if (c.type == DataRecordUndoCommand<AdjustBrightContrastOptions>::Type)
            rig.add(bright(7, 8), 70);
        rig.records.onRevertTriggered(c.type);
        EXPECT_EQ(rig.log.join(", "), c.recorded);
    }
    // The redo side is not searched.
    RecordsRig rig;
    rig.add(WhiteBalanceOptions(), 20);
    rig.add(bright(3, 4), 30);
    rig.records.onUndoTriggered();
    rig.log.clear();
    rig.records.onRevertTriggered(DataRecordUndoCommand<AdjustBrightContrastOptions>::Type);
    EXPECT_EQ(rig.log.join(", "), "reverted bright 0 0");
}

TEST(UndoRecordsTest, PixelRecordOfAnotherKindIsNotHandedOn)
{
    UndoPixelOptionsWrapper<RedEyeOptions> wrapper = at<RedEyeOptions>(9, 9);
    DataRecordUndoCommand<UndoPixelOptionsWrapper<CropOptions> > crop{at<CropOptions>(1, 1)};
    DataRecordUndoCommand<UndoPixelOptionsWrapper<RedEyeOptions> > redEye{at<RedEyeOptions>(4, 5)};
    EXPECT_FALSE(undo<RedEyeOptions>(&crop, &redEye, true, wrapper));
    EXPECT_FALSE(undo<RedEyeOptions>(&redEye, nullptr, false, wrapper));
    EXPECT_EQ(wrapper.origin(), QPoint(9, 9));
    EXPECT_TRUE(undo<RedEyeOptions>(&redEye, &crop, true, wrapper));
    EXPECT_EQ(wrapper.origin(), QPoint(4, 5));
}

} // namespace
