// The command hub's settings clipboard: copying the hot version's settings
// as text onto the system clipboard, pasting them onto the selection as one
// undoable step, and queueing previews to be built again. Defined here,
// above the bulk commands it pushes, for the hub declared below them.
#include "commands/selection/Commander.h"

#include "catalog/joined/CatalogTables.h"
#include "catalog/tables/ImportPreviewTable.h"
#include "commands/bulk/BulkGroupCommands.h"
#include "commands/bulk/BulkSettingsChangedCmd.h"
#include "commands/clipboard/CSettingsTreeController.h"
#include "commands/selection/ActOnVersions.h"
#include "commands/selection/SelectionList.h"
#include "core/files/BoundedXmp.h"
#include "library/thumbs/PreviewManager.h"
#include "library/thumbs/PreviewQueueWriter.h"
#include "library/versions/SettingsAsset.h"
#include "library/versions/VersionAsset.h"
#include "options/FactoryOptionTable.h"
#include "options/OptionList.h"
#include "settings/Settings.h"
#include "settings/SettingsLayer.h"
#include "tasks/threads/AutoUser.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QDebug>
#include <QGuiApplication>

#include <memory>

namespace {

QString clipboardTr(const char* text)
{
    return QCoreApplication::translate("Commander", text);
}

QClipboard* settingsClipboard()
{
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) ? QGuiApplication::clipboard() : nullptr;
}

bool putSettingsOnClipboard(const Settings* settings, const char* operation)
{
    XQString text;
    if (!settings || !settings->writeToString(text)) {
        qDebug().noquote() << QStringLiteral("Commander::%1 - Error the settings cannot be written as text")
                                  .arg(QLatin1String(operation));
        return false;
    }
    QClipboard* clipboard = settingsClipboard();
    if (!clipboard)
        return false;
    clipboard->setText(text, QClipboard::Clipboard);
    return true;
}

// The clipboard's text when it may be handed to the settings reader: text
// from any program is checked against the ceilings of outside XMP first,
// so that a huge or deeply nested document is refused before it is parsed.
bool clipboardSettingsText(QString* text, QString* reason)
{
    QClipboard* clipboard = settingsClipboard();
    *text = clipboard ? clipboard->text(QClipboard::Clipboard) : QString();
    if (text->isEmpty()) {
        *reason = QStringLiteral("No settings on the clipboard");
        return false;
    }
    const boundedxmp::Limits& limits = boundedxmp::defaultLimits();
    // A UTF-16 unit becomes at least one byte: the length alone can refuse
    // a huge text without converting it.
    if (text->size() > limits.maxBytes) {
        *reason = QStringLiteral("Error reading settings from the clipboard: the text is too large");
        return false;
    }
    QString refusal;
    if (!boundedxmp::check(text->toUtf8(), limits, &refusal)) {
        *reason = QStringLiteral("Error reading settings from the clipboard: ") + refusal;
        return false;
    }
    return true;
}

QList<DbID> pasteTargets(bool justHot)
{
    SelectionList* selection = ActOnVersions::topSelection();
    if (!selection)
        return {};
    return justHot ? selection->activeDbIDs() : selection->selectedDbIDs();
}

bool holdsLensOptions(const Settings* settings)
{
    const SettingsLayer* base = settings->layerByID(Settings::kBaseLayerId);
    if (!base || !base->options)
        return false;
    for (int id : {FactoryOption::profilemake, FactoryOption::profilemodel, FactoryOption::profilelens,
                   FactoryOption::warpfocal}) {
        if (base->options->contains(id, 0))
            return true;
    }
    return false;
}

} // namespace

Settings* Commander::copySettingsFromClipboard()
{
    QString text;
    QString reason;
    if (!clipboardSettingsText(&text, &reason)) {
        qDebug().noquote() << "Commander::copySettingsFromClipboard -" << reason;
        return nullptr;
    }
    auto settings = std::make_unique<Settings>(false);
    XQString xmp(text);
    if (!settings->readFromString(xmp) || settings->layers.isEmpty()) {
        qDebug() << "Commander::copySettingsFromClipboard - Error reading settings from the clipboard";
        return nullptr;
    }
    return settings.release();
}

bool Commander::clipboardContainsSettings()
{
    const std::unique_ptr<Settings> settings(copySettingsFromClipboard());
    return settings != nullptr;
}

void Commander::copySettings()
{
    const VersionPtr hot = m_hot;
    if (!hot)
        return;
    CSettingsTreeController tree;
    if (tree.version() != hot)
        tree.setVersion(hot);
    if (!tree.settings()) {
        qDebug() << "Commander::copySettings - Error the hot version's settings cannot be had";
        return;
    }
    tree.enableForCopyAllSettings();
    const std::unique_ptr<Settings> copied(tree.copyEnabledSettings());
    tree.copyAllLayers(copied.get());
    putSettingsOnClipboard(copied.get(), "copySettings");
}

void Commander::copySelectiveSettings()
{
    const VersionPtr hot = m_hot;
    if (!hot)
        return;
    if (!m_hooks.chooseSettingsToCopy) {
        qDebug() << "Commander::copySelectiveSettings - Error no settings dialog is installed";
        return;
    }
    const std::unique_ptr<Settings> defaults(CSettingsTreeController::defaultsFor(hot));
    // The defaults fitted to this image: its lens, dates, position and white
    // balance do not count as changes.
    AutoUser user;
    const AssetPtr<SettingsAsset> settingsAsset = hot->settingsAsset();
    if (settingsAsset && settingsAsset->waitBlockHere(user) == 0) {
        SettingsLayer* hotBase = settingsAsset->settings.layerByID(Settings::kBaseLayerId);
        SettingsLayer* defaultsBase = defaults->layerByID(Settings::kBaseLayerId);
        if (hotBase && hotBase->options && defaultsBase && defaultsBase->options)
            defaultsBase->options->copyImageSpecificData(hotBase->options);
    }
    const std::unique_ptr<Settings> chosen(m_hooks.chooseSettingsToCopy(defaults.get()));
    if (chosen)
        putSettingsOnClipboard(chosen.get(), "copySelectiveSettings");
}

void Commander::pasteSettings(bool justHot)
{
    std::unique_ptr<Settings> pasted(copySettingsFromClipboard());
    if (!pasted) {
        showMessage(clipboardTr("No settings on the clipboard"), 1.0, false);
        return;
    }
    QList<DbID> targets = pasteTargets(justHot);
    if (targets.isEmpty()) {
        qDebug() << "Commander::pasteSettings - No versions to paste the settings onto";
        showMessage(clipboardTr("No versions selected"), 1.0, false);
        return;
    }
    const QString text = clipboardTr("Paste Image Settings");
    if (!holdsLensOptions(pasted.get())) {
        push(new BulkSettingsChangedCmd(targets, pasted.get(), text, QString()));
        return;
    }
    auto* command = new PasteLensCommand(targets, pasted.get());
    command->setText(text);
    push(command);
    showMessage(text, 1.0, false);
}

void Commander::pasteSettingsHot()
{
    pasteSettings(true);
}

void Commander::rebuildPreviews()
{
    SelectionList* selection = ActOnVersions::topSelection();
    const QList<DbID> ids = selection ? selection->selectedDbIDs() : QList<DbID>();
    if (ids.isEmpty()) {
        PreviewManager::instance()->doPreviewAdded();
        return;
    }
    // Versions queued already stay queued; the others join them, written
    // off the GUI thread (a whole catalog's are 100,000 rows).
    previewQueueWriter().add(ids, true);
}
