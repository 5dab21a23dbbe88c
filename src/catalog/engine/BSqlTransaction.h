// A scoped transaction on one catalog: transaction() takes a hold (with the
// recorded write flag) and opens a deferred level, whose SQLite transaction
// begins with its first write statement. Destroying it while
// open rolls back and gives the hold back, so a forgotten or skipped end
// (a throw) never blocks the catalog's writers.
#pragma once

#include "catalog/engine/DbSpec.h"

#include <memory>

class BSqlQuery;

class BSqlTransaction
{
public:
    BSqlTransaction(DbIndex index, bool write);
    virtual ~BSqlTransaction();

    BSqlTransaction(const BSqlTransaction&) = delete;
    BSqlTransaction& operator=(const BSqlTransaction&) = delete;

    // With `writeLevel` the SQLite transaction begins at once rather than
    // with the first write: reads before that write share its locks instead
    // of each taking and dropping them.
    bool transaction(bool writeLevel = false);
    // False when not open, or when the transaction had been rolled back.
    bool commit();
    bool rollback();

    bool isOpen() const { return m_query != nullptr; }
    // The query that holds the connection while the transaction is open.
    BSqlQuery* query() const { return m_query.get(); }

private:
    DbIndex m_index;
    bool m_write;
    std::unique_ptr<BSqlQuery> m_query;
};

// One transaction level on a query's connection, rolled back when the scope
// ends without commit() or rollback(): every level an operation opens is
// closed on every path, a throw included.
class TransactionLevel
{
public:
    TransactionLevel(BSqlQuery& query, bool write);
    ~TransactionLevel();

    TransactionLevel(const TransactionLevel&) = delete;
    TransactionLevel& operator=(const TransactionLevel&) = delete;

    bool commit();
    bool rollback();

private:
    BSqlQuery& m_query;
    bool m_open = false;
};
