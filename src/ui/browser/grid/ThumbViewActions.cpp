// The browser's version commands: one slot serves the main window's Edit
// submenus, their shortcuts and a cell's context menu. It works out which
// versions a command applies to (the context cell alone when it lies outside
// the selection, the active versions in the multi-image view, otherwise the
// shown selection), then runs the command on the command hub.
#include "ui/browser/grid/ThumbView.h"

#include "catalog/engine/BSqlQuery.h"
#include "catalog/engine/BSqlTransaction.h"
#include "catalog/engine/DbManager.h"
#include "catalog/engine/DbSpec.h"
#include "catalog/tables/ImportJobTable.h"
#include "core/base/BUuid.h"
#include "library/base/ImportSettings.h"
#include "catalog/joined/CatalogTables.h"
#include "catalog/joined/ContainerTable.h"
#include "catalog/joined/MasterTable.h"
#include "catalog/joined/VersionTable.h"
#include "catalog/tables/XmpExportTable.h"
#include "commands/bulk/BulkGroupCommands.h"
#include "commands/bulk/BulkSettingsChangedCmd.h"
#include "commands/selection/Commander.h"
#include "commands/selection/SelectionList.h"
#include "commands/selection/StackCommands.h"
#include "commands/version/VersionCommands.h"
#include "core/base/BError.h"
#include "core/base/ContainerChildItem.h"
#include "core/state/Globals.h"
#include "library/sidecars/XmpManager.h"
#include "library/versions/ImageMasterAsset.h"
#include "library/versions/VersionAllocator.h"
#include "library/versions/VersionAsset.h"
#include "tasks/threads/AutoUser.h"
#include "ui/base/ModalRunner.h"
#include "ui/dialogs/CWarningDialog.h"
#include "ui/frame/TarvelMainWindow.h"
#include "ui/output/naming/RenameDialog.h"
#include "ui/frame/ExternalEditor.h"
#include "ui/frame/ImportDialog.h"
#include "ui/frame/UberWindow.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDebug>
#include <QDesktopServices>
#include <QFileInfo>
#include <QLineEdit>
#include <QMap>
#include <QSet>
#include <QSettings>
#include <QProgressDialog>
#include <QSpinBox>
#include <QSqlError>
#include <QUrl>

namespace {

// The cancel code of the metadata merge.
constexpr int kMergeCancelled = 57005;

AssetPtr<ImageMasterAsset> thumbActionMaster(const DbID& id, AutoUser& user)
{
    VersionAllocator* allocator = VersionAllocator::instance();
    const AssetPtr<VersionAsset> version(allocator ? allocator->findAsset(id) : BaseAssetPtr());
    if (!version || version->waitBlock(user) != 0)
        return {};
    AssetPtr<ImageMasterAsset> master(version->imageMaster());
    if (!master || master->waitBlock(user) != 0)
        return {};
    return master;
}

TarvelMainWindow* thumbActionMainWindow()
{
    return globals ? globals->mainWindow : nullptr;
}

QWidget* thumbActionTopWindow()
{
    return globals ? globals->getTopWindow() : nullptr;
}

} // namespace

void ThumbView::clearContext()
{
    m_contextId = DbID();
    m_contextHid = HID();
}

void ThumbView::actionTriggered(bool)
{
    auto* action = qobject_cast<QAction*>(sender());
    if (!action)
        return;
    // Every view hears the shared actions; only the one the user works in
    // acts, or a second window would change its own selection unseen.
    UberWindow* top = globals ? globals->getTopWindow() : nullptr;
    if (top && top->thumbnailView() && dynamic_cast<ThumbView*>(top->thumbnailView()) != this)
        return;
    try {
        runAction(action);
    } catch (const BError& error) {
        qWarning() << "ThumbView::actionTriggered:" << action->text() << error.errorMessage();
        clearContext();
    }
}

