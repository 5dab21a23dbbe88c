// The fine-tune step's one door to its task queue: one operation per
// adjustment and per retouch tool, each wrapping the options of one change
// with its engine and the pivot into a maker of the right kind and handing it
// to the queue. The step's controller makes dos; its undo and redo objects
// have the same operations and make undos and redos, for the replay of a
// history record. It also queues the final save and suggests one-click
// values. GUI thread only.
#pragma once

#include "app/options/AdjustBrightContrastOptions.h"
#include "app/options/AdjustFillLightClarityOptions.h"
#include "app/options/BlemishFixerOptions.h"
#include "app/options/CloneBrushOptions.h"
#include "app/options/ContinuousOptionsWrapper.h"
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

#include <QString>

class FineTuneHDRImageScenePivot;
class ImageAdjustBrightContrastEngine;
class ImageAdjustFillLightClarityEngine;
class ImageBlemishFixerEngine;
class ImageCloneBrushEngine;
class ImageCropEngine;
class ImageHighPassEngine;
class ImageLocalToneMappingEngine;
class ImageNoiseRemovalEngine;
class ImageRedEyeEngine;
class ImageSmartAdjustEngine;
class ImageStraightenEngine;
class ImageThinifyEngine;
class ImageToothBrushEngine;
class ImageWhiteBalanceEngine;
class PreprocessingTaskQueue;
class RunningTask;

class FineTuneToolsAdjustmentController
{
public:
    virtual ~FineTuneToolsAdjustmentController();
    virtual void asyncQueueThinifyAdjustment(UndoPixelOptionsWrapper<ThinifyOptions> const& options) = 0;
    virtual void asyncQueueBlemishAdjustment(UndoPixelOptionsWrapper<BlemishFixerOptions> const& options) = 0;
    virtual void asyncQueueToothAdjustment(UndoPixelOptionsWrapper<ToothbrushOptions> const& options) = 0;
    virtual void asyncQueueEyeDropAdjustment(UndoPixelOptionsWrapper<EyeDropOptions> const& options) = 0;
    virtual void asyncQueueCropping(UndoPixelOptionsWrapper<CropOptions> const& options) = 0;
    virtual void asyncQueueRedEyeAdjustment(UndoPixelOptionsWrapper<RedEyeOptions> const& options) = 0;
    virtual void asyncQueueStraighten(UndoPixelOptionsWrapper<StraightenOptions> const& options) = 0;
    // Spelled so, as the tool controllers call them.
    virtual void appyCloneBrushAdjustment(CloneBrushStrokeWrapper const& options) = 0;
    virtual void appySuntanBrushAdjustment(UndoPixelOptionsWrapper<SuntanBrushOptions> const& options) = 0;
};

class FineTuneQueueableAdjustmentBaseController
{
public:
    virtual ~FineTuneQueueableAdjustmentBaseController();
    virtual void asyncQueueSmartAdjustment(SmartAdjustOptions const& options) = 0;
    virtual void asyncQueueNoiseRemoval(NoiseRemovalOptions const& options) = 0;
    virtual void asyncQueueBrightContrastAdjustment(int brightness, int contrast) = 0;
    virtual void asyncQueueFillLightClarityAdjustment(int fillLight, int clarity) = 0;
    virtual void asyncQueueApplyWhiteBalance(WhiteBalanceOptions const& options) = 0;
    virtual void asyncQueueApplyHighPass(HighPassOptions const& options) = 0;
    virtual void asyncQueueAdjustLocalToneMapping(LocalToneMappingOptions const& options) = 0;
    // 90 turns clockwise, -90 the other way.
    virtual void asyncQueueRotate(double const& degrees) = 0;
};

class FineTuneQueueableToolsAdjustmentBaseController : public FineTuneQueueableAdjustmentBaseController,
                                                       public FineTuneToolsAdjustmentController
{
};

