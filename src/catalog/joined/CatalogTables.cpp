#include "catalog/joined/CatalogTables.h"

#include "catalog/engine/BSqlQuery.h"
#include "catalog/engine/BSqlTransaction.h"
#include "catalog/joined/MetaDataAsset.h"
#include "catalog/joined/ContainerInfoTable.h"
#include "catalog/joined/ContainerTable.h"
#include "catalog/tables/ExifTable.h"
#include "catalog/tables/HistoryTable.h"
#include "catalog/tables/IDTable.h"
#include "catalog/tables/ImportJobTable.h"
#include "catalog/tables/ImportMasterTable.h"
#include "catalog/tables/ImportPreviewTable.h"
#include "catalog/tables/XmpExportTable.h"
#include "catalog/tables/InfoTable.h"
#include "catalog/joined/MasterFileTable.h"
#include "catalog/joined/MasterTable.h"
#include "catalog/joined/MetaDataTable.h"
#include "catalog/joined/BrowseTable.h"
#include "catalog/joined/NewSettingsTable.h"
#include "catalog/joined/PathTable.h"
#include "catalog/tables/RevisionTable.h"
#include "catalog/tables/RootTable.h"
#include "catalog/joined/SettingsTable.h"
#include "catalog/tables/ThumbTable.h"
#include "catalog/joined/VersionTable.h"
#include "tasks/store/AssetCatalog.h"
#include "tasks/store/AssetManager.h"

struct CatalogTables::Tables {
    IDTable id;
    SettingsTable settings;
    MasterFileTable masterFile;
    MasterTable master;
    ThumbTable thumb;
    ExifTable exif;
    PathTable paths;
    RootTable root;
    ContainerTable container;
    ContainerInfoTable containerInfo;
    InfoTable info;
    HistoryTable history;
    RevisionTable revision;
    VersionTable version;
    NewSettingsTable newSettings;
    MetaDataTable metaData;
    BrowseTable browse;
    ImportJobTable importJob;
    ImportMasterTable importMaster;
    ImportPreviewTable importPreview;
    XmpExportTable xmpExport{"XmpExport"};
    XmpExportTable bxmpExport{"BXmpExport"};
};

CatalogTables::CatalogTables() : m_tables(new Tables) {}

CatalogTables::~CatalogTables()
{
    delete m_tables;
}

CatalogTables& CatalogTables::instance()
{
    static CatalogTables tables;
    return tables;
}

IDTable& CatalogTables::idTable()
{
    return m_tables->id;
}

SettingsTable& CatalogTables::settingsTable()
{
    return m_tables->settings;
}

MasterFileTable& CatalogTables::masterFileTable()
{
    return m_tables->masterFile;
}

MasterTable& CatalogTables::masterTable()
{
    return m_tables->master;
}

PathTable& CatalogTables::pathTable()
{
    return m_tables->paths;
}

RootTable& CatalogTables::rootTable()
{
    return m_tables->root;
}

InfoTable& CatalogTables::infoTable()
{
    return m_tables->info;
}

ContainerTable& CatalogTables::containerTable()
{
    return m_tables->container;
}

ContainerInfoTable& CatalogTables::containerInfoTable()
{
    return m_tables->containerInfo;
}

ThumbTable& CatalogTables::thumbTable()
{
    return m_tables->thumb;
}

ExifTable& CatalogTables::exifTable()
{
    return m_tables->exif;
}

HistoryTable& CatalogTables::historyTable()
{
    return m_tables->history;
}

RevisionTable& CatalogTables::revisionTable()
{
    return m_tables->revision;
}

VersionTable& CatalogTables::versionTable()
{
    return m_tables->version;
}

NewSettingsTable& CatalogTables::newSettingsTable()
{
    return m_tables->newSettings;
}

MetaDataTable& CatalogTables::metaDataTable()
{
    return m_tables->metaData;
}

BrowseTable& CatalogTables::browseTable()
{
    return m_tables->browse;
}

ImportJobTable& CatalogTables::importJobTable()
{
    return m_tables->importJob;
}

ImportMasterTable& CatalogTables::importMasterTable()
{
    return m_tables->importMaster;
}

ImportPreviewTable& CatalogTables::importPreviewTable()
{
    return m_tables->importPreview;
}

XmpExportTable& CatalogTables::xmpExportTable()
{
    return m_tables->xmpExport;
}

XmpExportTable& CatalogTables::bxmpExportTable()
{
    return m_tables->bxmpExport;
}

QList<AssetDB*> CatalogTables::all()
{
    Tables& t = *m_tables;
    return {&t.id,          &t.settings,   &t.masterFile,    &t.master,       &t.thumb,     &t.exif,
            &t.version,     &t.paths,      &t.root,          &t.container,    &t.containerInfo,
            &t.metaData,    &t.browse,     &t.info,          &t.importJob,    &t.importMaster,
            &t.importPreview, &t.xmpExport, &t.bxmpExport,   &t.newSettings,  &t.history,   &t.revision};
}

