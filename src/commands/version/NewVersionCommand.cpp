#include "commands/version/VersionCommands.h"

#include "catalog/engine/BSqlTransaction.h"
#include "catalog/joined/BrowseTable.h"
#include "catalog/joined/CatalogTables.h"
#include "catalog/joined/ContainerInfoTable.h"
#include "catalog/joined/ContainerItem.h"
#include "catalog/joined/ContainerTable.h"
#include "catalog/engine/DbManager.h"
#include "catalog/tables/IDTable.h"
#include "catalog/tables/ImportPreviewTable.h"
#include "catalog/tables/MetaCountingAsset.h"
#include "catalog/joined/MetaDataAsset.h"
#include "catalog/joined/NewSettingsTable.h"
#include "catalog/joined/SettingsTable.h"
#include "catalog/tables/ThumbTable.h"
#include "catalog/joined/VersionTable.h"
#include "catalog/tables/XmpExportTable.h"
#include "commands/undo/CatalogGate.h"
#include "commands/undo/LoadedContainer.h"
#include "commands/undo/VersionChangeSets.h"
#include "core/base/ChangeHub.h"
#include "library/versions/CameraReaderAsset.h"
#include "library/containers/ContainerAsset.h"
#include "library/versions/ExifAsset.h"
#include "library/versions/FileStartSettings.h"
#include "library/versions/ImageMasterAsset.h"
#include "library/thumbs/PreviewManager.h"
#include "library/versions/VersionAllocator.h"
#include "library/versions/VersionAsset.h"
#include "library/sidecars/XmpManager.h"
#include "options/BModulator.h"
#include "options/OptionList.h"
#include "settings/NewSettingsItem.h"
#include "settings/Settings.h"
#include "settings/SettingsLayer.h"
#include "tasks/store/AssetManager.h"
#include "tasks/threads/AutoUser.h"
#include "tasks/memory/MemoryManager.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDebug>
#include <QEventLoop>
#include <QHash>
#include <QSet>

namespace {

bool newVersionComplete(const DbID& id)
{
    return id.catalog() != 0 && id.row() != 0;
}

bool newVersionAbandon(BSqlTransaction& transaction)
{
    transaction.rollback();
    return false;
}

QString newVersionNow()
{
    return BModulator::toSQLDate(QDateTime::currentDateTimeUtc()).toQString();
}

// The settings of a version from the defaults, written as a new settings id
// of the catalog; the id (null on failure) and the sort date they give.
DbID newVersionDefaultSettings(const AssetPtr<ImageMasterAsset>& master, quint64 catalog, QString& sortDate)
{
    const AssetPtr<CameraReaderAsset> readerAsset = master->cameraReaderAsset();
    if (readerAsset && !readerAsset->valid())
        readerAsset->runInline();
    const AssetPtr<ExifAsset> exif = master->exifAsset();
    if (exif && !exif->valid())
        exif->runInline();
    CameraReader* reader = readerAsset && readerAsset->valid() ? readerAsset->reader : nullptr;
    ExifList* exifList = exif && exif->valid() ? exif->exifList : nullptr;
    if (!reader)
        qDebug() << "NewVersionCommand: no camera reader for master" << master->id().row()
                 << "- program defaults, 5000 K";

    Settings settings = defaultStartSettings(reader ? readerAsset : AssetPtr<CameraReaderAsset>());
    SettingsLayer* base = settings.layerByID(Settings::kBaseLayerId);
    // Every option is stored, as the settings writer stores a version's
    // settings: the browse rows the version gets for its rating, label and
    // tag then have rows of those options beside them, which a later bulk
    // change reads as the values it replaces.
    auto* full = new OptionList(false);
    if (base->options)
        full->update(base->options, false);
    delete base->options;
    base->options = full;
    OptionList* options = full;
    applyFileStartValues(options, reader, exifList, true);

    SettingsTableItem row;
    row.currentHistory = -1;
    const DbID id = CatalogTables::instance().settingsTable().addSettings(row, catalog);
    if (!newVersionComplete(id))
        return DbID();
    row.id = id;
    row.modifiedDate = BString(newVersionNow());
    if (!CatalogTables::instance().settingsTable().updateSettings(row))
        return DbID();
    NewSettingsItemMap items;
    if (!settings.toSettingsItems(items, id, true, nullptr)
        || !CatalogTables::instance().newSettingsTable().addOrUpdate(items, catalog, true, true))
        return DbID();
    bool dated = false;
    sortDate = options->getString(126, 0, dated).toQString();
    if (!dated || sortDate.isEmpty())
        sortDate = newVersionNow();
    return id;
}

} // namespace

