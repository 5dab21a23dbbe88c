#include "catalog/joined/ContainerInfoTable.h"

#include "catalog/engine/BSqlQuery.h"
#include "catalog/engine/BSqlTransaction.h"
#include "catalog/joined/CatalogTables.h"

#include <QDateTime>

namespace {

QString nowLocal()
{
    return QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
}

// The columns read into a record and the join with the container's own
// entry: a live entry is taken before a removed one.
const char kSelect[] = "SELECT ci.pathID, ci.open, ci.topItemID, ci.parentID, ci.description, ci.reference, c.hid, "
                       "ci.id FROM ContainerInfo ci LEFT OUTER JOIN Container c ON c.childID = ci.id ";
const char kOrder[] = " ORDER BY ifnull(c.remove, 0) ASC LIMIT 1";

} // namespace

ContainerInfoTable::ContainerInfoTable() : AssetDB("ContainerInfo") {}

bool ContainerInfoTable::initialize(unsigned long long dbIndex)
{
    BSqlQuery query(dbIndex, true);
    if (!query.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS ContainerInfo ( \t\t\tid INTEGER PRIMARY KEY, "
                                   "\t\t\tpathID INTEGER, \t\t\topen INTEGER, \t\t\ttopItemID INTEGER, \t\t\tparentID "
                                   "INTEGER, \t\t\tremove INTEGER, \t\t\tdescription TEXT,\t\t\treference "
                                   "INTEGER,\t\t\tviewed INTEGER)"))) {
        reportFailure(query);
        return false;
    }
    return true;
}

void ContainerInfoTable::readRow(BSqlQuery& query, ContainerItem& container, quint64 catalog)
{
    container.pathID = DbID(catalog, query.value(0).toULongLong());
    container.open = query.value(1).toLongLong() != 0;
    container.topItemID = DbID(catalog, query.value(2).toULongLong());
    container.parentID = DbID(catalog, query.value(3).toULongLong());
    container.description = query.value(4).toString();
    container.reference = DbID(catalog, query.value(5).toULongLong());
    container.hid = HID(catalog, query.value(6).toULongLong());
}

bool ContainerInfoTable::getItem(ContainerItem& container)
{
    if (!container.id.isComplete())
        return false;
    BSqlQuery query(container.id.catalog(), false);
    if (!selectRow(query,
                   QLatin1String(kSelect) + QStringLiteral("WHERE ci.id = ? AND ci.remove = 0")
                       + QLatin1String(kOrder),
                   container.id.row()))
        return false;
    readRow(query, container, container.id.catalog());
    return true;
}

bool ContainerInfoTable::getForLibPath(ContainerItem& container, unsigned long long dbIndex)
{
    BSqlQuery query(dbIndex, false);
    if (!selectRow(query,
                   QLatin1String(kSelect) + QStringLiteral("WHERE ci.pathID = ? AND ci.remove = 0")
                       + QLatin1String(kOrder),
                   container.pathID.row()))
        return false;
    const DbID pathID = container.pathID;
    readRow(query, container, dbIndex);
    container.pathID = pathID;
    container.id = DbID(dbIndex, query.value(7).toULongLong());
    return true;
}

bool ContainerInfoTable::addItem(ContainerItem& container, IDTable::IDType, unsigned long long dbIndex)
{
    const quint64 catalog = container.id.isComplete() ? container.id.catalog() : dbIndex;
    BSqlQuery query(catalog, true);
    TransactionLevel level(query, false);
    DbID id = container.id;
    if (!id.isComplete()) {
        // Every container's id is of the container type, whatever the caller
        // passes.
        id = CatalogTables::instance().idTable().addID(IDTable::ContainerType, dbIndex, 0);
        if (!id.isComplete())
            return false;
    }
    query.prepare(QStringLiteral("INSERT INTO ContainerInfo (id, pathID, open, topItemID, parentID, remove, "
                                 "description, reference, viewed) VALUES (?, ?, ?, ?, ?, 0, ?, ?, ?)"));
    query.addBindValue(sqlId(id.row()));
    query.addBindValue(sqlId(container.pathID.row()));
    query.addBindValue(container.open ? 1 : 0);
    query.addBindValue(sqlId(container.topItemID.row()));
    query.addBindValue(sqlId(container.parentID.row()));
    query.addBindValue(sqlText(container.description));
    query.addBindValue(sqlId(container.reference.row()));
    query.addBindValue(nowLocal());
    if (!query.exec()) {
        reportFailure(query);
        return false;
    }
    if (!level.commit())
        return false;
    container.id = id;
    return true;
}

bool ContainerInfoTable::write(const ContainerItem& container, const QString& statement, const QVariantList& values,
                               bool report)
{
    BSqlQuery query(container.id.catalog(), true);
    query.prepare(statement);
    for (const QVariant& value : values)
        query.addBindValue(value);
    query.addBindValue(sqlId(container.id.row()));
    if (!query.exec()) {
        if (report)
            reportFailure(query);
        return false;
    }
    return true;
}

bool ContainerInfoTable::updateItem(ContainerItem& container)
{
    return write(container,
                 QStringLiteral("UPDATE ContainerInfo SET pathID = ?, open = ?, topItemID = ?, parentID = ?, "
                                "description = ?, reference = ?, remove = 0 WHERE id = ?"),
                 {sqlId(container.pathID.row()), container.open ? 1 : 0, sqlId(container.topItemID.row()),
                  sqlId(container.parentID.row()), sqlText(container.description), sqlId(container.reference.row())},
                 true);
}

bool ContainerInfoTable::updateOpen(ContainerItem& container)
{
    return write(container, QStringLiteral("UPDATE ContainerInfo SET open = ? WHERE id = ?"),
                 {container.open ? 1 : 0}, true);
}

bool ContainerInfoTable::updateViewed(ContainerItem& container)
{
    return write(container, QStringLiteral("UPDATE ContainerInfo SET viewed = ? WHERE id = ?"), {nowLocal()}, false);
}

bool ContainerInfoTable::updateRefereceID(ContainerItem& container)
{
    return write(container, QStringLiteral("UPDATE ContainerInfo SET reference = ? WHERE id = ?"),
                 {sqlId(container.reference.row())}, true);
}

bool ContainerInfoTable::upgrade(unsigned int, unsigned long long, BSqlQuery&)
{
    return true;
}