void ThumbView::runAction(QAction* action)
{
    const int id = action->property("Action").toInt();
    TarvelMainWindow* main = thumbActionMainWindow();
    const bool multi = globals && globals->multiView && main && main->viewMode() != TarvelMainWindow::ThumbnailViewMode;
    const bool contextCase = m_contextHid.isComplete() && !m_selection->contains(m_contextHid);

    SelectionList working;
    working.beginChange();
    if (contextCase) {
        working.addItem(SelectionRecord(m_contextHid, DbID(), m_contextId));
        working.setHot(m_contextHid, true);
    } else if (multi) {
        for (const SelectionRecord& record : m_selection->selected())
            if (record.flags & (SelectionRecord::Active | SelectionRecord::Hot))
                working.addItem(record);
    }
    working.endChange();
    const bool useWorking = contextCase || multi;
    const QList<SelectionRecord> records = useWorking ? working.selected() : m_selection->selected();

    ThumbActionRun run;
    run.id = id;
    run.contextCase = contextCase;
    run.working = &working;
    run.records = records;
    if (records.isEmpty()) {
        qDebug() << "No selection for ThumbView::actionTriggered()";
        clearContext();
        return;
    }
    if (contextCase)
        run.ids = {m_contextId};
    else if (multi)
        run.ids = id == 37 || id == 39 ? m_selection->visibleDbIDs() : m_selection->activeDbIDs();
    else
        run.ids = m_selection->visibleDbIDs();
    if (run.ids.isEmpty()) {
        qDebug() << "No selection for ThumbView::actionTriggered()";
        clearContext();
        return;
    }
    // Only the removal reads the counts: a catalog read per record is not
    // spent on the other commands of a large selection.
    if (id == 8) {
        MasterTable& masters = CatalogTables::instance().masterTable();
        for (const SelectionRecord& record : records) {
            if (masters.isMasterHID(record.id, record.hid)) {
                if (record.isVisible())
                    ++run.masterCount;
            } else {
                ++run.derivedCount;
            }
        }
    }
    run.firstCatalog = run.ids.first().catalog();
    for (const DbID& version : qAsConst(run.ids))
        run.multiCatalog = run.multiCatalog || version.catalog() != run.firstCatalog;
    if (id == 37 || id == 38 || id == 39) {
        // The paths stay separate arguments: joined into one text, a quote
        // in a file name would split into arguments of its own.
        AutoUser user;
        for (const DbID& version : qAsConst(run.ids))
            if (const AssetPtr<ImageMasterAsset> master = thumbActionMaster(version, user))
                run.allFiles.append(master->filePathName().toQString());
        run.firstFile = run.allFiles.mid(0, 1);
    }
    const SelectionList& list = useWorking ? working : *m_selection;
    bool clear = true;
    switch (id) {
    case 4:
    case 5:
    case 6:
    case 7:
        newVersion(run, list, action->text());
        break;
    case 8:
        clear = removeVersions(run);
        break;
    case 9:
        renameVersions(list);
        break;
    case 10:
    case 11:
    case 12:
        clear = stackAction(run);
        break;
    case 37:
        ExternalEditor::openHDR(QStringLiteral("-h"), run.allFiles);
        break;
    case 38:
        ExternalEditor::openHDR(QStringLiteral("-a"), run.firstFile);
        break;
    case 39:
        ExternalEditor::openHDR(QStringLiteral("-b"), run.allFiles);
        break;
    case 41:
    case 42:
    case 157:
        settingsAction(run);
        break;
    case 79:
    case 80:
        importSelected(id == 80);
        break;
    case 118:
    case 119:
        writeSidecars(run);
        break;
    case 139:
        clear = showMasterLocation();
        break;
    case 140:
        mergeMetadata(run.ids);
        break;
    default:
        break;
    }
    if (clear)
        clearContext();
}

void ThumbView::newVersion(const ThumbActionRun& run, const SelectionList& list, const QString& text)
{
    if (run.multiCatalog) {
        CWarningDialog(tr("Zandrel Warning"), QStringLiteral("NewVersionMultiDB"), thumbActionTopWindow(),
                       tr("The new version command cannot process selections from multiple catalogs."))
            .runInform();
        return;
    }
    m_specialVersions.clear();
    try {
        auto command = std::make_unique<NewVersionCommand>(list, run.id);
        command->setText(text);
        command->finalize();
        // The records come newest first; the selection takes them in the
        // order they were made.
        for (int i = command->records().size() - 1; i >= 0; --i)
            m_specialVersions.append(command->records().at(i).newEntry.hid);
        m_specialOwner = command.get();
        if (!Commander::instance()->push(command.release()))
            m_specialVersions.clear();
    } catch (int code) {
        qDebug().noquote() << QString::asprintf("New version command failed %d", code);
    }
}

