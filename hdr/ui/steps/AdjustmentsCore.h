// What the adjustments step renders with: its pivot, the notifiee that
// installs preview renders, the five engines, the three controllers handed
// to the control panel, and the full-resolution radiance data the final
// render is made from. GUI thread only.
#pragma once

#include <QSharedPointer>

#include <memory>

class AdjustmentsAsyncTaskNotifiee;
class AdjustmentsHDRImageScenePivot;
class AsyncAdjustmentsEngineCallableWrapper;
class ComposedDataSet;
class DefaultAdjustmentsEngineController;
class HDRFileEngine;
class HDRFileEngineCallableWrapper;
class ImageAutoWhitePointEngine;
class ImageOptimizeEngine;
class ImageVibrancyEngine;
class ImageWhiteBalanceEngine;
class UndoHDRImageScenePivot;

namespace Private {
class FullOptimizationControllerImpl;
}

class AdjustmentsCore
{
public:
    AdjustmentsCore();
    // Waits for the pool first: preset renders read the engines and the
    // pivot from there.
    ~AdjustmentsCore();
    AdjustmentsCore(AdjustmentsCore const&) = delete;
    AdjustmentsCore& operator=(AdjustmentsCore const&) = delete;

    // The caller owns it; sized by the pivot's Initialized image.
    Private::FullOptimizationControllerImpl* createFullOptimizationController(UndoHDRImageScenePivot* target) const;

    AdjustmentsHDRImageScenePivot* pivot() const { return m_pivot.data(); }
    QSharedPointer<AdjustmentsHDRImageScenePivot> const& sharedPivot() const { return m_pivot; }
    ComposedDataSet* dataSet() const { return m_dataSet; }
    DefaultAdjustmentsEngineController* adjustmentsController() const { return m_adjustments; }
    AsyncAdjustmentsEngineCallableWrapper* asyncController() const { return m_async; }
    HDRFileEngineCallableWrapper* fileController() const { return m_file; }
    ImageOptimizeEngine* optimizeEngine() const { return m_optimize; }

private:
    QSharedPointer<AdjustmentsHDRImageScenePivot> m_pivot;
    QSharedPointer<AdjustmentsAsyncTaskNotifiee> m_notifiee;
    ImageOptimizeEngine* m_optimize;
    ImageWhiteBalanceEngine* m_whiteBalance;
    ImageVibrancyEngine* m_vibrancy;
    HDRFileEngine* m_fileEngine;
    ImageAutoWhitePointEngine* m_autoWhitePoint;
    DefaultAdjustmentsEngineController* m_adjustments;
    AsyncAdjustmentsEngineCallableWrapper* m_async;
    HDRFileEngineCallableWrapper* m_file;
    ComposedDataSet* m_dataSet;
};
