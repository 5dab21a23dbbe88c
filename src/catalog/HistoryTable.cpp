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

bool HistoryTable::getHistory(QMultiMap<long long, NewSettingsItem>& history, DbID settingsId)
{
    BSqlQuery query(settingsId.catalog(), true);
    query.prepare(QStringLiteral(
        "SELECT revision, name, newValue, oldValue, layer FROM History WHERE settingsID = ? AND remove = 0"));
    query.addBindValue(sqlId(settingsId.row()));
    if (!query.exec()) {
        reportFailure(query);
        return false;
    }
    while (query.next()) {
        NewSettingsItem item;
        item.settingsID = settingsId.row();
        item.revision = query.value(0).toLongLong();
        item.name = query.value(1).toString();
        item.value = query.value(2).toString();
        item.oldValue = query.value(3).toString();
        item.layer = query.value(4).toInt();
        history.insert(item.revision, item);
    }
    return true;
}

bool HistoryTable::upgrade(unsigned int, unsigned long long, BSqlQuery&)
{
    return true;
}
