#include "catalog/tables/ImportPreviewTable.h"

#include "catalog/engine/BSqlQuery.h"
#include "catalog/engine/BSqlTransaction.h"
#include "catalog/engine/DbManager.h"
#include "catalog/engine/RootQueue.h"

#include <QDebug>

namespace {

const QString kImportPreviewColumns = QStringLiteral("db TEXT, id INTEGER, jobUid TEXT, tmp INTEGER, inflight INTEGER, "
                                        "UNIQUE (db,id)");

SimpleDbConnection& importPreviewRoot()
{
    return DbManager::instance()->rootConnection();
}

void prepareInsertRow(BSqlQuery& query)
{
    query.prepare(QStringLiteral("insert into ImportPreview (db, id, jobUid, tmp, inflight) values (?, ?, ?, ?, 0)"));
}

// Binds and runs the statement of prepareInsertRow.
bool insertRow(BSqlQuery& query, DbID id, const QUuid& job, bool tmp)
{
    query.addBindValue(RootQueue::catalogText(id.catalog()));
    query.addBindValue(qint64(id.row()));
    query.addBindValue(job.toString());
    query.addBindValue(tmp ? 1 : 0);
    if (query.exec())
        return true;
    // A version queued already is no news.
    if (query.lastError().nativeErrorCode() != QLatin1String("19"))
        qDebug().noquote() << query.lastError().text();
    return false;
}

} // namespace

ImportPreviewTable::ImportPreviewTable() : AssetDB("ImportPreview") {}

bool ImportPreviewTable::isRootDbTable()
{
    return true;
}

bool ImportPreviewTable::initialize()
{
    BSqlQuery query(importPreviewRoot(), true);
    // The claim index serves the claim's order; without it every claim
    // sorts the whole queue. Additive: older programs ignore it.
    if (query.exec(QStringLiteral("create table if not exists ImportPreview ( %1 )").arg(kImportPreviewColumns))
        && query.exec(QStringLiteral("create index if not exists ImportPreview_Claim_Idx on ImportPreview (inflight, "
                                     "tmp desc, jobUid, id)")))
        return true;
    qDebug().noquote() << query.lastError().text();
    return false;
}

int ImportPreviewTable::count()
{
    BSqlQuery query(importPreviewRoot(), false);
    if (!query.exec(QStringLiteral("select count(db) from ImportPreview")) || !query.next())
        return 0;
    return query.value(0).toInt();
}

bool ImportPreviewTable::containVersion(DbID id)
{
    BSqlQuery query(importPreviewRoot(), false);
    query.prepare(QStringLiteral("select count(*) from ImportPreview where db = ? and id = ?"));
    query.addBindValue(RootQueue::catalogText(id.catalog()));
    query.addBindValue(qint64(id.row()));
    if (!query.exec()) {
        qDebug().noquote() << query.lastError().text();
        return false;
    }
    return query.next() && query.value(0).toInt() > 0;
}

bool ImportPreviewTable::addVersion(DbID id, const QUuid& job, bool tmp)
{
    BSqlQuery query(importPreviewRoot(), true);
    prepareInsertRow(query);
    return insertRow(query, id, job, tmp);
}

bool ImportPreviewTable::addVersions(QList<DbID>& ids, bool tmp)
{
    if (ids.isEmpty())
        return true;
    BSqlQuery query(importPreviewRoot(), true);
    TransactionLevel level(query, true);
    // Prepared once: a bulk change queues thousands of versions.
    prepareInsertRow(query);
    for (const DbID& id : qAsConst(ids)) {
        if (!insertRow(query, id, QUuid(), tmp)) {
            level.rollback();
            return false;
        }
    }
    return level.commit();
}

int ImportPreviewTable::addMissingVersions(const QList<DbID>& ids, bool tmp)
{
    if (ids.isEmpty())
        return 0;
    BSqlQuery query(importPreviewRoot(), true);
    TransactionLevel level(query, true);
    // One statement per run of a catalog, rows in the list's order.
    query.prepare(QStringLiteral("insert or ignore into ImportPreview (db, id, jobUid, tmp, inflight) select ?, "
                                 "value, ?, ?, 0 from json_each(?)"));
    const QString noJob = QUuid().toString();
    int added = 0;
    for (const auto& run : RootQueue::catalogRuns(ids)) {
        query.addBindValue(run.first);
        query.addBindValue(noJob);
        query.addBindValue(tmp ? 1 : 0);
        query.addBindValue(run.second);
        if (!query.exec()) {
            qDebug().noquote() << "ImportPreviewTable::addMissingVersions:" << query.lastError().text();
            return -1;
        }
        added += query.numRowsAffected();
    }
    return level.commit() ? added : -1;
}

bool ImportPreviewTable::removeVersion(BSqlQuery& query, DbID id)
{
    query.prepare(QStringLiteral("delete from ImportPreview where db = ? and id = ?"));
    query.addBindValue(RootQueue::catalogText(id.catalog()));
    query.addBindValue(qint64(id.row()));
    return query.exec();
}

bool ImportPreviewTable::removeVersions(const QList<DbID>& ids)
{
    if (ids.isEmpty())
        return true;
    BSqlQuery query(importPreviewRoot(), true);
    TransactionLevel level(query, false);
    for (const DbID& id : ids) {
        if (!removeVersion(query, id)) {
            level.rollback();
            return false;
        }
    }
    return level.commit();
}

DbID ImportPreviewTable::grabNextVersion(BSqlQuery& query)
{
    return RootQueue::claimNext(query, QStringLiteral("ImportPreview"),
                                QStringLiteral("order by tmp desc, jobUid asc, id asc"));
}

QList<DbID> ImportPreviewTable::grabNextVersions(int n)
{
    QList<DbID> claimed;
    if (n <= 0)
        return claimed;
    BSqlQuery query(importPreviewRoot(), true);
    TransactionLevel level(query, false);
    while (claimed.size() < n) {
        const DbID id = grabNextVersion(query);
        if (id.catalog() == 0 || id.row() == 0)
            break;
        claimed.append(id);
    }
    if (!level.commit())
        claimed.clear();
    return claimed;
}

void ImportPreviewTable::cleanUp(bool keep)
{
    BSqlQuery query(importPreviewRoot(), true);
    if (!query.exec(keep ? QStringLiteral("update ImportPreview set inflight = 0 where inflight != 0")
                         : QStringLiteral("DELETE from ImportPreview")))
        qDebug().noquote() << query.lastError().text();
}

bool ImportPreviewTable::upgrade(unsigned int version, unsigned long long dbIndex, BSqlQuery& query)
{
    if (version != 1)
        return true;
    const bool ok = RootQueue::rebuild(query, QStringLiteral("ImportPreview"), kImportPreviewColumns,
                                       QStringLiteral("db, id, jobUid, tmp, inflight"));
    qDebug().nospace().noquote() << "upgrade " << tableName().toQString() << " on DB " << dbIndex << " to version "
                                 << 1 << " was " << (ok ? "true" : "false");
    return ok;
}
