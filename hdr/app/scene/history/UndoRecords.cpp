#include "app/scene/history/UndoRecords.h"

#include "app/scene/history/DataRecordUndoCommand.h"
#include "app/scene/history/UndoHDRImageScenePivot.h"
#include "app/tasks/PreprocessingTaskQueue.h"

template <typename Options>
bool undo(UndoCommand* current, UndoCommand* record, bool isUndo, UndoPixelOptionsWrapper<Options>& wrapper)
{
    auto* chosen = dynamic_cast<DataRecordUndoCommand<UndoPixelOptionsWrapper<Options> >*>(isUndo ? current : record);
    if (!chosen || chosen->type() != DataRecordUndoCommand<UndoPixelOptionsWrapper<Options> >::Type)
        return false;
    wrapper = chosen->options();
    return true;
}

template bool undo<ThinifyOptions>(UndoCommand*, UndoCommand*, bool, UndoPixelOptionsWrapper<ThinifyOptions>&);
template bool undo<BlemishFixerOptions>(UndoCommand*, UndoCommand*, bool,
                                        UndoPixelOptionsWrapper<BlemishFixerOptions>&);
template bool undo<ToothbrushOptions>(UndoCommand*, UndoCommand*, bool, UndoPixelOptionsWrapper<ToothbrushOptions>&);
template bool undo<EyeDropOptions>(UndoCommand*, UndoCommand*, bool, UndoPixelOptionsWrapper<EyeDropOptions>&);
template bool undo<RedEyeOptions>(UndoCommand*, UndoCommand*, bool, UndoPixelOptionsWrapper<RedEyeOptions>&);
template bool undo<SuntanBrushOptions>(UndoCommand*, UndoCommand*, bool, UndoPixelOptionsWrapper<SuntanBrushOptions>&);
template bool undo<CloneBrushOptions>(UndoCommand*, UndoCommand*, bool, UndoPixelOptionsWrapper<CloneBrushOptions>&);
template bool undo<StraightenOptions>(UndoCommand*, UndoCommand*, bool, UndoPixelOptionsWrapper<StraightenOptions>&);
template bool undo<CropOptions>(UndoCommand*, UndoCommand*, bool, UndoPixelOptionsWrapper<CropOptions>&);

OnTriggeredForwarder const& OnTriggeredForwarder::instance()
{
    static const OnTriggeredForwarder forwarder;
    return forwarder;
}

OnTriggeredForwarder::OnTriggeredForwarder()
{
    m_handlers.insert(DataRecordUndoCommand<SmartAdjustOptions>::Type, &UndoRecords::onSmartAdjustTriggered);
    m_handlers.insert(DataRecordUndoCommand<NoiseRemovalOptions>::Type, &UndoRecords::onNoiseRemovalTriggered);
    m_handlers.insert(DataRecordUndoCommand<HighPassOptions>::Type, &UndoRecords::onHighPassTriggered);
    m_handlers.insert(DataRecordUndoCommand<LocalToneMappingOptions>::Type,
                      &UndoRecords::onLocalToneMappingTriggered);
    m_handlers.insert(DataRecordUndoCommand<AdjustFillLightClarityOptions>::Type,
                      &UndoRecords::onFillLightClarityTriggered);
    m_handlers.insert(DataRecordUndoCommand<WhiteBalanceOptions>::Type, &UndoRecords::onWhiteBalanceTriggered);
    m_handlers.insert(DataRecordUndoCommand<AdjustBrightContrastOptions>::Type,
                      &UndoRecords::onBrightContrastTriggered);
    m_handlers.insert(DataRecordUndoCommand<double>::Type, &UndoRecords::onRotateRecordChanged);
    m_handlers.insert(DataRecordUndoCommand<UndoPixelOptionsWrapper<ThinifyOptions> >::Type,
                      &UndoRecords::onThinifyTriggered);
    m_handlers.insert(DataRecordUndoCommand<UndoPixelOptionsWrapper<BlemishFixerOptions> >::Type,
                      &UndoRecords::onBlemishTriggered);
    m_handlers.insert(DataRecordUndoCommand<UndoPixelOptionsWrapper<ToothbrushOptions> >::Type,
                      &UndoRecords::onToothbrushTriggered);
    m_handlers.insert(DataRecordUndoCommand<UndoPixelOptionsWrapper<EyeDropOptions> >::Type,
                      &UndoRecords::onEyeDropRecordChanged);
    m_handlers.insert(DataRecordUndoCommand<UndoPixelOptionsWrapper<CropOptions> >::Type,
                      &UndoRecords::onCropTriggered);
    m_handlers.insert(DataRecordUndoCommand<UndoPixelOptionsWrapper<StraightenOptions> >::Type,
                      &UndoRecords::onStraightenTriggered);
    m_handlers.insert(DataRecordUndoCommand<UndoPixelOptionsWrapper<CloneBrushOptions> >::Type,
                      &UndoRecords::onCloneBrushRecordChanged);
    m_handlers.insert(DataRecordUndoCommand<UndoPixelOptionsWrapper<RedEyeOptions> >::Type,
                      &UndoRecords::onRedEyeRecordChanged);
    m_handlers.insert(DataRecordUndoCommand<UndoPixelOptionsWrapper<SuntanBrushOptions> >::Type,
                      &UndoRecords::onSuntaBrushRecordChanged);
}

