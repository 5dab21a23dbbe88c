#include "catalog/engine/SqlRowReader.h"

#include <QByteArray>
#include <QDebug>
#include <QMetaType>
#include <QSqlError>
#include <QSqlResult>
#include <QString>

#include <sqlite3.h>

bool SqlRowReader::next()
{
    if (m_statement) {
        const int status = sqlite3_step(m_statement);
        if (status == SQLITE_ROW)
            return true;
        if (status != SQLITE_DONE) {
            m_failed = true;
            qDebug().noquote() << "SqlRowReader: reading rows failed:" << sqlite3_errstr(status);
        }
        return false;
    }
    if (!m_query.next()) {
        m_failed = m_query.lastError().isValid();
        return false;
    }
    if (!m_started) {
        m_started = true;
        const QVariant handle = m_query.result()->handle();
        if (handle.isValid() && qstrcmp(handle.typeName(), "sqlite3_stmt*") == 0)
            m_statement = *static_cast<sqlite3_stmt* const*>(handle.constData());
    }
    return true;
}

qint64 SqlRowReader::integer(int column) const
{
    return m_statement ? sqlite3_column_int64(m_statement, column) : m_query.value(column).toLongLong();
}

double SqlRowReader::real(int column) const
{
    if (!m_statement)
        return m_query.value(column).toDouble();
    switch (sqlite3_column_type(m_statement, column)) {
    case SQLITE_INTEGER:
    case SQLITE_FLOAT:
        return sqlite3_column_double(m_statement, column);
    case SQLITE_NULL:
        return 0;
    default:
        return QByteArray::fromRawData(static_cast<const char*>(sqlite3_column_blob(m_statement, column)),
                                       sqlite3_column_bytes(m_statement, column))
            .toDouble();
    }
}

bool SqlRowReader::textIs(int column, const char* text) const
{
    if (!m_statement)
        return m_query.value(column).toString() == QLatin1String(text);
    const auto* value = reinterpret_cast<const char*>(sqlite3_column_text(m_statement, column));
    return value && qstrcmp(value, text) == 0;
}

QVariant SqlRowReader::variant(int column) const
{
    if (!m_statement)
        return m_query.value(column);
    switch (sqlite3_column_type(m_statement, column)) {
    case SQLITE_INTEGER:
        return QVariant(qlonglong(sqlite3_column_int64(m_statement, column)));
    case SQLITE_FLOAT:
        return QVariant(sqlite3_column_double(m_statement, column));
    case SQLITE_NULL:
        return QVariant();
    case SQLITE_BLOB:
        return QByteArray(static_cast<const char*>(sqlite3_column_blob(m_statement, column)),
                          sqlite3_column_bytes(m_statement, column));
    default:
        return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(m_statement, column)),
                                 sqlite3_column_bytes(m_statement, column));
    }
}

int SqlRowReader::storageClass(int column) const
{
    if (m_statement)
        return sqlite3_column_type(m_statement, column);
    const QVariant value = m_query.value(column);
    if (value.isNull())
        return SQLITE_NULL;
    switch (value.userType()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Bool:
        return SQLITE_INTEGER;
    case QMetaType::Double:
    case QMetaType::Float:
        return SQLITE_FLOAT;
    case QMetaType::QByteArray:
        return SQLITE_BLOB;
    default:
        return SQLITE_TEXT;
    }
}

QByteArray SqlRowReader::rawBytes(int column) const
{
    if (!m_statement) {
        const QVariant value = m_query.value(column);
        return value.userType() == QMetaType::QByteArray ? value.toByteArray() : value.toString().toUtf8();
    }
    // The text is asked for first for a text, so SQLite gives its UTF-8
    // form; the byte count then describes that form.
    const bool text = sqlite3_column_type(m_statement, column) == SQLITE_TEXT;
    const void* data = text ? static_cast<const void*>(sqlite3_column_text(m_statement, column))
                            : sqlite3_column_blob(m_statement, column);
    return QByteArray::fromRawData(static_cast<const char*>(data), sqlite3_column_bytes(m_statement, column));
}
