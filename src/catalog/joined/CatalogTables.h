// The one object of each catalog table class, for the whole run. Callers
// reach them here (or as AssetDB* through AssetManager::tables(), in their
// fixed order).
#pragma once

#include <QList>

class AssetDB;
class ContainerInfoTable;
class ContainerTable;
class ExifTable;
class ImportJobTable;
class ImportMasterTable;
class ImportPreviewTable;
class XmpExportTable;
class HistoryTable;
class IDTable;
class InfoTable;
class MasterFileTable;
class MasterTable;
class MetaDataTable;
class BrowseTable;
class NewSettingsTable;
class PathTable;
class RevisionTable;
class RootTable;
class SettingsTable;
class ThumbTable;
class VersionTable;

class CatalogTables
{
public:
    static CatalogTables& instance();

    IDTable& idTable();
    SettingsTable& settingsTable();
    MasterFileTable& masterFileTable();
    MasterTable& masterTable();
    PathTable& pathTable();
    RootTable& rootTable();
    InfoTable& infoTable();
    ContainerTable& containerTable();
    ContainerInfoTable& containerInfoTable();
    ThumbTable& thumbTable();
    ExifTable& exifTable();
    HistoryTable& historyTable();
    RevisionTable& revisionTable();
    VersionTable& versionTable();
    NewSettingsTable& newSettingsTable();
    MetaDataTable& metaDataTable();
    BrowseTable& browseTable();
    ImportJobTable& importJobTable();
    ImportMasterTable& importMasterTable();
    ImportPreviewTable& importPreviewTable();
    XmpExportTable& xmpExportTable();  // "XmpExport": standard sidecars
    XmpExportTable& bxmpExportTable(); // "BXmpExport": the program's own

    // The tables built so far, in the fixed order the upgrade driver visits.
    QList<AssetDB*> all();
    // Creates the tables of a new catalog, in the order a new catalog gets
    // them (Info first); false when one could not be created.
    bool createTables(unsigned long long dbIndex);

    // Gives the asset framework the catalog's queries (AssetCatalog) and
    // the table list (AssetManager::tables()).
    static void install();

private:
    CatalogTables();
    ~CatalogTables();
    struct Tables;
    Tables* m_tables;
};
