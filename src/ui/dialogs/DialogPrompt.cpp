#include "ui/dialogs/DialogPrompt.h"

#include "ui/dialogs/CheckForUpdatesDialog.h"
#include "ui/base/MainWindowLink.h"
#include "ui/base/ModalRunner.h"

#include <QCoreApplication>
#include <QMainWindow>

#include <QMessageBox>
#include <QProgressBar>
#include <QProgressDialog>
#include <QStyle>

#include <memory>

namespace {

class DialogPromptProgress : public UserPrompt::Progress
{
public:
    DialogPromptProgress(const QString& label, int maximum)
        : m_dialog(label, QCoreApplication::translate("DialogPrompt", "Cancel"), 0, maximum, MainWindowLink::window())
    {
        m_dialog.setObjectName(QStringLiteral("filePassProgress"));
        m_dialog.setWindowModality(Qt::ApplicationModal);
        m_dialog.setMinimumDuration(1000);
        m_dialog.setAutoClose(false);
        m_dialog.setAutoReset(false);
        m_dialog.setValue(0);
    }
    // A modal dialog's setValue lets the events run, the Cancel click among them.
    void setValue(int value) override { m_dialog.setValue(value); }
    bool cancelled() override { return m_dialog.wasCanceled(); }

private:
    QProgressDialog m_dialog;
};

} // namespace

void DialogPrompt::inform(Severity severity, const QString& title, const QString& text)
{
    // Over the main window and through the modal runner, as every other
    // box of the prompt.
    QMessageBox box(severity == Critical ? QMessageBox::Critical : QMessageBox::Information, title, text,
                    QMessageBox::Ok, MainWindowLink::window());
    ModalRunner::current().exec(box);
}

bool DialogPrompt::confirm(const QString& title, const QString& text)
{
    // Over the main window, so that the window comes back to the front and
    // takes the keys again once the question is answered.
    QMessageBox box(QMessageBox::Question, title, text, QMessageBox::Yes | QMessageBox::No, MainWindowLink::window());
    box.setDefaultButton(QMessageBox::No);
    box.setEscapeButton(QMessageBox::No);
    ModalRunner::current().exec(box);
    return box.standardButton(box.clickedButton()) == QMessageBox::Yes;
}

UpdateDisplay* DialogPrompt::newUpdateDisplay()
{
    return new CheckForUpdatesDialog(nullptr, nullptr, false, {});
}

std::unique_ptr<UserPrompt::Progress> DialogPrompt::newProgress(const QString& label, int maximum)
{
    return std::make_unique<DialogPromptProgress>(label, maximum);
}

UserPrompt::FileAnswer DialogPrompt::abortRetryIgnore(const QString& title, const QString& text)
{
    QMessageBox box(QMessageBox::Critical, title, text, QMessageBox::Abort | QMessageBox::Retry | QMessageBox::Ignore,
                    MainWindowLink::window());
    box.setDefaultButton(QMessageBox::Retry);
    ModalRunner::current().exec(box);
    // A box closed without a button counts as its escape button, Abort.
    switch (box.standardButton(box.clickedButton())) {
    case QMessageBox::Retry:
        return Retry;
    case QMessageBox::Ignore:
        return Ignore;
    default:
        return Abort;
    }
}

QString DialogPrompt::chooseFolder(const QString& title, const QString& start)
{
    return ModalRunner::current().chooseFolder(MainWindowLink::window(), title, start);
}

DialogBusy::DialogBusy(const QString& label, int maximum, int delayMs, const QString& name)
    : m_dialog(label, QString(), 0, maximum)
{
    m_dialog.setObjectName(name);
    m_dialog.setMinimumDuration(delayMs);
    m_dialog.setCancelButton(nullptr);
    m_dialog.setValue(0);
}

std::unique_ptr<UserPrompt::Busy> DialogBusy::make(const QString& label, int maximum, int delayMs,
                                                   const QString& name)
{
    return std::make_unique<DialogBusy>(label, maximum, delayMs, name);
}

qint64 DialogBusy::paintStep() const
{
    const QProgressBar* bar = m_dialog.findChild<QProgressBar*>();
    const qint64 range = qint64(m_dialog.maximum()) - m_dialog.minimum();
    if (!bar || !m_dialog.isVisible() || !bar->isTextVisible() || bar->format().contains(QLatin1String("%v"))
        || !bar->format().contains(QLatin1String("%p")) || bar->orientation() != Qt::Horizontal)
        return 0;
    const qint64 every = range / 100;
    const int chunk = bar->style()->pixelMetric(QStyle::PM_ProgressBarChunkWidth, nullptr, bar);
    // A move short of `every` must not grow a chunk: the groove lies inside
    // the bar, so the bar's width bounds it.
    if (every > 1 && chunk > 0 && (every - 1) * bar->width() <= qint64(chunk) * range)
        return every;
    return 0;
}
