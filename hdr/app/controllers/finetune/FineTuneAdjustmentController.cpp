#include "app/controllers/finetune/FineTuneAdjustmentController.h"

#include "app/adjust/FineTuneRunningTraits.h"
#include "app/adjust/ImageAdjustBrightContrastEngine.h"
#include "app/adjust/ImageAdjustFillLightClarityEngine.h"
#include "app/adjust/ImageBlemishFixerEngine.h"
#include "app/adjust/ImageCloneBrushEngine.h"
#include "app/adjust/ImageCropEngine.h"
#include "app/adjust/ImageHighPassEngine.h"
#include "app/adjust/ImageLocalToneMappingEngine.h"
#include "app/adjust/ImageNoiseRemovalEngine.h"
#include "app/adjust/ImageRedEyeEngine.h"
#include "app/adjust/ImageSmartAdjustEngine.h"
#include "app/adjust/ImageStraightenEngine.h"
#include "app/adjust/ImageThinifyEngine.h"
#include "app/adjust/ImageToothBrushEngine.h"
#include "app/adjust/ImageWhiteBalanceEngine.h"
#include "app/base/HDRException.h"
#include "app/controllers/finetune/FineTuneTaskCreators.h"
#include "app/scene/history/FineTuneHDRImageScenePivot.h"
#include "app/tasks/PreprocessingTaskQueue.h"

FineTuneToolsAdjustmentController::~FineTuneToolsAdjustmentController() = default;

FineTuneQueueableAdjustmentBaseController::~FineTuneQueueableAdjustmentBaseController() = default;

