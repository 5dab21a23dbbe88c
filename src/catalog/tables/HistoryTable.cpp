#include "catalog/tables/HistoryTable.h"

#include "catalog/engine/BSqlQuery.h"
#include "catalog/engine/DbConnection.h"

#include <algorithm>
#include <cstring>

namespace {

// A version's live step rows with their names: revision, name, value, old
// value, layer, step name.
QString historyRowsStatement()
{
    return QStringLiteral("SELECT h.revision, h.name, h.newValue, h.oldValue, h.layer, r.newValue FROM History h "
                          "LEFT JOIN settingsDb.Revision r ON r.revision = h.revision WHERE h.settingsID = ? AND "
                          "h.remove = 0");
}

} // namespace

HistoryTable::HistoryTable() : AssetDB("HISTORY") {}

bool HistoryTable::initialize(unsigned long long dbIndex)
{
    BSqlQuery query(dbIndex, true);
    if (!query.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS settingsDb.History ( \t\t\tsettingsID INTEGER,  "
                                   "\t\t\trevision INTEGER, \t\t\tname TEXT,\t\t\tnewValue TEXT,\t\t\toldValue TEXT, "
                                   "\t\t\tlayer INTEGER, \t\t\tremove INTEGER \t\t\t)"))
        || !query.exec(QStringLiteral("CREATE INDEX IF NOT EXISTS settingsDb.History_settings_revision_name_Idx on "
                                      "History ( settingsID, revision, name )"))) {
        reportFailure(query);
        return false;
    }
    return true;
}

bool HistoryTable::addHistory(NewSettingsItemMap items, DbID settingsId, bool inTransaction)
{
    BSqlQuery query(settingsId.catalog(), true);
    DbConnection& connection = query.connection();
    if (!inTransaction)
        connection.transaction(false);
    bool ok = query.prepare(QStringLiteral("INSERT INTO History (settingsID, revision, name, newValue, oldValue, "
                                           "layer, remove) VALUES (?, ?, ?, ?, ?, ?, 0)"));
    for (auto it = items.cbegin(); ok && it != items.cend(); ++it) {
        query.addBindValue(sqlId(settingsId.row()));
        query.addBindValue(it->revision);
        query.addBindValue(sqlText(it->name));
        query.addBindValue(sqlText(it->value));
        query.addBindValue(sqlText(it->oldValue));
        query.addBindValue(it->layer);
        ok = query.exec();
    }
    if (!ok)
        reportFailure(query);
    if (!inTransaction) {
        if (ok)
            ok = connection.commit();
        else
            connection.rollback();
    }
    return ok;
}

bool HistoryTable::getHistoryRows(std::vector<NewSettingsItem>& rows, QMap<long long, QString>& names,
                                  DbID settingsId)
{
    BSqlQuery query(settingsId.catalog(), true);
    // A version's history runs to thousands of rows, read on every load of
    // its settings: straight from SQLite, not through the driver's rows,
    // with each step's name in the same statement.
    long long named = 0;
    bool first = true;
    SqlRecentTexts recent;
    const bool ok =
        query.prepare(historyRowsStatement())
        && query.selectEachDirect({qint64(settingsId.row())}, [&](const SqlDirectRow& row) {
               rows.emplace_back();
               NewSettingsItem& item = rows.back();
               item.settingsID = settingsId.row();
               item.revision = row.integer(0);
               item.name = row.text(1, recent);
               item.value = row.text(2, recent);
               item.oldValue = row.text(3, recent);
               item.layer = int(row.integer(4));
               // A step's rows come together: its name is read once.
               if ((first || item.revision != named) && !names.contains(item.revision)) {
                   const QString name = row.text(5);
                   if (!name.isNull())
                       names.insert(item.revision, name);
               }
               first = false;
               named = item.revision;
           });
    if (!ok)
        reportFailure(query);
    return ok;
}

namespace {

// A packed text: a code, then its data. Codes: -1 a null text; n >= 0, n
// ASCII bytes; -2 - n, n UTF-16 units (any other text, as text() made it).
void packHistoryText(QByteArray& bytes, const SqlDirectRow& row, int column)
{
    int size = 0;
    const char* ascii = row.asciiText(column, size);
    qint32 code = 0;
    if (ascii) {
        code = size;
        bytes.append(reinterpret_cast<const char*>(&code), sizeof(code));
        bytes.append(ascii, size);
        return;
    }
    const QString text = row.text(column);
    code = text.isNull() ? -1 : -2 - text.size();
    bytes.append(reinterpret_cast<const char*>(&code), sizeof(code));
    if (!text.isNull())
        bytes.append(reinterpret_cast<const char*>(text.constData()), text.size() * int(sizeof(QChar)));
}

QString unpackHistoryText(const char*& at)
{
    qint32 code = 0;
    memcpy(&code, at, sizeof(code));
    at += sizeof(code);
    if (code == -1)
        return QString();
    if (code >= 0) {
        const QString text = QString::fromLatin1(at, code);
        at += code;
        return text;
    }
    const int units = -2 - code;
    if (units == 0)
        return QString::fromLatin1("", 0); // empty, not null
    QString text(units, Qt::Uninitialized);
    memcpy(text.data(), at, size_t(units) * sizeof(QChar));
    at += units * int(sizeof(QChar));
    return text;
}

// A packed row: its layer, then its name, value and old value.
void packHistoryRow(QByteArray& bytes, const SqlDirectRow& row)
{
    const qint32 layer = qint32(row.integer(4));
    const char* ascii[3];
    qint32 sizes[3];
    bool allAscii = true;
    for (int i = 0; i < 3 && allAscii; ++i) {
        int size = 0;
        ascii[i] = row.asciiText(i + 1, size);
        sizes[i] = size;
        allAscii = ascii[i] != nullptr;
    }
    if (allAscii) {
        // The common row, grown into the buffer once.
        const int at = bytes.size();
        bytes.resize(at + int(4 * sizeof(qint32)) + sizes[0] + sizes[1] + sizes[2]);
        char* out = bytes.data() + at;
        memcpy(out, &layer, sizeof(layer));
        out += sizeof(layer);
        for (int i = 0; i < 3; ++i) {
            memcpy(out, &sizes[i], sizeof(qint32));
            out += sizeof(qint32);
            memcpy(out, ascii[i], size_t(sizes[i]));
            out += sizes[i];
        }
        return;
    }
    bytes.append(reinterpret_cast<const char*>(&layer), sizeof(layer));
    for (int column = 1; column <= 3; ++column)
        packHistoryText(bytes, row, column);
}

} // namespace

