#include "app/controllers/merge/AlignEngineCallableWrapper.h"

#include "app/merge/AlignRunningTask.h"
#include "app/tasks/DialogBlockTaskNotifiee.h"
#include "app/base/HDRException.h"
#include "app/scene/sources/MergeEnhancementManager.h"
#include "app/scene/phases/PhaseHDRImageScenePivot.h"
#include "app/images/PhaseImage.h"
#include "app/tasks/RunnableTask.h"

#include <QObject>

AlignEngineCallableWrapper::AlignEngineCallableWrapper(ImageAlignEngine* engine) : EngineCallableWrapper(engine) {}

void AlignEngineCallableWrapper::align(AlignMethod method, bool autoCrop)
{
    if (!m_manager)
        throw LogicException(QStringLiteral("null pivots repo"));
    const QList<HDRImage> images = m_manager->allHDRImages();
    if (images.isEmpty())
        throw LogicException(QStringLiteral("empty images"));
    const QSharedPointer<BlockTaskNotifiee> notifiee(new DialogBlockTaskNotifiee(nullptr), &QObject::deleteLater);
    const QVariant result = RunnableTask::blockRun(
        new Private::AlignRunningTask(images, m_engine, ImageAlignEngine::AlignMethod(method), autoCrop), notifiee);
    const HDRImages aligned = result.value<HDRImages>();
    const QList<PhaseHDRImageScenePivot*> pivots = m_manager->allPivots();
    for (int i = 0; i < pivots.size() && i < aligned.size(); ++i)
        pivots[i]->setImage(new PhaseImage(aligned[i], MergeEnginePhases::Aligned));
    m_manager->updateMainPivotImages();
}

void AlignEngineCallableWrapper::revertAlignment()
{
    if (!m_manager || m_manager->allPivots().isEmpty())
        throw LogicException(QStringLiteral("empty pivots"));
    for (PhaseHDRImageScenePivot* pivot : m_manager->allPivots())
        pivot->revertByPhase(MergeEnginePhases::Aligned);
    m_manager->updateMainPivotImages();
}
