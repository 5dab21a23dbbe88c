// Re-rendering the adjustments step's picture from its merged radiance data
// when a setting changes: tone mapping, then optionally white balance and
// vibrancy. The render runs on the pool, either returning at once (the
// result is installed when it arrives) or behind the modal processing dialog.
#pragma once

#include "app/scene/phases/AdjustmentsPivotTrait.h"
#include "app/images/ComposedDataSet.h"
#include "app/base/EngineCallableWrapper.h"
#include "app/images/HDRImage.h"
#include "app/options/OptimizationOptions.h"
#include "app/images/PhaseImage.h"
#include "app/tasks/RunningTask.h"
#include "app/tasks/TaskNotifiee.h"
#include "app/options/WhiteBalanceOptions.h"

#include <QList>
#include <QMetaType>
#include <QRect>
#include <QSharedPointer>
#include <QWeakPointer>

class DefaultPhaseHDRImageScenePivot;
class ImageAutoWhitePointEngine;
class ImageOptimizeEngine;
class ImageVibrancyEngine;
class ImageWhiteBalanceEngine;
struct InitializedPhaseSnapshot;

namespace Private {
class OptimizationAsyncTask;
}

class AsyncAdjustmentsEngineController
{
public:
    virtual ~AsyncAdjustmentsEngineController();

    // Starts a render and returns its notifiee; keep it until its finished()
    // signal, dropping it earlier discards the result.
    virtual QSharedPointer<TaskNotifiee> asyncOptimize(OptimizationOptions const& options,
                                                       WhiteBalanceOptions const& whiteBalance, int vibrance,
                                                       bool applyWhiteBalance, QRect const& rect) = 0;
    virtual QSharedPointer<TaskNotifiee> asyncApplyWhiteBalance(OptimizationOptions const& options,
                                                                WhiteBalanceOptions const& whiteBalance,
                                                                int vibrance, QRect const& rect) = 0;
    // Stores the shown picture's white point in `whiteBalance` (kept even when
    // the render is then cancelled) and renders with it like optimize().
    virtual void applyAutoWhiteBalance(OptimizationOptions const& options, WhiteBalanceOptions* whiteBalance,
                                       int vibrance, QRect const& rect) = 0;
    // The same render behind the modal dialog, installed before it returns.
    virtual void optimize(OptimizationOptions const& options, WhiteBalanceOptions const& whiteBalance, int vibrance,
                          bool applyWhiteBalance, QRect const& rect) = 0;
    // Back to the initial picture.
    virtual void revertToPhase() = 0;
};

