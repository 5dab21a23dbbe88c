#include "ui/frame/CopySetStartup.h"

#include "core/state/Globals.h"
#include "ui/dialogs/CWarningDialog.h"
#include "ui/frame/TarvelMainWindow.h"
#include "ui/presets/CopySetData.h"
#include "ui/workspace/ShortcutSettingsModel.h"

#include <QCoreApplication>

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

CopySetDataModel::Hooks copySetModelHooks(TarvelMainWindow* window)
{
    const QPointer<TarvelMainWindow> guarded(window);
    CopySetDataModel::Hooks hooks;
    hooks.hotkeyInUse = [guarded](const QKeySequence& key, QString& owner) {
        return guarded && guarded->hotkeyInUse(key, owner, nullptr);
    };
    hooks.confirmReplace = [guarded](const QString& message) {
        CWarningDialog dialog(QCoreApplication::translate("CopySetDataModel", "Replace existing shortcut?"),
                              QStringLiteral("ShortcutInUse"), guarded.data(), CWarningDialog::escaped(message),
                              QCoreApplication::translate("CopySetDataModel", "Replace"));
        return dialog.runWarning();
    };
    hooks.clearActionKey = [guarded](const QString& action) {
        if (guarded && guarded->currentShortcuts())
            guarded->currentShortcuts()->setKeyforAction(action, QKeySequence());
    };
    hooks.clearHolderKey = [guarded](const QString& kind, const QString& name) {
        if (guarded)
            guarded->setHotkeyForQueue(kind, name, QKeySequence());
    };
    return hooks;
}
