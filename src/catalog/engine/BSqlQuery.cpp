#include "catalog/engine/BSqlQuery.h"

#include "catalog/engine/Database.h"
#include "catalog/engine/DbConnection.h"
#include "catalog/engine/DbManager.h"
#include "core/base/BError.h"
#include "tasks/assets/AssetHub.h"

#include <QSqlResult>
#include <QVarLengthArray>

#include <sqlite3.h>

#include <cstring>

namespace {

bool bytesAreAscii(const unsigned char* bytes, int size)
{
    // Eight bytes at a time: EXIF texts run to thousands of characters.
    quint64 high = 0;
    int i = 0;
    for (; i + 8 <= size; i += 8) {
        quint64 word;
        memcpy(&word, bytes + i, sizeof(word));
        high |= word;
    }
    for (; i < size; ++i)
        high |= bytes[i];
    return (high & 0x8080808080808080ULL) == 0;
}

// Writes `text` to `out` as bytes when it is all ASCII; false (and `out`
// half written) when it is not.
bool narrowAscii(const QString& text, char* out)
{
    const ushort* units = text.utf16();
    const int size = int(text.size());
    ushort high = 0;
    for (int i = 0; i < size; ++i) {
        high |= units[i];
        out[i] = char(units[i]);
    }
    return high < 0x80;
}

// Column `column` of the row `statement` is on, as the SQLite driver reads
// it under `precision`. An ASCII text is the same in both forms, so it is
// widened here; any other text is converted by SQLite to UTF-16 exactly as
// the driver has it done.
QVariant directColumn(sqlite3_stmt* statement, int column, QSql::NumericalPrecisionPolicy precision)
{
    switch (sqlite3_column_type(statement, column)) {
    case SQLITE_FLOAT:
        if (precision == QSql::LowPrecisionInt32)
            return sqlite3_column_int(statement, column);
        if (precision == QSql::LowPrecisionInt64)
            return qint64(sqlite3_column_int64(statement, column));
        return sqlite3_column_double(statement, column);
    case SQLITE_BLOB:
        return QByteArray(static_cast<const char*>(sqlite3_column_blob(statement, column)),
                          sqlite3_column_bytes(statement, column));
    case SQLITE_INTEGER:
        return qint64(sqlite3_column_int64(statement, column));
    case SQLITE_NULL:
        return QVariant(QVariant::String);
    case SQLITE_TEXT: {
        const unsigned char* text = sqlite3_column_text(statement, column);
        const int size = sqlite3_column_bytes(statement, column);
        if (text && bytesAreAscii(text, size))
            return QString::fromLatin1(reinterpret_cast<const char*>(text), size);
        break;
    }
    default:
        break;
    }
    return QString(reinterpret_cast<const QChar*>(sqlite3_column_text16(statement, column)),
                   sqlite3_column_bytes16(statement, column) / int(sizeof(QChar)));
}

} // namespace

QVariant SqlDirectRow::value(int column) const
{
    return m_direct ? directColumn(m_direct, column, m_precision) : m_driver->value(column);
}

qint64 SqlDirectRow::integer(int column) const
{
    if (m_direct) {
        // One look-up of the column instead of two; the value is read on
        // the thread stepping the statement, the only one using its
        // connection.
        sqlite3_value* cell = sqlite3_column_value(m_direct, column);
        if (sqlite3_value_type(cell) == SQLITE_INTEGER)
            return sqlite3_value_int64(cell);
    }
    return value(column).toLongLong();
}

QString SqlDirectRow::text(int column) const
{
    if (m_direct) {
        switch (sqlite3_column_type(m_direct, column)) {
        case SQLITE_NULL:
            return QString();
        case SQLITE_TEXT: {
            const unsigned char* bytes = sqlite3_column_text(m_direct, column);
            const int size = sqlite3_column_bytes(m_direct, column);
            if (bytes && bytesAreAscii(bytes, size))
                return QString::fromLatin1(reinterpret_cast<const char*>(bytes), size);
            return QString(reinterpret_cast<const QChar*>(sqlite3_column_text16(m_direct, column)),
                           sqlite3_column_bytes16(m_direct, column) / int(sizeof(QChar)));
        }
        default:
            break;
        }
    }
    return value(column).toString();
}

