// Runs the automatic ghost detection over the current images of every merge
// source on a pool thread while the processing dialog is shown.
#pragma once

#include "app/controllers/merge/AutoBrushEngineController.h"
#include "app/base/EngineCallableWrapper.h"
#include "app/merge/ImageAutoBrushEngine.h"
#include "app/tasks/RunningTask.h"

class PhasePivotsRepository;

struct MergePivotTrait
{
    using Manager = PhasePivotsRepository;
};

class AutoBrushEngineCallableWrapper
    : public EngineCallableWrapper<ImageAutoBrushEngine, AutoBrushEngineController, MergePivotTrait>
{
public:
    explicit AutoBrushEngineCallableWrapper(ImageAutoBrushEngine* engine);

    // Throws LogicException "null pivots" without a repository; a cancel
    // (CancellationException) or failure changes nothing.
    QList<PreviewBrushData> apply() override;
};

namespace Private {

class AutoBrushRunningTask : public RunningTask
{
public:
    AutoBrushRunningTask(ImageAutoBrushEngine* engine, QList<HDRImage> const& images);
    ~AutoBrushRunningTask() override;

    // The records as a QVariant of "QList<PreviewBrushData>".
    QVariant onRunning(QScopedPointer<ProgressDelegate> const& delegate) override;

private:
    ImageAutoBrushEngine* m_engine;
    QList<HDRImage> m_images;
};

} // namespace Private