class AsyncAdjustmentsEngineCallableWrapper
    : public EngineCallableWrapper<ImageOptimizeEngine, AsyncAdjustmentsEngineController, AdjustmentsPivotTrait>
{
public:
    AsyncAdjustmentsEngineCallableWrapper(ImageOptimizeEngine* optimize, ImageWhiteBalanceEngine* whiteBalance,
                                          ImageVibrancyEngine* vibrancy, ImageAutoWhitePointEngine* autoWhitePoint);

    // The prototype every asynchronous render clones its notifiee from.
    void setNotifiee(QWeakPointer<TaskNotifiee> const& prototype);

    // LogicException "null notifiee", "pivot is null", "calling thread must
    // be same to pivot living thread" or "no initialized image".
    QSharedPointer<TaskNotifiee> asyncOptimize(OptimizationOptions const& options,
                                               WhiteBalanceOptions const& whiteBalance, int vibrance,
                                               bool applyWhiteBalance, QRect const& rect) override;
    QSharedPointer<TaskNotifiee> asyncApplyWhiteBalance(OptimizationOptions const& options,
                                                        WhiteBalanceOptions const& whiteBalance, int vibrance,
                                                        QRect const& rect) override;
    // LogicException "null pivots repo" or "no initialized image";
    // InvalidArgumentException for a null `whiteBalance`; the cancelled
    // dialog gives CancellationException with the pivot unchanged.
    void applyAutoWhiteBalance(OptimizationOptions const& options, WhiteBalanceOptions* whiteBalance, int vibrance,
                               QRect const& rect) override;
    // The checks of asyncOptimize but the notifiee's; a cancel or a failure
    // (CancellationException, HDRException) leaves the pivot unchanged.
    void optimize(OptimizationOptions const& options, WhiteBalanceOptions const& whiteBalance, int vibrance,
                  bool applyWhiteBalance, QRect const& rect) override;
    // LogicException "pivot is null"; the pivot's InvalidArgumentException
    // "no such phase" when it has no Initialized phase.
    void revertToPhase() override;

private:
    // The pivot checks and the task over the pivot's Initialized phase.
    Private::OptimizationAsyncTask* checkedTask(OptimizationOptions const& options,
                                                WhiteBalanceOptions const& whiteBalance, int vibrance,
                                                bool applyWhiteBalance, QRect const& rect) const;
    Private::OptimizationAsyncTask* taskFrom(InitializedPhaseSnapshot const& source,
                                             OptimizationOptions const& options,
                                             WhiteBalanceOptions const& whiteBalance, int vibrance,
                                             bool applyWhiteBalance, QRect const& rect) const;
    // Runs `task` behind the processing dialog and installs its image.
    void runBlocking(Private::OptimizationAsyncTask* task);

    QWeakPointer<TaskNotifiee> m_prototype;
    ImageWhiteBalanceEngine* m_whiteBalance;
    ImageVibrancyEngine* m_vibrancy;
    ImageAutoWhitePointEngine* m_autoWhitePoint;
};

namespace Private {

// Reads only its own copies, so it may run while the GUI thread changes the
// pivot it came from.
class OptimizationAsyncTask : public RunningTask
{
public:
    OptimizationAsyncTask(ImageOptimizeEngine* engine, OptimizationOptions const& options, ComposedDataSet const& data,
                          HDRImage const& initialImage);
    // An explicit output size and depth (the full-size render for step 3).
    OptimizationAsyncTask(ImageOptimizeEngine* engine, OptimizationOptions const& options, ComposedDataSet const& data,
                          QSize const& outputSize, bool sixteenBit);

    // A valid rectangle's size is the output size, else the source's.
    void setOutputRect(QRect const& rect) { m_rect = rect; }
    void setWhiteBalance(ImageWhiteBalanceEngine* engine, WhiteBalanceOptions const& options);
    void setVibrancy(ImageVibrancyEngine* engine, int vibrance);

    // A new PhaseImage* of the Optimized phase; the receiver owns it.
    // HDRException "optimization failed" for a null render.
    QVariant onRunning(QScopedPointer<ProgressDelegate> const& delegate) override;

private:
    bool m_sixteenBit;
    int m_sourceWidth;
    int m_sourceHeight;
    ImageOptimizeEngine* m_engine;
    OptimizationOptions m_options;
    ComposedDataSet m_data;
    ImageVibrancyEngine* m_vibrancy = nullptr;
    int m_vibrance = 0;
    ImageWhiteBalanceEngine* m_whiteBalance = nullptr;
    WhiteBalanceOptions m_whiteBalanceOptions;
    QRect m_rect;
};

} // namespace Private

// Installs finished renders in the step's pivot, which it keeps alive.
class AdjustmentsAsyncTaskNotifiee : public TaskNotifiee
{
    Q_OBJECT
public:
    explicit AdjustmentsAsyncTaskNotifiee(QSharedPointer<DefaultPhaseHDRImageScenePivot> const& pivot);

    TaskNotifiee* clone() override;
    // A PhaseImage* or a QList<PhaseImage*>, installed in order.
    void onRanToCompletion(QVariant const& result) override;

private:
    QSharedPointer<DefaultPhaseHDRImageScenePivot> m_pivot;
};
