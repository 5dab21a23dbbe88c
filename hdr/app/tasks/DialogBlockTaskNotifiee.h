// Blocking notifiees that wait inside the modal processing dialog.
#pragma once

#include "app/tasks/ProgressDelegate.h"
#include "app/tasks/TaskNotifiee.h"

#include <QSharedPointer>

#include <atomic>

class DefaultProgressDelegate;
class ProcessingDialog;
class QWidget;

class DialogBlockTaskNotifiee : public BlockTaskNotifiee
{
    Q_OBJECT
public:
    explicit DialogBlockTaskNotifiee(QWidget* parent = nullptr);

    ProgressDelegate* acquireDelegate() const override;
    void onRanToCompletion(QVariant const& result) override;
    void onInterrupted() override;
    void onCancelled() override;
    void onExceptionOccurred(QString const& message) override;
    void onExecuting() override;

    ProcessingDialog* dialog() const { return m_dialog.data(); }

protected:
    ProgressDelegate* handOnCancellation(DefaultProgressDelegate* delegate) const;

    QSharedPointer<ProcessingDialog> m_dialog;
    // The dialog's range, read once in the GUI thread: acquireDelegate() runs
    // on the worker, which must not touch the widget.
    ProgressRange m_range;
    // Set in the GUI thread when the dialog asks for cancellation. A delegate
    // made after that request (the worker had not started yet) would never
    // hear the signal, so acquireDelegate() hands the request on.
    std::atomic<bool> m_cancelRequested{false};
};

// For looped tasks: one progress part per iteration.
class SequenceDialogBlockTaskNotifiee : public DialogBlockTaskNotifiee
{
    Q_OBJECT
public:
    SequenceDialogBlockTaskNotifiee(unsigned int parts, QWidget* parent = nullptr);

    ProgressDelegate* acquireDelegate() const override;

private:
    unsigned int m_parts;
};
