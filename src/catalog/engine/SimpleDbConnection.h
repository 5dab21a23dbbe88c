// The root database's connection: every user is serialised on one
// recursive lock, so one thread at a time works on it and a thread may nest
// holds. Each thread that uses it has a SQLite connection of its own on the
// file (QtSql's rule); inside a transaction every statement begins the
// exclusive transaction, reads included.
#pragma once

#include "catalog/engine/DbConnection.h"
#include "core/base/BString.h"

#include <mutex>

class SimpleDbConnection : public DbConnection
{
public:
    SimpleDbConnection();
    ~SimpleDbConnection() override;

    // Uses the file at `path` from now on (a plain connection, opened on
    // each thread's first use). True whether or not it can be opened.
    bool open(const BString& path);
    BString path() const;

    bool aquire(bool write) override;
    void release() override;
    Database* database() override;
    bool transaction(bool write) override;
    bool commit() override;
    bool rollback() override;
    bool exec(BSqlQuery& query, const QString& text) override;

private:
    mutable std::recursive_mutex m_mutex;
    quint64 m_key;
    BString m_path;
    int m_holds = 0; // guarded by m_mutex
};