class FineTuneQueueableAdjustmentController : public FineTuneQueueableToolsAdjustmentBaseController
{
public:
    // Not owned by the caller.
    virtual FineTuneQueueableToolsAdjustmentBaseController* getRedoController() const = 0;
    virtual FineTuneQueueableToolsAdjustmentBaseController* getUndoController() const = 0;
    // Accepted in every state, after every change queued before it; an empty
    // path is dropped.
    virtual void asyncQueueSaveHDRFile(QString const& path) = 0;
    // At once, on the image a one-click do would start from.
    virtual void getSuggestedSmartAdjustOptions(SmartAdjustOptions& options) = 0;
};

// The engines of the adjustments and of straighten and crop; never owned.
class AdjustmentEngines
{
public:
    AdjustmentEngines() = default;
    AdjustmentEngines(AdjustmentEngines const&) = default;
    AdjustmentEngines& operator=(AdjustmentEngines const&) = default;
    ~AdjustmentEngines() = default;

    ImageSmartAdjustEngine* smartAdjust = nullptr;
    ImageNoiseRemovalEngine* noiseRemoval = nullptr;
    ImageAdjustBrightContrastEngine* brightContrast = nullptr;
    ImageAdjustFillLightClarityEngine* fillLightClarity = nullptr;
    ImageWhiteBalanceEngine* whiteBalance = nullptr;
    ImageHighPassEngine* highPass = nullptr;
    ImageLocalToneMappingEngine* localToneMapping = nullptr;
    ImageStraightenEngine* straighten = nullptr;
    ImageCropEngine* crop = nullptr;
};

// The engines of the retouch tools; never owned. The toothbrush engine also
// serves the eye drop, the clone brush engine the suntan brush.
class ToolsEngines
{
public:
    ToolsEngines() = default;
    ToolsEngines(ToolsEngines const&) = default;
    ToolsEngines& operator=(ToolsEngines const&) = default;
    ~ToolsEngines() = default;

    ImageBlemishFixerEngine* blemishFixer = nullptr;
    ImageThinifyEngine* thinify = nullptr;
    ImageToothBrushEngine* toothBrush = nullptr;
    ImageRedEyeEngine* redEye = nullptr;
    ImageCloneBrushEngine* cloneBrush = nullptr;
};

namespace Private {

// All seventeen operations for one task kind. A kind the queue does not take
// now (undo or redo while it works) drops the request.
template <TaskCreateable::TaskType T>
class DefaultFineTuneAsyncAdjustment : public FineTuneQueueableToolsAdjustmentBaseController
{
public:
    DefaultFineTuneAsyncAdjustment(PreprocessingTaskQueue* queue, FineTuneHDRImageScenePivot* pivot,
                                   AdjustmentEngines const& adjustmentEngines, ToolsEngines const& toolsEngines);
    ~DefaultFineTuneAsyncAdjustment() override;

    void asyncQueueSmartAdjustment(SmartAdjustOptions const& options) override;
    void asyncQueueNoiseRemoval(NoiseRemovalOptions const& options) override;
    void asyncQueueBrightContrastAdjustment(int brightness, int contrast) override;
    void asyncQueueFillLightClarityAdjustment(int fillLight, int clarity) override;
    void asyncQueueApplyWhiteBalance(WhiteBalanceOptions const& options) override;
    void asyncQueueApplyHighPass(HighPassOptions const& options) override;
    void asyncQueueAdjustLocalToneMapping(LocalToneMappingOptions const& options) override;
    void asyncQueueRotate(double const& degrees) override;

    void asyncQueueThinifyAdjustment(UndoPixelOptionsWrapper<ThinifyOptions> const& options) override;
    void asyncQueueBlemishAdjustment(UndoPixelOptionsWrapper<BlemishFixerOptions> const& options) override;
    void asyncQueueToothAdjustment(UndoPixelOptionsWrapper<ToothbrushOptions> const& options) override;
    void asyncQueueEyeDropAdjustment(UndoPixelOptionsWrapper<EyeDropOptions> const& options) override;
    void asyncQueueCropping(UndoPixelOptionsWrapper<CropOptions> const& options) override;
    void asyncQueueRedEyeAdjustment(UndoPixelOptionsWrapper<RedEyeOptions> const& options) override;
    void asyncQueueStraighten(UndoPixelOptionsWrapper<StraightenOptions> const& options) override;
    void appyCloneBrushAdjustment(CloneBrushStrokeWrapper const& options) override;
    void appySuntanBrushAdjustment(UndoPixelOptionsWrapper<SuntanBrushOptions> const& options) override;

private:
    // LogicException "null queue"; false when the kind is not available.
    bool admits() const;
    void hand(TaskCreateable* creator);

