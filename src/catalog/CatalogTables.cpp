#include "catalog/CatalogTables.h"

#include "catalog/BSqlQuery.h"
#include "catalog/BSqlTransaction.h"
#include "catalog/MetaDataAsset.h"
#include "catalog/ContainerInfoTable.h"
#include "catalog/ContainerTable.h"
#include "catalog/ExifTable.h"
#include "catalog/HistoryTable.h"
#include "catalog/IDTable.h"
#include "catalog/InfoTable.h"
#include "catalog/MasterFileTable.h"
#include "catalog/MasterTable.h"
#include "catalog/MetaDataTable.h"
#include "catalog/BrowseTable.h"
#include "catalog/NewSettingsTable.h"
#include "catalog/PathTable.h"
#include "catalog/RevisionTable.h"
#include "catalog/RootTable.h"
#include "catalog/SettingsTable.h"
#include "catalog/ThumbTable.h"
#include "catalog/VersionTable.h"
#include "tasks/AssetCatalog.h"
#include "tasks/AssetManager.h"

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

QList<AssetDB*> CatalogTables::all()
{
    return {&m_tables->id,         &m_tables->settings,      &m_tables->masterFile, &m_tables->master,
            &m_tables->thumb,      &m_tables->exif,          &m_tables->version,    &m_tables->paths,
            &m_tables->root,       &m_tables->container,     &m_tables->containerInfo, &m_tables->metaData,
            &m_tables->browse,     &m_tables->info,
            &m_tables->newSettings, &m_tables->history,      &m_tables->revision};
}

void CatalogTables::createTables(unsigned long long dbIndex)
{
    {
        BSqlQuery query(dbIndex, true);
        m_tables->info.initialize(query);
    }
    m_tables->id.initialize(dbIndex);
    m_tables->settings.initialize(dbIndex);
    m_tables->masterFile.initialize(dbIndex);
    m_tables->master.initialize(dbIndex);
    m_tables->thumb.initialize(dbIndex);
    m_tables->exif.initialize(dbIndex);
    m_tables->version.initialize(dbIndex);
    m_tables->paths.initialize(dbIndex);
    m_tables->container.initialize(dbIndex);
    m_tables->containerInfo.initialize(dbIndex);
    m_tables->root.initialize(dbIndex);
    m_tables->metaData.initialize(dbIndex);
    m_tables->browse.initialize(dbIndex);
    m_tables->newSettings.initialize(dbIndex);
    m_tables->history.initialize(dbIndex);
    m_tables->revision.initialize(dbIndex);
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
