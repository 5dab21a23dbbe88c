#include "catalog/joined/PathTable.h"

#include "catalog/engine/BSqlQuery.h"
#include "catalog/engine/BSqlTransaction.h"
#include "catalog/joined/CatalogTables.h"
#include "catalog/tables/IDTable.h"

#include <QDebug>
#include <QStringList>

namespace {

// "/Volumes/Photos" gives "/", "Volumes", "Photos"; "a//b/" gives "a", "b".
QStringList components(const BString& path)
{
    const QString text = path.toQString();
    QStringList parts = text.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (!parts.isEmpty() && text.startsWith(QLatin1Char('/')))
        parts.prepend(QStringLiteral("/"));
    return parts;
}

} // namespace

PathTable::PathTable() : AssetDB("Paths") {}

bool PathTable::initialize(unsigned long long dbIndex)
{
    BSqlQuery query(dbIndex, true);
    if (!query.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS Paths ( \t\t\tid INTEGER PRIMARY KEY AUTOINCREMENT, "
                                   "\t\t\tnodeName TEXT NOT NULL, \t\t\tparentID INTEGER, \t\t\tremove INTEGER)"))) {
        reportFailure(query);
        return false;
    }
    if (!query.exec(
            QStringLiteral("CREATE INDEX IF NOT EXISTS Path_ParentID_NodeName_Idx  on Paths (parentID,nodeName)"))) {
        reportFailure(query);
        return false;
    }
    return true;
}

bool PathTable::getItem(PathTableItem& item)
{
    if (!item.id.isComplete())
        return false;
    BSqlQuery query(item.id.catalog(), false);
    if (!selectRow(query, QStringLiteral("SELECT nodeName, parentID FROM Paths WHERE id = ? AND remove = 0 LIMIT 1"),
                   item.id.row()))
        return false;
    item.nodeName = query.value(0).toString();
    item.parentID = DbID(item.id.catalog(), query.value(1).toULongLong());
    return true;
}

bool PathTable::getItemByPath(PathTableItem& item, unsigned long long dbIndex)
{
    if (item.id.isComplete()) {
        qDebug("Non Zero id in PT getItemBy path");
        return false;
    }
    if (item.nodeName.isEmpty())
        return false;
    BSqlQuery query(dbIndex, false);
    query.prepare(QStringLiteral("SELECT id FROM Paths WHERE nodeName = ? AND parentID = ? AND remove = 0 LIMIT 1"));
    query.addBindValue(sqlText(item.nodeName));
    query.addBindValue(sqlId(item.parentID.row()));
    if (!query.exec()) {
        reportFailure(query);
        return false;
    }
    if (!query.next())
        return false;
    item.id = DbID(dbIndex, query.value(0).toULongLong());
    return true;
}

bool PathTable::addItem(PathTableItem& item, unsigned long long dbIndex)
{
    if (item.nodeName.isEmpty())
        return false;
    BSqlQuery query(dbIndex, true);
    TransactionLevel level(query, false);
    const DbID id = CatalogTables::instance().idTable().addID(IDTable::PathType, dbIndex, 0);
    if (!id.isComplete())
        return false;
    query.prepare(QStringLiteral("INSERT INTO Paths (id, nodeName, remove, parentID) VALUES (?, ?, 0, ?)"));
    query.addBindValue(sqlId(id.row()));
    query.addBindValue(sqlText(item.nodeName));
    query.addBindValue(sqlId(item.parentID.row()));
    if (!query.exec()) {
        reportFailure(query);
        return false;
    }
    if (!level.commit())
        return false;
    item.id = DbID(dbIndex, id.row());
    return true;
}

bool PathTable::updateItem(PathTableItem& item)
{
    if (item.nodeName.isEmpty())
        return false;
    BSqlQuery query(item.id.catalog(), true);
    query.prepare(QStringLiteral("UPDATE Paths SET nodeName = ?, parentID = ? WHERE id = ?"));
    query.addBindValue(sqlText(item.nodeName));
    query.addBindValue(sqlId(item.parentID.row()));
    query.addBindValue(sqlId(item.id.row()));
    if (!query.exec()) {
        reportFailure(query);
        return false;
    }
    return true;
}

bool PathTable::walk(PathTableItem& item, unsigned long long dbIndex, const BString& path, bool add)
{
    const QStringList parts = components(path);
    if (parts.isEmpty())
        return false;
    PathTableItem work;
    DbID parent(dbIndex, 0);
    for (const QString& part : parts) {
        work = PathTableItem();
        work.parentID = parent;
        work.nodeName = part;
        if (!getItemByPath(work, dbIndex)) {
            if (!add || !addItem(work, dbIndex))
                return false;
        }
        parent = work.id;
    }
    item = work;
    return true;
}

bool PathTable::doesPathExist(PathTableItem& item, unsigned long long dbIndex, const BString& path)
{
    return walk(item, dbIndex, path, false);
}

bool PathTable::addItems(PathTableItem& item, unsigned long long dbIndex, const BString& path)
{
    if (components(path).isEmpty())
        return false;
    BSqlQuery query(dbIndex, true);
    TransactionLevel level(query, true);
    PathTableItem found;
    if (!walk(found, dbIndex, path, true)) {
        level.rollback();
        return false;
    }
    if (!level.commit())
        return false;
    item = found;
    return true;
}

bool PathTable::getItemOrAdd(PathTableItem& item, unsigned long long dbIndex, const BString& path)
{
    if (path.isEmpty())
        return false;
    return doesPathExist(item, dbIndex, path) || addItems(item, dbIndex, path);
}

BString PathTable::getNameRecursive(const DbID& id)
{
    PathTableItem node;
    node.id = id;
    if (!getItem(node))
        return BString();
    QString result;
    if (node.parentID.isComplete()) {
        result = getNameRecursive(node.parentID).toQString();
        if (!result.isEmpty() && result != QLatin1String("/"))
            result += QLatin1Char('/');
    }
    result += node.nodeName.toQString();
    return result;
}

bool PathTable::upgrade(unsigned int, unsigned long long, BSqlQuery&)
{
    return true;
}
