#include "ui/steps/AdjustmentsCore.h"

#include "app/adjust/ImageAutoWhitePointEngine.h"
#include "app/adjust/ImageOptimizeEngine.h"
#include "app/adjust/ImageVibrancyEngine.h"
#include "app/adjust/ImageWhiteBalanceEngine.h"
#include "app/controllers/adjust/AdjustmentsComposeControllers.h"
#include "app/controllers/adjust/AdjustmentsEngineController.h"
#include "app/controllers/adjust/AsyncAdjustmentsEngineController.h"
#include "app/controllers/adjust/HDRFileEngineCallableWrapper.h"
#include "app/images/ComposedDataSet.h"
#include "app/merge/HDRFileEngine.h"
#include "app/scene/phases/AdjustmentsHDRImageScenePivot.h"
#include "app/scene/phases/AdjustmentsInitializedPhaseImage.h"

#include <QThreadPool>

AdjustmentsCore::AdjustmentsCore()
    : m_pivot(new AdjustmentsHDRImageScenePivot),
      m_notifiee(new AdjustmentsAsyncTaskNotifiee(m_pivot.staticCast<DefaultPhaseHDRImageScenePivot>())),
      m_optimize(new ImageOptimizeEngine), m_whiteBalance(new ImageWhiteBalanceEngine),
      m_vibrancy(new ImageVibrancyEngine), m_fileEngine(new HDRFileEngine),
      m_autoWhitePoint(new ImageAutoWhitePointEngine),
      m_adjustments(new DefaultAdjustmentsEngineController(m_optimize, m_whiteBalance, m_vibrancy)),
      m_async(new AsyncAdjustmentsEngineCallableWrapper(m_optimize, m_whiteBalance, m_vibrancy, m_autoWhitePoint)),
      m_file(new HDRFileEngineCallableWrapper(m_fileEngine)), m_dataSet(new ComposedDataSet)
{
    m_async->setNotifiee(m_notifiee.staticCast<TaskNotifiee>().toWeakRef());
    PhaseHDRImageScenePivot* pivot = m_pivot.data();
    m_adjustments->setScenePivot(pivot);
    m_async->setScenePivot(pivot);
    m_file->setScenePivot(pivot);
}

AdjustmentsCore::~AdjustmentsCore()
{
    QThreadPool::globalInstance()->waitForDone();
    delete m_adjustments;
    delete m_async;
    delete m_file;
    delete m_optimize;
    delete m_whiteBalance;
    delete m_vibrancy;
    delete m_fileEngine;
    delete m_autoWhitePoint;
    delete m_dataSet;
}

Private::FullOptimizationControllerImpl* AdjustmentsCore::createFullOptimizationController(
    UndoHDRImageScenePivot* target) const
{
    QSize size;
    if (auto* initialized = dynamic_cast<AdjustmentsInitializedPhaseImage*>(
            m_pivot->phaseImageByPhase(PhaseHDRImageScenePivot::Initialized)))
        size = initialized->sourceSize();
    return new Private::FullOptimizationControllerImpl(target, *m_dataSet, m_optimize, m_vibrancy, m_whiteBalance,
                                                       size);
}
