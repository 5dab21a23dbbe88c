#include "app/controllers/merge/AutoBrushEngineCallableWrapper.h"

#include "app/tasks/DialogBlockTaskNotifiee.h"
#include "app/base/HDRException.h"
#include "app/scene/sources/PhasePivotsRepository.h"
#include "app/tasks/ProgressDelegate.h"
#include "app/tasks/RunnableTask.h"

#include <QObject>

AutoBrushEngineController::~AutoBrushEngineController() = default;

AutoBrushEngineCallableWrapper::AutoBrushEngineCallableWrapper(ImageAutoBrushEngine* engine)
    : EngineCallableWrapper(engine)
{
}

QList<PreviewBrushData> AutoBrushEngineCallableWrapper::apply()
{
    if (!m_manager)
        throw LogicException(QStringLiteral("null pivots"));
    const QSharedPointer<BlockTaskNotifiee> notifiee(new DialogBlockTaskNotifiee(nullptr), &QObject::deleteLater);
    const QVariant result =
        RunnableTask::blockRun(new Private::AutoBrushRunningTask(m_engine, m_manager->allHDRImages()), notifiee);
    return qvariant_cast<QList<PreviewBrushData>>(result);
}

namespace Private {

AutoBrushRunningTask::AutoBrushRunningTask(ImageAutoBrushEngine* engine, QList<HDRImage> const& images)
    : m_engine(engine), m_images(images)
{
}

AutoBrushRunningTask::~AutoBrushRunningTask() = default;

QVariant AutoBrushRunningTask::onRunning(QScopedPointer<ProgressDelegate> const& delegate)
{
    registerPreviewBrushDataList();
    return QVariant::fromValue(m_engine->apply(m_images, delegate.data()));
}

} // namespace Private