NewVersionCommand::NewVersionCommand(const SelectionList& selection, int mode)
    : SelectionCommand(selection)
{
    const QList<SelectionRecord>& records = selection.selected();
    if (records.isEmpty()) {
        qDebug("Don't send empty selection lists to NewVersionCommand");
        throw 400;
    }
    // One record holds one catalog's changes. Null records are left to the
    // loop, which stops at them.
    for (const SelectionRecord& record : records) {
        if (record.id.catalog() != 0 && record.id.catalog() != records.first().id.catalog()) {
            qDebug("NewVersionCommand: the selection spans catalogs");
            throw 400;
        }
    }
    catalogGate::require(catalogGate::catalogsOf(selection));
    // Another program's lock taken from here on is waited for as long as
    // the gate waits; then the command fails and takes its change back.
    const catalogGate::Bounded bounded(catalogGate::catalogsOf(selection));
    const std::unique_ptr<UserPrompt::Busy> progress = versioncmd::progressDialog(
        QCoreApplication::translate("NewVersionCommand", "Creating new versions"), records.size(), true);
    m_undoData.m_catalog = records.first().id.catalog();

    if (mode == 4 || mode == 5) {
        // Pending slider changes reach the catalog before they are copied;
        // the flush takes the settings lock for writing itself.
        auto* allocator = dynamic_cast<VersionAllocator*>(MemoryManager::instance()->getAllocatorByName("Version"));
        if (allocator) {
            QList<DbID> ids;
            for (const SelectionRecord& record : records)
                ids.append(record.id);
            if (mode == 5) {
                // The primary versions' settings are the ones copied.
                AutoUser user;
                for (const SelectionRecord& record : records) {
                    const AssetPtr<VersionAsset> version = versioncmd::fetch<VersionAsset>(record.id, "", user);
                    const AssetPtr<ImageMasterAsset> master =
                        version ? versioncmd::masterOf(version, user) : AssetPtr<ImageMasterAsset>();
                    ContainerChildItem primary;
                    primary.hid = master ? master->masterItem.masterVersionHID : HID();
                    if (master && CatalogTables::instance().containerTable().getItemByHid(primary)
                        && newVersionComplete(primary.childID) && !ids.contains(primary.childID))
                        ids.append(primary.childID);
                }
            }
            allocator->writeSettings(true, ids);
        }
    }

    // The sources load on the workers while the versions before them are
    // made: the settings flush left them to reload.
    QList<DbID> sourceIds;
    sourceIds.reserve(records.size());
    for (const SelectionRecord& record : records)
        sourceIds.append(record.id);
    const QVector<AssetPtr<VersionAsset>> sources = versioncmd::queueVersionLoads(sourceIds);

    // The working selection is the command's own copy and nobody reads it
    // before finalize: the versions' changes go into it as one change, which
    // leaves it as one change per version would, without rebuilding its
    // lists each time.
    SelectionList* working = workingSelection();
    if (working)
        working->beginChange();
    QList<DbID> made;
    QList<StackAnnouncement> announcements;
    int counter = 1;
    bool completed = true;
    const bool together = makeTogether(records, sources, mode, made, announcements, progress.get());
    for (int i = 0; !together && i < records.size(); ++i) {
        if (!makeVersion(records.at(i), sources.at(i), mode, made, announcements)) {
            completed = false;
            break;
        }
        progress->setValue(counter++);
    }
    if (working)
        working->endChange();
    // Each new stack loaded on a worker while the next versions were made;
    // its two members are announced once it is there.
    AutoUser user;
    for (const StackAnnouncement& announcement : qAsConst(announcements)) {
        const AssetPtr<ContainerAsset> stack = loadedContainer(announcement.stackId, user);
        if (stack)
            SnooperHub::postContainerChildrenAdded(stack, announcement.children);
    }
    // The versions made so far get their previews and sidecars whether or
    // not the loop ran to the end: they are in the catalog.
    if (!completed)
        qDebug() << "NewVersionCommand stopped after" << m_records.size() << "versions";
    // The previews of every version made are queued in one transaction of
    // the root database: one per version cost more than the versions.
    if (!made.isEmpty()) {
        if (CatalogTables::instance().importPreviewTable().addMissingVersions(made, false) < 0)
            qWarning() << "NewVersionCommand: the previews of" << made.size() << "versions could not be queued";
        PreviewManager::instance()->doPreviewAdded();
    }
    if (!m_undoData.m_xmpMasters.isEmpty()) {
        CatalogTables::instance().bxmpExportTable().addMasters(m_undoData.m_xmpMasters,
                                                               m_undoData.m_catalog == DbManager::s_tmpDb);
        XmpManager::instanceTarvel()->itemAdded();
    }
}

