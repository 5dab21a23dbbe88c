#include "catalog/tables/XmpExportTable.h"

#include "catalog/engine/BSqlQuery.h"
#include "catalog/engine/BSqlTransaction.h"
#include "catalog/engine/DbManager.h"
#include "catalog/engine/RootQueue.h"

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
    // One statement of each per run of a catalog. A master queued already
    // and being written now is wanted once more (the writer may have read
    // the sidecar's sources before this change): marked before the new
    // rows go in, so that those are not.
    const QString table = tableName().toQString();
    BSqlQuery again(xmpExportRoot(), true);
    again.prepare(QStringLiteral("update %1 set inflight = 2 where db = ? and inflight = 1 and id in (select value "
                                 "from json_each(?))")
                      .arg(table));
    query.prepare(QStringLiteral("insert or ignore into %1 (db, id, tmp, inflight) select ?, value, ?, 0 from "
                                 "json_each(?)")
                      .arg(table));
    for (const auto& run : RootQueue::catalogRuns(masters)) {
        again.addBindValue(run.first);
        again.addBindValue(run.second);
        if (!again.exec())
            qDebug() << again.lastError();
        query.addBindValue(run.first);
        query.addBindValue(tmp ? 1 : 0);
        query.addBindValue(run.second);
        if (!query.exec())
            qDebug() << query.lastError();
    }
    level.commit();
    return true;
}

bool XmpExportTable::removeMaster(DbID master)
{
    const QString table = tableName().toQString();
    BSqlQuery query(xmpExportRoot(), true);
    TransactionLevel level(query, false);
    // A row asked for again during its write waits for the next one.
    query.prepare(QStringLiteral("delete from %1 where id = ? and db = ? and inflight != 2").arg(table));
    query.addBindValue(qint64(master.row()));
    query.addBindValue(RootQueue::catalogText(master.catalog()));
    bool done = query.exec();
    if (done) {
        query.prepare(QStringLiteral("update %1 set inflight = 0 where id = ? and db = ? and inflight = 2").arg(table));
        query.addBindValue(qint64(master.row()));
        query.addBindValue(RootQueue::catalogText(master.catalog()));
        done = query.exec();
    }
    if (done && level.commit())
        return true;
    qDebug().noquote() << "XmpExportTable::removeMaster() -" << query.lastError().text();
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
