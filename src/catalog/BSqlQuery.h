// The only way the program runs SQL: a statement object bound to the
// calling thread's connection of one database, holding that connection
// (aquire on construction, release on destruction). Values always reach
// SQL as bound parameters. Used on the thread that made it.
#pragma once

#include "catalog/DbSpec.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QString>
#include <QVariant>

#include <memory>

class Database;
class DbConnection;

class BSqlQuery
{
public:
    // The connection of catalog `index`. An index without one is a disk
    // error, then a BError of type 1044.
    BSqlQuery(DbIndex index, bool write);
    // An explicit connection: the root database, a filter's connection.
    BSqlQuery(DbConnection& connection, bool write);
    ~BSqlQuery();

    BSqlQuery(const BSqlQuery&) = delete;
    BSqlQuery& operator=(const BSqlQuery&) = delete;

    DbConnection& connection() const { return *m_connection; }
    Database* database() const { return m_database; }

    // Runs `text`, or the prepared statement when `text` is empty, through
    // the connection (its locking and transaction rules apply).
    bool exec(const QString& text = QString());

    // The statement part.
    bool prepare(const QString& text);
    void bindValue(int position, const QVariant& value) { m_statement->bindValue(position, value); }
    void addBindValue(const QVariant& value) { m_statement->addBindValue(value); }
    bool next() { return m_statement->next(); }
    QVariant value(int index) const { return m_statement->value(index); }
    QSqlRecord record() const { return m_statement->record(); }
    QVariant lastInsertId() const { return m_statement->lastInsertId(); }
    int numRowsAffected() const { return m_statement->numRowsAffected(); }
    QString lastQuery() const { return m_statement->lastQuery(); }
    QSqlError lastError() const { return m_statement->lastError(); }
    void finish() { m_statement->finish(); }
    QSqlQuery& sqlQuery() { return *m_statement; }

    // Used by Database::exec.
    bool runText(const QString& text);
    bool runPrepared() { return m_statement->exec(); }

private:
    void bind();
    void giveBack();

    DbConnection* m_connection = nullptr;
    Database* m_database = nullptr;
    QSqlQuery* m_statement = nullptr;
    std::unique_ptr<QSqlQuery> m_own;
    // A statement borrowed from the Database's cache, with its text.
    std::unique_ptr<QSqlQuery> m_cached;
    QString m_cachedText;
};