bool NewVersionCommand::makeTogether(const QList<SelectionRecord>& records,
                                     const QVector<AssetPtr<VersionAsset>>& sources, int mode, QList<DbID>& made,
                                     QList<StackAnnouncement>& announcements, UserPrompt::Busy* progress)
{
    // Mode 7 writes each version's settings before its transaction, and
    // they stay when the version stops: those go one by one.
    if (mode != 4 && mode != 5 && mode != 6)
        return false;
    // Every asset the versions use, waited for and held before the shared
    // transaction begins.
    AutoUser held;
    CatalogTables& tables = CatalogTables::instance();
    for (int i = 0; i < records.size(); ++i) {
        const SelectionRecord& record = records.at(i);
        if (!record.hid.isComplete() || !newVersionComplete(record.id))
            return false;
        const AssetPtr<VersionAsset> source = versioncmd::ready(sources.at(i), held);
        const AssetPtr<ImageMasterAsset> master = source ? versioncmd::masterOf(source, held) : nullptr;
        if (!master)
            return false;
        ContainerChildItem entry;
        entry.hid = record.hid;
        if (!tables.containerTable().getItemByHid(entry) || !newVersionComplete(entry.id)
            || !loadedContainer(entry.id, held))
            return false;
        if (mode == 5) {
            ContainerChildItem primary;
            primary.hid = master->masterItem.masterVersionHID;
            if (!primary.hid.isComplete() || !tables.containerTable().getItemByHid(primary)
                || !newVersionComplete(primary.childID) || !versioncmd::fetch<VersionAsset>(primary.childID, "", held))
                return false;
        }
    }

    SharedWrite shared;
    BSqlTransaction transaction(DbIndex(records.first().id.catalog()), true);
    bool ok = false;
    try {
        // Begun at once: the reads before the first write share its locks.
        ok = transaction.transaction(true);
        for (int i = 0; ok && i < records.size(); ++i)
            ok = makeVersion(records.at(i), sources.at(i), mode, made, announcements, &shared);
        ok = ok && transaction.commit();
    } catch (...) {
        transaction.rollback();
        putBack(shared, held);
        throw;
    }
    if (!ok) {
        transaction.rollback();
        putBack(shared, held);
        qDebug("NewVersionCommand: making the versions one by one");
        return false;
    }
    int counter = 1;
    for (const auto& finish : qAsConst(shared.afterCommit)) {
        finish();
        progress->setValue(counter++);
    }
    return true;
}

// After the shared transaction was rolled back: the containers and the
// working selection as they were before it.
void NewVersionCommand::putBack(const SharedWrite& shared, AutoUser& user)
{
    QSet<Asset*> seen;
    for (const AssetPtr<ContainerAsset>& parent : shared.parents) {
        if (seen.contains(parent.get()))
            continue;
        seen.insert(parent.get());
        if (!matchContainerToRows(parent, user))
            qWarning() << "NewVersionCommand: container" << parent->id() << "could not be matched to its rows";
    }
    if (SelectionList* working = workingSelection())
        working->beginChange();
}

// The state one new version is made from, shared by the steps that make it.
struct NewVersionCommand::NvBuild
{
    NvBuild(const SelectionRecord& selected, int how, SharedWrite* write)
        : record(selected), mode(how), shared(write), tables(CatalogTables::instance())
    {
    }
    const SelectionRecord& record;
    const int mode;
    SharedWrite* const shared;
    AutoUser user;
    CatalogTables& tables;
    BSqlTransaction* transaction = nullptr;
    AssetPtr<VersionAsset> source;
    AssetPtr<ImageMasterAsset> master;
    AssetPtr<ContainerAsset> parent;
    ContainerChildItem entry;
    NvRecord nv;
    quint64 catalog = 0;
    // Where the settings, thumbnail, sort date and metadata come from.
    VersionTableItem from;
    AssetPtr<VersionAsset> browseFrom;
    DbID settingsSource;
    DbID thumbSource;
    QString sortDate;
    DbID created;
    VersionTableItem row;
    ContainerChildItem newEntry;
    QList<ContainerChildItem> announce;

    // Inside the shared transaction nothing may wait for a load: a worker's
    // read would wait for the transaction. The assets were waited for before
    // it began; one that is not valid now ends the shared attempt.
    template <typename Asset>
    Asset now(Asset asset) const
    {
        return shared && !(asset && asset->valid()) ? Asset() : asset;
    }
    // In a shared transaction its owner rolls back everything on a failure.
    bool fail(const char* line)
    {
        if (!shared)
            transaction->rollback();
        qDebug("%s", line);
        return false;
    }
    // Asset changes made before a later failure are taken back from the rows.
    bool failAndReload(const char* line)
    {
        fail(line);
        QList<ContainerChildItem> back{nv.sourceEntry};
        parent->removeChildrenRefs(back, true, true);
        parent->addChildrenRefs(back, true);
        return false;
    }
};