void ThumbView::renameVersions(const SelectionList& list)
{
    RenameDialog dialog(list, thumbActionMainWindow(), nullptr, false);
    if (ModalRunner::current().exec(dialog) != QDialog::Accepted)
        return;
    auto* format = dialog.findChild<QLineEdit*>(QStringLiteral("renameStringEdit"));
    auto* derived = dialog.findChild<QCheckBox*>(QStringLiteral("childVersionsCheck"));
    auto* sequence = dialog.findChild<QSpinBox*>(QStringLiteral("seqSpinBox"));
    auto* job = dialog.findChild<QComboBox*>(QStringLiteral("m_JobNameCombo"));
    if (!format || !derived || !sequence || !job) {
        qWarning() << "ThumbView::renameVersions: the rename dialog lacks its fields";
        return;
    }
    try {
        auto* command = new RenameVersionCommand(list, BString(format->text()), derived->isChecked(),
                                                 sequence->value(), job->currentText());
        command->setText(tr("Rename version"));
        command->finalize();
        Commander::instance()->push(command);
    } catch (int code) {
        qDebug().noquote() << QString::asprintf("Rename version command failed %d", code);
    }
}

bool ThumbView::stackAction(const ThumbActionRun& run)
{
    if (run.id == 10 && run.multiCatalog) {
        CWarningDialog(tr("Zandrel Warning"), QStringLiteral("StackActionMultiDB"), thumbActionTopWindow(),
                       tr("Stacks can't contain versions from multiple catalogs."))
            .runInform();
        return false;
    }
    // The stack commands act on the view's own selection, never on the
    // context cell alone.
    try {
        SelectionCommand* command = nullptr;
        if (run.id == 10) {
            command = new StackCommand(*m_selection);
            command->setText(tr("Stack versions"));
        } else if (run.id == 11) {
            command = new UnStackCommand(*m_selection);
            command->setText(tr("Unstack versions"));
        } else {
            command = new ToggleStackCommand(*m_selection);
            command->setText(tr("Toggle stacks"));
        }
        command->finalize();
        Commander::instance()->push(command);
    } catch (int code) {
        qDebug().noquote() << QString::asprintf("stack command failed %d", code);
    }
    return true;
}

void ThumbView::settingsAction(const ThumbActionRun& run)
{
    QList<DbID> ids = run.ids;
    QString text;
    const char* failure = nullptr;
    try {
        BCommand* command = nullptr;
        if (run.id == 41) {
            text = tr("Apply initial settings");
            failure = "Apply Import command failed %d";
            command = new BulkSettingsChangedCmd(ids, nullptr, text, QString());
        } else if (run.id == 42) {
            text = tr("Apply default settings");
            failure = "Apply default failed %d";
            command = new SetToDefaultsCommand(ids);
        } else {
            text = tr("Reset all settings");
            failure = "Reset all settings failed %d";
            command = new ReSetAllSettingsCommand(ids);
        }
        command->setText(text);
        Commander::instance()->push(command);
        Commander::instance()->showMessage(text, 1.0, false);
    } catch (int code) {
        qDebug().noquote() << QString::asprintf(failure, code);
    }
}

void ThumbView::writeSidecars(const ThumbActionRun& run)
{
    const bool own = run.id == 119;
    const QList<DbID> versions = run.contextCase ? run.working->selectedDbIDs() : m_selection->selectedDbIDs();
    QMap<quint64, QList<DbID>> byCatalog;
    for (const DbID& version : versions)
        byCatalog[version.catalog()].append(version);
    CatalogTables& tables = CatalogTables::instance();
    XmpExportTable& queue = own ? tables.bxmpExportTable() : tables.xmpExportTable();
    XmpManager* manager = own ? XmpManager::instanceTarvel() : XmpManager::instanceStandard();
    bool queued = false;
    for (auto it = byCatalog.cbegin(); it != byCatalog.cend(); ++it) {
        const quint64 catalog = it.key();
        // Row ids the program read itself; no text of the user's.
        QStringList rows;
        for (const DbID& version : it.value())
            rows.append(QString::number(version.row()));
        BSqlTransaction transaction(catalog, true);
        BSqlQuery* query = transaction.transaction(true) ? transaction.query() : nullptr;
        if (!query) {
            qWarning() << "ThumbView::writeSidecars: no write transaction on catalog" << catalog;
            return;
        }
        if (!query->exec(QStringLiteral("SELECT DISTINCT masterID from Version where id in (%1)")
                             .arg(rows.join(QLatin1Char(','))))) {
            qWarning() << "ThumbView::writeSidecars:" << query->lastQuery() << query->lastError().text();
            transaction.rollback();
            return;
        }
        QList<DbID> masters;
        QStringList masterRows;
        while (query->next()) {
            const quint64 master = quint64(query->value(0).toLongLong());
            if (master == 0)
                continue;
            masters.append(DbID(catalog, master));
            masterRows.append(QString::number(master));
        }
        query->finish();
        // Versions without a master have no sidecar to write.
        if (masters.isEmpty()) {
            transaction.rollback();
            continue;
        }
        queue.addMasters(masters, catalog == DbManager::s_tmpDb);
        if (manager)
            manager->itemAdded();
        queued = true;
        if (!query->exec(QStringLiteral("UPDATE Master set dirty = 0 where id in (%1)")
                             .arg(masterRows.join(QLatin1Char(','))))) {
            qWarning() << "ThumbView::writeSidecars:" << query->lastQuery() << query->lastError().text();
            transaction.rollback();
            return;
        }
        if (!transaction.commit()) {
            qWarning() << "ThumbView::writeSidecars: the commit failed on catalog" << catalog;
            return;
        }
    }
    Commander::instance()->showMessage(own && queued ? tr("Write Zandrel XMP File") : tr("Write Standard XMP Files"),
                                       1.0, false);
}

