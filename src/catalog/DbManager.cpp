#include "catalog/DbManager.h"

#include "catalog/InfoTable.h"
#include "catalog/ThreadedDbConnection.h"

#include <QDebug>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QVariant>

#include <sqlite3.h>

const DbSpec DbSpec::Invalid;
BSqlQueryBusyHandler DbManager::s_busy;
DbIndex DbManager::s_tmpDb = 0;

namespace {

const QString kCatalogRoot = QStringLiteral("__CATALOG_ROOT__");

} // namespace

DbManager* DbManager::instance()
{
    static DbManager manager;
    return &manager;
}

DbManager::DbManager() : m_specs(1), m_connections(1), m_remappings(1) {}

DbManager::~DbManager() = default;

int DbManager::busyCallback(void*, int)
{
    qDebug("LAMENESS");
    s_busy.tryBlock();
    return 1;
}

void DbManager::setupConnection(QSqlDatabase& database)
{
    const QVariant handle = database.driver()->handle();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0)
        return;
    sqlite3* db = *static_cast<sqlite3* const*>(handle.data());
    if (db)
        sqlite3_busy_handler(db, &DbManager::busyCallback, &s_busy);
}

DbSpec DbManager::spec(DbIndex index) const
{
    std::lock_guard<std::mutex> locker(m_registryLock);
    return index < m_specs.size() ? m_specs[index] : DbSpec::Invalid;
}

DbSpec DbManager::spec(const QUuid& guid) const
{
    std::lock_guard<std::mutex> locker(m_registryLock);
    for (const DbSpec& spec : m_specs) {
        if (spec.guid == guid && spec.index != DbSpec::Invalid.index)
            return spec;
    }
    return DbSpec::Invalid;
}

DbIndex DbManager::indexOf(const QUuid& guid)
{
    DbManager* manager = instance();
    std::lock_guard<std::mutex> locker(manager->m_registryLock);
    return manager->m_indexByGuid.value(guid, 0);
}

DbConnection* DbManager::connection(DbIndex index) const
{
    std::lock_guard<std::mutex> locker(m_registryLock);
    return index < m_connections.size() ? m_connections[index].get() : nullptr;
}

quint64 DbManager::catalogCount() const
{
    std::lock_guard<std::mutex> locker(m_registryLock);
    return m_count;
}

bool DbManager::openRoot(const BString& path)
{
    return m_root.open(path);
}

DbIndex DbManager::registerCatalog(const BString& localName, const BString& name, const QUuid& guid,
                                   const BString& url, bool cacheFlag, quint64 id)
{
    DbIndex index = 0;
    {
        std::lock_guard<std::mutex> locker(m_registryLock);
        index = m_count;
        m_specs.emplace_back(index, id, localName, name, guid, url);
        m_connections.push_back(std::make_unique<ThreadedDbConnection>(index, cacheFlag));
        m_remappings.emplace_back();
        m_indexByGuid.insert(guid, index);
        m_guidByIndex.insert(index, guid);
        ++m_count;
    }
    loadPathRemappings(index);
    return index;
}

bool DbManager::snapshot(DbIndex index, QString& folder, Remappings& remappings) const
{
    std::lock_guard<std::mutex> locker(m_registryLock);
    if (index >= m_count)
        return false;
    folder = m_specs[index].url.toQString();
    remappings = m_remappings[index];
    return true;
}

BString DbManager::compressFilesystemPath(DbIndex index, const BString& path) const
{
    QString folder;
    Remappings remappings;
    if (!snapshot(index, folder, remappings))
        return BString();
    QString result = path.toQString();
    // A registered folder without a trailing "/" gives the token and two
    // slashes; stored paths rely on that form, so it stays.
    if (!folder.isEmpty() && result.startsWith(folder))
        result = kCatalogRoot + QLatin1Char('/') + result.mid(folder.length());
    for (const auto& pair : qAsConst(remappings)) {
        // An empty prefix would match between every two characters.
        if (pair.first.isEmpty() || pair.second.isEmpty())
            continue;
        if (result.startsWith(pair.second))
            result = pair.first + QLatin1Char('/') + result.mid(pair.second.length());
        else if (result.contains(pair.second))
            result.replace(pair.second, QLatin1Char('/') + pair.first + QLatin1Char('/'));
    }
    return result;
}

BString DbManager::expandFilesystemPath(DbIndex index, const BString& stored) const
{
    QString folder;
    Remappings remappings;
    if (!snapshot(index, folder, remappings))
        return BString();
    if (folder.endsWith(QLatin1Char('/')))
        folder.chop(1);
    QString result = stored.toQString();
    result.replace(kCatalogRoot, folder);
    for (const auto& pair : qAsConst(remappings)) {
        if (pair.first.isEmpty() || pair.second.isEmpty())
            continue;
        result.replace(pair.first, pair.second);
    }
    return result;
}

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

void DbManager::reloadPathRemappings(DbIndex index)
{
    loadPathRemappings(index);
}
