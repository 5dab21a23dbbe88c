// The only way the program runs SQL: a statement object bound to the
// calling thread's connection of one database, holding that connection
// (aquire on construction, release on destruction). Values always reach
// SQL as bound parameters. Used on the thread that made it.
#pragma once

#include "catalog/Database.h"
#include "catalog/DbSpec.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QString>
#include <QVariant>

#include <memory>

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
    void bindValue(int position, const QVariant& value) { current()->bindValue(position, value); }
    void addBindValue(const QVariant& value) { current()->addBindValue(value); }
    bool next() { return current()->next(); }
    QVariant value(int index) const { return current()->value(index); }
    QSqlRecord record() const { return current()->record(); }
    QVariant lastInsertId() const { return current()->lastInsertId(); }
    int numRowsAffected() const { return current()->numRowsAffected(); }
    QString lastQuery() const { return current()->lastQuery(); }
    QSqlError lastError() const { return current()->lastError(); }
    void finish() { current()->finish(); }
    QSqlQuery& sqlQuery() { return *m_statement; }

    // Used by Database::exec.
    bool runText(const QString& text);
    bool runPrepared() { return current()->exec(); }

private:
    QSqlQuery* current() { return m_statement ? m_statement : (m_statement = ownStatement()); }
    QSqlQuery* current() const { return const_cast<BSqlQuery*>(this)->current(); }
    QSqlQuery* ownStatement();
    void bind();
    void giveBack();

    DbConnection* m_connection = nullptr;
    Database* m_database = nullptr;
    QSqlQuery* m_statement = nullptr;
    std::unique_ptr<QSqlQuery> m_own;
    // A statement borrowed from the Database's cache, with its text.
    std::unique_ptr<QSqlQuery> m_cached;
    Database::StatementSlot* m_cachedSlot = nullptr;
};