namespace {

bool stopWith(const char* line)
{
    if (line)
        qDebug("%s", line);
    return false;
}

} // namespace

bool NewVersionCommand::makeVersion(const SelectionRecord& record, const AssetPtr<VersionAsset>& loading, int mode,
                                    QList<DbID>& made, QList<StackAnnouncement>& announcements, SharedWrite* shared)
{
    NvBuild b(record, mode, shared);
    if (!gatherSources(b, loading) || !chooseSettingsSource(b))
        return false;
    // Begun at once: the settings are read before they are copied, and
    // each read outside a begun transaction locks on its own. The assets
    // it uses are held already, so it waits for no load meanwhile.
    // In a shared transaction its owner rolls back everything on a failure.
    BSqlTransaction transaction(DbIndex(b.catalog), true);
    b.transaction = &transaction;
    if (!shared && !transaction.transaction(true))
        return stopWith("NewVersionCommand: no write transaction");
    if (!copySettingsAndRow(b) || !placeNewEntry(b))
        return false;
    NvRecord& nv = b.nv;
    const AssetPtr<ContainerAsset>& parent = b.parent;
    if (!shared && !transaction.commit()) {
        if (nv.stackId.isComplete()) {
            QList<ContainerChildItem> own{ContainerChildItem()};
            own.first().hid = nv.stackHid;
            own.first().childID = nv.stackId;
            parent->removeChildrenRefs(own, true, true);
        } else {
            QList<ContainerChildItem> added{nv.newEntry};
            parent->removeChildrenRefs(added, true, true);
        }
        return b.failAndReload("NewVersionCommand: commit failed");
    }
    nv.parentId = parent->id();
    // What follows the commit; in a shared transaction, after its commit.
    const auto finish = [this, nv, announce = b.announce, browseFrom = b.browseFrom, created = b.created,
                         master = b.master, catalog = b.catalog, mode, &made, &announcements]() {
        AutoUser user;
        CatalogTables& tables = CatalogTables::instance();
        // Loaded only now: its load reads the catalog, which the open
        // transaction held. The constructor waits for it after the last version.
        if (nv.stackId.isComplete())
            announcements.append({nv.stackId, announce, versioncmd::queueLoads({nv.stackId}, nullptr)});

        // The new version's browse rows are not recorded here: undo hides
        // the rows the version has when it runs, and redo shows exactly those.
        // From the current settings the version takes the source's rows with
        // its settings; from the import settings or the defaults it files
        // what its own settings hold, which is what a later bulk change
        // reads as the values it replaces.
        if (mode != 6 && mode != 7 && !tables.browseTable().copyToNewVersion(browseFrom->id(), created, nullptr))
            qDebug("Problem copying browse data");
        master->appendVersion(created);

        if (mode == 6 || mode == 7) {
            const AssetPtr<VersionAsset> fresh = versioncmd::fetch<VersionAsset>(created, "", user);
            QHash<QString, MetaVersionList> lists;
            if (!fresh || !fresh->appendMetadata(lists))
                qDebug("Problem copying browse data");
            for (auto it = lists.begin(); it != lists.end(); ++it) {
                AssetPtr<MetaDataAsset> node(
                    AssetManager::instance()->getAsset(BString(it.key()), "metadata", DbID(catalog, 0)));
                if (!node || node->waitBlock(user) != 0 || !node->valid())
                    continue;
                node->addVersions(it.value().versions, true, nullptr);
            }
        }
        made.append(created);
        MetaCountingAsset::recount({created}, true);
        if (versioncmd::sidecarFollows(catalog) && !m_undoData.m_xmpMasters.contains(master->id()))
            m_undoData.m_xmpMasters.append(master->id());
        m_records.prepend(nv);
    };
    if (shared)
        shared->afterCommit.append(finish);
    else
        finish();
    return true;
}

