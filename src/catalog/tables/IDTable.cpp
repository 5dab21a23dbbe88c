#include "catalog/tables/IDTable.h"

#include "catalog/engine/BSqlQuery.h"

#include <QDebug>

IDTable::IDTable() : AssetDB("ID") {}

bool IDTable::initialize(unsigned long long dbIndex)
{
    BSqlQuery query(dbIndex, true);
    if (!query.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS ID ( \t\t\tid INTEGER PRIMARY KEY , \t\t\ttype "
                                   "INTEGER, \t\t\tremove INTEGER, \t\t\trefcount INTEGER)"))) {
        reportFailure(query);
        return false;
    }
    if (!query.exec(QStringLiteral("INSERT OR IGNORE INTO ID (id, type, remove, refcount) VALUES (1023, 4, 0, 1)"))) {
        reportFailure(query);
        return false;
    }
    if (!query.exec(QStringLiteral("CREATE INDEX IF NOT EXISTS ID_Remove_Idx  on ID(remove)"))) {
        reportFailure(query);
        return false;
    }
    return true;
}

DbID IDTable::addID(IDType type, unsigned long long dbIndex, unsigned long long id)
{
    BSqlQuery query(dbIndex, true);
    bool ok = false;
    if (id != 0) {
        query.prepare(QStringLiteral("INSERT INTO ID (id, type, refcount, remove) VALUES (?, ?, 0, 0)"));
        ok = query.execDirect({qint64(id), int(type)});
    } else {
        query.prepare(QStringLiteral("INSERT INTO ID (type, refcount, remove) VALUES (?, 0, 0)"));
        ok = query.execDirect({int(type)});
    }
    if (!ok) {
        qDebug() << query.lastQuery();
        qDebug() << query.lastError().text();
        return DbID();
    }
    return DbID(dbIndex, query.lastInsertId().toULongLong());
}

IDTable::IDType IDTable::getIDType(DbID id)
{
    if (!id.isComplete())
        return InvalidType;
    BSqlQuery query(id.catalog(), false);
    return selectRow(query, QStringLiteral("SELECT type FROM ID WHERE id = ? AND remove = 0 LIMIT 1"), id.row())
        ? IDType(query.value(0).toInt())
        : InvalidType;
}

bool IDTable::upgrade(unsigned int, unsigned long long, BSqlQuery&)
{
    return true;
}
