#include "catalog/joined/NewSettingsTable.h"

#include "catalog/engine/BSqlQuery.h"
#include "catalog/engine/BSqlTransaction.h"
#include "catalog/joined/CatalogTables.h"
#include "catalog/tables/IDTable.h"

#include <QDebug>
#include <QStringList>

#include <optional>

QReadWriteLock NewSettingsTable::s_rwLock;

NewSettingsTable::NewSettingsTable() : AssetDB("NEWSETTINGS") {}

bool NewSettingsTable::initialize(unsigned long long dbIndex)
{
    BSqlQuery query(dbIndex, true);
    return runAll(query, {
        QStringLiteral("CREATE TABLE IF NOT EXISTS settingsDb.NewSettings ( \t\t\tsettingsID INTEGER,  \t\t\tlayer "
                       "INTEGER, \t\t\tname TEXT,\t\t\tvalue TEXT, remove INTEGER, PRIMARY KEY (settingsID,  "
                       "name,layer) )"),
        QStringLiteral("CREATE INDEX IF NOT EXISTS settingsDb.NewSettings_remove_Idx  on NewSettings (remove)"),
        QStringLiteral("CREATE TABLE IF NOT EXISTS settingsDb.NewSettingsMulti ( \t\t\tsettingsID INTEGER,  "
                       "\t\t\tlayer INTEGER, \t\t\tname TEXT,\t\t\tvalue TEXT, remove INTEGER , PRIMARY KEY "
                       "(settingsID,  name,layer,value))"),
        QStringLiteral(
            "CREATE INDEX IF NOT EXISTS settingsDb.NewSettingsMulti_remove_Idx  on NewSettingsMulti (remove)"),
    });
}

namespace {

bool insertRows(BSqlQuery& query, const QString& table, const NewSettingsItemMap& items, bool multi)
{
    if (!query.prepare(QStringLiteral("INSERT OR REPLACE INTO %1 (settingsID, layer, name, value) VALUES (?, ?, ?, ?)")
                           .arg(table))) {
        AssetDB::reportFailure(query);
        return false;
    }
    for (auto it = items.cbegin(); it != items.cend(); ++it) {
        if (it->isMulti != multi)
            continue;
        query.addBindValue(QVariant(qint64(it->settingsID)));
        query.addBindValue(it->layer);
        query.addBindValue(it->name.isNull() ? QStringLiteral("") : it->name);
        query.addBindValue(it->value.isNull() ? QStringLiteral("") : it->value);
        if (!query.exec()) {
            AssetDB::reportFailure(query);
            return false;
        }
    }
    return true;
}

// Runs one statement with bound values; a failure is reported.
bool run(BSqlQuery& query, const QString& statement, std::initializer_list<QVariant> values)
{
    query.prepare(statement);
    for (const QVariant& value : values)
        query.addBindValue(value);
    if (!query.exec()) {
        AssetDB::reportFailure(query);
        return false;
    }
    return true;
}

} // namespace

bool NewSettingsTable::addOrUpdate(const NewSettingsItemMap& items, unsigned long long dbIndex, bool inTransaction,
                                   bool keepMultiRows) const
{
    if (items.isEmpty())
        return true;
    BSqlQuery query(dbIndex, true);
    std::optional<TransactionLevel> level;
    if (!inTransaction)
        level.emplace(query, false);
    const QVariant id(qint64(items.first().settingsID));
    if (!run(query, QStringLiteral("DELETE FROM NewSettings WHERE settingsID = ?"), {id})
        || !insertRows(query, QStringLiteral("NewSettings"), items, false))
        return false;
    // Every old multi-valued row goes, not only those of the options the
    // items name: otherwise an option whose list was emptied (it has no
    // rows among the items) would come back with its old elements.
    if (!keepMultiRows && !run(query, QStringLiteral("DELETE FROM NewSettingsMulti WHERE settingsID = ?"), {id}))
        return false;
    if (!insertRows(query, QStringLiteral("NewSettingsMulti"), items, true))
        return false;
    return !level || level->commit();
}