// The source version, its master and the folder entry the new version joins.
bool NewVersionCommand::gatherSources(NvBuild& b, const AssetPtr<VersionAsset>& loading)
{
    const SelectionRecord& record = b.record;
    SharedWrite* const shared = b.shared;
    AutoUser& user = b.user;
    CatalogTables& tables = b.tables;
    const auto now = [&b](auto asset) { return b.now(asset); };
    AssetPtr<VersionAsset>& source = b.source;
    AssetPtr<ImageMasterAsset>& master = b.master;
    AssetPtr<ContainerAsset>& parent = b.parent;
    ContainerChildItem& entry = b.entry;
    NvRecord& nv = b.nv;
    quint64& catalog = b.catalog;
    if (!record.hid.isComplete() || !newVersionComplete(record.id))
        return stopWith("NewVersionCommand - Invalid hid or version id in the selection list");
    source = shared ? now(loading) : versioncmd::ready(loading, user);
    if (!source)
        return stopWith("New Version Command failed to get version");
    master =
        shared ? now(AssetPtr<ImageMasterAsset>(source->imageMaster())) : versioncmd::masterOf(source, user);
    if (!master)
        return stopWith("New Version Command failed to get image master");
    entry.hid = record.hid;
    if (!tables.containerTable().getItemByHid(entry) || !newVersionComplete(entry.id))
        return stopWith("New Version failed to get hid info");
    parent = shared
        ? now(AssetPtr<ContainerAsset>(AssetManager::instance()->getAsset(entry.id, nullptr)))
        : loadedContainer(entry.id, user);
    if (!parent)
        return stopWith("New Version Commandfailed to get parent container");
    if (shared)
        shared->parents.append(parent);

    nv.sourceEntry.hid = record.hid;
    if (!parent->getChildByHid(nv.sourceEntry))
        nv.sourceEntry = entry;
    catalog = record.id.catalog();
    return true;
}

// Which settings and thumbnail the new version copies, by mode.
bool NewVersionCommand::chooseSettingsSource(NvBuild& b)
{
    SharedWrite* const shared = b.shared;
    AutoUser& user = b.user;
    CatalogTables& tables = b.tables;
    const auto now = [&b](auto asset) { return b.now(asset); };
    AssetPtr<VersionAsset>& source = b.source;
    AssetPtr<ImageMasterAsset>& master = b.master;
    quint64& catalog = b.catalog;
    VersionTableItem& from = b.from;
    AssetPtr<VersionAsset>& browseFrom = b.browseFrom;
    DbID& settingsSource = b.settingsSource;
    DbID& thumbSource = b.thumbSource;
    QString& sortDate = b.sortDate;
    const int mode = b.mode;
    // Where the settings, thumbnail, sort date and metadata come from.
    from = source->versionItem;
    browseFrom = source;
    sortDate = from.sortdate.toQString();
    switch (mode) {
    case 4:
        settingsSource = from.settingID;
        thumbSource = from.thumbID;
        break;
    case 5: {
        ContainerChildItem primary;
        primary.hid = master->masterItem.masterVersionHID;
        if (!primary.hid.isComplete() || !tables.containerTable().getItemByHid(primary)
            || !newVersionComplete(primary.childID))
            return false;
        browseFrom = shared ? now(AssetPtr<VersionAsset>(AssetManager::instance()->getAsset(primary.childID, "")))
                            : versioncmd::fetch<VersionAsset>(primary.childID, "", user);
        if (!browseFrom)
            return false;
        from = browseFrom->versionItem;
        settingsSource = from.settingID;
        thumbSource = from.thumbID;
        sortDate = from.sortdate.toQString();
        break;
    }
    case 6:
        settingsSource = from.importSettingID;
        break;
    case 7:
        // Made before the transaction: they stay when this version stops.
        settingsSource = newVersionDefaultSettings(master, catalog, sortDate);
        break;
    default:
        break;
    }
    return true;
}