OnRevertedForwarder const& OnRevertedForwarder::instance()
{
    static const OnRevertedForwarder forwarder;
    return forwarder;
}

OnRevertedForwarder::OnRevertedForwarder()
{
    m_handlers.insert(DataRecordUndoCommand<SmartAdjustOptions>::Type, &UndoRecords::onSmartAdjustReverted);
    m_handlers.insert(DataRecordUndoCommand<NoiseRemovalOptions>::Type, &UndoRecords::onNoiseRemovalReverted);
    m_handlers.insert(DataRecordUndoCommand<HighPassOptions>::Type, &UndoRecords::onHighPassReverted);
    m_handlers.insert(DataRecordUndoCommand<LocalToneMappingOptions>::Type, &UndoRecords::onLocalToneMappingReverted);
    m_handlers.insert(DataRecordUndoCommand<AdjustFillLightClarityOptions>::Type,
                      &UndoRecords::onFillLightClarityReverted);
    m_handlers.insert(DataRecordUndoCommand<WhiteBalanceOptions>::Type, &UndoRecords::onWhiteBalanceReverted);
    m_handlers.insert(DataRecordUndoCommand<AdjustBrightContrastOptions>::Type,
                      &UndoRecords::onBrightContrastReverted);
}

UndoRecords::UndoRecords(PreprocessingTaskQueue* queue, UndoHDRImageScenePivot* pivot) : m_queue(queue), m_pivot(pivot)
{
    connect(m_queue, &PreprocessingTaskQueue::statusChanged, this, &UndoRecords::onStatusChanged);
    connect(m_queue, &PreprocessingTaskQueue::workingStatusChanged, this, &UndoRecords::workingEnableChanged);
}

UndoRecords::~UndoRecords() = default;

bool UndoRecords::canUndo() const
{
    return m_pivot->canUndo() && m_queue->canQueue(TaskCreateable::Undo);
}

bool UndoRecords::canRedo() const
{
    return m_pivot->canRedo() && m_queue->canQueue(TaskCreateable::Redo);
}

void UndoRecords::onUndoTriggered()
{
    // While a task works the undo carried out at once below would end the
    // working maker under its running task.
    if (!m_queue->canQueue(TaskCreateable::Undo))
        return;
    UndoCommand* current = m_pivot->peekCurrentCommand();
    UndoCommand* restored = m_pivot->peekUndoCommand();
    if (!current || !restored)
        return;
    if (current->category() == 1) {
        // A pixel record is taken back by its own saved pixels.
        if (RecordHandler handler = OnTriggeredForwarder::instance()[current->type()])
            (this->*handler)(restored, true);
        return;
    }
    if (restored->type() == current->type()) {
        if (RecordHandler handler = OnTriggeredForwarder::instance()[restored->type()])
            (this->*handler)(restored, true);
        return;
    }
    // The first record of a run of data records: the image before the run is
    // kept by the history, so nothing needs computing.
    m_pivot->undo(m_pivot->peekUndoImage());
    emit redoEnableChanged(m_pivot->canRedo());
    m_queue->startNextIfPossible();
    if (restored->type() == UndoCommand::InitType) {
        m_queue->disableUndo();
        emit initUndo();
    }
}

void UndoRecords::onRedoTriggered()
{
    UndoCommand* record = m_pivot->peekRedoCommand();
    if (!record)
        return;
    if (RecordHandler handler = OnTriggeredForwarder::instance()[record->type()])
        (this->*handler)(record, false);
}

void UndoRecords::onRevertTriggered(UndoCommand::CommandType type)
{
    if (RevertHandler handler = OnRevertedForwarder::instance()[type])
        (this->*handler)();
}

void UndoRecords::onStatusChanged(TaskCreateable::TaskType type, bool enabled)
{
    if (type == TaskCreateable::Undo)
        emit undoEnableChanged(enabled && m_pivot->canUndo());
    else if (type == TaskCreateable::Redo)
        emit redoEnableChanged(enabled && m_pivot->canRedo());
}

template <typename Options>
bool UndoRecords::optionsOf(UndoCommand* record, Options& options)
{
    auto* typed = dynamic_cast<DataRecordUndoCommand<Options>*>(record);
    if (!typed || typed->type() != DataRecordUndoCommand<Options>::Type)
        return false;
    options = typed->options();
    return true;
}

template <typename Options>
Options UndoRecords::latestOrDefault() const
{
    Options options;
    optionsOf(m_pivot->findLastestUndoCommand(DataRecordUndoCommand<Options>::Type), options);
    return options;
}