namespace Private {

template <TaskCreateable::TaskType T>
DefaultFineTuneAsyncAdjustment<T>::DefaultFineTuneAsyncAdjustment(PreprocessingTaskQueue* queue,
                                                                  FineTuneHDRImageScenePivot* pivot,
                                                                  AdjustmentEngines const& adjustmentEngines,
                                                                  ToolsEngines const& toolsEngines)
    : m_queue(queue), m_pivot(pivot), m_adjustmentEngines(adjustmentEngines), m_toolsEngines(toolsEngines)
{
}

template <TaskCreateable::TaskType T>
DefaultFineTuneAsyncAdjustment<T>::~DefaultFineTuneAsyncAdjustment() = default;

template <TaskCreateable::TaskType T>
bool DefaultFineTuneAsyncAdjustment<T>::admits() const
{
    if (!m_queue)
        throw LogicException(QStringLiteral("null queue"));
    return m_queue->canQueue(T);
}

template <TaskCreateable::TaskType T>
void DefaultFineTuneAsyncAdjustment<T>::hand(TaskCreateable* creator)
{
    m_queue->queue(creator);
}

// The adjustments run on the worker thread in all three kinds.
template <typename Engine, typename Options, typename Trait, TaskCreateable::TaskType T>
TaskCreateable* workerMaker(FineTuneHDRImageScenePivot* pivot, Engine* engine, Options const& options)
{
    return new FineTuneTaskCreator<Engine, Options, Trait, T, true>(pivot, engine, options);
}

template <TaskCreateable::TaskType T>
void DefaultFineTuneAsyncAdjustment<T>::asyncQueueSmartAdjustment(SmartAdjustOptions const& options)
{
    if (admits())
        hand(workerMaker<ImageSmartAdjustEngine, SmartAdjustOptions, AdjustmentRunningTrait, T>(
            m_pivot, m_adjustmentEngines.smartAdjust, options));
}

template <TaskCreateable::TaskType T>
void DefaultFineTuneAsyncAdjustment<T>::asyncQueueNoiseRemoval(NoiseRemovalOptions const& options)
{
    if (admits())
        hand(workerMaker<ImageNoiseRemovalEngine, NoiseRemovalOptions, AdjustmentRunningTrait, T>(
            m_pivot, m_adjustmentEngines.noiseRemoval, options));
}

template <TaskCreateable::TaskType T>
void DefaultFineTuneAsyncAdjustment<T>::asyncQueueBrightContrastAdjustment(int brightness, int contrast)
{
    if (!admits())
        return;
    AdjustBrightContrastOptions options;
    options.brightness = brightness;
    options.contrast = contrast;
    hand(workerMaker<ImageAdjustBrightContrastEngine, AdjustBrightContrastOptions, AdjustmentRunningTrait, T>(
        m_pivot, m_adjustmentEngines.brightContrast, options));
}

template <TaskCreateable::TaskType T>
void DefaultFineTuneAsyncAdjustment<T>::asyncQueueFillLightClarityAdjustment(int fillLight, int clarity)
{
    if (!admits())
        return;
    AdjustFillLightClarityOptions options;
    options.fillLight = fillLight;
    options.clarity = clarity;
    hand(workerMaker<ImageAdjustFillLightClarityEngine, AdjustFillLightClarityOptions, AdjustmentRunningTrait, T>(
        m_pivot, m_adjustmentEngines.fillLightClarity, options));
}

template <TaskCreateable::TaskType T>
void DefaultFineTuneAsyncAdjustment<T>::asyncQueueApplyWhiteBalance(WhiteBalanceOptions const& options)
{
    if (admits())
        hand(workerMaker<ImageWhiteBalanceEngine, WhiteBalanceOptions, ApplyRunningTrait, T>(
            m_pivot, m_adjustmentEngines.whiteBalance, options));
}

template <TaskCreateable::TaskType T>
void DefaultFineTuneAsyncAdjustment<T>::asyncQueueApplyHighPass(HighPassOptions const& options)
{
    if (admits())
        hand(workerMaker<ImageHighPassEngine, HighPassOptions, ApplyRunningTrait, T>(
            m_pivot, m_adjustmentEngines.highPass, options));
}

template <TaskCreateable::TaskType T>
void DefaultFineTuneAsyncAdjustment<T>::asyncQueueAdjustLocalToneMapping(LocalToneMappingOptions const& options)
{
    if (admits())
        hand(workerMaker<ImageLocalToneMappingEngine, LocalToneMappingOptions, AdjustmentRunningTrait, T>(
            m_pivot, m_adjustmentEngines.localToneMapping, options));
}

template <TaskCreateable::TaskType T>
void DefaultFineTuneAsyncAdjustment<T>::asyncQueueRotate(double const& degrees)
{
    if (admits())
        hand(workerMaker<void, double, RotateRunningTrait, T>(m_pivot, nullptr, degrees));
}

template <TaskCreateable::TaskType T>
void DefaultFineTuneAsyncAdjustment<T>::asyncQueueThinifyAdjustment(
    UndoPixelOptionsWrapper<ThinifyOptions> const& options)
{
    if (admits())
        hand(SyncAsyncFineTuneTaskCreatorFactory<UndoPixelOptionsRunningTrait<T>, T>::create(
            m_pivot, m_toolsEngines.thinify, options));
}

template <TaskCreateable::TaskType T>
void DefaultFineTuneAsyncAdjustment<T>::asyncQueueBlemishAdjustment(
    UndoPixelOptionsWrapper<BlemishFixerOptions> const& options)
{
    if (admits())
        hand(SyncAsyncFineTuneTaskCreatorFactory<UndoPixelOptionsRunningTrait<T>, T>::create(
            m_pivot, m_toolsEngines.blemishFixer, options));
}

template <TaskCreateable::TaskType T>
void DefaultFineTuneAsyncAdjustment<T>::asyncQueueToothAdjustment(
    UndoPixelOptionsWrapper<ToothbrushOptions> const& options)
{
    if (admits())
        hand(SyncAsyncFineTuneTaskCreatorFactory<UndoPixelOptionsRunningTrait<T>, T>::create(
            m_pivot, m_toolsEngines.toothBrush, options));
}

template <TaskCreateable::TaskType T>
void DefaultFineTuneAsyncAdjustment<T>::asyncQueueEyeDropAdjustment(
    UndoPixelOptionsWrapper<EyeDropOptions> const& options)
{
    if (admits())
        hand(SyncAsyncFineTuneTaskCreatorFactory<UndoPixelOptionsRunningTrait<T>, T>::create(
            m_pivot, m_toolsEngines.toothBrush, options));
}

template <TaskCreateable::TaskType T>
void DefaultFineTuneAsyncAdjustment<T>::asyncQueueCropping(UndoPixelOptionsWrapper<CropOptions> const& options)
{
    if (admits())
        hand(new FineTuneTaskCreator<ImageCropEngine, UndoPixelOptionsWrapper<CropOptions>,
                                     CropUndoPixelOptionsRunningTrait<T>, T, T == TaskCreateable::Do>(
            m_pivot, m_adjustmentEngines.crop, options));
}

template <TaskCreateable::TaskType T>
void DefaultFineTuneAsyncAdjustment<T>::asyncQueueRedEyeAdjustment(
    UndoPixelOptionsWrapper<RedEyeOptions> const& options)
{
    if (admits())
        hand(SyncAsyncFineTuneTaskCreatorFactory<UndoPixelOptionsRunningTrait<T>, T>::create(
            m_pivot, m_toolsEngines.redEye, options));
}

template <TaskCreateable::TaskType T>
void DefaultFineTuneAsyncAdjustment<T>::asyncQueueStraighten(UndoPixelOptionsWrapper<StraightenOptions> const& options)
{
    if (admits())
        hand(new FineTuneTaskCreator<ImageStraightenEngine, UndoPixelOptionsWrapper<StraightenOptions>,
                                     CropUndoPixelOptionsRunningTrait<T>, T, T == TaskCreateable::Do>(
            m_pivot, m_adjustmentEngines.straighten, options));
}

template <TaskCreateable::TaskType T>
void DefaultFineTuneAsyncAdjustment<T>::appyCloneBrushAdjustment(CloneBrushStrokeWrapper const& options)
{
    if (admits())
        hand(new FineTuneTaskCreator<ImageCloneBrushEngine, CloneBrushStrokeWrapper, CloneBrushRunningTrait<T>, T,
                                     false>(m_pivot, m_toolsEngines.cloneBrush, options));
}

template <TaskCreateable::TaskType T>
void DefaultFineTuneAsyncAdjustment<T>::appySuntanBrushAdjustment(
    UndoPixelOptionsWrapper<SuntanBrushOptions> const& options)
{
    if (admits())
        hand(new FineTuneTaskCreator<ImageCloneBrushEngine, UndoPixelOptionsWrapper<SuntanBrushOptions>,
                                     UndoPixelOptionsRunningTrait<T>, T, false>(m_pivot, m_toolsEngines.cloneBrush,
                                                                               options));
}

template class DefaultFineTuneAsyncAdjustment<TaskCreateable::Do>;
template class DefaultFineTuneAsyncAdjustment<TaskCreateable::Undo>;
template class DefaultFineTuneAsyncAdjustment<TaskCreateable::Redo>;

SavingRunningTaskCreateable::SavingRunningTaskCreateable(FineTuneHDRImageScenePivot* pivot, QString const& path)
    : m_pivot(pivot), m_path(path)
{
}

SavingRunningTaskCreateable::~SavingRunningTaskCreateable() = default;

RunningTask* SavingRunningTaskCreateable::create()
{
    return new SavingRunningTask(m_path, m_pivot->current());
}

} // namespace Private

