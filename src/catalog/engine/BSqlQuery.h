// The only way the program runs SQL: a statement object bound to the
// calling thread's connection of one database, holding that connection
// (aquire on construction, release on destruction). Values always reach
// SQL as bound parameters. Used on the thread that made it.
#pragma once

#include "catalog/engine/Database.h"
#include "catalog/engine/DbSpec.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QString>
#include <QVariant>
#include <QVector>

#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

class DbConnection;
struct sqlite3_stmt;

// A value bound straight to SQLite by BSqlQuery::execDirect: an integer, a
// text (a null text as NULL, as the driver binds it) or NULL.
class SqlDirectValue
{
public:
    SqlDirectValue(qint64 value) : m_kind(Integer), m_integer(value) {}
    SqlDirectValue(quint64 value) : m_kind(Integer), m_integer(qint64(value)) {}
    SqlDirectValue(int value) : m_kind(Integer), m_integer(value) {}
    // The text is not copied: it must outlive the call it is passed to.
    SqlDirectValue(const QString& text) : m_kind(text.isNull() ? Null : Text), m_text(&text) {}
    static SqlDirectValue null() { return SqlDirectValue(); }

    enum Kind { Integer, Text, Null };
    Kind kind() const { return m_kind; }
    qint64 integer() const { return m_integer; }
    const QString& text() const { return *m_text; }

private:
    SqlDirectValue() = default;
    Kind m_kind = Null;
    qint64 m_integer = 0;
    const QString* m_text = nullptr;
};

// The last few short ASCII texts a read of many rows made, so that rows
// repeating a text (an option name, a value the next row had before)
// share one string instead of allocating their own.
class SqlRecentTexts
{
public:
    // `text`'s bytes as the string made for them, or a new string.
    QString shared(const char* bytes, int size);

private:
    static constexpr int kSlots = 16;
    static constexpr int kLongest = 128;
    struct Slot
    {
        std::string bytes;
        QString text;
    };
    Slot m_slots[kSlots];
    int m_next = 0;
};

// The row a BSqlQuery::selectEachDirect call is on: each column as the
// driver would give it, without the driver's per-row caching.
class SqlDirectRow
{
public:
    QVariant value(int column) const;
    // value(column).toLongLong() and value(column).toString(), read
    // without a variant for the column types that need none.
    qint64 integer(int column) const;
    QString text(int column) const;
    // The same text, shared with an equal one `recent` holds.
    QString text(int column, SqlRecentTexts& recent) const;
    // The column's bytes, with `size` set, when it is an ASCII text of a row
    // stepped straight from SQLite (valid until the next row): text(column)
    // is then those bytes as Latin-1. Null otherwise; read it with text().
    // For reads that keep many texts as bytes and make strings later.
    const char* asciiText(int column, int& size) const;

private:
    friend class BSqlQuery;
    sqlite3_stmt* m_direct = nullptr;
    const QSqlQuery* m_driver = nullptr;
    QSql::NumericalPrecisionPolicy m_precision = QSql::LowPrecisionDouble;
};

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
    // Runs the prepared statement with `values` bound straight to SQLite,
    // under the same rules as exec(); for hot writes that return no rows.
    // The driver's variant and placeholder look-up per value cost more than
    // such a statement itself. lastError() and lastInsertId() report it.
    bool execDirect(std::initializer_list<SqlDirectValue> values);
    // The same with a list of values made at run time (a many-row insert).
    bool execDirect(const std::vector<SqlDirectValue>& values);
    // Runs the prepared statement with `values` bound straight to SQLite,
    // as execDirect() does, and keeps its first row: true when one came,
    // and value() then reads it, each column as the driver gives it. For
    // hot reads of one row, where the driver's row set-up and SQLite's own
    // UTF-16 conversion of long texts cost more than the read. False with
    // no row or on a failure (then lastError() is valid).
    bool selectDirect(std::initializer_list<SqlDirectValue> values);
    // Runs the prepared statement with `values` bound straight to SQLite,
    // as execDirect() does, and hands every row to `row` as it is stepped;
    // for hot reads of many rows, where the driver's cached row of
    // variants costs more than the read. True when every row was read.
    // `row` must not use this query.
    bool selectEachDirect(std::initializer_list<SqlDirectValue> values,
                          const std::function<void(const SqlDirectRow&)>& row);
    // The same with a list of values made at run time (an IN list).
    bool selectEachDirect(const std::vector<SqlDirectValue>& values,
                          const std::function<void(const SqlDirectRow&)>& row);

    // The statement part.
    bool prepare(const QString& text);
    // Prepares `text` for this query alone, outside the connection's cache
    // of prepared statements: for a text that is not run again (a long
    // list of literal values), which would only take one of its slots.
    bool prepareOnce(const QString& text);
    void bindValue(int position, const QVariant& value) { current()->bindValue(position, value); }
    void addBindValue(const QVariant& value) { current()->addBindValue(value); }
    bool next() { return current()->next(); }
    QVariant value(int index) const { return m_lastWasDirect ? m_directRow.value(index) : current()->value(index); }
    QSqlRecord record() const { return current()->record(); }
    QVariant lastInsertId() const;
    int numRowsAffected() const { return current()->numRowsAffected(); }
    QString lastQuery() const { return current()->lastQuery(); }
    QSqlError lastError() const;
    void finish() { current()->finish(); }
    QSqlQuery& sqlQuery() { return *m_statement; }
    // Whether the prepared statement writes, by `classify` applied to its
    // text; a cached statement keeps the answer with its text.
    bool preparedWrites(bool (*classify)(const QString&)) const;

    // Used by Database::exec.
    bool runText(const QString& text);
    bool runPrepared();

