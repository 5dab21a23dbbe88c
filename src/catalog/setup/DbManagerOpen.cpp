// The parts of the catalog manager that read the catalogs' own tables:
// opening, mounting and locking a catalog, and its path remappings. They
// sit above the tables, which the rest of the manager sits below.
#include "catalog/engine/DbManager.h"

#include "catalog/engine/BSqlQuery.h"
#include "catalog/engine/CatalogLock.h"
#include "catalog/engine/Database.h"
#include "catalog/engine/ThreadedDbConnection.h"
#include "catalog/tables/AssetDB.h"
#include "catalog/tables/InfoTable.h"
#include "catalog/joined/MetaDataTable.h"
#include "core/state/UserPrompt.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <sqlite3.h>

namespace {

const QString kCacheName = QStringLiteral("cachedb");

void warn(const QString& title, const QString& text)
{
    qDebug().noquote() << title + QStringLiteral(": ") + text;
    UserPrompt::show(UserPrompt::Critical, title, text);
}

} // namespace

void DbManager::loadPathRemappings(DbIndex index)
{
    QUuid guid;
    {
        std::lock_guard<std::mutex> locker(m_registryLock);
        if (index == 0 || index >= m_count)
            return;
        m_remappings[index].clear();
        guid = m_guidByIndex.value(index);
    }
    Remappings loaded;
    InfoTable info;
    const auto rows = info.properties(index, QStringLiteral("remap||%"));
    for (const auto& row : rows) {
        const QString stored = row.first.mid(7);
        QString local = row.second.toString();
        const QVariant station =
            info.property(m_root, QStringLiteral("remap|") + guid.toString() + QLatin1Char('|') + stored);
        if (station.isValid()) {
            local = station.toString();
            qDebug().noquote() << stored + QLatin1Char('@') + guid.toString() << " --> " << local;
        } else {
            qDebug().noquote() << stored << " --> " << local;
        }
        loaded.append(qMakePair(stored, local));
    }
    std::lock_guard<std::mutex> locker(m_registryLock);
    if (index < m_remappings.size())
        m_remappings[index] = loaded;
}

// ---- opening, mounting, locks ----

void DbManager::addSlot(const DbSpec& spec)
{
    m_specs.push_back(spec);
    m_connections.emplace_back();
    m_remappings.emplace_back();
}

void DbManager::setMountedColumn(DbIndex index, bool mounted)
{
    const quint64 id = spec(index).id;
    BSqlQuery query(m_root, true);
    query.prepare(QStringLiteral("update DB set mounted = ? where id = ?"));
    query.addBindValue(mounted ? QStringLiteral("true") : QStringLiteral("false"));
    query.addBindValue(qint64(id));
    query.exec();
}

void DbManager::abandonOpening(DbIndex index, bool lockCreated, const QString& url)
{
    unmount(index);
    // Other stations must not stay locked out by a catalog this station
    // did not open after all.
    if (lockCreated)
        CatalogLock::release(lockFilePath(url), stationId());
    std::unique_ptr<DbConnection> connection;
    {
        std::lock_guard<std::mutex> locker(m_registryLock);
        if (index + 1 != m_specs.size())
            return;
        connection = std::move(m_connections[index]);
        m_specs.pop_back();
        m_connections.pop_back();
        m_remappings.pop_back();
    }
}

DbIndex DbManager::open(unsigned long long id)
{
    std::lock_guard<std::mutex> opening(m_openLock);
    {
        std::lock_guard<std::mutex> locker(m_registryLock);
        for (DbIndex index = 1; index < m_count; ++index) {
            if (m_specs[index].id == id)
                return index;
        }
    }
    DbSpec spec;
    {
        BSqlQuery query(m_root, false);
        query.prepare(QStringLiteral("select id, localName, name, guid, url from DB where id = ?"));
        query.addBindValue(qint64(id));
        if (!query.exec() || !query.next())
            return 0;
        spec = DbSpec(0, query.value(0).toULongLong(), query.value(1).toString(), query.value(2).toString(),
                      QUuid(query.value(3).toString()), query.value(4).toString());
    }
    DbIndex index = 0;
    {
        std::lock_guard<std::mutex> locker(m_registryLock);
        index = m_count;
        spec.index = index;
        addSlot(spec);
    }
    // Locking and the format update may ask the user: no registry lock
    // is held around them.
    bool lockCreated = false;
    bool ok = lockCatalog(spec, &lockCreated) && updateDbFileFormat(spec) && catalogFilesUsable(spec);
    if (ok) {
        std::lock_guard<std::mutex> locker(m_registryLock);
        m_specs[index] = spec;
        m_connections[index] = std::make_unique<ThreadedDbConnection>(index, false);
    }
    ok = ok && AssetDB::validateDb(index);
    if (ok) {
        const QUuid stored(InfoTable().property(index, QStringLiteral("guid")).toString());
        if (stored != spec.guid) {
            if (spec.localName.toQString() != kCacheName)
                warn(tr("Catalog Not Found"),
                     tr("The catalog named %1 (%2:%3 is different from the original catalog created in this "
                        "location. The catalog will not be used.  If you would like to use the new catalog, please "
                        "reopen it.")
                         .arg(spec.localName.toQString(), spec.name.toQString(), spec.url.toQString()));
            BSqlQuery query(m_root, true);
            query.prepare(QStringLiteral("delete from DB where id = ?"));
            query.addBindValue(qint64(id));
            query.exec();
            ok = false;
        }
    }
    const bool duplicate = checkAlreadyActive(spec);
    if (!ok || duplicate) {
        abandonOpening(index, lockCreated, spec.url.toQString());
        return 0;
    }
    {
        std::lock_guard<std::mutex> locker(m_registryLock);
        m_indexByGuid.insert(spec.guid, index);
        m_guidByIndex.insert(index, spec.guid);
        ++m_count;
    }
    loadPathRemappings(index);
    if (spec.localName.toQString() == kCacheName)
        purgeRemoved(spec);
    return index;
}

