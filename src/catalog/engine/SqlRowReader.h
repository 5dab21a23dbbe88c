// Steps through the rows of an executed forward-only SQLite statement.
// Large results are read from SQLite directly: the driver's variant per
// value costs more than the statement itself. The driver reads the first
// row (it may have fetched it while executing), which leaves the SQLite
// statement on that row; the rest are stepped here. Without an SQLite
// statement behind the query it falls back to the driver's values.
#pragma once

#include <QSqlQuery>
#include <QVariant>

struct sqlite3_stmt;

class SqlRowReader
{
public:
    explicit SqlRowReader(QSqlQuery& query) : m_query(query) {}

    bool next();
    bool failed() const { return m_failed; }

    qint64 integer(int column) const;
    // A text holding a number counts as that number, as the driver's
    // variant would convert it.
    double real(int column) const;
    // Whether the column's text is `text` (plain ASCII).
    bool textIs(int column, const char* text) const;
    // The value as the driver gives it: a number as qlonglong or double,
    // a text as QString, a blob as QByteArray, NULL as a null variant.
    QVariant variant(int column) const;
    // The value's storage class as SQLite holds it (SQLITE_INTEGER,
    // SQLITE_FLOAT, SQLITE_TEXT, SQLITE_BLOB or SQLITE_NULL).
    int storageClass(int column) const;
    // A text's or blob's bytes as SQLite holds them (UTF-8 for a text),
    // valid until the next row.
    QByteArray rawBytes(int column) const;

private:
    QSqlQuery& m_query;
    sqlite3_stmt* m_statement = nullptr;
    bool m_started = false;
    bool m_failed = false;
};
