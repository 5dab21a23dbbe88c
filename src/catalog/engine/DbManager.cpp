#include "catalog/engine/DbManager.h"

#include "catalog/engine/BSqlQuery.h"
#include "catalog/engine/BusyBudget.h"
#include "catalog/engine/ChangeMarks.h"
#include "catalog/engine/ThreadedDbConnection.h"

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

std::atomic<DbManager*> s_replacement{nullptr};

} // namespace

DbManager* DbManager::instance()
{
    DbManager* manager = s_replacement.load();
    if (!manager) {
        static DbManager single;
        manager = &single;
    }
    // Calls made while init() runs find the manager started.
    if (!manager->m_started.exchange(true))
        manager->init();
    return manager;
}

DbManager::DbManager() : m_specs(1), m_connections(1), m_remappings(1) {}

DbManager::~DbManager() = default;

DbManager::Replacement::Replacement() : m_manager(new DbManager), m_savedTmpDb(DbManager::s_tmpDb)
{
    DbManager::s_tmpDb = 0;
    s_replacement.store(m_manager.get());
}

DbManager::Replacement::~Replacement()
{
    s_replacement.store(nullptr);
    DbManager::s_tmpDb = m_savedTmpDb;
}

int DbManager::busyCallback(void*, int count)
{
    // A command's statement waits for another program's lock only as long
    // as its scope allows.
    if (busybudget::Scope::giveUp(count))
        return 0;
    qDebug("LAMENESS");
    s_busy.tryBlock();
    return 1;
}

void DbManager::setupConnection(QSqlDatabase& database, bool seen)
{
    const QVariant handle = database.driver()->handle();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0)
        return;
    sqlite3* db = *static_cast<sqlite3* const*>(handle.data());
    if (!db)
        return;
    sqlite3_busy_handler(db, &DbManager::busyCallback, &s_busy);
    // What is kept of settings histories, version rows, id types and
    // multi-valued settings learns of every write to them.
    ChangeMarks::watch(db, seen);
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

DbSpec DbManager::firstSpec() const
{
    std::lock_guard<std::mutex> locker(m_registryLock);
    if (m_mounted.isEmpty() || m_mounted.first() >= m_specs.size())
        return DbSpec::Invalid;
    return m_specs[m_mounted.first()];
}

QUuid DbManager::guidOf(DbIndex index) const
{
    std::lock_guard<std::mutex> locker(m_registryLock);
    return m_guidByIndex.value(index);
}

QList<DbIndex> DbManager::mountedIndices() const
{
    std::lock_guard<std::mutex> locker(m_registryLock);
    return m_mounted;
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

bool DbManager::notHeldHere(DbIndex index) const
{
    DbConnection* held = connection(index);
    return held && !held->database();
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

void DbManager::reloadPathRemappings(DbIndex index)
{
    loadPathRemappings(index);
}
