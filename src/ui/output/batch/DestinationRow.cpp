#include "ui/output/batch/DestinationRow.h"

#include "core/state/Globals.h"
#include "ui/base/ModalRunner.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalBlocker>

DestinationRow::DestinationRow(QWidget* dialog, QComboBox* combo, QLineEdit* edit, QPushButton* browse)
    : m_dialog(dialog), m_combo(combo), m_edit(edit), m_browse(browse)
{
}

void DestinationRow::setDstMode(int mode)
{
    const QSignalBlocker blocker(m_combo);
    // An index the combo lacks (the export dialog's asking modes) shows no
    // entry at all.
    m_combo->setCurrentIndex(mode < m_combo->count() ? mode : -1);
    m_edit->setEnabled(false);
    m_browse->setEnabled(false);
    switch (mode) {
    case 0:
        m_edit->setText(relativeMemory);
        break;
    case 1:
        m_edit->setEnabled(true);
        m_edit->setText(fixedMemory);
        m_browse->setEnabled(true);
        break;
    case 2:
        forgetPromptedDestination = true;
        break;
    case 3:
        forgetPromptedDestination = false;
        break;
    default:
        break;
    }
}

void DestinationRow::textChanged()
{
    if (m_combo->currentIndex() == 1)
        fixedMemory = m_edit->text();
    else if (m_combo->currentIndex() == 0)
        relativeMemory = m_edit->text();
}

bool DestinationRow::askMakeFixed()
{
    QMessageBox box(QMessageBox::Question, QCoreApplication::translate("DestinationRow", "Confirm Destination Path"),
                    QCoreApplication::translate("DestinationRow",
                                                "You selected a relative destination, but you entered an absolute "
                                                "path.<br>Did you mean to set the destination to fixed?"),
                    QMessageBox::Yes | QMessageBox::No);
    box.setDefaultButton(QMessageBox::Yes);
    ModalRunner::current().exec(box);
    return box.clickedButton() == box.button(QMessageBox::Yes);
}

void DestinationRow::makeFixed(const QString& path)
{
    fixedMemory = path;
    relativeMemory.clear();
    setDstMode(1);
}

void DestinationRow::editingFinished()
{
    const QString cleaned = QDir::cleanPath(m_edit->text());
    if (cleaned != m_edit->text())
        m_edit->setText(cleaned);
    if (!QDir::isAbsolutePath(cleaned) || m_combo->currentIndex() != 0)
        return;
    if (askMakeFixed()) {
        makeFixed(cleaned);
    } else {
        m_edit->setFocus();
        m_edit->selectAll();
    }
}

void DestinationRow::browse()
{
    QString start;
    if (globals) {
        start = globals->settings.value(QStringLiteral("/BatchDir")).toString();
        if (start.isEmpty())
            start = globals->settings.value(QStringLiteral("/LastPrompt/destDirName")).toString();
        if (start.isEmpty())
            start = globals->dbHome.toQString();
    }
    const QString folder = ModalRunner::current().chooseFolder(
        m_dialog, QCoreApplication::translate("DestinationRow", "Select a destination"), start);
    if (folder.isEmpty())
        return;
    setDstMode(1);
    m_edit->setText(folder);
    fixedMemory = folder;
    if (globals)
        globals->settings.setValue(QStringLiteral("/BatchDir"), folder);
}

void DestinationRow::settleBeforeSave()
{
    const QString cleaned = QDir::cleanPath(m_edit->text());
    if (m_combo->currentIndex() != 0 || m_edit->text().isEmpty() || !QDir::isAbsolutePath(cleaned))
        return;
    if (askMakeFixed()) {
        makeFixed(cleaned);
        return;
    }
    // A combo without the asking modes shows no entry and keeps the flag.
    const bool forget = forgetPromptedDestination;
    setDstMode(2);
    if (m_combo->count() <= 2)
        forgetPromptedDestination = forget;
}

quint32 DestinationRow::modeToSave() const
{
    switch (m_combo->currentIndex()) {
    case 0:
        return 0;
    case 1:
        return m_edit->text().isEmpty() ? 2 : 1;
    case 3:
        return 3;
    default:
        return 2;
    }
}

QString DestinationRow::text() const
{
    return m_edit->text();
}