// The new version's settings, row and thumbnail, inside the transaction.
bool NewVersionCommand::copySettingsAndRow(NvBuild& b)
{
    CatalogTables& tables = b.tables;
    const auto fail = [&b](const char* line) { return b.fail(line); };
    AssetPtr<ImageMasterAsset>& master = b.master;
    NvRecord& nv = b.nv;
    quint64& catalog = b.catalog;
    DbID& settingsSource = b.settingsSource;
    DbID& thumbSource = b.thumbSource;
    QString& sortDate = b.sortDate;
    DbID& created = b.created;
    VersionTableItem& row = b.row;
    const int mode = b.mode;
    if (!newVersionComplete(settingsSource))
        return fail("Failed to duplicate settings in NewVersionCommand");
    NewSettingsTable& newSettings = tables.newSettingsTable();
    if (mode == 7) {
        nv.newSettingsId = settingsSource;
        nv.newImportSettingsId = newSettings.duplicateSettings(settingsSource, DbID(), true);
    } else {
        nv.newSettingsId = newSettings.duplicateSettings(settingsSource, DbID(), true);
        nv.newImportSettingsId = newSettings.duplicateSettings(settingsSource, DbID(), true);
        if (newVersionComplete(nv.newSettingsId) && !tables.settingsTable().addSettings(nv.newSettingsId, catalog))
            nv.newSettingsId = DbID();
    }
    nv.sourceSettingsId = settingsSource;
    if (!newVersionComplete(nv.newSettingsId) || !newVersionComplete(nv.newImportSettingsId))
        return fail("Failed to duplicate settings in NewVersionCommand");

    created = master->createVersion(nv.newSettingsId, nv.newImportSettingsId);
    if (!newVersionComplete(created))
        return fail("New Version Command failed to make new version");

    // The new settings carry the date of the ones they came from.
    SettingsTableItem sourceRow;
    sourceRow.id = settingsSource;
    SettingsTableItem newRow;
    newRow.id = nv.newSettingsId;
    if (tables.settingsTable().getItem(sourceRow) && tables.settingsTable().getItem(newRow)) {
        newRow.modifiedDate = sourceRow.modifiedDate;
        tables.settingsTable().updateSettings(newRow);
    }

    NewSettingsItemMap items;
    Settings settings(false);
    row.id = created;
    if (!newSettings.getItems(items, nv.newSettingsId, -1) || !settings.fromSettingsItems(items, true, true)
        || !tables.versionTable().getItem(row))
        return fail("New Version Command failed to make new version");
    if (SettingsLayer* base = settings.layerByID(Settings::kBaseLayerId)) {
        bool ok = false;
        row.rating = base->options->getInt(171, 0, ok);
        row.label = base->options->getInt(226, 0, ok);
        row.tag = base->options->getInt(2, 0, ok);
    }
    row.sortdate = BString(sortDate);
    if (!tables.versionTable().updateItem(row))
        return fail("New Version Command failed to make new version");

    if ((mode == 4 || mode == 5) && newVersionComplete(thumbSource)) {
        ThumbTable::ThumbTableData thumb = tables.thumbTable().getThumb(thumbSource);
        if (!thumb.bytes.isEmpty()) {
            nv.newThumbId = tables.thumbTable().addThumb(thumb, catalog);
            if (!newVersionComplete(nv.newThumbId))
                return fail("Failure to make new thumbnail");
            if (!tables.versionTable().getItem(row))
                return fail("Failure to make new thumbnail vers");
            row.thumbID = nv.newThumbId;
            if (!tables.versionTable().updateItem(row))
                return fail("Failure to make new thumbnail vers 2");
        }
    }
    return true;
}

// The new version's entry in its folder: in a stack with its source where
// the folder has its own path, else beside it.
bool NewVersionCommand::placeNewEntry(NvBuild& b)
{
    const SelectionRecord& record = b.record;
    CatalogTables& tables = b.tables;
    const auto fail = [&b](const char* line) { return b.fail(line); };
    const auto failAndReload = [&b](const char* line) { return b.failAndReload(line); };
    AssetPtr<ImageMasterAsset>& master = b.master;
    AssetPtr<ContainerAsset>& parent = b.parent;
    NvRecord& nv = b.nv;
    DbID& created = b.created;
    VersionTableItem& row = b.row;
    ContainerChildItem& newEntry = b.newEntry;
    QList<ContainerChildItem>& announce = b.announce;
    newEntry.childID = created;
    newEntry.type = 2;
    newEntry.master = master->id();
    newEntry.name = row.name;
    newEntry.userOrder = 0;
    newEntry.isStack = false;
    newEntry.id = parent->id();

    if (hasOwnPath(parent)) {
        ContainerItem stackRow;
        stackRow.open = true;
        stackRow.parentID = parent->id();
        if (!tables.containerInfoTable().addItem(stackRow, IDTable::ContainerType, parent->id().catalog()))
            return fail("New\tVersion Command failed to add new  cotainer");
        newEntry.id = stackRow.id;
        if (!tables.containerTable().addChildItem(stackRow, newEntry, true))
            return fail("New\tVersion Command failed to add new  version to cotainer");
        nv.newEntry = newEntry;
        nv.stackId = stackRow.id;
        ContainerChildItem stacked;
        stacked.childID = record.id;
        stacked.hid = record.hid;
        stacked.type = 2;
        stacked.master = master->id();
        stacked.userOrder = 0;
        stacked.isStack = false;
        stacked.name = nv.sourceEntry.name;
        stacked.id = stackRow.id;
        if (!tables.containerTable().updateChildItem(stacked))
            return fail("New\tVersion Command failed to add old  version to cotainer");
        nv.stackedEntry = stacked;
        if (SelectionList* working = workingSelection()) {
            working->setParentId(record.hid, stackRow.id);
            working->setVisible(record.hid, true);
            working->setActive(record.hid, true);
        }
        QList<ContainerChildItem> leaving{nv.sourceEntry};
        parent->removeChildrenRefs(leaving, true, true);
        ContainerChildItem own;
        own.childID = stackRow.id;
        own.type = 4;
        own.isStack = true;
        own.id = parent->id();
        QList<ContainerChildItem> owns{own};
        if (!parent->addChildren(owns, true, true))
            return failAndReload("New\tVersion Command failed to add new  cotainer");
        nv.stackHid = owns.first().hid;
        announce = {nv.stackedEntry, nv.newEntry};
    } else {
        QList<ContainerChildItem> adding{newEntry};
        if (!parent->addChildren(adding, true, true))
            return fail("New Version Command failed to add new version to cotainer");
        nv.newEntry = adding.first();
    }
    return true;
}

