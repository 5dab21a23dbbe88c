#include "catalog/engine/Database.h"

#include "catalog/engine/BSqlQuery.h"
#include "catalog/engine/CatalogVfs.h"
#include "catalog/engine/DbManager.h"
#include "core/base/BError.h"
#include "core/state/UserPrompt.h"
#include "tasks/assets/AssetHub.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFileInfo>
#include <QHash>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>

#include <cerrno>
#include <mutex>
#include <sqlite3.h>

namespace {

// Distinct statement texts kept prepared per connection; statements with
// lists of values vary in length and are not worth keeping beyond this.
constexpr size_t kMaxCachedTexts = 256;

// The catalog folders that connections have open, with how many each: a
// connection opened beside another on the same files sees nothing that the
// other's change hooks did not hear written, so it leaves the change marks
// where they are (every thread, and every browser window's look-ahead,
// opens its own; each move makes the kept version rows and id types be
// read again).
// Never destroyed: a thread's connections may close after the statics
// at the process's end.
std::mutex s_openFoldersLock;
QHash<QString, int>& openFolders()
{
    static auto* folders = new QHash<QString, int>;
    return *folders;
}

// Counts a connection in; whether another one had the folder open.
bool countOpen(const QString& folder)
{
    std::lock_guard<std::mutex> locker(s_openFoldersLock);
    return openFolders()[folder]++ > 0;
}

void countClosed(const QString& folder)
{
    std::lock_guard<std::mutex> locker(s_openFoldersLock);
    auto it = openFolders().find(folder);
    if (it != openFolders().end() && --it.value() == 0)
        openFolders().erase(it);
}

[[noreturn]] void diskFailure()
{
    AssetHub::instance()->diskError();
    THROW_BERROR(QStringLiteral("No connection in BSqlQuery constructor"), BError::eNoDbConnection);
}

[[noreturn]] void diskFullFailure()
{
    THROW_BERROR(QStringLiteral("Database - the disk of the catalog is full"), BError::eDiskFull);
}

bool onGuiThread()
{
    QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

} // namespace

void Database::prepareLibrary()
{
    // Refused (and harmless) once the library has started up: a connection
    // opened before this call keeps the statistics on.
    static std::once_flag once;
    std::call_once(once, [] { sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0); });
}

void Database::create()
{
    prepareLibrary();
    m_name = QString::number(quintptr(this));
    m_db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
}

Database::Database(DbIndex index)
{
    create();
    const DbSpec spec = DbManager::instance()->spec(index);
    const QString folder = spec.url.toQString();
    if (folder.isEmpty()) {
        // No catalog at this index: nothing to open (an empty folder would
        // name "/base"). The connection stays invalid.
        qDebug() << "Opening DB" << folder;
        if (onGuiThread())
            UserPrompt::show(UserPrompt::Critical, QCoreApplication::translate("DbManager", "Catalog Missing"),
                             QCoreApplication::translate("DbManager", "Could not locate the catalog: %1 (%2:%3)")
                                 .arg(spec.localName.toQString(), spec.name.toQString(), folder));
        return;
    }
    const QString base = folder + QStringLiteral("/base");
    // Only a new catalog gets new files. In an existing one a missing
    // settings or metadata file stays missing, so its statements fail
    // instead of reading and writing an empty stand-in; the thumbnail file
    // is a cache and is made again when it is gone.
    const bool existing = QFileInfo::exists(base);
    m_db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_URI"));
    m_db.setDatabaseName(CatalogVfs::uri(base));
    qDebug() << "Opening DB" << folder;
    if (!m_db.open())
        return;
    m_openFolder = folder;
    DbManager::setupConnection(m_db, countOpen(folder));
    BSqlQueryBusyHandler& busy = DbManager::busy();
    busy.active();
    QSqlQuery query(m_db);
    // Nothing is flushed at a commit (the file layer never flushes), but the
    // level stays above "off" so that commits spanning the attached files
    // keep their super-journal and stay atomic.
    query.exec(QStringLiteral("PRAGMA synchronous=normal"));
    struct Attached {
        const char* file;
        const char* schema;
        bool logFailure;
        bool rebuilt;
    };
    static const Attached attached[] = {{"thumbs", "thumbDb", true, true},
                                        {"settings", "settingsDb", true, false},
                                        {"meta", "metaDb", false, false}};
    for (const Attached& item : attached) {
        query.prepare(QStringLiteral("ATTACH DATABASE ? AS %1").arg(QLatin1String(item.schema)));
        query.addBindValue(CatalogVfs::uri(folder + QLatin1Char('/') + QLatin1String(item.file),
                                           item.rebuilt || !existing));
        if (!query.exec() && item.logFailure)
            qDebug() << query.lastError().text();
        query.exec(QStringLiteral("PRAGMA %1.synchronous=normal").arg(QLatin1String(item.schema)));
    }
    query.finish();
    busy.inactive();
}

Database::Database(const BString& path)
{
    create();
    if (path.isEmpty())
        return;
    const QString name = path.toQString();
    const bool memory = name == QLatin1String(":memory:");
    if (memory) {
        m_db.setDatabaseName(name);
    } else {
        // The root database and its queues take the catalogs' file layer,
        // on the catalogs' terms: they survive a killed process, not a power
        // loss. With the system's layer each commit waited for the disk,
        // for seconds beside a busy one, the GUI thread's among them (an
        // import's job, the removal of finished previews).
        m_db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_URI"));
        m_db.setDatabaseName(CatalogVfs::uri(name));
    }
    // A private in-memory database starts empty: nothing kept was read
    // from it.
    if (m_db.open())
        DbManager::setupConnection(m_db, memory);
}

