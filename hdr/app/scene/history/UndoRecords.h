// Turns the Undo and Redo actions into the options of the record to restore
// or to re-apply, one signal per kind of record with a flag telling undo from
// redo; the receiver queues the same change on the undo or the redo side of
// the adjustment controller. Only an undo that crosses from one kind of
// record to another is carried out here at once. It also passes the queue's
// availability on as the enabled state of the actions, and after a cancelled
// adjustment it hands back the options of that kind's last record.
// GUI thread only; all connections are direct.
#pragma once

#include "app/base/UndoCommand.h"
#include "app/options/AdjustBrightContrastOptions.h"
#include "app/options/AdjustFillLightClarityOptions.h"
#include "app/options/BlemishFixerOptions.h"
#include "app/options/CloneBrushOptions.h"
#include "app/options/CropOptions.h"
#include "app/options/HighPassOptions.h"
#include "app/options/LocalToneMappingOptions.h"
#include "app/options/NoiseRemovalOptions.h"
#include "app/options/RedEyeOptions.h"
#include "app/options/SmartAdjustOptions.h"
#include "app/options/StraightenOptions.h"
#include "app/options/ThinifyOptions.h"
#include "app/options/ToothbrushOptions.h"
#include "app/options/UndoPixelOptionsWrapper.h"
#include "app/options/WhiteBalanceOptions.h"
#include "app/tasks/TaskCreateable.h"

#include <QMap>
#include <QObject>

class PreprocessingTaskQueue;
class UndoHDRImageScenePivot;

class UndoRecords : public QObject
{
    Q_OBJECT
public:
    typedef void (UndoRecords::*RecordHandler)(UndoCommand*, bool);
    typedef void (UndoRecords::*RevertHandler)();

    UndoRecords(PreprocessingTaskQueue* queue, UndoHDRImageScenePivot* pivot);
    ~UndoRecords() override;

    bool canUndo() const;
    bool canRedo() const;

signals:
    void workingEnableChanged(bool enabled);
    void undoEnableChanged(bool enabled);
    void redoEnableChanged(bool enabled);

    void smartAdjustRecordChanged(SmartAdjustOptions options, bool isUndo);
    void noiseRemovalRecordChanged(NoiseRemovalOptions options, bool isUndo);
    void highPassRecordChanged(HighPassOptions options, bool isUndo);
    void localToneMappingRecordChanged(LocalToneMappingOptions options, bool isUndo);
    void fillLightClarityRecordChanged(AdjustFillLightClarityOptions options, bool isUndo);
    void whiteBalanceRecordChanged(WhiteBalanceOptions options, bool isUndo);
    void brightContrastRecordChanged(AdjustBrightContrastOptions options, bool isUndo);
    void thinifyRecordChanged(UndoPixelOptionsWrapper<ThinifyOptions> options, bool isUndo);
    void blemishRecordChanged(UndoPixelOptionsWrapper<BlemishFixerOptions> options, bool isUndo);
    void toothbrushRecordChanged(UndoPixelOptionsWrapper<ToothbrushOptions> options, bool isUndo);
    void eyeDropRecordChanged(UndoPixelOptionsWrapper<EyeDropOptions> options, bool isUndo);
    void cropRecordChanged(UndoPixelOptionsWrapper<CropOptions> options, bool isUndo);
    void rotateRecordChanged(qreal angle, bool isUndo);
    void straightenRecordChanged(UndoPixelOptionsWrapper<StraightenOptions> options, bool isUndo);
    void cloneBrushRecordChanged(UndoPixelOptionsWrapper<CloneBrushOptions> options, bool isUndo);
    // Spelled so: the control panel connects to this name.
    void suntaBrushRecordChanged(UndoPixelOptionsWrapper<SuntanBrushOptions> options, bool isUndo);
    void redEyeRecordChanged(UndoPixelOptionsWrapper<RedEyeOptions> options, bool isUndo);

    // The history is back at its initial record: every control to its reset.
    void initUndo();