QString SqlRecentTexts::shared(const char* bytes, int size)
{
    if (size > kLongest)
        return QString::fromLatin1(bytes, size);
    for (const Slot& slot : m_slots) {
        if (int(slot.bytes.size()) == size && !slot.text.isNull() && memcmp(slot.bytes.data(), bytes, size_t(size)) == 0)
            return slot.text;
    }
    Slot& slot = m_slots[m_next];
    m_next = (m_next + 1) % kSlots;
    slot.bytes.assign(bytes, size_t(size));
    slot.text = QString::fromLatin1(bytes, size);
    return slot.text;
}

const char* SqlDirectRow::asciiText(int column, int& size) const
{
    size = 0;
    if (!m_direct)
        return nullptr;
    // As integer(): one look-up of the column for its type, text and size.
    sqlite3_value* cell = sqlite3_column_value(m_direct, column);
    if (sqlite3_value_type(cell) != SQLITE_TEXT)
        return nullptr;
    const unsigned char* bytes = sqlite3_value_text(cell);
    const int length = sqlite3_value_bytes(cell);
    if (!bytes || !bytesAreAscii(bytes, length))
        return nullptr;
    size = length;
    return reinterpret_cast<const char*>(bytes);
}

QString SqlDirectRow::text(int column, SqlRecentTexts& recent) const
{
    if (m_direct && sqlite3_column_type(m_direct, column) == SQLITE_TEXT) {
        const unsigned char* bytes = sqlite3_column_text(m_direct, column);
        const int size = sqlite3_column_bytes(m_direct, column);
        if (bytes && bytesAreAscii(bytes, size))
            return recent.shared(reinterpret_cast<const char*>(bytes), size);
    }
    return text(column);
}

BSqlQuery::BSqlQuery(DbIndex index, bool write)
{
    m_connection = DbManager::instance()->connection(index);
    if (!m_connection) {
        AssetHub::instance()->diskError();
        THROW_BERROR(QStringLiteral("No connection in BSqlQuery constructor"), BError::eNoDbConnection);
    }
    m_connection->aquire(write);
    bind();
}

BSqlQuery::BSqlQuery(DbConnection& connection, bool write) : m_connection(&connection)
{
    m_connection->aquire(write);
    bind();
}

void BSqlQuery::bind()
{
    try {
        m_database = m_connection->database();
    } catch (...) {
        m_connection->release();
        throw;
    }
}

QSqlQuery* BSqlQuery::ownStatement()
{
    // Made on first need: most queries only run cached statements.
    if (!m_own) {
        m_own = m_database ? std::make_unique<QSqlQuery>(m_database->sqlDatabase()) : std::make_unique<QSqlQuery>();
        m_own->setForwardOnly(true);
    }
    return m_own.get();
}

BSqlQuery::~BSqlQuery()
{
    giveBack();
    m_own.reset();
    m_statement = nullptr;
    m_connection->release();
    DbManager::busy().wakeAll();
}

void BSqlQuery::giveBack()
{
    if (!m_cached)
        return;
    if (m_database)
        m_database->giveStatement(m_cachedSlot, std::move(m_cached), m_cachedHandle);
    m_cached.reset();
    m_cachedHandle = nullptr;
    m_statement = m_own.get();
}

bool BSqlQuery::exec(const QString& text)
{
    return m_connection->exec(*this, text);
}

bool BSqlQuery::execDirect(std::initializer_list<SqlDirectValue> values)
{
    return startDirect({values.begin(), values.end()}, false);
}

bool BSqlQuery::execDirect(const std::vector<SqlDirectValue>& values)
{
    return startDirect({values.data(), values.data() + values.size()}, false);
}

bool BSqlQuery::selectDirect(std::initializer_list<SqlDirectValue> values)
{
    return startDirect({values.begin(), values.end()}, true);
}