#define ZANDREL_DATA_RECORD_HANDLER(handler, Options, signal)                                                         \
    void UndoRecords::handler(UndoCommand* record, bool isUndo)                                                        \
    {                                                                                                                  \
        Options options;                                                                                               \
        if (optionsOf(record, options))                                                                                \
            emit signal(options, isUndo);                                                                              \
    }

ZANDREL_DATA_RECORD_HANDLER(onSmartAdjustTriggered, SmartAdjustOptions, smartAdjustRecordChanged)
ZANDREL_DATA_RECORD_HANDLER(onNoiseRemovalTriggered, NoiseRemovalOptions, noiseRemovalRecordChanged)
ZANDREL_DATA_RECORD_HANDLER(onHighPassTriggered, HighPassOptions, highPassRecordChanged)
ZANDREL_DATA_RECORD_HANDLER(onLocalToneMappingTriggered, LocalToneMappingOptions, localToneMappingRecordChanged)
ZANDREL_DATA_RECORD_HANDLER(onFillLightClarityTriggered, AdjustFillLightClarityOptions, fillLightClarityRecordChanged)
ZANDREL_DATA_RECORD_HANDLER(onWhiteBalanceTriggered, WhiteBalanceOptions, whiteBalanceRecordChanged)
ZANDREL_DATA_RECORD_HANDLER(onBrightContrastTriggered, AdjustBrightContrastOptions, brightContrastRecordChanged)

#undef ZANDREL_DATA_RECORD_HANDLER

void UndoRecords::onRotateRecordChanged(UndoCommand* record, bool isUndo)
{
    double angle = 0;
    if (!optionsOf(record, angle))
        return;
    if (isUndo) {
        // Undo within a run of turns takes back the turn being undone, which
        // is the current record's, whatever the turn before it was.
        double taken = 0;
        if (!optionsOf(m_pivot->peekCurrentCommand(), taken))
            return;
        angle = -taken;
    }
    emit rotateRecordChanged(angle, isUndo);
}

#define ZANDREL_PIXEL_RECORD_HANDLER(handler, Options, signal)                                                        \
    void UndoRecords::handler(UndoCommand* record, bool isUndo)                                                        \
    {                                                                                                                  \
        UndoPixelOptionsWrapper<Options> wrapper;                                                                      \
        if (undo<Options>(m_pivot->peekCurrentCommand(), record, isUndo, wrapper))                                     \
            emit signal(wrapper, isUndo);                                                                              \
    }

ZANDREL_PIXEL_RECORD_HANDLER(onThinifyTriggered, ThinifyOptions, thinifyRecordChanged)
ZANDREL_PIXEL_RECORD_HANDLER(onBlemishTriggered, BlemishFixerOptions, blemishRecordChanged)
ZANDREL_PIXEL_RECORD_HANDLER(onToothbrushTriggered, ToothbrushOptions, toothbrushRecordChanged)
ZANDREL_PIXEL_RECORD_HANDLER(onEyeDropRecordChanged, EyeDropOptions, eyeDropRecordChanged)
ZANDREL_PIXEL_RECORD_HANDLER(onCropTriggered, CropOptions, cropRecordChanged)
ZANDREL_PIXEL_RECORD_HANDLER(onStraightenTriggered, StraightenOptions, straightenRecordChanged)
ZANDREL_PIXEL_RECORD_HANDLER(onCloneBrushRecordChanged, CloneBrushOptions, cloneBrushRecordChanged)
ZANDREL_PIXEL_RECORD_HANDLER(onRedEyeRecordChanged, RedEyeOptions, redEyeRecordChanged)
ZANDREL_PIXEL_RECORD_HANDLER(onSuntaBrushRecordChanged, SuntanBrushOptions, suntaBrushRecordChanged)

#undef ZANDREL_PIXEL_RECORD_HANDLER

#define ZANDREL_REVERT_HANDLER(handler, Options, signal)                                                              \
    void UndoRecords::handler() { emit signal(latestOrDefault<Options>()); }

ZANDREL_REVERT_HANDLER(onSmartAdjustReverted, SmartAdjustOptions, smartAdjustOptionsReverted)
ZANDREL_REVERT_HANDLER(onNoiseRemovalReverted, NoiseRemovalOptions, noiseRemovalOptionsReverted)
ZANDREL_REVERT_HANDLER(onHighPassReverted, HighPassOptions, highPassOptionsReverted)
ZANDREL_REVERT_HANDLER(onLocalToneMappingReverted, LocalToneMappingOptions, localToneMappingOptionsReverted)
ZANDREL_REVERT_HANDLER(onFillLightClarityReverted, AdjustFillLightClarityOptions, fillLightClarityOptionsReverted)
ZANDREL_REVERT_HANDLER(onWhiteBalanceReverted, WhiteBalanceOptions, whiteBalanceOptionsReverted)
ZANDREL_REVERT_HANDLER(onBrightContrastReverted, AdjustBrightContrastOptions, brightContrastOptionsReverted)

#undef ZANDREL_REVERT_HANDLER