bool NewVersionCommand::redo()
{
    const std::unique_ptr<UserPrompt::Busy> progress = versioncmd::progressDialog(
        QCoreApplication::translate("NewVersionCommand", "Recreating new versions"), 0, false);
    if (m_initialRedo) {
        if (!m_undoData.redo())
            return false;
    } else {
        progress->show();
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        progress->setMaximum(m_records.size());
        if (!replay(true, progress.get()))
            return false;
        QList<DbID> ids;
        for (const NvRecord& record : qAsConst(m_records))
            ids.append(record.newEntry.childID);
        MetaCountingAsset::recount(ids, false);
    }
    m_initialRedo = false;
    return SelectionCommand::redo();
}

bool NewVersionCommand::undo()
{
    const std::unique_ptr<UserPrompt::Busy> progress = versioncmd::progressDialog(
        QCoreApplication::translate("NewVersionCommand", "Undo new versions"), 0, true);
    progress->setMaximum(m_records.size());
    if (!replay(false, nullptr))
        return false;
    return SelectionCommand::undo();
}

// The assets of one record's replay, fetched before anything is written.
struct NewVersionCommand::Prepared
{
    AssetPtr<ImageMasterAsset> master;
    AssetPtr<ContainerAsset> parent;
    AssetPtr<ContainerAsset> stack;
};

bool NewVersionCommand::replay(bool forward, UserPrompt::Busy* progress)
{
    AutoUser user;
    // Every version loads at once on the workers rather than one after the
    // other behind each wait.
    QList<DbID> versions;
    versions.reserve(m_records.size());
    for (const NvRecord& record : qAsConst(m_records))
        versions.append(forward ? record.sourceEntry.childID : record.newEntry.childID);
    const QVector<AssetPtr<VersionAsset>> loading = versioncmd::queueVersionLoads(versions);
    QList<Prepared> prepared;
    for (int i = 0; i < m_records.size(); ++i) {
        Prepared assets;
        if (!prepare(m_records.at(i), loading.at(i), assets, user))
            return false;
        prepared.append(assets);
    }
    // Every record's rows in one transaction: the versions come and go
    // together or not at all.
    if (!writeRows(forward))
        return false;
    int counter = 0;
    for (int i = 0; i < m_records.size(); ++i) {
        applyAssets(m_records.at(i), prepared.at(i), forward);
        if (progress)
            progress->setValue(++counter);
    }
    tellNodes(forward);
    if (forward ? m_undoData.redo() : m_undoData.undo())
        return true;
    // The metadata replay failed: the versions go back to where they were.
    qWarning() << "NewVersionCommand: the metadata replay failed; putting the versions back";
    if (!writeRows(!forward)) {
        qWarning() << "NewVersionCommand: the versions could not be put back";
        return false;
    }
    for (int i = 0; i < m_records.size(); ++i)
        applyAssets(m_records.at(i), prepared.at(i), !forward);
    tellNodes(!forward);
    return false;
}

void NewVersionCommand::tellNodes(bool shown)
{
    AutoUser user;
    QMap<DbID, MetaVersionList> lists;
    for (const Hidden& hidden : qAsConst(m_hidden)) {
        for (const BrowseTableItem& row : hidden.browse) {
            MetaVersionList& list = lists[row.id];
            list.node.id = row.id;
            list.versions.append(row);
        }
    }
    for (auto it = lists.cbegin(); it != lists.cend(); ++it) {
        const BString path = MetaDataAsset::pathFromID(it.key());
        if (path.isEmpty())
            continue;
        const AssetPtr<MetaDataAsset> node(
            AssetManager::instance()->getAsset(path, "metadata", DbID(it.key().catalog(), 0)));
        if (!node || node->waitBlock(user) != 0 || !node->valid())
            continue;
        if (!(shown ? node->notifyVersionsAdded(it.value()) : node->notifyVersionsRemoved(it.value())))
            qWarning() << "NewVersionCommand: metadata node" << it.key().row() << "was not told of its versions";
    }
}

