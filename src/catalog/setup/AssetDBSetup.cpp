// Creation and checks of catalogs and of the root database.
#include "catalog/tables/AssetDB.h"

#include "catalog/engine/BSqlQuery.h"
#include "catalog/joined/CatalogTables.h"
#include "catalog/joined/ContainerInfoTable.h"
#include "catalog/joined/ContainerItem.h"
#include "catalog/setup/DBUpdate.h"
#include "catalog/engine/DbManager.h"
#include "catalog/tables/IDTable.h"
#include "catalog/tables/ImportJobTable.h"
#include "catalog/tables/ImportMasterTable.h"
#include "catalog/tables/ImportPreviewTable.h"
#include "catalog/tables/InfoTable.h"
#include "catalog/joined/MasterFileTable.h"
#include "catalog/joined/MasterTable.h"
#include "catalog/joined/MetaDataTable.h"
#include "catalog/joined/MovesInFlight.h"
#include "catalog/joined/PathTable.h"
#include "catalog/tables/RevisionTable.h"
#include "catalog/tables/ThumbTable.h"
#include "catalog/tables/XmpExportTable.h"
#include "core/base/BUuid.h"
#include "core/files/FileUtils.h"
#include "core/state/Globals.h"
#include "core/state/UserPrompt.h"
#include "settings/MetaBrowse.h"

#include <QCoreApplication>
#include <QDebug>
#include <QPair>
#include <QSqlError>

namespace {

const QString kRootContainerPath = QStringLiteral("__CATALOG_ROOT__/assets");

QString tr(const char* text)
{
    return QCoreApplication::translate("AssetDB", text);
}

bool setUpRootContainer(unsigned long long dbIndex)
{
    CatalogTables& tables = CatalogTables::instance();
    ContainerItem existing;
    existing.id = DbID(dbIndex, 1);
    if (tables.containerInfoTable().getItem(existing))
        return true;
    const DbID id = tables.idTable().addID(IDTable::ContainerType, dbIndex, 1);
    if (!id.isComplete()) {
        qDebug() << "AssetDB::checkSetup: the root container's id 1 is taken in catalog" << dbIndex;
        return false;
    }
    const QString url = DbManager::instance()->spec(dbIndex).url.toQString();
    bool ok = checkAndCreate(url + QStringLiteral("/assets"));
    PathTableItem node;
    if (!tables.pathTable().doesPathExist(node, dbIndex, kRootContainerPath))
        ok = tables.pathTable().addItems(node, dbIndex, kRootContainerPath) && ok;
    ContainerItem root;
    root.id = id;
    root.pathID = node.id;
    root.parentID = DbID(dbIndex, 0);
    return tables.containerInfoTable().addItem(root, IDTable::ContainerType, dbIndex) && ok;
}

bool setUpMetaRoot(unsigned long long dbIndex)
{
    MetaDataTable& meta = CatalogTables::instance().metaDataTable();
    if (meta.isIDValid(meta.getIDForPath(BString("Root of all Meta"), dbIndex)))
        return true;
    MetaTableItem root;
    if (!meta.getMetaRoot(root, dbIndex))
        return false;
    static const char* const branches[][2] = {{"Keywords", "KW"}, {"Rating", "RATING"}, {"Color Label", "LABEL"},
                                              {"Tag", "TAG"},       {"EXIF", "EXIF"},     {"IPTC", "IPTC"}};
    QList<MetaChildItem> children;
    for (const auto& branch : branches)
        children.append(MetaChildItem(DbID(), BString(branch[0]), BString(branch[1]), 0));
    return meta.addChildren(root, children, false);
}

bool runCheckSetup(unsigned long long dbIndex)
{
    // The halves are independent: one failing does not stop the other.
    const bool container = setUpRootContainer(dbIndex);
    const bool meta = setUpMetaRoot(dbIndex);
    return container && meta;
}

} // namespace