bool BSqlQuery::selectEachDirect(std::initializer_list<SqlDirectValue> values,
                                 const std::function<void(const SqlDirectRow&)>& row)
{
    return startDirect({values.begin(), values.end()}, false, &row);
}

bool BSqlQuery::selectEachDirect(const std::vector<SqlDirectValue>& values,
                                 const std::function<void(const SqlDirectRow&)>& row)
{
    return startDirect({values.data(), values.data() + values.size()}, false, &row);
}

bool BSqlQuery::startDirect(DirectValues values, bool select, const std::function<void(const SqlDirectRow&)>* each)
{
    m_directValues = &values;
    m_directSelect = select;
    m_directEach = each;
    bool ok = false;
    try {
        ok = m_connection->exec(*this, QString());
    } catch (...) {
        m_directValues = nullptr;
        m_directEach = nullptr;
        throw;
    }
    m_directValues = nullptr;
    m_directEach = nullptr;
    return ok;
}

bool BSqlQuery::runPrepared()
{
    if (m_directValues)
        return runDirect();
    m_lastWasDirect = false;
    return current()->exec();
}

bool BSqlQuery::runDirectThroughDriver(QSqlQuery& statement)
{
    m_lastWasDirect = false;
    for (const SqlDirectValue& value : *m_directValues) {
        switch (value.kind()) {
        case SqlDirectValue::Integer:
            statement.addBindValue(value.integer());
            break;
        case SqlDirectValue::Text:
            statement.addBindValue(value.text());
            break;
        case SqlDirectValue::Null:
            statement.addBindValue(QVariant(QVariant::String));
            break;
        }
    }
    if (!statement.exec())
        return false;
    if (m_directEach) {
        SqlDirectRow row;
        row.m_driver = &statement;
        while (statement.next())
            (*m_directEach)(row);
        return !statement.lastError().isValid();
    }
    return !m_directSelect || statement.next();
}

sqlite3_stmt* BSqlQuery::directHandle(QSqlQuery& statement)
{
    // A cached statement keeps its SQLite statement: asking the driver
    // makes a variant each time.
    const bool cached = m_cached && &statement == m_cached.get();
    if (cached && m_cachedHandle)
        return m_cachedHandle;
    const QVariant handle = statement.result() ? statement.result()->handle() : QVariant();
    sqlite3_stmt* direct = nullptr;
    if (handle.isValid() && qstrcmp(handle.typeName(), "sqlite3_stmt*") == 0)
        direct = *static_cast<sqlite3_stmt* const*>(handle.constData());
    if (cached)
        m_cachedHandle = direct;
    return direct;
}

