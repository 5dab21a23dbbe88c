// Receives the outcome of every fine-tune task on the GUI thread: files the
// result with the scene pivot and moves the queue on; after a cancellation or
// a failure it reverts the cancelled kind's controls and clears the queue.
#pragma once

#include "app/base/UndoCommand.h"
#include "app/tasks/TaskNotifiee.h"

#include <QSharedPointer>

class FineTuneHDRImageScenePivot;
class FineTuneProgressReporter;
class PreprocessingTaskQueue;

class FineTuneQueueableTaskNotifiee : public TaskNotifiee
{
    Q_OBJECT
public:
    FineTuneQueueableTaskNotifiee(QSharedPointer<FineTuneProgressReporter> const& reporter,
                                  QSharedPointer<FineTuneHDRImageScenePivot> const& pivot);
    ~FineTuneQueueableTaskNotifiee() override;

    void setPreprocessingTaskQueue(PreprocessingTaskQueue* queue);

    // Worker thread, once per queued task; the caller owns the delegate.
    ProgressDelegate* acquireDelegate() const override;
    void onRanToCompletion(QVariant const& result) override;
    void onCancelled() override;
    // A failure other than exhausted memory (which arrives as a cancellation)
    // would otherwise leave its maker working and the step frozen: it ends
    // like a cancellation and the user is told why.
    void onExceptionOccurred(QString const& message) override;

signals:
    void reverted(UndoCommand::CommandType type);

private:
    void revertAndClear();

    QSharedPointer<FineTuneProgressReporter> m_reporter;
    QSharedPointer<FineTuneHDRImageScenePivot> m_pivot;
    PreprocessingTaskQueue* m_queue = nullptr;
};