NewSettingsItemMap PackedHistoryRows::unpack(long long revision) const
{
    std::vector<NewSettingsItem> rows(static_cast<size_t>(m_count));
    const char* at = m_bytes.constData() + m_begin;
    for (NewSettingsItem& item : rows) {
        qint32 layer = 0;
        memcpy(&layer, at, sizeof(layer));
        at += sizeof(layer);
        item.settingsID = m_settingsId;
        item.revision = revision;
        item.layer = layer;
        item.name = unpackHistoryText(at);
        item.value = unpackHistoryText(at);
        item.oldValue = unpackHistoryText(at);
    }
    // Last row first: the map puts a key's newest insertion first, so rows
    // of one layer keep their order.
    NewSettingsItemMap items;
    for (auto it = rows.crbegin(); it != rows.crend(); ++it)
        items.insert(it->layer, *it);
    return items;
}

bool HistoryTable::getHistorySteps(std::vector<HistoryStepRows>& steps, DbID settingsId)
{
    steps.clear();
    BSqlQuery query(settingsId.catalog(), true);
    // The statement of getHistoryRows. Every row goes to one buffer, in the
    // order read; each step's name is read once, at its first row.
    QByteArray bytes;
    bytes.reserve(64 * 1024);
    struct RowStart
    {
        size_t step;
        int offset;
    };
    std::vector<RowStart> rows;
    rows.reserve(1024);
    steps.reserve(256);
    bool grouped = true;
    long long highest = 0;
    const bool ok =
        query.prepare(historyRowsStatement())
        && query.selectEachDirect({qint64(settingsId.row())}, [&](const SqlDirectRow& row) {
               const long long revision = row.integer(0);
               size_t step = steps.size();
               if (!steps.empty() && steps.back().revision == revision) {
                   step = steps.size() - 1;
               } else {
                   // The catalog gives a version's rows by revision: only a
                   // revision up to the highest so far can have been seen.
                   if (!steps.empty() && revision <= highest) {
                       const auto seen = std::find_if(steps.cbegin(), steps.cend(), [revision](const HistoryStepRows& s) {
                           return s.revision == revision;
                       });
                       step = size_t(seen - steps.cbegin());
                   }
                   if (step == steps.size()) {
                       steps.push_back({revision, row.text(5), PackedHistoryRows()});
                       highest = std::max(highest, revision);
                   } else {
                       grouped = false;
                   }
               }
               rows.push_back({step, bytes.size()});
               packHistoryRow(bytes, row);
           });
    if (!ok) {
        reportFailure(query);
        steps.clear();
        return false;
    }
    rows.push_back({steps.size(), bytes.size()});
    bytes.squeeze();
    if (grouped) {
        // The catalog gives a version's rows by revision: each step's rows
        // are one run of the buffer.
        for (size_t i = 0; i + 1 < rows.size(); ++i) {
            PackedHistoryRows& packed = steps[rows[i].step].rows;
            if (packed.m_count == 0)
                packed.m_begin = rows[i].offset;
            packed.m_end = rows[i + 1].offset;
            ++packed.m_count;
        }
        for (HistoryStepRows& step : steps) {
            step.rows.m_settingsId = settingsId.row();
            step.rows.m_bytes = bytes;
        }
    } else {
        // Rows of a step came apart: each step gets its rows' bytes of its
        // own, in the order read.
        for (size_t i = 0; i + 1 < rows.size(); ++i) {
            PackedHistoryRows& packed = steps[rows[i].step].rows;
            packed.m_bytes.append(bytes.constData() + rows[i].offset, rows[i + 1].offset - rows[i].offset);
            packed.m_end = packed.m_bytes.size();
            ++packed.m_count;
        }
        for (HistoryStepRows& step : steps)
            step.rows.m_settingsId = settingsId.row();
    }
    const auto byRevision = [](const HistoryStepRows& a, const HistoryStepRows& b) { return a.revision < b.revision; };
    if (!std::is_sorted(steps.cbegin(), steps.cend(), byRevision))
        std::sort(steps.begin(), steps.end(), byRevision);
    return true;
}

bool HistoryTable::getHistory(QMultiMap<long long, NewSettingsItem>& history, DbID settingsId)
{
    std::vector<NewSettingsItem> rows;
    QMap<long long, QString> names;
    if (!getHistoryRows(rows, names, settingsId))
        return false;
    for (const NewSettingsItem& item : rows)
        history.insert(item.revision, item);
    return true;
}

bool HistoryTable::upgrade(unsigned int, unsigned long long, BSqlQuery&)
{
    return true;
}
