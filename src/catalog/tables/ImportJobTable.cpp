#include "catalog/tables/ImportJobTable.h"

#include "catalog/engine/BSqlQuery.h"
#include "catalog/engine/DbManager.h"

#include <QDebug>
#include <QMutex>

namespace {

QMutex s_hookLock;
std::function<void()>& jobAddedHook()
{
    static std::function<void()> hook;
    return hook;
}

void logError(const BSqlQuery& query)
{
    qDebug().noquote() << query.lastError().text();
}

} // namespace

ImportJobTable::ImportJobTable() : AssetDB("ImportJob") {}

bool ImportJobTable::isRootDbTable()
{
    return true;
}

bool ImportJobTable::upgrade(unsigned int, unsigned long long, BSqlQuery&)
{
    return true;
}

void ImportJobTable::setJobAddedHook(std::function<void()> hook)
{
    QMutexLocker locker(&s_hookLock);
    jobAddedHook() = std::move(hook);
}

bool ImportJobTable::initialize()
{
    BSqlQuery query(DbManager::instance()->rootConnection(), true);
    return query.exec(QStringLiteral(
        "create table if not exists ImportJob ( uid TEXT, db TEXT, state INTEGER, tmp INTEGER, data BLOB )"));
}

ImportJobTable::ImportJob ImportJobTable::fromRow(BSqlQuery& query, const QUuid& uid)
{
    ImportJob job;
    job.uid = uid;
    job.db = QUuid(query.value(1).toString());
    job.state = query.value(2).toInt();
    job.tmp = query.value(3).toInt() != 0;
    job.data = query.value(4).toString();
    return job;
}

ImportJobTable::ImportJob ImportJobTable::job(const QUuid& uid)
{
    BSqlQuery query(DbManager::instance()->rootConnection(), false);
    query.prepare(QStringLiteral("select uid, db, state, tmp, data from ImportJob where uid = ?"));
    query.addBindValue(uid.toString());
    if (!query.exec()) {
        logError(query);
        return ImportJob();
    }
    return query.next() ? fromRow(query, uid) : ImportJob();
}

ImportJobTable::ImportJob ImportJobTable::createJob(const ImportJob& job, const QUuid& uid)
{
    BSqlQuery query(DbManager::instance()->rootConnection(), true);
    query.prepare(QStringLiteral("insert into ImportJob (uid, db, state, tmp, data) values (?, ?, ?, ?, ?)"));
    query.addBindValue(uid.toString());
    query.addBindValue(job.db.toString());
    query.addBindValue(job.state);
    query.addBindValue(job.tmp ? 1 : 0);
    query.addBindValue(sqlText(job.data));
    if (query.exec()) {
        std::function<void()> hook;
        {
            QMutexLocker locker(&s_hookLock);
            hook = jobAddedHook();
        }
        if (hook)
            hook();
    } else {
        reportFailure(query);
    }
    // Read back while the insert's hold is kept: the root lock is re-entrant.
    return this->job(uid);
}

bool ImportJobTable::updateJobState(const ImportJob& job, int state)
{
    BSqlQuery query(DbManager::instance()->rootConnection(), true);
    query.prepare(QStringLiteral("update ImportJob set state = ? where uid = ?"));
    query.addBindValue(state);
    query.addBindValue(job.uid.toString());
    if (!query.exec()) {
        logError(query);
        return false;
    }
    return true;
}

bool ImportJobTable::removeJob(const ImportJob& job)
{
    BSqlQuery query(DbManager::instance()->rootConnection(), true);
    query.prepare(QStringLiteral("delete from ImportJob where uid = ?"));
    query.addBindValue(job.uid.toString());
    if (!query.exec()) {
        logError(query);
        return false;
    }
    return true;
}

QList<ImportJobTable::ImportJob> ImportJobTable::jobs(int state)
{
    DbManager* manager = DbManager::instance();
    BSqlQuery query(manager->rootConnection(), true);
    // Only jobs whose catalog the root database no longer lists are lost
    // for good; the others wait until their catalog is opened.
    query.exec(QStringLiteral("delete from ImportJob where db not in (select guid from DB where guid is not null)"));
    if (state == -1) {
        query.prepare(QStringLiteral("select uid, db, state, tmp, data from ImportJob"));
    } else {
        query.prepare(QStringLiteral("select uid, db, state, tmp, data from ImportJob where state = ?"));
        query.addBindValue(state);
    }
    QList<ImportJob> result;
    if (!query.exec()) {
        logError(query);
        return result;
    }
    while (query.next()) {
        const ImportJob job = fromRow(query, QUuid(query.value(0).toString()));
        if (DbManager::indexOf(job.db) != 0)
            result.append(job);
    }
    return result;
}

void ImportJobTable::cleanUp(bool keep)
{
    BSqlQuery query(DbManager::instance()->rootConnection(), true);
    if (!query.exec(keep ? QStringLiteral("delete from ImportJob where tmp != 0")
                         : QStringLiteral("delete from ImportJob")))
        logError(query);
}