FineTuneAsyncAdjustmentDoingController::FineTuneAsyncAdjustmentDoingController(
    PreprocessingTaskQueue* queue, FineTuneHDRImageScenePivot* pivot, AdjustmentEngines const& adjustmentEngines,
    ToolsEngines const& toolsEngines)
    : m_queue(queue),
      m_do(new Private::DefaultFineTuneAsyncAdjustment<TaskCreateable::Do>(queue, pivot, adjustmentEngines,
                                                                           toolsEngines)),
      m_redo(new Private::DefaultFineTuneAsyncAdjustment<TaskCreateable::Redo>(queue, pivot, adjustmentEngines,
                                                                               toolsEngines)),
      m_undo(new Private::DefaultFineTuneAsyncAdjustment<TaskCreateable::Undo>(queue, pivot, adjustmentEngines,
                                                                               toolsEngines)),
      m_pivot(pivot)
{
}

FineTuneAsyncAdjustmentDoingController::~FineTuneAsyncAdjustmentDoingController()
{
    delete m_do;
    delete m_redo;
    delete m_undo;
}

void FineTuneAsyncAdjustmentDoingController::asyncQueueSmartAdjustment(SmartAdjustOptions const& options)
{
    m_do->asyncQueueSmartAdjustment(options);
}

void FineTuneAsyncAdjustmentDoingController::asyncQueueNoiseRemoval(NoiseRemovalOptions const& options)
{
    m_do->asyncQueueNoiseRemoval(options);
}