bool NewSettingsTable::getItems(NewSettingsItemMap& items, DbID settingsId, int layer) const
{
    BSqlQuery query(settingsId.catalog(), false);
    bool ok = true;
    for (const char* table : {"NewSettings", "NewSettingsMulti"}) {
        QString statement = QStringLiteral("SELECT settingsID, layer, name, value FROM %1 WHERE settingsID = ?")
                                .arg(QLatin1String(table));
        if (layer != -1)
            statement += QStringLiteral(" AND layer = ?");
        const auto addRow = [&](const SqlDirectRow& row) {
            NewSettingsItem item;
            item.settingsID = settingsId.row();
            item.layer = int(row.integer(1));
            item.name = row.text(2);
            item.value = row.text(3);
            items.insert(item.layer, item);
        };
        const qint64 id = qint64(settingsId.row());
        const bool read = query.prepare(statement)
            && (layer != -1 ? query.selectEachDirect({id, layer}, addRow) : query.selectEachDirect({id}, addRow));
        if (!read) {
            reportFailure(query);
            ok = false;
        }
    }
    return ok;
}

DbID NewSettingsTable::duplicateSettings(DbID source, DbID target, bool inTransaction)
{
    BSqlQuery query(source.catalog(), true);
    std::optional<TransactionLevel> level;
    if (!inTransaction)
        level.emplace(query, false);
    if (target.catalog() == 0 || target.row() == 0) {
        target = CatalogTables::instance().idTable().addID(IDTable::SettingsType, source.catalog(), 0);
        if (!target.isComplete()) {
            qDebug("Invalid ID in NewSettingsTable::duplicateSettings()");
            return DbID();
        }
    }
    for (const char* table : {"NewSettings", "NewSettingsMulti"}) {
        query.prepare(QStringLiteral("INSERT INTO %1 (settingsID, layer, name, value, remove) SELECT ?, layer, name, "
                                     "value, remove FROM %1 WHERE settingsID = ?")
                          .arg(QLatin1String(table)));
        query.addBindValue(sqlId(target.row()));
        query.addBindValue(sqlId(source.row()));
        if (!query.exec()) {
            qDebug() << query.lastQuery();
            qDebug() << query.lastError().text();
            return DbID();
        }
    }
    if (level && !level->commit())
        return DbID();
    return target;
}

bool NewSettingsTable::deleteSettings(DbID settingsId)
{
    BSqlQuery query(settingsId.catalog(), true);
    TransactionLevel level(query, true);
    const QVariant id = sqlId(settingsId.row());
    // A bulk change gives one revision number to the steps of many settings
    // ids: its name stays while another settings id's history uses it.
    const bool ok = run(query, QStringLiteral("DELETE FROM NewSettings WHERE settingsID = ?"), {id})
                    && run(query, QStringLiteral("DELETE FROM NewSettingsMulti WHERE settingsID = ?"), {id})
                    && run(query,
                           QStringLiteral("DELETE FROM Revision WHERE revision IN (SELECT revision FROM History "
                                          "WHERE settingsID = ?) AND revision NOT IN (SELECT revision FROM History "
                                          "WHERE settingsID <> ?)"),
                           {id, id})
                    && run(query, QStringLiteral("DELETE FROM History WHERE settingsID = ?"), {id});
    return ok && level.commit();
}

bool NewSettingsTable::setRemoved(DbID settingsId, int remove)
{
    if (settingsId.catalog() == 0 || settingsId.row() == 0)
        return false;
    BSqlQuery query(settingsId.catalog(), true);
    TransactionLevel level(query, true);
    const qint64 id = qint64(settingsId.row());
    // Every removal and undo of a version runs these: bound straight to
    // SQLite, without the driver's variants.
    const auto flag = [&](const char* table, const char* key) {
        query.prepare(remove ? QStringLiteral("UPDATE %1 SET remove = %3 WHERE %2 = ? AND ifnull(remove, 0) = 0")
                                   .arg(QLatin1String(table), QLatin1String(key))
                                   .arg(kHiddenWithSettings)
                             : QStringLiteral("UPDATE %1 SET remove = 0 WHERE %2 = ? AND remove = %3")
                                   .arg(QLatin1String(table), QLatin1String(key))
                                   .arg(kHiddenWithSettings));
        if (query.execDirect({id}))
            return true;
        AssetDB::reportFailure(query);
        return false;
    };
    const bool ok = flag("NewSettings", "settingsID") && flag("NewSettingsMulti", "settingsID")
                    && flag("History", "settingsID") && flag("Settings", "id");
    return ok && level.commit();
}