bool BSqlQuery::runDirect()
{
    QSqlQuery* statement = current();
    sqlite3_stmt* const direct = directHandle(*statement);
    // Not an SQLite statement (or not prepared): the driver binds.
    if (!direct)
        return runDirectThroughDriver(*statement);
    m_lastWasDirect = true;
    m_directError.reset();
    m_directRowId = 0;
    m_directRow.clear();
    // A statement the driver ran before may still be on a row.
    sqlite3_reset(direct);
    // ASCII texts are bound as the UTF-8 they are (SQLite's own conversion
    // from UTF-16 goes a character at a time); others as UTF-16.
    int asciiBytes = 0;
    for (const SqlDirectValue& value : *m_directValues) {
        if (value.kind() == SqlDirectValue::Text)
            asciiBytes += int(value.text().size());
    }
    QVarLengthArray<char, 1024> ascii(asciiBytes);
    char* unused = ascii.data();
    int position = 1;
    for (const SqlDirectValue& value : *m_directValues) {
        switch (value.kind()) {
        case SqlDirectValue::Integer:
            sqlite3_bind_int64(direct, position, value.integer());
            break;
        case SqlDirectValue::Text: {
            const QString& text = value.text();
            if (narrowAscii(text, unused)) {
                sqlite3_bind_text(direct, position, unused, int(text.size()), SQLITE_STATIC);
                unused += text.size();
            } else {
                sqlite3_bind_text16(direct, position, text.utf16(), int(text.size()) * 2, SQLITE_STATIC);
            }
            break;
        }
        case SqlDirectValue::Null:
            sqlite3_bind_null(direct, position);
            break;
        }
        ++position;
    }
    int status = sqlite3_step(direct);
    if (m_directEach) {
        SqlDirectRow row;
        row.m_direct = direct;
        row.m_precision = statement->numericalPrecisionPolicy();
        try {
            for (; status == SQLITE_ROW; status = sqlite3_step(direct))
                (*m_directEach)(row);
        } catch (...) {
            sqlite3_reset(direct);
            sqlite3_clear_bindings(direct);
            throw;
        }
    }
    bool ok = status == SQLITE_DONE || status == SQLITE_ROW;
    sqlite3* db = sqlite3_db_handle(direct);
    if (ok) {
        m_directRowId = sqlite3_last_insert_rowid(db);
        if (m_directSelect) {
            ok = status == SQLITE_ROW;
            if (ok) {
                const int columns = sqlite3_data_count(direct);
                const QSql::NumericalPrecisionPolicy precision = statement->numericalPrecisionPolicy();
                m_directRow.reserve(columns);
                for (int column = 0; column < columns; ++column)
                    m_directRow.append(directColumn(direct, column, precision));
            }
        }
        sqlite3_reset(direct);
    } else {
        // The same error the driver would give: reset returns the step's
        // error code.
        const int code = sqlite3_reset(direct);
        m_directError = std::make_unique<QSqlError>(
            QStringLiteral("Unable to fetch row"), QString(reinterpret_cast<const QChar*>(sqlite3_errmsg16(db))),
            QSqlError::ConnectionError, QString::number(code));
    }
    // Texts are bound without a copy: none may stay bound past this call.
    sqlite3_clear_bindings(direct);
    return ok;
}

QVariant BSqlQuery::lastInsertId() const
{
    if (m_lastWasDirect)
        return m_directRowId != 0 ? QVariant(m_directRowId) : QVariant();
    return current()->lastInsertId();
}

QSqlError BSqlQuery::lastError() const
{
    if (!m_lastWasDirect)
        return current()->lastError();
    return m_directError ? *m_directError : QSqlError();
}

bool BSqlQuery::preparedWrites(bool (*classify)(const QString&)) const
{
    if (m_cached && m_cachedSlot && m_statement == m_cached.get())
        return Database::slotWrites(*m_cachedSlot, classify);
    return classify(lastQuery());
}

bool BSqlQuery::prepare(const QString& text)
{
    m_lastWasDirect = false;
    giveBack();
    if (!m_database)
        return current()->prepare(text);
    bool prepared = false;
    Database::StatementSlot* slot = nullptr;
    sqlite3_stmt* handle = nullptr;
    std::unique_ptr<QSqlQuery> statement = m_database->takeStatement(text, prepared, slot, handle);
    if (!prepared) {
        // Keep the failed statement for its error, but never cache it.
        m_own = std::move(statement);
        m_statement = m_own.get();
        return false;
    }
    m_cached = std::move(statement);
    m_cachedSlot = slot;
    m_cachedHandle = handle;
    m_statement = m_cached.get();
    return true;
}

bool BSqlQuery::prepareOnce(const QString& text)
{
    m_lastWasDirect = false;
    giveBack();
    m_statement = ownStatement();
    return m_statement->prepare(text);
}

bool BSqlQuery::runText(const QString& text)
{
    m_lastWasDirect = false;
    giveBack();
    m_statement = ownStatement();
    return m_statement->exec(text);
}

bool sqlReadRowChunks(const QVector<quint64>& rows,
                      const std::function<bool(const std::vector<SqlDirectValue>& values, const QString& marks)>& read)
{
    for (int start = 0; start < rows.size(); start += kSqlRowsPerRead) {
        const QVector<quint64> chunk = rows.mid(start, kSqlRowsPerRead);
        std::vector<SqlDirectValue> values;
        values.reserve(size_t(chunk.size()));
        for (quint64 row : chunk)
            values.emplace_back(qint64(row));
        if (!read(values, QStringLiteral("?,").repeated(chunk.size()).chopped(1)))
            return false;
    }
    return true;
}
