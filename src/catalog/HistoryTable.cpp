#include "catalog/HistoryTable.h"

#include "catalog/BSqlQuery.h"
#include "catalog/DbConnection.h"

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
        query.prepare(QStringLiteral(
            "SELECT h.revision, h.name, h.newValue, h.oldValue, h.layer, r.newValue FROM "
            "History h LEFT JOIN settingsDb.Revision r ON r.revision = h.revision WHERE h.settingsID = ? AND "
            "h.remove = 0"))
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
