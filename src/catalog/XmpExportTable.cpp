#include "catalog/XmpExportTable.h"

#include "catalog/BSqlQuery.h"
#include "catalog/BSqlTransaction.h"
#include "catalog/DbManager.h"
#include "catalog/RootQueue.h"

#include <QDebug>

namespace {

const QString kXmpExportColumns = QStringLiteral("db TEXT, id INTEGER, tmp INTEGER, inflight INTEGER, UNIQUE (db,id)");

SimpleDbConnection& xmpExportRoot()
{
    return DbManager::instance()->rootConnection();
}

} // namespace

XmpExportTable::XmpExportTable(const char* tableName) : AssetDB(tableName) {}

bool XmpExportTable::isRootDbTable()
{
    return true;
}

bool XmpExportTable::initialize()
{
    BSqlQuery query(xmpExportRoot(), true);
    if (query.exec(QStringLiteral("create table if not exists %1 ( %2 )").arg(tableName().toQString(), kXmpExportColumns)))
        return true;
    qDebug() << "ERROR: " << query.lastQuery();
    qDebug().noquote() << query.lastError().text();
    return false;
}

int XmpExportTable::count()
{
    BSqlQuery query(xmpExportRoot(), false);
    if (!query.exec(QStringLiteral("select count(*) from %1").arg(tableName().toQString())) || !query.next())
        return 0;
    return query.value(0).toInt();
}

bool XmpExportTable::addMasters(const QList<DbID>& masters, bool tmp)
{
    if (masters.isEmpty())
        return true;
    BSqlQuery query(xmpExportRoot(), true);
    TransactionLevel level(query, false);
    // Prepared once; a master queued already keeps its row.
    query.prepare(QStringLiteral("insert or ignore into %1 (db, id, tmp, inflight) values (?, ?, ?, 0)")
                      .arg(tableName().toQString()));
    for (const DbID& master : masters) {
        query.addBindValue(RootQueue::catalogText(master.catalog()));
        query.addBindValue(qint64(master.row()));
        query.addBindValue(tmp ? 1 : 0);
        if (!query.exec())
            qDebug() << query.lastError();
    }
    level.commit();
    return true;
}

bool XmpExportTable::removeMaster(DbID master)
{
    BSqlQuery query(xmpExportRoot(), true);
    query.prepare(QStringLiteral("delete from %1 where id = ? and db = ?").arg(tableName().toQString()));
    query.addBindValue(qint64(master.row()));
    query.addBindValue(RootQueue::catalogText(master.catalog()));
    if (query.exec())
        return true;
    qDebug().noquote() << query.lastError().text();
    return false;
}

DbID XmpExportTable::grabNextMaster()
{
    BSqlQuery query(xmpExportRoot(), true);
    TransactionLevel level(query, false);
    const DbID claimed = RootQueue::claimNext(query, tableName().toQString(), QString());
    if (!level.commit())
        return DbID();
    return claimed;
}

bool XmpExportTable::removeAll()
{
    BSqlQuery query(xmpExportRoot(), true);
    if (query.exec(QStringLiteral("delete from %1 where inflight = 0").arg(tableName().toQString())))
        return true;
    qDebug().noquote() << query.lastError().text();
    return false;
}

void XmpExportTable::cleanUp(bool keep)
{
    const QString table = tableName().toQString();
    BSqlQuery query(xmpExportRoot(), true);
    const QString first = keep ? QStringLiteral("delete from %1 where tmp != 0").arg(table)
                               : QStringLiteral("delete from %1").arg(table);
    if (!query.exec(first))
        qDebug() << "ERROR with " << first;
    const QString second = QStringLiteral("update %1 set inflight = 0 where inflight != 0").arg(table);
    if (!query.exec(second))
        qDebug() << "ERROR with " << second;
}

bool XmpExportTable::upgrade(unsigned int version, unsigned long long, BSqlQuery& query)
{
    if (version != 1)
        return true;
    return RootQueue::rebuild(query, tableName().toQString(), kXmpExportColumns, QStringLiteral("db, id, tmp, inflight"));
}
