#include "ui/frame/HotkeyDialog.h"

#include "core/state/Globals.h"
#include "ui/frame/TarvelMainWindow.h"

#include <QAction>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QShortcut>

HotkeyDialog::HotkeyDialog(QWidget* parent, const char* name, bool modal, Qt::WindowFlags flags)
    : QDialog(parent, flags)
{
    if (name)
        setObjectName(QLatin1String(name));
    setModal(modal);
    setupUi(this);
    connect(m_okButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_cancelButton, &QPushButton::clicked, this, &QDialog::reject);
}

QKeySequence HotkeyDialog::sequence()
{
    return m_complete && m_unique ? m_sequence : QKeySequence();
}

QString HotkeyDialog::buildModifierString()
{
    QString text;
    if (m_ctrl)
        text += tr("Ctrl+");
    if (m_alt)
        text += tr("Alt+");
    if (m_shift)
        text += tr("Shift+");
    return text;
}

bool HotkeyDialog::isUnique(QKeySequence& key)
{
    TarvelMainWindow* main = globals ? globals->mainWindow : nullptr;
    if (!main)
        return true;
    for (QShortcut* each : main->findChildren<QShortcut*>()) {
        if (key.matches(each->key()) == QKeySequence::ExactMatch)
            return false;
    }
    // With Alt the chord may be a menu's mnemonic.
    if (m_alt && main->menuBar()) {
        const QString text = key.toString(QKeySequence::PortableText);
        for (QAction* each : main->menuBar()->actions()) {
            if (!each->menu())
                continue;
            const QString title = each->menu()->title();
            const int amp = title.indexOf(QLatin1Char('&'));
            QChar mnemonic;
            if (amp < 0)
                mnemonic = title.isEmpty() ? QChar() : title.at(0);
            else if (amp + 1 < title.size())
                mnemonic = title.at(amp + 1);
            if (!mnemonic.isNull() && text.contains(QLatin1Char('+') + QString(mnemonic)))
                return false;
        }
    }
    QString holder;
    return !main->hotkeyInUse(key, holder, nullptr);
}

void HotkeyDialog::keyPressEvent(QKeyEvent* event)
{
    const int key = event->key();
    m_complete = key != Qt::Key_Shift && key != Qt::Key_Control && key != Qt::Key_Alt;
    if (key == Qt::Key_Alt)
        m_alt = true;
    else if (key == Qt::Key_Shift)
        m_shift = true;
    else if (key == Qt::Key_Control)
        m_ctrl = true;
    QString text = buildModifierString();
    if (m_complete) {
        // The chord as a key sequence: its portable text keeps keys beyond
        // the local 8-bit set.
        int modifiers = 0;
        if (m_ctrl)
            modifiers |= Qt::CTRL;
        if (m_alt)
            modifiers |= Qt::ALT;
        if (m_shift)
            modifiers |= Qt::SHIFT;
        m_sequence = QKeySequence(modifiers | key);
        text = m_sequence.toString(QKeySequence::PortableText);
        m_unique = isUnique(m_sequence);
        if (!m_unique)
            text += tr(" (already in use)");
    }
    m_okButton->setEnabled(m_unique);
    m_hotkeyLabel->setText(text);
}

void HotkeyDialog::keyReleaseEvent(QKeyEvent* event)
{
    const int key = event->key();
    if (key == Qt::Key_Alt)
        m_alt = false;
    else if (key == Qt::Key_Shift)
        m_shift = false;
    else if (key == Qt::Key_Control)
        m_ctrl = false;
    if (!m_complete)
        m_hotkeyLabel->setText(buildModifierString());
}

void HotkeyDialog::languageChange()
{
    retranslateUi(this);
}
