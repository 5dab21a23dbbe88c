#include "ui/filter/ThumbFilterDbConnection.h"

#include "catalog/engine/BSqlQuery.h"
#include "catalog/engine/CatalogVfs.h"
#include "catalog/engine/Database.h"
#include "catalog/engine/DbManager.h"

#include <QDebug>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QSqlDriver>
#include <QThread>

#include <sqlite3.h>

struct ThumbFilterDbConnection::BusyBudget
{
    QElapsedTimer wait; // the current wait
    QElapsedTimer pass; // the pass, when one is under way
    bool inPass = false;
};

namespace {

// SQLite calls this while a file lock is held elsewhere; `count` restarts at
// 0 for each wait. Sleeping in small steps keeps the wait close to the bound.
int workDatabaseBusy(void* context, int count)
{
    auto* budget = static_cast<ThumbFilterDbConnection::BusyBudget*>(context);
    if (count == 0)
        budget->wait.start();
    const qint64 spent = budget->inPass ? budget->pass.elapsed() : budget->wait.elapsed();
    if (spent >= ThumbFilterDbConnection::kBusyBoundMs)
        return 0;
    QThread::usleep(2000);
    return 1;
}

} // namespace

ThumbFilterDbConnection::ThumbFilterDbConnection()
{
    // An empty path opens nothing: the connection is opened here so that it
    // accepts URI file names (the read-only, file-layer attaches).
    m_budget = new BusyBudget;
    m_database = new Database(BString());
    QSqlDatabase& db = m_database->sqlDatabase();
    db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_URI"));
    db.setDatabaseName(QStringLiteral(":memory:"));
    if (!db.open()) {
        qDebug() << "ThumbFilterDbConnection: cannot open the work database:" << db.lastError().text();
        return;
    }
    const QVariant handle = db.driver()->handle();
    if (handle.isValid() && qstrcmp(handle.typeName(), "sqlite3*") == 0) {
        if (sqlite3* raw = *static_cast<sqlite3* const*>(handle.data())) {
            sqlite3_busy_handler(raw, &workDatabaseBusy, m_budget);
            // The work tables live in the temp schema, which would otherwise
            // get a file of its own: one created and removed on the GUI
            // thread at every rebuild of the order.
            sqlite3_exec(raw, "PRAGMA temp_store = MEMORY", nullptr, nullptr, nullptr);
        }
    }
}

ThumbFilterDbConnection::~ThumbFilterDbConnection()
{
    delete m_database;
    delete m_budget;
}

void ThumbFilterDbConnection::beginPass()
{
    m_budget->inPass = true;
    m_budget->pass.start();
}

void ThumbFilterDbConnection::endPass()
{
    m_budget->inPass = false;
    if (m_keptForPass)
        unuse();
}

bool ThumbFilterDbConnection::inPass() const
{
    return m_budget->inPass;
}

bool ThumbFilterDbConnection::isBusy(const QSqlError& error)
{
    const int code = error.nativeErrorCode().toInt() & 0xff;
    return code == SQLITE_BUSY || code == SQLITE_LOCKED;
}

bool ThumbFilterDbConnection::aquire(bool)
{
    return true;
}

void ThumbFilterDbConnection::release() {}

Database* ThumbFilterDbConnection::database()
{
    return m_database;
}

void ThumbFilterDbConnection::idle() {}

bool ThumbFilterDbConnection::transaction(bool write)
{
    return m_database->transaction(write);
}

bool ThumbFilterDbConnection::commit()
{
    return m_database->commit();
}

bool ThumbFilterDbConnection::rollback()
{
    return m_database->rollback();
}

bool ThumbFilterDbConnection::exec(BSqlQuery& query, const QString& text)
{
    return m_database->exec(query, text, true);
}

bool ThumbFilterDbConnection::exec(BSqlQuery& query)
{
    return m_database->exec(query, true);
}

int ThumbFilterDbConnection::blockedReaderCount()
{
    return 0;
}

QString ThumbFilterDbConnection::baseSchema(unsigned long long catalog)
{
    return QStringLiteral("db%1").arg(catalog);
}