bool ThumbView::showMasterLocation()
{
    const DbID target = m_contextId.isComplete() ? m_contextId : m_selection->hotness().id;
    if (!target.isComplete()) {
        qDebug() << "Show master location needs a valid target";
        return false;
    }
    VersionAllocator* allocator = VersionAllocator::instance();
    const AssetPtr<VersionAsset> version(allocator ? allocator->findAsset(target) : BaseAssetPtr());
    if (!version) {
        qDebug() << "showMasterLocationAction couldn't get version asset " << target;
        return false;
    }
    AssetPtr<ImageMasterAsset> master(version->imageMaster());
    if (!master) {
        qDebug() << "showMasterLocationAction couldn't get image master asset for " << target;
        return false;
    }
    AutoUser user;
    if (master->waitBlock(user) != 0) {
        qDebug() << "showMasterLocationAction couldn't validate image master asset for" << target;
        return false;
    }
    // From the local path: "file:///" + "/tmp/a#b" would open "/tmp/a".
    const QUrl url = QUrl::fromLocalFile(QFileInfo(master->filePathName().toQString()).absolutePath());
    if (!QDesktopServices::openUrl(url))
        qDebug().noquote() << "Failed to open path " << QStringLiteral("\"%1\"").arg(url.toLocalFile());
    return true;
}

void ThumbView::mergeMetadata(const QList<DbID>& ids)
{
    VersionAllocator* allocator = VersionAllocator::instance();
    QProgressDialog progress(QString(), tr("Cancel"), 0, ids.size(), nullptr);
    progress.setWindowModality(Qt::ApplicationModal);
    progress.setWindowTitle(tr("Merging Metadata..."));
    // Shown from the first step: a hidden progress dialog handles no events,
    // so a Cancel would not be seen between the masters.
    progress.setMinimumDuration(0);
    // Reaching the maximum would reset it and forget a Cancel of the last
    // step before it is checked.
    progress.setAutoReset(false);
    try {
        QMap<DbID, AssetPtr<ImageMasterAsset>> masters;
        AutoUser user;
        const int n = ids.size();
        for (int i = 0; i < n; ++i) {
            progress.setLabelText(
                QStringLiteral("%1 %2 %3 %4.").arg(tr("Preparing job")).arg(i + 1).arg(tr("of")).arg(n));
            progress.setValue(i + 1);
            const AssetPtr<VersionAsset> version(allocator ? allocator->findAsset(ids.at(i)) : BaseAssetPtr());
            if (version) {
                AssetPtr<ImageMasterAsset> master(version->imageMaster());
                if (master && master->waitBlock(user) == 0 && !masters.contains(master->id()))
                    masters.insert(master->id(), master);
            }
            if (progress.wasCanceled())
                throw kMergeCancelled;
        }
        progress.setMaximum(masters.size());
        progress.setValue(1);
        int k = 0;
        for (auto it = masters.cbegin(); it != masters.cend(); ++it) {
            ++k;
            progress.setLabelText(
                QStringLiteral("%1 %2 %3 %4.").arg(tr("Processing")).arg(k).arg(tr("of")).arg(masters.size()));
            progress.setValue(k);
            it.value()->syncMetaData(false);
            if (progress.wasCanceled())
                throw kMergeCancelled;
        }
    } catch (int code) {
        qDebug() << "Reload meta data error : " << code;
    }
    progress.close();
}