DbIndex DbManager::open(const BString& localName, const BString& name, const QUuid& guid, const BString& url,
                        bool registerRow, bool cacheFlag, bool create)
{
    std::lock_guard<std::mutex> opening(m_openLock);
    DbIndex index = 0;
    DbSpec spec;
    {
        std::lock_guard<std::mutex> locker(m_registryLock);
        index = m_count;
        spec = DbSpec(index, 0, localName, name, guid, url);
        addSlot(spec);
    }
    bool lockCreated = false;
    if (!lockCatalog(spec, &lockCreated) || !updateDbFileFormat(spec) || (!create && !catalogFilesUsable(spec))) {
        abandonOpening(index, lockCreated, spec.url.toQString());
        return 0;
    }
    {
        std::lock_guard<std::mutex> locker(m_registryLock);
        m_specs[index] = spec;
        m_connections[index] = std::make_unique<ThreadedDbConnection>(index, cacheFlag);
    }
    if (!create && !AssetDB::validateDb(index)) {
        abandonOpening(index, lockCreated, spec.url.toQString());
        return 0;
    }
    bool rowAdded = false;
    if (registerRow) {
        BSqlQuery query(m_root, true);
        query.prepare(QStringLiteral("select id from DB where guid = ?"));
        query.addBindValue(guid.toString());
        if (query.exec() && query.next()) {
            spec.id = query.value(0).toULongLong();
        } else {
            query.prepare(QStringLiteral("insert into DB (localName, name, guid, url, mounted) values (?, ?, ?, ?, "
                                         "'true')"));
            query.addBindValue(localName.toQString());
            query.addBindValue(name.toQString());
            query.addBindValue(guid.toString());
            query.addBindValue(spec.url.toQString());
            if (query.exec()) {
                spec.id = query.lastInsertId().toULongLong();
                rowAdded = true;
            }
        }
    }
    {
        std::lock_guard<std::mutex> locker(m_registryLock);
        m_specs[index] = spec;
        m_indexByGuid.insert(guid, index);
        m_guidByIndex.insert(index, guid);
        ++m_count;
    }
    if (create && !AssetDB::initializeDb(index, spec)) {
        // A half-made catalog is not used, and not listed for the next start.
        {
            std::lock_guard<std::mutex> locker(m_registryLock);
            m_indexByGuid.remove(guid);
            m_guidByIndex.remove(index);
            --m_count;
        }
        if (rowAdded) {
            BSqlQuery query(m_root, true);
            query.prepare(QStringLiteral("delete from DB where id = ?"));
            query.addBindValue(qint64(spec.id));
            query.exec();
        }
        abandonOpening(index, lockCreated, spec.url.toQString());
        return 0;
    }
    loadPathRemappings(index);
    if (localName.toQString() == kCacheName)
        purgeRemoved(spec);
    return index;
}

namespace {

// How long the identity probe waits for another program's commit.
constexpr int kProbeBusyMs = 2000;

void refuseFolder(const QString& folder, const QString& reason)
{
    warn(DbManager::tr("Catalog Unreadable"),
         DbManager::tr("The folder %1 cannot be opened as a catalog: %2.").arg(folder, reason));
}

} // namespace