void FineTuneAsyncAdjustmentDoingController::asyncQueueBrightContrastAdjustment(int brightness, int contrast)
{
    m_do->asyncQueueBrightContrastAdjustment(brightness, contrast);
}

void FineTuneAsyncAdjustmentDoingController::asyncQueueFillLightClarityAdjustment(int fillLight, int clarity)
{
    m_do->asyncQueueFillLightClarityAdjustment(fillLight, clarity);
}

void FineTuneAsyncAdjustmentDoingController::asyncQueueApplyWhiteBalance(WhiteBalanceOptions const& options)
{
    m_do->asyncQueueApplyWhiteBalance(options);
}

void FineTuneAsyncAdjustmentDoingController::asyncQueueApplyHighPass(HighPassOptions const& options)
{
    m_do->asyncQueueApplyHighPass(options);
}

void FineTuneAsyncAdjustmentDoingController::asyncQueueAdjustLocalToneMapping(LocalToneMappingOptions const& options)
{
    m_do->asyncQueueAdjustLocalToneMapping(options);
}

void FineTuneAsyncAdjustmentDoingController::asyncQueueRotate(double const& degrees)
{
    m_do->asyncQueueRotate(degrees);
}

void FineTuneAsyncAdjustmentDoingController::asyncQueueThinifyAdjustment(
    UndoPixelOptionsWrapper<ThinifyOptions> const& options)
{
    m_do->asyncQueueThinifyAdjustment(options);
}

void FineTuneAsyncAdjustmentDoingController::asyncQueueBlemishAdjustment(
    UndoPixelOptionsWrapper<BlemishFixerOptions> const& options)
{
    m_do->asyncQueueBlemishAdjustment(options);
}

void FineTuneAsyncAdjustmentDoingController::asyncQueueToothAdjustment(
    UndoPixelOptionsWrapper<ToothbrushOptions> const& options)
{
    m_do->asyncQueueToothAdjustment(options);
}

void FineTuneAsyncAdjustmentDoingController::asyncQueueEyeDropAdjustment(
    UndoPixelOptionsWrapper<EyeDropOptions> const& options)
{
    m_do->asyncQueueEyeDropAdjustment(options);
}

void FineTuneAsyncAdjustmentDoingController::asyncQueueCropping(UndoPixelOptionsWrapper<CropOptions> const& options)
{
    m_do->asyncQueueCropping(options);
}

void FineTuneAsyncAdjustmentDoingController::asyncQueueRedEyeAdjustment(
    UndoPixelOptionsWrapper<RedEyeOptions> const& options)
{
    m_do->asyncQueueRedEyeAdjustment(options);
}

void FineTuneAsyncAdjustmentDoingController::asyncQueueStraighten(
    UndoPixelOptionsWrapper<StraightenOptions> const& options)
{
    m_do->asyncQueueStraighten(options);
}

void FineTuneAsyncAdjustmentDoingController::appyCloneBrushAdjustment(CloneBrushStrokeWrapper const& options)
{
    m_do->appyCloneBrushAdjustment(options);
}

void FineTuneAsyncAdjustmentDoingController::appySuntanBrushAdjustment(
    UndoPixelOptionsWrapper<SuntanBrushOptions> const& options)
{
    m_do->appySuntanBrushAdjustment(options);
}

FineTuneQueueableToolsAdjustmentBaseController* FineTuneAsyncAdjustmentDoingController::getRedoController() const
{
    return m_redo;
}

FineTuneQueueableToolsAdjustmentBaseController* FineTuneAsyncAdjustmentDoingController::getUndoController() const
{
    return m_undo;
}

void FineTuneAsyncAdjustmentDoingController::asyncQueueSaveHDRFile(QString const& path)
{
    if (path.isEmpty())
        return;
    if (!m_queue)
        throw LogicException(QStringLiteral("null queue"));
    m_queue->queue(new Private::SavingRunningTaskCreateable(m_pivot, path));
}

void FineTuneAsyncAdjustmentDoingController::getSuggestedSmartAdjustOptions(SmartAdjustOptions& options)
{
    // The image a one-click do would start from: right after another change
    // the run's image is not the one shown.
    options = ImageSmartAdjustEngine::getSuggestedOptions(
        fineTuneStartImage<SmartAdjustOptions, AdjustmentRunningTrait, TaskCreateable::Do>(m_pivot));
}
