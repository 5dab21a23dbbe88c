#include "app/DialogBlockTaskNotifiee.h"

#include "app/DefaultProgressDelegate.h"
#include "app/ProcessingDialog.h"

namespace {
QSharedPointer<ProcessingDialog> makeDialog(QWidget* parent)
{
    return QSharedPointer<ProcessingDialog>(new ProcessingDialog(parent), &QObject::deleteLater);
}
} // namespace

DialogBlockTaskNotifiee::DialogBlockTaskNotifiee(QWidget* parent)
    : m_dialog(makeDialog(parent)), m_range(m_dialog->progressMin(), m_dialog->progressMax())
{
}

ProgressDelegate* DialogBlockTaskNotifiee::acquireDelegate() const
{
    return new DefaultProgressDelegate(m_dialog, m_range);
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
    m_dialog->exec();
}

SequenceDialogBlockTaskNotifiee::SequenceDialogBlockTaskNotifiee(unsigned int parts, QWidget* parent)
    : DialogBlockTaskNotifiee(parent), m_parts(parts)
{
}

ProgressDelegate* SequenceDialogBlockTaskNotifiee::acquireDelegate() const
{
    return new SequenceProgressDelegate(m_parts, m_dialog, m_range);
}
