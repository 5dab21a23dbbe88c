#include "app/tasks/DialogBlockTaskNotifiee.h"

#include "app/tasks/DefaultProgressDelegate.h"
#include "app/tasks/ProcessingDialog.h"

#include <QPointer>
#include <QPushButton>

namespace {
QSharedPointer<ProcessingDialog> makeDialog(QWidget* parent)
{
    // The parent widget may go first (a notifiee deleted later than the
    // view it served): then it has deleted the dialog already.
    auto* dialog = new ProcessingDialog(parent);
    return QSharedPointer<ProcessingDialog>(dialog, [guard = QPointer<ProcessingDialog>(dialog)](ProcessingDialog*) {
        if (guard)
            guard->deleteLater();
    });
}
} // namespace

DialogBlockTaskNotifiee::DialogBlockTaskNotifiee(QWidget* parent)
    : m_dialog(makeDialog(parent)), m_range(m_dialog->progressMin(), m_dialog->progressMax())
{
    connect(m_dialog.data(), &ProcessingDialog::tryCancelled, this, [this] { m_cancelRequested = true; },
            Qt::DirectConnection);
}

ProgressDelegate* DialogBlockTaskNotifiee::handOnCancellation(DefaultProgressDelegate* delegate) const
{
    // Checked after the delegate connected itself, so no request falls between.
    if (m_cancelRequested)
        QMetaObject::invokeMethod(delegate, "onCancelled", Qt::DirectConnection);
    return delegate;
}

ProgressDelegate* DialogBlockTaskNotifiee::acquireDelegate() const
{
    return handOnCancellation(new DefaultProgressDelegate(m_dialog, m_range));
}

void DialogBlockTaskNotifiee::onRanToCompletion(QVariant const& result)
{
    BlockTaskNotifiee::onRanToCompletion(result);
    m_dialog->accept();
}

void DialogBlockTaskNotifiee::onInterrupted()
{
    m_dialog->reject();
}

void DialogBlockTaskNotifiee::onCancelled()
{
    m_dialog->reject();
}

void DialogBlockTaskNotifiee::onExceptionOccurred(QString const& message)
{
    BlockTaskNotifiee::onExceptionOccurred(message);
    m_dialog->reject();
}

void DialogBlockTaskNotifiee::onExecuting()
{
    // A notifiee may be executed again: a new run starts uncancelled.
    m_cancelRequested = false;
    m_dialog->cancelButton()->setEnabled(true);
    m_dialog->exec();
}

SequenceDialogBlockTaskNotifiee::SequenceDialogBlockTaskNotifiee(unsigned int parts, QWidget* parent)
    : DialogBlockTaskNotifiee(parent), m_parts(parts)
{
}

ProgressDelegate* SequenceDialogBlockTaskNotifiee::acquireDelegate() const
{
    return handOnCancellation(new SequenceProgressDelegate(m_parts, m_dialog, m_range));
}