bool ThumbView::removeVersions(const ThumbActionRun& run)
{
    bool deleteFiles = false;
    const QString trashName = tr("Trash Can");
    const QString countText =
        run.derivedCount > 0
            ? tr("<p>%1 Master Version(s) and %2 derived Version(s) are selected.</p>")
                  .arg(run.masterCount)
                  .arg(run.derivedCount)
            : tr("<p>%1 Master Version(s) are selected.</p>").arg(run.masterCount);
    if (run.masterCount > 0) {
        bool accepted = false;
        // The cache catalog of browsed folders holds files, not versions a
        // user made: removing them always means the trash.
        if (run.firstCatalog == DbManager::s_tmpDb) {
            accepted = CWarningDialog(tr("Confirm Removal of Master Versions"), QStringLiteral("removeFSMasters"),
                                      nullptr,
                                      tr("%1This will delete and move the selected Master Files to your computer's "
                                         "%2, and will remove all of the versions derived from the selected master "
                                         "versions.")
                                          .arg(countText, trashName),
                                      tr("Delete Master Files"))
                           .runWarning();
            deleteFiles = true;
        } else {
            accepted = CDualWarningDialog(tr("Confirm Removal of Master Versions"), QStringLiteral("removeMasters"),
                                          tr("Move Master Files to Trash\nDelete the Master File and move it to your "
                                             "computer's %1.  You could be deleting your only copy of the file.")
                                              .arg(trashName),
                                          QStringLiteral("deleteFiles"), nullptr,
                                          tr("%1This will remove all of the versions derived from the master "
                                             "version, even if they are in a different folder.")
                                              .arg(countText),
                                          tr("Remove Versions"))
                           .runWarning(deleteFiles);
        }
        if (!accepted)
            return false;
    }

    CatalogTables& tables = CatalogTables::instance();
    QSet<HID> removeHids;
    {
        AutoUser user;
        for (const SelectionRecord& record : run.records) {
            if (!record.isVisible())
                continue;
            const AssetPtr<ImageMasterAsset> master = thumbActionMaster(record.id, user);
            if (!master)
                continue;
            const HID masterVersion = tables.masterTable().getItem(master->id()).masterVersionHID;
            if (record.hid == masterVersion) {
                // A master version takes every entry of every version of
                // its master, in any folder.
                for (const ContainerChildItem& entry :
                     tables.containerTable().getCCIsByID(tables.versionTable().versionsForMaster(master->id())))
                    removeHids.insert(entry.hid);
            } else {
                removeHids.insert(record.hid);
            }
        }
    }

    const SelectionRecord hotRecord = run.contextCase ? run.working->hotness() : m_selection->hotness();
    const int n = m_order.size();
    const bool hotShown = m_hidIndex.contains(hotRecord.hid);
    const int hotIndex = m_hidIndex.value(hotRecord.hid, 0);
    int nextIndex = -1;
    bool search = true;
    if (!hotShown) {
        nextIndex = hotIndex;
        search = false;
    } else if (!tables.masterTable().isMasterHID(hotRecord.id, hotRecord.hid)) {
        // A derived version hands the selection back to its master version
        // when that stays on screen.
        const DbID masterId = tables.versionTable().getMasterID(hotRecord.id);
        const HID m = masterId.isComplete() ? tables.masterTable().getItem(masterId).masterVersionHID : HID();
        if (m.isComplete() && !removeHids.contains(m) && m_hidIndex.contains(m)) {
            nextIndex = m_hidIndex.value(m);
            search = false;
        }
    }
    if (search)
        nextIndex = survivorFrom(hotIndex, removeHids);

    try {
        auto command = std::make_unique<RemoveVersionCommand>(*m_selection, true, false, deleteFiles, *run.working);
        command->setText(tr("Remove version"));
        command->finalize();
        Commander* hub = Commander::instance();
        hub->beginMacro(tr("Remove version"));
        RemoveVersionCommand* pushed = command.get();
        const bool kept = hub->push(command.release());
        if (nextIndex >= 0 && nextIndex < n && nextIndex != hotIndex) {
            activateThumb(hidAt(nextIndex), Qt::NoModifier);
            ensureVisible(rectOfIndex(nextIndex), 0, 0);
        } else {
            activateThumb(HID(), Qt::NoModifier);
        }
        hub->endMacro();
        // Files deleted at once cannot come back: nothing before them can
        // be undone to a consistent state.
        if (kept && pushed->clearHistory())
            hub->clear();
    } catch (int code) {
        if (code == 401)
            qDebug() << "Remove Version command no work to do";
        else
            qDebug().noquote() << QString::asprintf("Remove Version command failed %d", code);
    }
    return true;
}