Database::~Database()
{
    m_byData.clear();
    m_byText.clear();
    m_slots.clear();
    m_db.close();
    m_db = QSqlDatabase();
    QSqlDatabase::removeDatabase(m_name);
    if (!m_openFolder.isEmpty())
        countClosed(m_openFolder);
}

bool Database::control(const char* statement)
{
    QSqlQuery query(m_db);
    return query.exec(QString::fromLatin1(statement));
}

bool Database::lastErrorIsDiskFull()
{
    const QVariant handle = m_db.isOpen() && m_db.driver() ? m_db.driver()->handle() : QVariant();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0)
        return false;
    sqlite3* db = *static_cast<sqlite3* const*>(handle.constData());
    if (!db)
        return false;
    const int code = sqlite3_extended_errcode(db) & 0xff;
    return code == SQLITE_FULL || (code == SQLITE_IOERR && sqlite3_system_errno(db) == ENOSPC);
}

void Database::beginWrite(bool alone)
{
    m_writeBegun = true;
    DbManager::busy().active();
    const char* begin = alone ? "BEGIN" : "BEGIN EXCLUSIVE TRANSACTION";
    if (!control(begin)) {
        qDebug() << begin << "failed:" << m_db.lastError().text();
        m_writeBegun = false;
        DbManager::busy().inactive();
        if (lastErrorIsDiskFull())
            diskFullFailure();
        diskFailure();
    }
}

void Database::abandon()
{
    control("ROLLBACK");
    if (m_writeBegun) {
        // Later writes of the same nest begin a new SQLite transaction that
        // the outermost commit rolls back again: none of them may autocommit.
        m_writeBegun = false;
        DbManager::busy().inactive();
    }
}

bool Database::transaction(bool write, bool alone)
{
    ++m_depth;
    if (write && !m_writeBegun)
        beginWrite(alone);
    return true;
}

bool Database::commit()
{
    if (m_depth <= 0)
        return false;
    if (m_rolledBack) {
        abandon();
        if (--m_depth == 0) {
            m_rolledBack = false;
            if (m_diskFull) {
                m_diskFull = false;
                diskFullFailure();
            }
        }
        return false;
    }
    if (--m_depth == 0 && m_writeBegun) {
        if (!control("COMMIT")) {
            qDebug() << "COMMIT failed:" << m_db.lastError().text();
            const bool full = lastErrorIsDiskFull();
            abandon();
            if (full)
                diskFullFailure();
            diskFailure();
        }
        m_writeBegun = false;
        DbManager::busy().inactive();
    }
    return true;
}

bool Database::rollback()
{
    if (m_depth <= 0)
        return true;
    abandon();
    m_rolledBack = true;
    if (--m_depth == 0) {
        m_rolledBack = false;
        m_diskFull = false;
    }
    return true;
}

bool Database::exec(BSqlQuery& query, const QString& text, bool write, bool alone)
{
    if (write && m_depth > 0 && !m_writeBegun)
        beginWrite(alone);
    if (m_writeBegun) {
        const bool ok = text.isEmpty() ? query.runPrepared() : query.runText(text);
        if (!ok && lastErrorIsDiskFull()) {
            // What SQLite undid of the transaction is not known: all of it
            // goes, and the outermost commit tells the caller.
            qWarning() << "Database::exec() - the disk of catalog connection" << m_name
                       << "is full; the transaction is rolled back";
            abandon();
            m_rolledBack = true;
            m_diskFull = true;
        }
        return ok;
    }
    BSqlQueryBusyHandler& busy = DbManager::busy();
    busy.active();
    bool ok = false;
    try {
        ok = text.isEmpty() ? query.runPrepared() : query.runText(text);
    } catch (...) {
        busy.inactive();
        throw;
    }
    busy.inactive();
    return ok;
}

bool Database::exec(BSqlQuery& query, bool write)
{
    return exec(query, QString(), write);
}

struct Database::StatementSlot {
    QString text;
    struct Free {
        std::unique_ptr<QSqlQuery> statement;
        sqlite3_stmt* handle = nullptr;
    };
    std::vector<Free> free;
    // Unknown (-1) until first asked.
    int writes = -1;
};

bool Database::slotWrites(StatementSlot& slot, bool (*classify)(const QString&))
{
    if (slot.writes < 0)
        slot.writes = classify(slot.text) ? 1 : 0;
    return slot.writes == 1;
}

Database::StatementSlot* Database::slotFor(const QString& text)
{
    auto byData = m_byData.find(text.constData());
    if (byData != m_byData.end() && byData->second->text.size() == text.size())
        return byData->second;
    auto byText = m_byText.find(text);
    if (byText != m_byText.end())
        return byText->second;
    if (m_slots.size() >= kMaxCachedTexts)
        return nullptr;
    m_slots.push_back(std::make_unique<StatementSlot>());
    StatementSlot* slot = m_slots.back().get();
    slot->text = text;
    m_byText.emplace(slot->text, slot);
    m_byData.emplace(slot->text.constData(), slot);
    return slot;
}

std::unique_ptr<QSqlQuery> Database::takeStatement(const QString& text, bool& prepared, StatementSlot*& slot,
                                                   sqlite3_stmt*& handle)
{
    prepared = true;
    handle = nullptr;
    slot = slotFor(text);
    if (slot && !slot->free.empty()) {
        StatementSlot::Free entry = std::move(slot->free.back());
        slot->free.pop_back();
        handle = entry.handle;
        return std::move(entry.statement);
    }
    auto statement = std::make_unique<QSqlQuery>(m_db);
    statement->setForwardOnly(true);
    prepared = statement->prepare(text);
    return statement;
}

void Database::giveStatement(StatementSlot* slot, std::unique_ptr<QSqlQuery> statement, sqlite3_stmt* handle)
{
    statement->finish();
    if (slot)
        slot->free.push_back({std::move(statement), handle});
}