QString ThumbFilterDbConnection::metaSchema(unsigned long long catalog)
{
    return QStringLiteral("db%1_meta").arg(catalog);
}

ThumbFilterDbConnection::Use ThumbFilterDbConnection::attach(const QString& file, const QString& schema)
{
    if (!QFileInfo(file).isFile()) {
        qDebug() << "ThumbFilterDbConnection::use: no catalog file" << file;
        return Use::Refused;
    }
    BSqlQuery query(*this, false);
    query.prepare(QStringLiteral("ATTACH DATABASE ? AS %1").arg(schema));
    query.addBindValue(CatalogVfs::uri(file) + QStringLiteral("&mode=ro"));
    if (!query.exec()) {
        const QSqlError error = query.lastError();
        qDebug() << error.text();
        qDebug() << query.lastQuery();
        if (isBusy(error))
            return Use::Busy;
        // A detach that a writer kept busy leaves the schema attached; it
        // is the same file, so it serves. Refusing it would drop the
        // catalog's entries from the output.
        switch (isAttached(schema)) {
        case Presence::Present:
            return Use::Attached;
        case Presence::Unknown:
            return Use::Busy;
        case Presence::Absent:
            break;
        }
        return Use::Refused;
    }
    return Use::Attached;
}

ThumbFilterDbConnection::Presence ThumbFilterDbConnection::isAttached(const QString& schema)
{
    BSqlQuery query(*this, false);
    if (!query.exec(QStringLiteral("select 1 from pragma_database_list where name = '%1'").arg(schema)))
        return Presence::Unknown;
    return query.next() ? Presence::Present : Presence::Absent;
}

bool ThumbFilterDbConnection::isBrowsable(unsigned long long catalog)
{
    // The cache catalog (opened files, browsed folders) is open all the
    // time without being one of the mounted catalogs.
    return catalog != 0
           && (catalog == DbManager::s_tmpDb || DbManager::instance()->mountedIndices().contains(catalog));
}

ThumbFilterDbConnection::Use ThumbFilterDbConnection::use(unsigned long long catalog)
{
    if (m_keptForPass) {
        m_keptForPass = false;
        if (!m_attached.contains(catalog))
            unuse();
    }
    const auto known = m_attached.constFind(catalog);
    if (known != m_attached.cend())
        return known.value();
    DbManager* manager = DbManager::instance();
    const QString folder = manager->spec(catalog).url.toQString();
    Use result = Use::Refused;
    if (folder.isEmpty() || !isBrowsable(catalog)) {
        qDebug() << "ThumbFilterDbConnection::use: catalog" << catalog << "is not mounted";
    } else {
        result = attach(folder + QStringLiteral("/base"), baseSchema(catalog));
        if (result == Use::Attached)
            result = attach(folder + QStringLiteral("/meta"), metaSchema(catalog));
    }
    m_attached.insert(catalog, result);
    return result;
}

void ThumbFilterDbConnection::endUse()
{
    if (!inPass()) {
        unuse();
        return;
    }
    for (auto it = m_attached.begin(); it != m_attached.end();) {
        if (it.value() == Use::Attached)
            ++it;
        else
            it = m_attached.erase(it);
    }
    m_keptForPass = !m_attached.isEmpty();
}

void ThumbFilterDbConnection::unuse()
{
    m_keptForPass = false;
    if (m_attached.isEmpty())
        return;
    for (auto it = m_attached.cbegin(); it != m_attached.cend(); ++it) {
        for (const QString& schema : {baseSchema(it.key()), metaSchema(it.key())}) {
            // A schema that was refused is not there to detach; asking
            // SQLite first keeps the log to real failures. When the question
            // itself fails (a writer keeps an attached file busy) the detach
            // is tried all the same; one that still fails leaves the schema
            // attached, and the next use() takes it as it is.
            if (!m_database->sqlDatabase().isOpen())
                break;
            if (isAttached(schema) == Presence::Absent)
                continue;
            BSqlQuery query(*this, false);
            if (!query.exec(QStringLiteral("detach database '%1'").arg(schema)))
                qDebug() << query.lastError().text();
        }
    }
    m_attached.clear();
}
