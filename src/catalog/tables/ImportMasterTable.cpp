#include "catalog/tables/ImportMasterTable.h"

#include "catalog/engine/BSqlQuery.h"
#include "catalog/engine/BSqlTransaction.h"
#include "catalog/engine/DbManager.h"

#include <QDebug>
#include <QStringList>

namespace {

bool isConstraintViolation(const QSqlError& error)
{
    return error.nativeErrorCode() == QLatin1String("19");
}

} // namespace

ImportMasterTable::ImportMasterTable() : AssetDB("ImportMaster") {}

bool ImportMasterTable::upgrade(unsigned int, unsigned long long, BSqlQuery&)
{
    return true;
}

bool ImportMasterTable::initialize(unsigned long long dbIndex)
{
    BSqlQuery query(dbIndex, true);
    const bool table = query.exec(QStringLiteral("create table if not exists ImportMaster ( id INTEGER, jobUid "
                                                 "TEXT, path TEXT, state INTEGER, UNIQUE(jobUid,path) )"));
    const bool index =
        query.exec(QStringLiteral("create index if not exists ImportMaster_Path_Idx on ImportMaster(path)"));
    return table && index;
}

unsigned long long ImportMasterTable::jobToDbIndex(const QUuid& job)
{
    {
        std::lock_guard<std::mutex> locker(m_cacheLock);
        const auto it = m_jobCatalogs.constFind(job);
        if (it != m_jobCatalogs.constEnd())
            return it.value();
    }
    QString db;
    bool found = false;
    {
        BSqlQuery query(DbManager::instance()->rootConnection(), false);
        query.prepare(QStringLiteral("select db from ImportJob where uid = ?"));
        query.addBindValue(job.toString());
        if (!query.exec())
            qDebug().noquote() << query.lastError().text();
        else if (query.next()) {
            db = query.value(0).toString();
            found = true;
        }
    }
    if (!found) {
        // Not kept: the job's row may still be on its way.
        qDebug().noquote() << "ImportMasterTable::jobToDbIndex: Import job is MIA" << job.toString();
        return 0;
    }
    const unsigned long long index = DbManager::indexOf(QUuid(db));
    std::lock_guard<std::mutex> locker(m_cacheLock);
    m_jobCatalogs.insert(job, index);
    return index;
}

bool ImportMasterTable::addMasters(const QList<ImportMaster>& list)
{
    if (list.isEmpty())
        return true;
    const unsigned long long index = jobToDbIndex(list.first().jobUid);
    if (index == 0)
        return false;
    BSqlQuery query(index, true);
    TransactionLevel level(query, true);
    query.prepare(QStringLiteral("insert into ImportMaster (id, jobUid, path, state) values (0, ?, ?, 0)"));
    QUuid job = list.first().jobUid;
    QString jobText = job.toString();
    for (const ImportMaster& master : list) {
        if (master.jobUid != job) {
            job = master.jobUid;
            jobText = job.toString();
        }
        if (!query.execDirect({jobText, sqlString(master.path)}) && !isConstraintViolation(query.lastError()))
            qDebug() << query.lastError();
    }
    level.commit();
    return true;
}

bool ImportMasterTable::removeMaster(const ImportMaster& master)
{
    return removeMasters(QList<ImportMaster>{master});
}

bool ImportMasterTable::removeMasters(const QList<ImportMaster>& list)
{
    if (list.isEmpty())
        return true;
    const unsigned long long index = jobToDbIndex(list.first().jobUid);
    if (index == 0)
        return false;
    const QString job = list.first().jobUid.toString();
    BSqlQuery query(index, true);
    TransactionLevel level(query, true);
    for (const ImportMaster& master : list) {
        query.prepare(QStringLiteral("delete from ImportMaster where jobUid = ? and path = ?"));
        query.addBindValue(job);
        query.addBindValue(sqlText(master.path));
        if (!query.exec())
            reportFailure(query);
    }
    level.commit();
    return true;
}

