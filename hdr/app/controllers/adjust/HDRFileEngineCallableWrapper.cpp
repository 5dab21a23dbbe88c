#include "app/controllers/adjust/HDRFileEngineCallableWrapper.h"

#include "app/scene/phases/AdjustmentsInitializedPhaseImage.h"
#include "app/base/HDRException.h"
#include "app/scene/phases/PhaseHDRImageScenePivot.h"

#include <QThread>

HDRFileEngineController::~HDRFileEngineController() = default;

HDRFileEngineCallableWrapper::HDRFileEngineCallableWrapper(HDRFileEngine* engine) : EngineCallableWrapper(engine) {}

void HDRFileEngineCallableWrapper::saveToFile(QString const& path)
{
    if (!m_manager)
        throw LogicException(QStringLiteral("pivot is null"));
    if (m_manager->thread() != QThread::currentThread())
        throw LogicException(QStringLiteral("calling thread must be same to pivot living thread"));
    const auto* initialized =
        dynamic_cast<AdjustmentsInitializedPhaseImage*>(m_manager->phaseImageByPhase(PhaseHDRImageScenePivot::Initialized));
    if (!initialized)
        throw LogicException(QStringLiteral("no initialized image"));
    m_engine->writeToFile(path, initialized->dataSet(), nullptr);
}
