#include "app/tasks/ProcessingDialog.h"

#include "app/base/EventHandOff.h"
#include "app/tasks/ProgressEvent.h"
#include "ui_ProcessingDialog.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QKeyEvent>

ProcessingDialog::ProcessingDialog(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowCloseButtonHint),
      m_ui(std::make_unique<Ui_ProcessingDialog>())
{
    m_ui->setupUi(this);
    connect(m_ui->cancelPushButton, &QPushButton::clicked, this, &ProcessingDialog::onCancelClicked);
}

ProcessingDialog::~ProcessingDialog() = default;

int ProcessingDialog::progressMin() const
{
    return m_ui->progressBar->minimum();
}

int ProcessingDialog::progressMax() const
{
    return m_ui->progressBar->maximum();
}

QProgressBar* ProcessingDialog::progressBar() const
{
    return m_ui->progressBar;
}

QPushButton* ProcessingDialog::cancelButton() const
{
    return m_ui->cancelPushButton;
}

void ProcessingDialog::notifyProgressValueChanged(int value)
{
    m_ui->progressBar->setValue(value);
}

void ProcessingDialog::onCancelClicked()
{
    m_ui->cancelPushButton->setEnabled(false);
    emit tryCancelled();
}

bool ProcessingDialog::event(QEvent* event)
{
    receiveHandedOffEvent(event);
    const QEvent::Type type = event->type();
    if (isRegisteredEventType(type, ProgressEvent::ChangedType) ||
        isRegisteredEventType(type, ProgressEvent::FinishedType) ||
        isRegisteredEventType(type, SequenceProgressEvent::PieceChangedType) ||
        isRegisteredEventType(type, SequenceProgressEvent::PieceFinishedType)) {
        m_ui->progressBar->setValue(static_cast<ProgressEvent*>(event)->value());
        event->accept();
        return true;
    }
    return QWidget::event(event);
}

void ProcessingDialog::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape || event->matches(QKeySequence::Close) ||
        event->matches(QKeySequence::Quit)) {
        QCoreApplication::postEvent(this, new QCloseEvent);
        return;
    }
    QDialog::keyPressEvent(event);
}

void ProcessingDialog::closeEvent(QCloseEvent* event)
{
    if (m_closeAllowed) {
        QDialog::closeEvent(event);
        m_closeAllowed = false;
        return;
    }
    m_ui->cancelPushButton->setEnabled(false);
    emit tryCancelled();
    event->ignore();
}

void ProcessingDialog::accept()
{
    m_closeAllowed = true;
    QDialog::accept();
    // Closing by accept/reject sends no close event, so withdraw here too: the
    // next run must not be closable by a key.
    m_closeAllowed = false;
}

void ProcessingDialog::reject()
{
    m_closeAllowed = true;
    QDialog::reject();
    m_closeAllowed = false;
}
