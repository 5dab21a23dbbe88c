#include "ui/mainwindow/WorkspaceKeys.h"

#include "core/state/Globals.h"
#include "ui/frame/TarvelMainWindow.h"
#include "ui/frame/TarvelToolBar.h"
#include "ui/frame/UberWindow.h"

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

namespace {

constexpr int kPanOverrideAction = 145;
constexpr int kPanAction = 62;
constexpr int kCropCursorMode = 3;

bool matchesPanKey(TarvelMainWindow* main, const QKeyEvent* key)
{
    QAction* pan = main->action(kPanOverrideAction);
    if (!pan || pan->shortcut().isEmpty())
        return false;
    return QKeySequence(int(key->modifiers()) | key->key()) == pan->shortcut();
}

// Widgets where the key types: the pan override leaves them alone.
bool takesText(QObject* receiver)
{
    if (qobject_cast<QLineEdit*>(receiver) || qobject_cast<QTextEdit*>(receiver)
        || qobject_cast<QPlainTextEdit*>(receiver))
        return true;
    auto* combo = qobject_cast<QComboBox*>(receiver);
    return combo && combo->isEditable();
}

// Widgets the key would press: the pan override takes the key from them.
bool pressedByKey(QObject* receiver)
{
    if (qobject_cast<QAbstractButton*>(receiver))
        return true;
    auto* combo = qobject_cast<QComboBox*>(receiver);
    return combo && !combo->isEditable();
}

} // namespace

bool filterWorkspaceKey(QObject* receiver, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::KeyPress && type != QEvent::KeyRelease)
        return false;
    TarvelMainWindow* main = globals ? globals->mainWindow : nullptr;
    UberWindow* workspace = globals ? globals->getTopWindow() : nullptr;
    if (!main || !workspace || !workspace->hasBeenShown())
        return false;
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->isAutoRepeat())
        return false;
    if (type == QEvent::KeyRelease) {
        if (matchesPanKey(main, key))
            main->endPanOverride();
        return false;
    }
    if (matchesPanKey(main, key)) {
        if (!receiver) {
            main->beginPanOverride();
            return false;
        }
        if (takesText(receiver))
            return false;
        main->beginPanOverride();
        return pressedByKey(receiver);
    }
    if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && workspace->cursorMode() == kCropCursorMode) {
        if (QAction* pan = main->action(kPanAction))
            pan->trigger();
        return false;
    }
    if (key->key() == Qt::Key_Escape && receiver == main)
        return main->clearImageOnlyMode();
    return false;
}