bool AssetDB::initializeDb(unsigned long long dbIndex, const DbSpec& spec)
{
    CatalogTables& tables = CatalogTables::instance();
    InfoTable& info = tables.infoTable();
    bool ok = false;
    {
        BSqlQuery query(dbIndex, true);
        ok = info.initialize(query);
    }
    ok = info.setProperty(dbIndex, QStringLiteral("guid"), spec.guid.toString()) && ok;
    ok = info.setProperty(dbIndex, QStringLiteral("dbname"), spec.name.toQString()) && ok;
    ok = info.setProperty(dbIndex, QStringLiteral("SchemaVersion"), QString::number(DBUpdate::kSchemaVersion)) && ok;
    ok = tables.createTables(dbIndex) && ok;
    ok = runCheckSetup(dbIndex) && ok;
    if (!ok)
        qDebug() << "AssetDB::initializeDb: catalog" << dbIndex << "could not be created whole";
    return ok;
}

void AssetDB::checkSetup(unsigned long long dbIndex)
{
    runCheckSetup(dbIndex);
}

void AssetDB::tellDamaged(const DbSpec& spec, const QString& file, const QString& reason)
{
    const QString text = tr("The catalog '%1' cannot be opened: its file %2 %3. Nothing in the catalog was changed.")
                             .arg(spec.localName.toQString(), file, reason);
    qDebug().noquote() << text;
    // The cache catalog is made anew without a word, as the start-up does
    // with any cache it cannot open.
    if (spec.localName.toQString() != QLatin1String("cachedb"))
        UserPrompt::show(UserPrompt::Critical, tr("Catalog Damaged"), text);
}

namespace {

// The first fault SQLite's quick check finds in any file of the catalog, as
// the file's path and a phrase; an empty path when there is none. The check
// reads every page of every file: a catalog with damaged pages is refused
// before anything is written to it.
QPair<QString, QString> firstDamage(unsigned long long dbIndex)
{
    static const char* const files[][2] = {
        {"main", "base"}, {"settingsDb", "settings"}, {"metaDb", "meta"}, {"thumbDb", "thumbs"}};
    const QString folder = DbManager::instance()->spec(dbIndex).url.toQString();
    BSqlQuery query(dbIndex, false);
    for (const auto& file : files) {
        const QString path = folder + QLatin1Char('/') + QLatin1String(file[1]);
        if (!query.exec(QStringLiteral("PRAGMA %1.quick_check(1)").arg(QLatin1String(file[0]))))
            return qMakePair(path, tr("cannot be read (%1)").arg(query.lastError().text()));
        const QString result = query.next() ? query.value(0).toString() : QString();
        query.finish();
        if (result != QLatin1String("ok"))
            return qMakePair(path, tr("is damaged (%1)").arg(result));
    }
    if (!query.exec(QStringLiteral("select count(*) from Info")))
        return qMakePair(folder + QStringLiteral("/base"),
                         tr("holds no catalog (%1)").arg(query.lastError().text()));
    return {};
}

} // namespace

bool AssetDB::validateDb(unsigned long long dbIndex)
{
    const QPair<QString, QString> damage = firstDamage(dbIndex);
    if (!damage.first.isEmpty()) {
        tellDamaged(DbManager::instance()->spec(dbIndex), damage.first, damage.second);
        return false;
    }
    // The schema first: a catalog that is refused is never written.
    const int state = DBUpdate::instance()->NeedsToUpdate(dbIndex);
    if (state != 0) {
        const DbSpec spec = DbManager::instance()->spec(dbIndex);
        const QString title = state == 2 ? tr("Updated Catalog") : tr("Incompatible Catalog");
        const QString text =
            (state == 2 ? tr("The catalog '%1' (%2) was last used by a newer version of Zandrel.  The updated "
                             "catalog cannot be opened with this version of Zandrel.")
                        : tr("The catalog '%1' (%2) is not compatible with this vesrsion and will not be opened."))
                .arg(spec.localName.toQString(), spec.url.toQString());
        qDebug().noquote() << text;
        UserPrompt::show(UserPrompt::Critical, title, text);
        return false;
    }
    CatalogTables& tables = CatalogTables::instance();
    // Additive: the file look-up's index and the masters' undecodable
    // column, which older catalogs lack (older programs ignore both), and
    // the thumbnail table of a thumbnail file that was missing and has been
    // made anew. A catalog that cannot be written opens without the column.
    tables.masterFileTable().initialize(dbIndex);
    if (!tables.masterTable().addUndecodableColumn(dbIndex)) {
        qDebug() << "AssetDB::validateDb: catalog" << dbIndex << "cannot record undecodable images";
        return false;
    }
    // A move the program was stopped in the middle of: its files follow
    // their rows before anything reads them.
    movesinflight::settle(dbIndex);
    tables.thumbTable().initialize(dbIndex);
    tables.importMasterTable().cleanUp(dbIndex, !s_removeImports);
    tables.revisionTable().initRevisions(dbIndex);
    return true;
}