int ThumbView::survivorFrom(int start, const QSet<HID>& removed) const
{
    const int n = m_order.size();
    bool forward = start < n - 1;
    int ends = forward ? 0 : 1;
    int i = forward ? start + 1 : start - 1;
    for (;;) {
        if (i < 0) {
            ++ends;
            forward = true;
        } else if (i >= n) {
            ++ends;
            forward = false;
        } else if (m_order.at(i).isComplete() && !removed.contains(m_order.at(i))) {
            return i;
        }
        i += forward ? 1 : -1;
        if (ends >= 2)
            return -1;
    }
}

void ThumbView::importSelected(bool quickAsked)
{
    try {
        ImportSettings settings;
        QSettings* prefs = globals ? &globals->settings : nullptr;
        const QString stored = prefs ? prefs->value(QStringLiteral("/LastRun/SelectiveImportSettings")).toString()
                                     : QString();
        bool quick = false;
        if (!stored.isEmpty()) {
            settings.fromString(stored);
            // An import that renames files always shows its options.
            quick = !settings.RenameOn;
        }
        quick = quick && quickAsked;
        if (quick && DbManager::instance()->spec(QUuid(settings.LibraryUuid)) == DbSpec::Invalid) {
            qDebug() << "Catalog ID is not valid";
            quick = false;
        }
        bool accepted = quick;
        if (!quick) {
            ImportDialog dialog(thumbActionMainWindow(), ImportDialog::kSelectedFiles);
            ImportSettings shown = dialog.settings();
            shown.ImportPath = prefs ? prefs->value(QStringLiteral("/Browser/lastselectedpath")).toString() : QString();
            dialog.setSettings(shown);
            dialog.recurseSubfolders->setEnabled(true);
            accepted = ModalRunner::current().exec(dialog) == QDialog::Accepted && dialog.targetId().isComplete();
            settings = dialog.settings();
            if (DbManager::instance()->spec(QUuid(settings.LibraryUuid)) == DbSpec::Invalid) {
                qDebug() << "Catalog ID is not valid";
                accepted = false;
            }
        }
        if (!accepted) {
            Commander::instance()->showMessage(tr("Import files cancelled"), 2.0, true);
            return;
        }
        if (prefs)
            prefs->setValue(QStringLiteral("/LastRun/SelectiveImportSettings"), settings.toString());

        // Folder by folder, in the order of their paths.
        QMap<QString, QStringList> byFolder;
        {
            AutoUser user;
            for (const DbID& id : m_selection->selectedDbIDs()) {
                const AssetPtr<ImageMasterAsset> master = thumbActionMaster(id, user);
                if (!master)
                    continue;
                const QString path = master->filePathName().toQString();
                qDebug().noquote() << "Importing file " << QStringLiteral("\"%1\"").arg(path);
                const QFileInfo file(path);
                QStringList& names = byFolder[file.absolutePath()];
                if (!names.contains(file.fileName()))
                    names.append(file.fileName());
            }
        }
        ImportJobTable& jobs = CatalogTables::instance().importJobTable();
        bool shown = false;
        for (auto it = byFolder.cbegin(); it != byFolder.cend(); ++it) {
            ImportSettings job = settings;
            job.ImportPath = it.key();
            job.FolderFilter = it.value();
            const QString text = job.toString();
            qDebug().noquote() << "===> Selective Import Settings" << QStringLiteral("\"%1\"").arg(text);
            ImportJobTable::ImportJob row;
            row.db = QUuid(job.LibraryUuid);
            row.state = 0;
            row.tmp = true;
            row.data = BString(text);
            // The settings reach the table as a bound value.
            const ImportJobTable::ImportJob made = jobs.createJob(row, BUuid::createUuid());
            if (made.uid.isNull()) {
                qWarning() << "ThumbView::importSelected: the job of" << it.key() << "was not stored";
                continue;
            }
            // Only a stored job is an import under way.
            if (!shown) {
                Commander::instance()->showMessage(tr("Importing selected files"), 3.0, false);
                shown = true;
            }
        }
    } catch (int code) {
        qDebug().noquote() << QString::asprintf("import selected command failed %d", code);
    }
}