bool CatalogTables::createTables(unsigned long long dbIndex)
{
    bool ok = false;
    {
        BSqlQuery query(dbIndex, true);
        ok = m_tables->info.initialize(query);
    }
    // Every step runs; a failed one has reported itself.
    ok = m_tables->id.initialize(dbIndex) && ok;
    ok = m_tables->settings.initialize(dbIndex) && ok;
    ok = m_tables->masterFile.initialize(dbIndex) && ok;
    ok = m_tables->master.initialize(dbIndex) && ok;
    ok = m_tables->thumb.initialize(dbIndex) && ok;
    ok = m_tables->exif.initialize(dbIndex) && ok;
    ok = m_tables->version.initialize(dbIndex) && ok;
    ok = m_tables->paths.initialize(dbIndex) && ok;
    ok = m_tables->container.initialize(dbIndex) && ok;
    ok = m_tables->containerInfo.initialize(dbIndex) && ok;
    ok = m_tables->root.initialize(dbIndex) && ok;
    ok = m_tables->metaData.initialize(dbIndex) && ok;
    ok = m_tables->browse.initialize(dbIndex) && ok;
    ok = m_tables->importMaster.initialize(dbIndex) && ok;
    ok = m_tables->newSettings.initialize(dbIndex) && ok;
    ok = m_tables->history.initialize(dbIndex) && ok;
    ok = m_tables->revision.initialize(dbIndex) && ok;
    return ok;
}

namespace {

// The asset framework's view of the catalog tables.
class TableCatalog : public AssetCatalog
{
public:
    int idType(const DbID& id) override { return CatalogTables::instance().idTable().getIDType(id); }

    bool masterFile(const DbID& id, BString* fileName, DbID* pathId) override
    {
        const MasterFileTableItem item = CatalogTables::instance().masterFileTable().getItem(id);
        if (!item.id.isComplete())
            return false;
        *fileName = item.filename;
        *pathId = item.path.id;
        return true;
    }

    bool liveMasterAt(const BString& fileName, const DbID& pathId, DbID* id) override
    {
        MasterFileTableItem file;
        file.filename = fileName;
        file.path.id = pathId;
        if (CatalogTables::instance().masterFileTable().getFileExist(file) != 1)
            return false;
        *id = file.id;
        return true;
    }

    // One statement a chunk, where a browser's page of new cells would ask
    // for each master's kind, file and folder in three: the ids' kind is
    // the join with the id table, each folder row is looked up once.
    QHash<quint64, QPair<BString, DbID>> masterFiles(quint64 catalog, const QVector<quint64>& rows) override
    {
        QHash<quint64, QPair<BString, DbID>> files;
        QHash<quint64, bool> folders;
        sqlReadRowChunks(rows, [&](const std::vector<SqlDirectValue>& values, const QString& marks) {
            BSqlQuery query(catalog, false);
            QList<QPair<quint64, QPair<BString, quint64>>> found;
            const bool read =
                query.prepare(QStringLiteral("SELECT F.id, F.filename, F.pathId FROM MasterFile F JOIN ID I ON I.id = "
                                             "F.id WHERE I.type = %1 AND I.remove = 0 AND F.remove = 0 AND F.id IN "
                                             "(%2)")
                                  .arg(int(ImageMasterId))
                                  .arg(marks))
                && query.selectEachDirect(values, [&](const SqlDirectRow& r) {
                       found.append(qMakePair(quint64(r.integer(0)),
                                              qMakePair(BString(r.text(1)), quint64(r.integer(2)))));
                   });
            // A chunk that fails is not found; the others still are.
            if (!read)
                return true;
            for (const auto& row : qAsConst(found)) {
                const quint64 folder = row.second.second;
                auto known = folders.constFind(folder);
                if (known == folders.cend()) {
                    PathTableItem path;
                    path.id = DbID(catalog, folder);
                    known = folders.insert(folder, CatalogTables::instance().pathTable().getItem(path));
                }
                if (*known && !row.second.first.isEmpty())
                    files.insert(row.first, qMakePair(row.second.first, DbID(catalog, folder)));
            }
            return true;
        });
        return files;
    }

    bool containerPath(const DbID& id, DbID* pathId) override
    {
        ContainerItem container;
        container.id = id;
        if (!CatalogTables::instance().containerInfoTable().getItem(container))
            return false;
        *pathId = container.pathID;
        return true;
    }

    bool pathRow(const DbID& id, BString* name, DbID* parentId) override
    {
        PathTableItem item;
        item.id = id;
        if (!CatalogTables::instance().pathTable().getItem(item))
            return false;
        *name = item.nodeName;
        *parentId = item.parentID;
        return true;
    }

    bool findPathRow(const BString& name, const DbID& parentId, DbID* id) override
    {
        PathTableItem item;
        item.parentID = parentId;
        item.nodeName = name;
        if (!CatalogTables::instance().pathTable().getItemByPath(item, parentId.catalog()))
            return false;
        *id = item.id;
        return true;
    }

    // Looks again under the write role, so two threads that both missed the
    // row add it once.
    bool addPathRow(const BString& name, const DbID& parentId, DbID* id) override
    {
        PathTable& paths = CatalogTables::instance().pathTable();
        BSqlQuery hold(parentId.catalog(), true);
        TransactionLevel level(hold, true);
        PathTableItem item;
        item.parentID = parentId;
        item.nodeName = name;
        if (!paths.getItemByPath(item, parentId.catalog()) && !paths.addItem(item, parentId.catalog()))
            return false;
        if (!level.commit())
            return false;
        *id = item.id;
        return true;
    }
};

QList<AssetDB*> allTables()
{
    return CatalogTables::instance().all();
}

} // namespace

void CatalogTables::install()
{
    static TableCatalog catalog;
    AssetCatalog::install(&catalog);
    AssetManager::installTables(&allTables);
    MetaDataAsset::installKind();
}