namespace {

// A list of row ids as one bound JSON array, read back with json_each.
QString newSettingsRowArray(const QList<qint64>& rows)
{
    QStringList parts;
    parts.reserve(rows.size());
    for (qint64 row : rows)
        parts.append(QString::number(row));
    return QLatin1Char('[') + parts.join(QLatin1Char(',')) + QLatin1Char(']');
}

} // namespace

bool NewSettingsTable::hideRows(DbID settingsId, HiddenRows& hidden)
{
    if (settingsId.catalog() == 0 || settingsId.row() == 0)
        return false;
    BSqlQuery query(settingsId.catalog(), true);
    TransactionLevel level(query, true);
    const QVariant id(qint64(settingsId.row()));
    HiddenRows found;
    const auto liveRows = [&](const QString& table, const QString& key, QList<qint64>& rows) {
        query.prepare(QStringLiteral("SELECT rowid FROM %1 WHERE %2 = ? AND ifnull(remove, 0) = 0").arg(table, key));
        query.addBindValue(id);
        if (!query.exec()) {
            AssetDB::reportFailure(query);
            return false;
        }
        while (query.next())
            rows.append(query.value(0).toLongLong());
        return true;
    };
    QList<qint64> settingsRows;
    if (!liveRows(QStringLiteral("NewSettings"), QStringLiteral("settingsID"), found.options)
        || !liveRows(QStringLiteral("NewSettingsMulti"), QStringLiteral("settingsID"), found.lists)
        || !liveRows(QStringLiteral("History"), QStringLiteral("settingsID"), found.history)
        || !liveRows(QStringLiteral("Settings"), QStringLiteral("id"), settingsRows))
        return false;
    found.settingsRow = !settingsRows.isEmpty();
    const auto mark = [&](const QString& table, const QString& key) {
        return run(query, QStringLiteral("UPDATE %1 SET remove = 1 WHERE %2 = ? AND ifnull(remove, 0) = 0").arg(table, key),
                   {id});
    };
    if (!mark(QStringLiteral("NewSettings"), QStringLiteral("settingsID"))
        || !mark(QStringLiteral("NewSettingsMulti"), QStringLiteral("settingsID"))
        || !mark(QStringLiteral("History"), QStringLiteral("settingsID"))
        || !mark(QStringLiteral("Settings"), QStringLiteral("id")) || !level.commit())
        return false;
    hidden = found;
    return true;
}

bool NewSettingsTable::showRows(DbID settingsId, const HiddenRows& hidden)
{
    if (settingsId.catalog() == 0 || settingsId.row() == 0)
        return false;
    BSqlQuery query(settingsId.catalog(), true);
    TransactionLevel level(query, true);
    const auto show = [&](const QString& table, const QList<qint64>& rows) {
        return rows.isEmpty()
            || run(query,
                   QStringLiteral("UPDATE %1 SET remove = 0 WHERE rowid IN (SELECT value FROM json_each(?))").arg(table),
                   {newSettingsRowArray(rows)});
    };
    const bool ok = show(QStringLiteral("NewSettings"), hidden.options)
        && show(QStringLiteral("NewSettingsMulti"), hidden.lists) && show(QStringLiteral("History"), hidden.history)
        && (!hidden.settingsRow
            || run(query, QStringLiteral("UPDATE Settings SET remove = 0 WHERE id = ?"), {qint64(settingsId.row())}));
    return ok && level.commit();
}

bool NewSettingsTable::removeID(DbID settingsId)
{
    return setRemoved(settingsId, 1);
}

bool NewSettingsTable::unRemoveID(DbID settingsId)
{
    return setRemoved(settingsId, 0);
}

bool NewSettingsTable::upgrade(unsigned int, unsigned long long, BSqlQuery&)
{
    return true;
}