bool NewVersionCommand::prepare(const NvRecord& record, const AssetPtr<VersionAsset>& loading, Prepared& assets,
                                AutoUser& user)
{
    const AssetPtr<VersionAsset> version = versioncmd::ready(loading, user);
    if (!version)
        return false;
    assets.master = versioncmd::masterOf(version, user);
    assets.parent = loadedContainer(record.parentId, user);
    if (!assets.master || !assets.parent)
        return false;
    if (record.stackId.isComplete()) {
        // A removed stack loads as well as a live one: its row is read by id.
        assets.stack = loadedContainer(record.stackId, user);
        if (!assets.stack)
            return false;
    }
    return true;
}

bool NewVersionCommand::writeRows(bool forward)
{
    CatalogTables& tables = CatalogTables::instance();
    QMap<DbID, Hidden> hiding = m_hidden;
    BSqlTransaction transaction(DbIndex(m_undoData.m_catalog), true);
    if (!transaction.transaction())
        return false;
    for (const NvRecord& record : qAsConst(m_records)) {
        const DbID created = record.newEntry.childID;
        const bool stacked = record.stackId.isComplete();
        NewSettingsTable& settings = tables.newSettingsTable();
        // Marked, not deleted: a redo brings the version back with the
        // settings it had, also when it was made from the defaults.
        const auto mark = [forward](AssetDB& table, const DbID& id) {
            return forward ? table.unRemoveID(id) : table.removeID(id);
        };
        const auto markHid = [forward, &tables](const HID& hid) {
            return forward ? tables.containerTable().unRemoveHID(hid) : tables.containerTable().removeHID(hid);
        };
        // The settings and browse rows the version has now are hidden, and
        // a redo shows exactly those again.
        Hidden& hidden = hiding[created];
        bool ok = forward ? settings.showRows(record.newSettingsId, hidden.settings)
                              && settings.showRows(record.newImportSettingsId, hidden.importSettings)
                          : settings.hideRows(record.newSettingsId, hidden.settings)
                              && settings.hideRows(record.newImportSettingsId, hidden.importSettings);
        if (ok && !forward) {
            hidden.browse.clear();
            ok = tables.browseTable().getVersionRows(created, hidden.browse);
        }
        if (ok && !hidden.browse.isEmpty()) {
            QList<HID> rows;
            for (const BrowseTableItem& row : qAsConst(hidden.browse))
                rows.append(row.hid);
            ok = tables.browseTable().setDataRemoved(rows, !forward, true);
        }
        if (ok && stacked)
            ok = mark(tables.containerInfoTable(), record.stackId) && markHid(record.stackHid);
        if (ok && created.isComplete()) {
            ok = markHid(record.newEntry.hid) && mark(tables.versionTable(), created);
            if (ok && record.newThumbId.isComplete())
                ok = mark(tables.thumbTable(), record.newThumbId);
        }
        if (ok && stacked) {
            ContainerChildItem entry = forward ? record.stackedEntry : record.sourceEntry;
            ok = tables.containerTable().updateChildItem(entry);
        }
        if (!ok)
            return newVersionAbandon(transaction);
    }
    if (!transaction.commit())
        return false;
    m_hidden = hiding;
    return true;
}

void NewVersionCommand::applyAssets(const NvRecord& record, const Prepared& assets, bool forward)
{
    const DbID created = record.newEntry.childID;
    const bool stacked = record.stackId.isComplete();
    ContainerChildItem own;
    own.childID = record.stackId;
    own.hid = record.stackHid;
    own.type = 4;
    own.isStack = true;
    own.id = record.parentId;
    if (forward) {
        assets.master->appendVersion(created);
        if (stacked) {
            QList<ContainerChildItem> leaving{record.sourceEntry};
            assets.parent->removeChildrenRefs(leaving, true, true);
            QList<ContainerChildItem> members{record.newEntry, record.stackedEntry};
            assets.stack->addChildrenRefs(members, true);
            QList<ContainerChildItem> owns{own};
            assets.parent->addChildrenRefs(owns, true);
        } else {
            QList<ContainerChildItem> adding{record.newEntry};
            assets.parent->addChildrenRefs(adding, true);
        }
    } else {
        MetaCountingAsset::uncount({created});
        assets.master->removeVersion(created);
        if (stacked) {
            QList<ContainerChildItem> members{record.stackedEntry, record.newEntry};
            assets.stack->removeChildrenRefs(members, true, true);
            QList<ContainerChildItem> owns{own};
            assets.parent->removeChildrenRefs(owns, true, true);
            QList<ContainerChildItem> sources{record.sourceEntry};
            assets.parent->addChildrenRefs(sources, true);
        } else {
            QList<ContainerChildItem> added{record.newEntry};
            assets.parent->removeChildrenRefs(added, true, true);
        }
    }
}
