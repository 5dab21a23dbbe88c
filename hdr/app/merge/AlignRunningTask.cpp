#include "app/merge/AlignRunningTask.h"

#include "app/tasks/ProgressDelegate.h"

#include <QMetaType>

namespace Private {

AlignRunningTask::AlignRunningTask(QList<HDRImage> const& images, ImageAlignEngine* engine,
                                   ImageAlignEngine::AlignMethod method, bool autoCrop)
    : m_autoCrop(autoCrop), m_method(method), m_engine(engine), m_images(images)
{
}

AlignRunningTask::~AlignRunningTask() = default;

QVariant AlignRunningTask::onRunning(QScopedPointer<ProgressDelegate> const& delegate)
{
    static const int type = qRegisterMetaType<HDRImages>("HDRImages");
    Q_UNUSED(type);
    return QVariant::fromValue<HDRImages>(m_engine->align(m_images, m_method, m_autoCrop, delegate.data()));
}

} // namespace Private
