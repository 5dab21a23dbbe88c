// Starting a merge from a step window: the sources are merged at a reduced
// size on a pool thread and rendered at full size, and the result replaces
// the pivot's stack (the initialised image below, the rendered one on top).
#pragma once

#include "app/scene/phases/AdjustmentsPivotTrait.h"
#include "app/options/ComposeOptions.h"
#include "app/base/EngineCallableWrapper.h"
#include "app/images/HDRImage.h"
#include "app/merge/ImageComposeEngine.h"
#include "app/images/ImageMasks.h"
#include "app/tasks/RunningTask.h"

#include <QList>
#include <QMetaType>

class AdjustmentsInitializedPhaseImage;
class ComposeEngineCallableWrapper;
class PhaseHDRImageScenePivot;
class PhaseImage;

namespace Private {
class NonDialogComposeEngineCallableWrapper;
}

class ComposeEngineController
{
public:
    virtual ~ComposeEngineController();

    // A failure or a cancel leaves the pivot as it was.
    virtual void compose(QList<HDRImage> const& images, ComposeOptions const& options,
                         QList<ImageMasks> const& masks) = 0;

    // New wrappers bound to `pivot`, each kind over an engine of its own that
    // lives until the program ends; the caller owns the wrapper.
    static ComposeEngineCallableWrapper* acquireDefault(PhaseHDRImageScenePivot* pivot);
    static Private::NonDialogComposeEngineCallableWrapper* acquireNonDialog(PhaseHDRImageScenePivot* pivot);
};

// What a compose task hands back; the receiver owns the record and both
// images.
struct ComposedPhaseImages
{
    AdjustmentsInitializedPhaseImage* m_initialized = nullptr;
    PhaseImage* m_optimized = nullptr;
};

Q_DECLARE_METATYPE(ComposedPhaseImages*)

// With a modal two-part progress dialog (merge, then rendering).
class ComposeEngineCallableWrapper
    : public EngineCallableWrapper<ImageComposeEngine, ComposeEngineController, AdjustmentsPivotTrait>
{
public:
    explicit ComposeEngineCallableWrapper(ImageComposeEngine* engine);

    // LogicException "pivot is null" without a pivot.
    void compose(QList<HDRImage> const& images, ComposeOptions const& options,
                 QList<ImageMasks> const& masks) override;
};

namespace Private {

// The same work on the calling thread, without dialog or progress.
class NonDialogComposeEngineCallableWrapper
    : public EngineCallableWrapper<ImageComposeEngine, ComposeEngineController, AdjustmentsPivotTrait>
{
public:
    explicit NonDialogComposeEngineCallableWrapper(ImageComposeEngine* engine);

    void compose(QList<HDRImage> const& images, ComposeOptions const& options,
                 QList<ImageMasks> const& masks) override;
};

class ComposeRunningTask : public RunningTask
{
public:
    ComposeRunningTask(ImageComposeEngine* engine, QList<HDRImage> const& images, ComposeOptions const& options,
                       QList<ImageMasks> const& masks);
    ~ComposeRunningTask() override;

    // A ComposedPhaseImages* in the variant.
    QVariant onRunning(QScopedPointer<ProgressDelegate> const& delegate) override;

private:
    ImageComposeEngine* m_engine;
    QList<HDRImage> m_images;
    ComposeOptions m_options;
    QList<ImageMasks> m_masks;
};

} // namespace Private

// Installs a task's result in `pivot` and deletes the record.
void installComposedPhaseImages(PhaseHDRImageScenePivot* pivot, ComposedPhaseImages* result);