bool AssetDB::initializeRootdb(DbConnection& connection)
{
    bool ok = false;
    {
        BSqlQuery query(connection, true);
        ok = query.exec(QStringLiteral("create table if not exists DB ( \t\tid INTEGER PRIMARY KEY AUTOINCREMENT, "
                                       "\t\tlocalName TEXT, \t\tname TEXT, \t\tguid TEXT, \t\turl TEXT, \t\tmounted "
                                       "INTEGER)"));
        if (!ok)
            reportFailure(query);
    }
    CatalogTables& tables = CatalogTables::instance();
    InfoTable& info = tables.infoTable();
    {
        BSqlQuery query(connection, true);
        ok = info.initialize(query) && ok;
    }
    ok = tables.importJobTable().initialize() && ok;
    ok = tables.importPreviewTable().initialize() && ok;
    ok = tables.xmpExportTable().initialize() && ok;
    ok = tables.bxmpExportTable().initialize() && ok;
    // What exists stays: a schema version below this program's is upgraded
    // at the next start, and a new station identifier would turn every lock
    // file of this station into another station's.
    if (!info.property(connection, QStringLiteral("SchemaVersion")).isValid())
        ok = info.setProperty(connection, QStringLiteral("SchemaVersion"), QString::number(DBUpdate::kSchemaVersion))
            && ok;
    if (!info.property(connection, QStringLiteral("StationID")).isValid())
        ok = info.setProperty(connection, QStringLiteral("StationID"), BUuid::createUuid().toString()) && ok;
    return ok;
}

bool AssetDB::validateRootdb()
{
    CatalogTables& tables = CatalogTables::instance();
    SimpleDbConnection& root = DbManager::instance()->rootConnection();
    if (globals && (globals->lastRunCrashed || globals->resumeLastSelection)) {
        int previews = 0;
        int jobs = 0;
        {
            BSqlQuery query(root, false);
            if (query.exec(QStringLiteral("select count(*) from ImportPreview")) && query.next())
                previews = query.value(0).toInt();
            if (query.exec(QStringLiteral("select count(*) from ImportJob")) && query.next())
                jobs = query.value(0).toInt();
        }
        if (previews > 0 || jobs > 0 || globals->resumeLastSelection) {
            UserPrompt::Question question;
            question.text = tr("A problem occurred the last time Zandrel 2 was running. For example, a corrupt or "
                               "unreadable file might have caused the application to shut down.");
            question.infoText = tr("Do you want Zandrel 2 to return to the last set of files you were working with "
                                   "(Resume) or  do you want to clear the last action (Cancel)? ");
            question.acceptLabel = tr("Resume");
            question.cancelLabel = tr("Cancel");
            question.warningKey = QStringLiteral("crash.continueImport");
            question.suppressible = false;
            if (UserPrompt::askQuestion(question)) {
                if (globals->resumeLastSelection) {
                    globals->rebuildCache = false;
                    globals->resumeLastSelection = false;
                }
            } else {
                globals->settings.setValue(QStringLiteral("LastSelection/active"), QStringLiteral("Invalid"));
                s_removeImports = true;
            }
        }
    }
    const bool keep = !s_removeImports;
    tables.importJobTable().cleanUp(keep);
    tables.importPreviewTable().cleanUp(keep);
    tables.xmpExportTable().cleanUp(keep);
    tables.bxmpExportTable().cleanUp(keep);
    InfoTable& info = tables.infoTable();
    if (!info.property(root, QStringLiteral("StationID")).isValid())
        info.setProperty(root, QStringLiteral("StationID"), BUuid::createUuid().toString());
    const bool updated = DBUpdate::instance()->Update(root, true);
    // After the upgrade, which may rebuild the queue tables: the claim
    // index older root databases lack.
    tables.importPreviewTable().initialize();
    return updated;
}