    PreprocessingTaskQueue* m_queue;
    FineTuneHDRImageScenePivot* m_pivot;
    AdjustmentEngines m_adjustmentEngines;
    ToolsEngines m_toolsEngines;
};

// The save's maker: reads the current image only when its turn comes.
class SavingRunningTaskCreateable : public TaskCreateable
{
public:
    SavingRunningTaskCreateable(FineTuneHDRImageScenePivot* pivot, QString const& path);
    ~SavingRunningTaskCreateable() override;

    TaskType creationType() const override { return Other; }
    RunningTask* create() override;
    bool isAsync() const override { return true; }

private:
    FineTuneHDRImageScenePivot* m_pivot;
    QString m_path;
};

} // namespace Private

class FineTuneAsyncAdjustmentDoingController : public FineTuneQueueableAdjustmentController
{
public:
    FineTuneAsyncAdjustmentDoingController(PreprocessingTaskQueue* queue, FineTuneHDRImageScenePivot* pivot,
                                           AdjustmentEngines const& adjustmentEngines,
                                           ToolsEngines const& toolsEngines);
    ~FineTuneAsyncAdjustmentDoingController() override;
    FineTuneAsyncAdjustmentDoingController(FineTuneAsyncAdjustmentDoingController const&) = delete;
    FineTuneAsyncAdjustmentDoingController& operator=(FineTuneAsyncAdjustmentDoingController const&) = delete;

    void asyncQueueSmartAdjustment(SmartAdjustOptions const& options) override;
    void asyncQueueNoiseRemoval(NoiseRemovalOptions const& options) override;
    void asyncQueueBrightContrastAdjustment(int brightness, int contrast) override;
    void asyncQueueFillLightClarityAdjustment(int fillLight, int clarity) override;
    void asyncQueueApplyWhiteBalance(WhiteBalanceOptions const& options) override;
    void asyncQueueApplyHighPass(HighPassOptions const& options) override;
    void asyncQueueAdjustLocalToneMapping(LocalToneMappingOptions const& options) override;
    void asyncQueueRotate(double const& degrees) override;

    void asyncQueueThinifyAdjustment(UndoPixelOptionsWrapper<ThinifyOptions> const& options) override;
    void asyncQueueBlemishAdjustment(UndoPixelOptionsWrapper<BlemishFixerOptions> const& options) override;
    void asyncQueueToothAdjustment(UndoPixelOptionsWrapper<ToothbrushOptions> const& options) override;
    void asyncQueueEyeDropAdjustment(UndoPixelOptionsWrapper<EyeDropOptions> const& options) override;
    void asyncQueueCropping(UndoPixelOptionsWrapper<CropOptions> const& options) override;
    void asyncQueueRedEyeAdjustment(UndoPixelOptionsWrapper<RedEyeOptions> const& options) override;
    void asyncQueueStraighten(UndoPixelOptionsWrapper<StraightenOptions> const& options) override;
    void appyCloneBrushAdjustment(CloneBrushStrokeWrapper const& options) override;
    void appySuntanBrushAdjustment(UndoPixelOptionsWrapper<SuntanBrushOptions> const& options) override;

    FineTuneQueueableToolsAdjustmentBaseController* getRedoController() const override;
    FineTuneQueueableToolsAdjustmentBaseController* getUndoController() const override;
    void asyncQueueSaveHDRFile(QString const& path) override;
    void getSuggestedSmartAdjustOptions(SmartAdjustOptions& options) override;

private:
    PreprocessingTaskQueue* m_queue;
    Private::DefaultFineTuneAsyncAdjustment<TaskCreateable::Do>* m_do;
    Private::DefaultFineTuneAsyncAdjustment<TaskCreateable::Redo>* m_redo;
    Private::DefaultFineTuneAsyncAdjustment<TaskCreateable::Undo>* m_undo;
    FineTuneHDRImageScenePivot* m_pivot;
};
