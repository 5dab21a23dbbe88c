#include "catalog/engine/SimpleDbConnection.h"

#include "catalog/engine/Database.h"
#include "catalog/engine/ThreadDatabases.h"

#include <QDebug>

SimpleDbConnection::SimpleDbConnection() : m_key(ThreadDatabases::newKey()) {}

SimpleDbConnection::~SimpleDbConnection()
{
    std::lock_guard<std::recursive_mutex> locker(m_mutex);
    ThreadDatabases::closeEverywhere(m_key);
}

bool SimpleDbConnection::open(const BString& path)
{
    // Every use holds the lock: none runs on the old file's connections,
    // which no thread will find again.
    std::lock_guard<std::recursive_mutex> locker(m_mutex);
    ThreadDatabases::closeEverywhere(m_key);
    m_key = ThreadDatabases::newKey();
    m_path = path;
    return true;
}

BString SimpleDbConnection::path() const
{
    std::lock_guard<std::recursive_mutex> locker(m_mutex);
    return m_path;
}

bool SimpleDbConnection::aquire(bool)
{
    m_mutex.lock();
    ++m_holds;
    return true;
}

void SimpleDbConnection::release()
{
    if (m_holds == 1) {
        Database* db = ThreadDatabases::find(m_key);
        if (db && db->depth() > 0) {
            qDebug() << "SimpleDbConnection: rolling back" << db->depth() << "open transaction levels";
            while (db->depth() > 0)
                db->rollback();
        }
    }
    --m_holds;
    m_mutex.unlock();
}

Database* SimpleDbConnection::database()
{
    std::lock_guard<std::recursive_mutex> locker(m_mutex);
    if (Database* db = ThreadDatabases::find(m_key))
        return db;
    return ThreadDatabases::put(m_key, std::make_unique<Database>(m_path));
}

// A thread whose cache is already gone (program exit) has no Database.
bool SimpleDbConnection::transaction(bool write)
{
    Database* db = database();
    return db && db->transaction(write);
}

bool SimpleDbConnection::commit()
{
    Database* db = database();
    return db && db->commit();
}

bool SimpleDbConnection::rollback()
{
    Database* db = database();
    return db && db->rollback();
}

bool SimpleDbConnection::exec(BSqlQuery& query, const QString& text)
{
    Database* db = database();
    return db && db->exec(query, text, true);
}
