#include "RecordReplay.h"

#include "app/controllers/finetune/FineTuneAdjustmentController.h"
#include "app/scene/history/UndoRecords.h"

namespace uitest {

RecordReplay::RecordReplay(UndoRecords* records, FineTuneQueueableAdjustmentController* controller, bool tools)
{
    auto side = [this, controller](bool isUndo) {
        ++m_replayed;
        return isUndo ? controller->getUndoController() : controller->getRedoController();
    };
    connect(records, &UndoRecords::smartAdjustRecordChanged, this,
            [side](SmartAdjustOptions const& o, bool isUndo) { side(isUndo)->asyncQueueSmartAdjustment(o); });
    connect(records, &UndoRecords::noiseRemovalRecordChanged, this,
            [side](NoiseRemovalOptions const& o, bool isUndo) { side(isUndo)->asyncQueueNoiseRemoval(o); });
    connect(records, &UndoRecords::highPassRecordChanged, this,
            [side](HighPassOptions const& o, bool isUndo) { side(isUndo)->asyncQueueApplyHighPass(o); });
    connect(records, &UndoRecords::localToneMappingRecordChanged, this,
            [side](LocalToneMappingOptions const& o, bool isUndo) {
                side(isUndo)->asyncQueueAdjustLocalToneMapping(o);
            });
    connect(records, &UndoRecords::fillLightClarityRecordChanged, this,
            [side](AdjustFillLightClarityOptions const& o, bool isUndo) {
                side(isUndo)->asyncQueueFillLightClarityAdjustment(o.fillLight, o.clarity);
            });
    connect(records, &UndoRecords::whiteBalanceRecordChanged, this,
            [side](WhiteBalanceOptions const& o, bool isUndo) { side(isUndo)->asyncQueueApplyWhiteBalance(o); });
    connect(records, &UndoRecords::brightContrastRecordChanged, this,
            [side](AdjustBrightContrastOptions const& o, bool isUndo) {
                side(isUndo)->asyncQueueBrightContrastAdjustment(o.brightness, o.contrast);
            });
    connect(records, &UndoRecords::rotateRecordChanged, this,
            [side](qreal angle, bool isUndo) { side(isUndo)->asyncQueueRotate(angle); });
    if (!tools)
        return;
    connect(records, &UndoRecords::thinifyRecordChanged, this,
            [side](UndoPixelOptionsWrapper<ThinifyOptions> const& o, bool isUndo) {
                side(isUndo)->asyncQueueThinifyAdjustment(o);
            });
    connect(records, &UndoRecords::blemishRecordChanged, this,
            [side](UndoPixelOptionsWrapper<BlemishFixerOptions> const& o, bool isUndo) {
                side(isUndo)->asyncQueueBlemishAdjustment(o);
            });
    connect(records, &UndoRecords::toothbrushRecordChanged, this,
            [side](UndoPixelOptionsWrapper<ToothbrushOptions> const& o, bool isUndo) {
                side(isUndo)->asyncQueueToothAdjustment(o);
            });
    connect(records, &UndoRecords::eyeDropRecordChanged, this,
            [side](UndoPixelOptionsWrapper<EyeDropOptions> const& o, bool isUndo) {
                side(isUndo)->asyncQueueEyeDropAdjustment(o);
            });
    connect(records, &UndoRecords::cropRecordChanged, this,
            [side](UndoPixelOptionsWrapper<CropOptions> const& o, bool isUndo) { side(isUndo)->asyncQueueCropping(o); });
    connect(records, &UndoRecords::straightenRecordChanged, this,
            [side](UndoPixelOptionsWrapper<StraightenOptions> const& o, bool isUndo) {
                side(isUndo)->asyncQueueStraighten(o);
            });
    connect(records, &UndoRecords::redEyeRecordChanged, this,
            [side](UndoPixelOptionsWrapper<RedEyeOptions> const& o, bool isUndo) {
                side(isUndo)->asyncQueueRedEyeAdjustment(o);
            });
    connect(records, &UndoRecords::suntaBrushRecordChanged, this,
            [side](UndoPixelOptionsWrapper<SuntanBrushOptions> const& o, bool isUndo) {
                side(isUndo)->appySuntanBrushAdjustment(o);
            });
    connect(records, &UndoRecords::cloneBrushRecordChanged, this,
            [side](UndoPixelOptionsWrapper<CloneBrushOptions> const& o, bool isUndo) {
                side(isUndo)->appyCloneBrushAdjustment(CloneBrushStrokeWrapper(o));
            });
}

RecordReplay::~RecordReplay() = default;

} // namespace uitest