private:
    QSqlQuery* current() { return m_statement ? m_statement : (m_statement = ownStatement()); }
    QSqlQuery* current() const { return const_cast<BSqlQuery*>(this)->current(); }
    QSqlQuery* ownStatement();
    void bind();
    void giveBack();
    bool runDirect();
    sqlite3_stmt* directHandle(QSqlQuery& statement);
    bool runDirectThroughDriver(QSqlQuery& statement);
    // The values of a direct statement, wherever they are held.
    struct DirectValues
    {
        const SqlDirectValue* first = nullptr;
        const SqlDirectValue* last = nullptr;
        const SqlDirectValue* begin() const { return first; }
        const SqlDirectValue* end() const { return last; }
    };
    bool startDirect(DirectValues values, bool select, const std::function<void(const SqlDirectRow&)>* each = nullptr);

    DbConnection* m_connection = nullptr;
    Database* m_database = nullptr;
    QSqlQuery* m_statement = nullptr;
    std::unique_ptr<QSqlQuery> m_own;
    // A statement borrowed from the Database's cache, with its text.
    std::unique_ptr<QSqlQuery> m_cached;
    Database::StatementSlot* m_cachedSlot = nullptr;
    // The SQLite statement beneath m_cached, once looked up.
    sqlite3_stmt* m_cachedHandle = nullptr;
    // The values of an execDirect under way, and what the last one left.
    const DirectValues* m_directValues = nullptr;
    bool m_directSelect = false;
    const std::function<void(const SqlDirectRow&)>* m_directEach = nullptr;
    bool m_lastWasDirect = false;
    QVector<QVariant> m_directRow;
    // Made only for a failure: a QSqlError allocates, and a query is made
    // for every statement of the hot paths.
    std::unique_ptr<QSqlError> m_directError;
    qint64 m_directRowId = 0;
};

// Reads of many rows by id, a chunk at a time: enough for a screenful and
// its look-ahead in one statement, well under SQLite's limit on bound
// values. `read` gets each chunk's ids as bound values and the "?,?,..."
// marks for its IN list; the first false it gives ends the reads and is
// given back.
constexpr int kSqlRowsPerRead = 400;
bool sqlReadRowChunks(const QVector<quint64>& rows,
                      const std::function<bool(const std::vector<SqlDirectValue>& values, const QString& marks)>& read);
