#include "ui/dialogs/SmallDialogs.h"

#include "core/state/Globals.h"
#include "library/output/Rename.h"
#include "ui/base/ModalRunner.h"

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>
#include <QDebug>
#include <QEvent>

// ---- external application ----

ExternalAppDialog::ExternalAppDialog(QWidget* parent)
    : QDialog(parent)
{
    setupUi(this);
    on_m_clearButton_pressed();
}

void ExternalAppDialog::on_m_clearButton_pressed()
{
    m_appLabel->clear();
    m_argsEdit->setText(QStringLiteral("%1"));
}

void ExternalAppDialog::on_m_defaultButton_pressed()
{
    m_argsEdit->setText(QStringLiteral("%1"));
}

void ExternalAppDialog::on_m_pickButton_pressed()
{
    const QString start = globals ? globals->settings.value(QStringLiteral("/ExternalAppFolder")).toString() : QString();
    const QString file = ModalRunner::current().chooseFile(this, tr("Please choose an External Applicataion to use."),
                                                           start, QStringLiteral("*"));
    if (!file.isEmpty())
        m_appLabel->setText(file);
}

// ---- caption ----

CaptionEditDialog::CaptionEditDialog(QWidget* parent)
    : QDialog(parent)
{
    setupUi(this);
}

void CaptionEditDialog::languageChange()
{
    retranslateUi(this);
}

void CaptionEditDialog::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange)
        languageChange();
    QDialog::changeEvent(event);
}

// ---- job name ----

JobNamePrompt::JobNamePrompt(QWidget* parent, const char* name, bool modal, Qt::WindowFlags flags)
    : QDialog(parent, flags)
{
    if (name)
        setObjectName(QString::fromLatin1(name));
    setModal(modal);
    setupUi(this);

    Rename* renamer = globals ? globals->renamer : nullptr;
    if (!renamer) {
        qDebug() << "Job name dialog couldn't get renamer";
        return;
    }
    QStringList jobs;
    // The session keeps batch output from renaming while the table is read;
    // nothing is used in it, so no counter advances.
    renamer->sessionStart(false, false);
    for (auto it = renamer->counters.constBegin(); it != renamer->counters.constEnd(); ++it) {
        if (it.key().startsWith(QLatin1String("job:")))
            jobs.append(it.key().mid(4));
    }
    renamer->sessionEnd();
    if (!jobs.isEmpty()) {
        m_JobNameCombo->addItems(jobs);
        // No entry is chosen for the user: the edit stays as the owner sets it.
        m_JobNameCombo->setCurrentIndex(-1);
    }
}

void JobNamePrompt::languageChange()
{
    retranslateUi(this);
}

void JobNamePrompt::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange)
        languageChange();
    QDialog::changeEvent(event);
}

QString askFolderName(QWidget* parent, const QString& objectName, const QString& title, const QString& start)
{
    QDialog dialog(parent);
    dialog.setObjectName(objectName);
    dialog.setWindowTitle(title);
    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(new QLabel(QCoreApplication::translate("askFolderName", "Folder name:"), &dialog));
    auto* field = new QLineEdit(start, &dialog);
    field->setObjectName(QStringLiteral("folderName"));
    layout->addWidget(field);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    layout->addWidget(buttons);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    return ModalRunner::current().exec(dialog) == QDialog::Accepted ? field->text() : QString();
}