bool ImportMasterTable::removeMasters(const QUuid& job)
{
    const unsigned long long index = jobToDbIndex(job);
    if (index == 0)
        return false;
    BSqlQuery query(index, true);
    query.prepare(QStringLiteral("delete from ImportMaster where jobUid = ?"));
    query.addBindValue(job.toString());
    return query.exec();
}

bool ImportMasterTable::updateMaster(const QList<ImportMaster>& list)
{
    if (list.isEmpty())
        return true;
    const unsigned long long index = jobToDbIndex(list.first().jobUid);
    if (index == 0)
        return false;
    const QString job = list.first().jobUid.toString();
    BSqlQuery query(index, true);
    TransactionLevel level(query, true);
    query.prepare(QStringLiteral("update ImportMaster set id = ?, state = ? where jobUid = ? and path = ?"));
    for (const ImportMaster& master : list) {
        if (!query.execDirect({qint64(master.id), int(master.state), job, sqlString(master.path)})) {
            reportFailure(query);
            // All or nothing: a half-updated list would be resumed wrongly.
            level.rollback();
            return false;
        }
    }
    return level.commit();
}

QList<ImportMasterTable::ImportMaster> ImportMasterTable::getMasters(const QUuid& job, State state, int limit)
{
    QList<ImportMaster> result;
    const unsigned long long index = jobToDbIndex(job);
    if (index == 0)
        return result;
    BSqlQuery query(index, false);
    QString text = QStringLiteral("select path, id from ImportMaster where jobUid = ? and state = ? order by path asc");
    if (limit != 0)
        text += QStringLiteral(" limit ?");
    query.prepare(text);
    query.addBindValue(job.toString());
    query.addBindValue(int(state));
    if (limit != 0)
        query.addBindValue(limit);
    if (!query.exec()) {
        qDebug().noquote() << query.lastError().text();
        qDebug().noquote() << query.lastQuery();
        return result;
    }
    while (query.next()) {
        ImportMaster master;
        master.jobUid = job;
        master.state = state;
        master.path = query.value(0).toString();
        master.id = query.value(1).toULongLong();
        result.append(master);
    }
    return result;
}

QPair<qint32, qint32> ImportMasterTable::getProgress(const QUuid& job)
{
    QPair<qint32, qint32> progress(0, 0);
    const unsigned long long index = jobToDbIndex(job);
    if (index == 0)
        return progress;
    BSqlQuery query(index, false);
    query.prepare(QStringLiteral("select state, count(*) from ImportMaster where jobUid = ? group by state"));
    query.addBindValue(job.toString());
    if (!query.exec())
        return progress;
    while (query.next()) {
        const qint32 count = query.value(1).toInt();
        progress.second += count;
        if (query.value(0).toInt() == Imported)
            progress.first += count;
    }
    return progress;
}

void ImportMasterTable::cleanUp(unsigned long long dbIndex, bool keep)
{
    QStringList kept;
    if (keep) {
        BSqlQuery root(DbManager::instance()->rootConnection(), false);
        if (!root.exec(QStringLiteral("select uid from ImportJob where tmp = 0"))) {
            // Without the job list nothing can be told apart: keep all.
            qDebug().noquote() << root.lastError().text();
            return;
        }
        while (root.next())
            kept.append(root.value(0).toString());
    }
    BSqlQuery query(dbIndex, true);
    if (kept.isEmpty()) {
        query.prepare(QStringLiteral("delete from ImportMaster"));
    } else {
        QStringList marks;
        for (int i = 0; i < kept.size(); ++i)
            marks.append(QStringLiteral("?"));
        query.prepare(QStringLiteral("delete from ImportMaster where jobUid not in (%1)").arg(marks.join(',')));
        for (const QString& uid : qAsConst(kept))
            query.addBindValue(uid);
    }
    if (!query.exec())
        qDebug().noquote() << query.lastError().text();
}