    void smartAdjustOptionsReverted(SmartAdjustOptions options);
    void noiseRemovalOptionsReverted(NoiseRemovalOptions options);
    void highPassOptionsReverted(HighPassOptions options);
    void localToneMappingOptionsReverted(LocalToneMappingOptions options);
    void fillLightClarityOptionsReverted(AdjustFillLightClarityOptions options);
    void whiteBalanceOptionsReverted(WhiteBalanceOptions options);
    void brightContrastOptionsReverted(AdjustBrightContrastOptions options);

public slots:
    void onRedoTriggered();
    void onUndoTriggered();
    // After a cancelled task of kind `type`.
    void onRevertTriggered(UndoCommand::CommandType type);

private slots:
    void onStatusChanged(TaskCreateable::TaskType type, bool enabled);

private:
    friend class OnTriggeredForwarder;
    friend class OnRevertedForwarder;

    void onSmartAdjustTriggered(UndoCommand* record, bool isUndo);
    void onNoiseRemovalTriggered(UndoCommand* record, bool isUndo);
    void onHighPassTriggered(UndoCommand* record, bool isUndo);
    void onLocalToneMappingTriggered(UndoCommand* record, bool isUndo);
    void onFillLightClarityTriggered(UndoCommand* record, bool isUndo);
    void onWhiteBalanceTriggered(UndoCommand* record, bool isUndo);
    void onBrightContrastTriggered(UndoCommand* record, bool isUndo);
    void onRotateRecordChanged(UndoCommand* record, bool isUndo);
    void onThinifyTriggered(UndoCommand* record, bool isUndo);
    void onBlemishTriggered(UndoCommand* record, bool isUndo);
    void onToothbrushTriggered(UndoCommand* record, bool isUndo);
    void onEyeDropRecordChanged(UndoCommand* record, bool isUndo);
    void onCropTriggered(UndoCommand* record, bool isUndo);
    void onStraightenTriggered(UndoCommand* record, bool isUndo);
    void onCloneBrushRecordChanged(UndoCommand* record, bool isUndo);
    void onRedEyeRecordChanged(UndoCommand* record, bool isUndo);
    void onSuntaBrushRecordChanged(UndoCommand* record, bool isUndo);

    void onSmartAdjustReverted();
    void onNoiseRemovalReverted();
    void onHighPassReverted();
    void onLocalToneMappingReverted();
    void onFillLightClarityReverted();
    void onWhiteBalanceReverted();
    void onBrightContrastReverted();

    // The options of a data record of the handler's kind, or false.
    template <typename Options>
    static bool optionsOf(UndoCommand* record, Options& options);
    // The options of the latest record of the kind on the undo side, or the
    // kind's defaults.
    template <typename Options>
    Options latestOrDefault() const;

    PreprocessingTaskQueue* m_queue;
    UndoHDRImageScenePivot* m_pivot;
};

// The whole record a pixel handler hands on: on undo the record taken back
// (`current`), whose saved pixels put the image back; on redo the record
// re-applied (`record`). False when the chosen record is missing or of another
// kind, and then `wrapper` is left as it was.
template <typename Options>
bool undo(UndoCommand* current, UndoCommand* record, bool isUndo, UndoPixelOptionsWrapper<Options>& wrapper);

// Record kind -> handler; kinds without an entry do nothing. Filled on first
// use, after the record kinds were registered at start-up.
class OnTriggeredForwarder
{
public:
    static OnTriggeredForwarder const& instance();
    UndoRecords::RecordHandler operator[](unsigned int type) const { return m_handlers.value(type, nullptr); }

private:
    OnTriggeredForwarder();
    QMap<unsigned int, UndoRecords::RecordHandler> m_handlers;
};

class OnRevertedForwarder
{
public:
    static OnRevertedForwarder const& instance();
    UndoRecords::RevertHandler operator[](unsigned int type) const { return m_handlers.value(type, nullptr); }

private:
    OnRevertedForwarder();
    QMap<unsigned int, UndoRecords::RevertHandler> m_handlers;
};
