#include "ui/mainwindow/CopySetStartup.h"

#include "core/state/Globals.h"
#include "ui/dialogs/CWarningDialog.h"
#include "ui/mainwindow/TarvelMainWindow.h"
#include "ui/presets/CopySetData.h"

#include <QPointer>

void initCopySetDataController(TarvelMainWindow* window)
{
    if (!globals || !window)
        return;
    const QPointer<TarvelMainWindow> guarded(window);
    CopySetDataController::Hooks hooks;
    hooks.window = [guarded]() -> QWidget* { return guarded.data(); };
    hooks.hotkeyInUse = [guarded](const QKeySequence& key, QString& owner) {
        return guarded && guarded->hotkeyInUse(key, owner);
    };
    hooks.inform = [guarded](const QString& text, const QString& detail) {
        CWarningDialog dialog(text, QStringLiteral("hotkeyInUse"), guarded.data(), CWarningDialog::escaped(detail));
        dialog.runInform();
    };
    // The window asks the controller about copy-set keys from here on,
    // also while the controller binds its own.
    TarvelMainWindow::Hooks windowHooks = TarvelMainWindow::hooks();
    windowHooks.copySetHotkeyInUse = [](const QKeySequence& key, QString& holder) {
        return globals && globals->copySetDataController && globals->copySetDataController->hotkeyInUse(key, holder);
    };
    windowHooks.copySetNameForHotkey = [](const QKeySequence& key) {
        return globals && globals->copySetDataController ? globals->copySetDataController->copySetNameForHotkey(key)
                                                         : QString();
    };
    windowHooks.setHotkeyForCopySet = [](const QString& name, const QKeySequence& key) {
        if (globals && globals->copySetDataController)
            globals->copySetDataController->setHotkeyForCopySet(name, key);
    };
    windowHooks.copySetHotkey = [](const QString& name) {
        return globals && globals->copySetDataController ? globals->copySetDataController->hotkeyOf(name)
                                                         : QKeySequence();
    };
    TarvelMainWindow::installHooks(windowHooks);
    auto* controller = new CopySetDataController(hooks, window);
    globals->copySetDataController = controller;
    QObject::connect(controller, &QObject::destroyed, [] {
        if (globals)
            globals->copySetDataController = nullptr;
    });
}
