#include "catalog/joined/SettingsTable.h"

#include "catalog/engine/BSqlQuery.h"
#include "catalog/engine/BSqlTransaction.h"
#include "catalog/joined/CatalogTables.h"
#include "catalog/tables/IDTable.h"

#include <QDebug>

SettingsTable::SettingsTable() : AssetDB("Settings") {}

bool SettingsTable::initialize(unsigned long long dbIndex)
{
    BSqlQuery query(dbIndex, true);
    if (!query.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS settingsDb.Settings ( \t\t\tid INTEGER PRIMARY KEY, "
                                   "\t\t\tcurrentHistory INTEGER, \t\t\tmodifiedDate TEXT NOT NULL, \t\t\tremove "
                                   "INTEGER)"))) {
        reportFailure(query);
        return false;
    }
    return true;
}

bool SettingsTable::insertRow(BSqlQuery& query, quint64 id, qint64 currentHistory)
{
    query.prepare(
        QStringLiteral("INSERT INTO Settings (id, currentHistory, modifiedDate, remove) VALUES (?, ?, '', 0)"));
    query.addBindValue(sqlId(id));
    query.addBindValue(currentHistory);
    if (!query.exec()) {
        reportFailure(query);
        return false;
    }
    return true;
}

DbID SettingsTable::addSettings(SettingsTableItem& item, unsigned long long dbIndex)
{
    if (item.id.isComplete())
        qDebug("!! trying to insert item into settings with non-null id");
    BSqlQuery query(dbIndex, true);
    // The id and its row together or not at all.
    TransactionLevel level(query, false);
    const DbID id = CatalogTables::instance().idTable().addID(IDTable::SettingsType, dbIndex, 0);
    if (!id.isComplete() || !insertRow(query, id.row(), item.currentHistory) || !level.commit())
        return DbID(dbIndex, 0);
    return id;
}

bool SettingsTable::addSettings(DbID id, unsigned long long dbIndex)
{
    BSqlQuery query(dbIndex, true);
    return insertRow(query, id.row(), -1);
}

bool SettingsTable::getItem(SettingsTableItem& item)
{
    if (!item.id.isComplete())
        return false;
    BSqlQuery query(item.id.catalog(), false);
    if (!selectRow(query,
                   QStringLiteral("SELECT currentHistory, modifiedDate FROM Settings WHERE id = ? AND remove = 0 LIMIT 1"),
                   item.id.row()))
        return false;
    item.currentHistory = query.value(0).toLongLong();
    item.modifiedDate = query.value(1).toString();
    return true;
}

bool SettingsTable::updateSettings(SettingsTableItem& item)
{
    if (!item.id.isComplete())
        return false;
    BSqlQuery query(item.id.catalog(), true);
    TransactionLevel level(query, true);
    query.prepare(QStringLiteral("UPDATE Settings SET currentHistory = ?, modifiedDate = ? WHERE id = ?"));
    query.addBindValue(item.currentHistory);
    query.addBindValue(sqlText(item.modifiedDate));
    query.addBindValue(sqlId(item.id.row()));
    const bool ok = query.exec();
    if (!ok)
        reportFailure(query);
    level.commit();
    return ok;
}

bool SettingsTable::upgrade(unsigned int, unsigned long long, BSqlQuery&)
{
    return true;
}