bool DbManager::probeFolder(const QString& folder, QUuid& guid, QString& name)
{
    if (!QFileInfo::exists(folder)) {
        refuseFolder(folder, tr("it does not exist"));
        return false;
    }
    QString file = folder + QStringLiteral("/base");
    if (!QFileInfo::exists(file))
        file = folder + QLatin1Char('/') + QFileInfo(folder).fileName();
    if (!QFileInfo::exists(file)) {
        refuseFolder(folder, tr("it holds no catalog file"));
        return false;
    }
    if (!QFileInfo(file).isFile()) {
        refuseFolder(folder, tr("%1 is not a file").arg(file));
        return false;
    }
    QString error;
    bool busy = false;
    const QString connection = QStringLiteral("url_open_tmp");
    {
        Database::prepareLibrary();
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
        // Read-write, so that a journal left by a crash is rolled back; a
        // commit of another program in progress is waited for a moment.
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(kProbeBusyMs));
        db.setDatabaseName(file);
        if (db.open()) {
            QSqlQuery query(db);
            // A file whose schema cannot be read fails here already.
            if (query.prepare(QStringLiteral("select value from Info where key = ?"))) {
                query.addBindValue(QStringLiteral("guid"));
                if (query.exec() && query.next())
                    guid = QUuid(query.value(0).toString());
            }
            if (!query.lastError().isValid()) {
                query.bindValue(0, QStringLiteral("dbname"));
                if (query.exec() && query.next())
                    name = query.value(0).toString();
            }
            const QSqlError failure = query.lastError();
            if (failure.isValid()) {
                error = failure.text();
                busy = failure.nativeErrorCode() == QString::number(SQLITE_BUSY)
                    || failure.nativeErrorCode() == QString::number(SQLITE_LOCKED);
            }
            query.finish();
        } else {
            error = db.lastError().text();
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(connection);
    if (!error.isEmpty())
        qDebug().noquote() << "DbManager::open: cannot read the catalog file" << file << ":" << error;
    if (busy) {
        warn(tr("Catalog in Use"),
             tr("The catalog in %1 is being changed by another program and cannot be opened now. Please try again "
                "later.")
                 .arg(folder));
        return false;
    }
    if (!error.isEmpty()) {
        refuseFolder(folder, tr("%1 cannot be read as a catalog (%2)").arg(file, error));
        return false;
    }
    if (guid.isNull() || name.isNull()) {
        qDebug().noquote() << "DbManager::open: the catalog file" << file << "has no catalog identity";
        refuseFolder(folder, tr("%1 holds no catalog identity").arg(file));
        return false;
    }
    return true;
}

DbIndex DbManager::open(const BString& path, bool allowNewRow)
{
    const QString folder = path.toQString();
    QUuid guid;
    QString name;
    quint64 rowId = 0;
    {
        std::lock_guard<std::mutex> opening(m_openLock);
        if (!probeFolder(folder, guid, name))
            return 0;
        const DbSpec open = spec(guid);
        if (open != DbSpec::Invalid) {
            if (mountedIndices().contains(open.index))
                warn(tr("Catalog in Use"),
                     tr("The catalog (\"%1\" @ %2) is already in use as \"%3\" (\"%4\" @ %5).")
                         .arg(name, folder, open.localName.toQString(), open.name.toQString(),
                              open.url.toQString()));
            return open.index;
        }
        BSqlQuery query(m_root, true);
        query.prepare(QStringLiteral("select id, url from DB where guid = ?"));
        query.addBindValue(guid.toString());
        if (query.exec() && query.next()) {
            rowId = query.value(0).toULongLong();
            if (query.value(1).toString() != folder) {
                // The catalog has moved.
                query.prepare(QStringLiteral("delete from DB where id = ?"));
                query.addBindValue(qint64(rowId));
                query.exec();
                rowId = 0;
                if (!allowNewRow)
                    return 0;
            }
        } else if (!allowNewRow) {
            return 0;
        }
    }
    if (rowId != 0)
        return open(rowId);
    return open(name, name, guid, folder, true, false, false);
}

void DbManager::mount(DbIndex index)
{
    if (index == 0 || index >= catalogCount())
        return;
    setMountedColumn(index, true);
    {
        std::lock_guard<std::mutex> locker(m_registryLock);
        if (m_mounted.contains(index))
            return;
        m_mounted.append(index);
    }
    MetaDataPathCache::dbMounted(index);
    emit databaseMounted(index);
}

void DbManager::unmount(DbIndex index)
{
    setMountedColumn(index, false);
    bool wasMounted = false;
    {
        std::lock_guard<std::mutex> locker(m_registryLock);
        wasMounted = m_mounted.removeAll(index) > 0;
    }
    if (wasMounted) {
        releaseLock(spec(index).url.toQString(), stationId());
        emit databaseUnmounted(index);
    }
    // Every thread's Database of the catalog goes, with its files, caches
    // and statements, once what still runs on it is done: a program that
    // opens and closes catalogs all day would otherwise keep them all open.
    if (DbConnection* db = connection(index))
        db->closeDatabases();
}

void DbManager::idle()
{
    std::unique_lock<std::mutex> opening(m_openLock, std::try_to_lock);
    if (!opening.owns_lock())
        return;
    const quint64 count = catalogCount();
    for (DbIndex index = 1; index < count; ++index) {
        if (DbConnection* db = connection(index))
            db->idle();
    }
}

QString DbManager::lockFilePath(const QString& url)
{
    const QFileInfo info(url);
    const QString folder = info.isDir() ? info.absoluteFilePath() : info.absolutePath();
    return folder + QLatin1Char('/') + QLatin1String(lockFileName());
}

QUuid DbManager::stationId()
{
    return QUuid(InfoTable().property(m_root, QStringLiteral("StationID")).toString());
}

bool DbManager::lockCatalog(const DbSpec& spec, bool* created)
{
    if (created)
        *created = false;
    const QUuid station = stationId();
    const QString url = spec.url.toQString();
    qDebug().noquote() << "Locking catalog: " << QStringLiteral("\"%1\"").arg(url);
    qDebug().noquote() << "Locking for station: " << QStringLiteral("\"%1\"").arg(station.toString());
    if (!QFileInfo::exists(url))
        return false;
    const QString lockFile = lockFilePath(url);
    QUuid holder;
    switch (CatalogLock::take(lockFile, station, &holder)) {
    case CatalogLock::Created:
        if (created)
            *created = true;
        return true;
    case CatalogLock::Own:
        qDebug().noquote() << lockFile << "Previous lock: " << holder.toString();
        return true;
    case CatalogLock::Foreign:
        qDebug().noquote() << lockFile << "Previous lock: " << holder.toString();
        warn(tr("Catalog in Use"),
             tr("The catalog: %1 (%2:%3) is currently being used by another copy of Zandrel 2 %4 and cannot be "
                "opened.  If you know that the other station no longer requires this catalog, you can manually "
                "remove the following lock file:\n%5.")
                 .arg(spec.localName.toQString(), spec.name.toQString(), url, holder.toString(),
                      QFileInfo(lockFile).absoluteFilePath()));
        return false;
    case CatalogLock::Unavailable:
        break;
    }
    warn(tr("Catalog Unavailable"), tr("The catalog: %1 (%2:%3) cannot be locked and will not be opened.")
                                        .arg(spec.localName.toQString(), spec.name.toQString(), url));
    return false;
}

bool DbManager::checkAlreadyActive(const DbSpec& spec)
{
    DbSpec open;
    {
        std::lock_guard<std::mutex> locker(m_registryLock);
        const auto it = m_indexByGuid.constFind(spec.guid);
        if (it == m_indexByGuid.constEnd() || it.value() >= m_specs.size())
            return false;
        open = m_specs[it.value()];
    }
    warn(tr("Catalog in Use"), tr("The catalog, %1 (%2:%3) is already in use as %4 (%5:%6).")
                                   .arg(spec.localName.toQString(), spec.name.toQString(), spec.url.toQString(),
                                        open.localName.toQString(), open.name.toQString(), open.url.toQString()));
    return true;
}

void DbManager::releaseLock(const QString& url, const QUuid& station)
{
    if (CatalogLock::release(lockFilePath(url), station))
        qDebug().noquote() << "Unlocking catalog: " << QStringLiteral("\"%1\"").arg(url);
}

void DbManager::unlockAllCatalogs()
{
    const QUuid station = stationId();
    const quint64 count = catalogCount();
    for (DbIndex index = 1; index < count; ++index)
        releaseLock(spec(index).url.toQString(), station);
}

bool DbManager::catalogFilesUsable(const DbSpec& spec)
{
    const QString folder = spec.url.toQString();
    for (const char* part : {"base", "settings", "meta", "thumbs"}) {
        const QString file = folder + QLatin1Char('/') + QLatin1String(part);
        const QFileInfo info(file);
        const bool cache = qstrcmp(part, "thumbs") == 0;
        QString reason;
        if (!info.exists()) {
            if (cache) {
                qDebug().noquote() << "DbManager: the thumbnail file" << file << "is missing; it is made anew";
                continue;
            }
            reason = QCoreApplication::translate("AssetDB", "is missing");
        } else if (!info.isFile()) {
            reason = QCoreApplication::translate("AssetDB", "is not a file");
        } else if (!info.isReadable()) {
            reason = QCoreApplication::translate("AssetDB", "cannot be read");
        } else {
            continue;
        }
        AssetDB::tellDamaged(spec, file, reason);
        return false;
    }
    return true;
}
