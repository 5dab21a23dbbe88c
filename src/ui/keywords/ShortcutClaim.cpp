#include "ui/keywords/ShortcutClaim.h"

#include "core/state/Globals.h"
#include "ui/dialogs/CWarningDialog.h"
#include "ui/frame/TarvelMainWindow.h"
#include "ui/workspace/ShortcutSettingsModel.h"

#include <QCoreApplication>
#include <QString>

namespace keywordShortcuts {

bool claim(const QKeySequence& key, QWidget* dialogParent)
{
    TarvelMainWindow* window = globals ? globals->mainWindow : nullptr;
    QString owner;
    if (key.isEmpty() || !window || !window->hotkeyInUse(key, owner, nullptr))
        return true;
    const int bar = owner.indexOf(QLatin1Char('|'));
    const QString holder = bar < 0 ? owner : owner.mid(bar + 1);
    const QString message = QCoreApplication::translate("CKeywordModel", "This shortcut is already assigned to %1")
                                .arg(CWarningDialog::escaped(holder));
    CWarningDialog dialog(QCoreApplication::translate("QObject", "Replace existing shortcut?"),
                          QStringLiteral("ShortcutInUse"), dialogParent, message,
                          QCoreApplication::translate("CKeywordModel", "Replace"), QString());
    if (!dialog.runWarning())
        return false;
    if (bar < 0)
        window->currentShortcuts()->setKeyforAction(owner, QKeySequence());
    else
        window->setHotkeyForQueue(owner.left(bar), owner.mid(bar + 1), QKeySequence());
    return true;
}

} // namespace keywordShortcuts
