#include "ui/bars/FineTuneQueueableTaskNotifiee.h"

#include "app/scene/history/FineTuneHDRImageScenePivot.h"
#include "app/tasks/DefaultProgressDelegate.h"
#include "app/tasks/PreprocessingTaskQueue.h"
#include "app/scene/history/TaskResultCarrier.h"
#include "core/state/UserPrompt.h"
#include "ui/bars/FineTuneProgressReporter.h"

#include <QCoreApplication>
#include <QDebug>

FineTuneQueueableTaskNotifiee::FineTuneQueueableTaskNotifiee(QSharedPointer<FineTuneProgressReporter> const& reporter,
                                                             QSharedPointer<FineTuneHDRImageScenePivot> const& pivot)
    : m_reporter(reporter), m_pivot(pivot)
{
}

FineTuneQueueableTaskNotifiee::~FineTuneQueueableTaskNotifiee() = default;

void FineTuneQueueableTaskNotifiee::setPreprocessingTaskQueue(PreprocessingTaskQueue* queue)
{
    m_queue = queue;
}

ProgressDelegate* FineTuneQueueableTaskNotifiee::acquireDelegate() const
{
    return new DefaultProgressDelegate(m_reporter, ProgressRange::Default);
}

void FineTuneQueueableTaskNotifiee::onRanToCompletion(QVariant const& result)
{
    if (result.userType() == UndoCommandResultCarrier::metaTypeId()) {
        const UndoCommandResultCarrier carrier = result.value<UndoCommandResultCarrier>();
        m_pivot->setImageUndoCommand(carrier.command(), carrier.image());
    } else if (result.userType() == TaskResultCarrier::metaTypeId()) {
        const TaskResultCarrier carrier = result.value<TaskResultCarrier>();
        if (carrier.type() == TaskCreateable::Undo)
            m_pivot->undo(carrier.image());
        else if (carrier.type() == TaskCreateable::Redo)
            m_pivot->redo(carrier.image());
    } else {
        // The saving task: it has asked the program to close, and its maker
        // stays working so the step's controls stay disabled meanwhile.
        return;
    }
    if (m_queue)
        m_queue->startNextIfPossible();
}

void FineTuneQueueableTaskNotifiee::onCancelled()
{
    revertAndClear();
}

void FineTuneQueueableTaskNotifiee::onExceptionOccurred(QString const& message)
{
    TaskNotifiee::onExceptionOccurred(message);
    qWarning().noquote() << "FineTuneQueueableTaskNotifiee::onExceptionOccurred: task failed:" << message;
    revertAndClear();
    UserPrompt::show(UserPrompt::Critical, QCoreApplication::translate("QObject", "Zandrel HDR"), message);
}

void FineTuneQueueableTaskNotifiee::revertAndClear()
{
    if (!m_queue)
        return;
    TaskCreateable* working = m_queue->workingCreator();
    if (working && working->hasCommandType())
        emit reverted(working->commandType());
    m_queue->clearQueue();
}
