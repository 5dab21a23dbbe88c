#include "catalog/engine/RootQueue.h"

#include "catalog/engine/BSqlQuery.h"
#include "catalog/engine/DbManager.h"

#include <QStringList>
#include <QUuid>

namespace RootQueue {

QString catalogText(quint64 index)
{
    return DbManager::instance()->guidOf(index).toString();
}

QList<QPair<QString, QString>> catalogRuns(const QList<DbID>& ids)
{
    QList<QPair<QString, QString>> runs;
    quint64 catalog = 0;
    for (int i = 0; i < ids.size(); ++i) {
        if (i == 0 || ids.at(i).catalog() != catalog) {
            if (i != 0)
                runs.last().second += QLatin1Char(']');
            catalog = ids.at(i).catalog();
            runs.append(qMakePair(catalogText(catalog), QStringLiteral("[")));
        } else {
            runs.last().second += QLatin1Char(',');
        }
        runs.last().second += QString::number(qint64(ids.at(i).row()));
    }
    if (!runs.isEmpty())
        runs.last().second += QLatin1Char(']');
    return runs;
}

namespace {

// True unless the DB table surely lacks the catalog: a failed look-up
// keeps the rows (nothing is lost on a doubt).
bool listedCatalog(BSqlQuery& query, const QString& db)
{
    query.prepare(QStringLiteral("select count(*) from DB where guid = ?"));
    query.addBindValue(db);
    if (!query.exec() || !query.next())
        return true;
    return query.value(0).toInt() > 0;
}

} // namespace

DbID claimNext(BSqlQuery& query, const QString& table, const QString& order)
{
    QStringList waiting;
    for (;;) {
        QString text = QStringLiteral("select db, id from %1 where inflight = 0").arg(table);
        if (!waiting.isEmpty()) {
            QStringList marks;
            for (int i = 0; i < waiting.size(); ++i)
                marks.append(QStringLiteral("?"));
            text += QStringLiteral(" and db not in (%1)").arg(marks.join(','));
        }
        if (!order.isEmpty())
            text += QLatin1Char(' ') + order;
        text += QStringLiteral(" limit 1");
        query.prepare(text);
        for (const QString& db : qAsConst(waiting))
            query.addBindValue(db);
        if (!query.exec() || !query.next())
            return DbID();
        const QString db = query.value(0).toString();
        const QVariant id = query.value(1);
        query.finish();
        const DbIndex index = DbManager::indexOf(QUuid(db));
        if (index != 0) {
            query.prepare(QStringLiteral("update %1 set inflight = 1 where id = ? and db = ?").arg(table));
            query.addBindValue(id);
            query.addBindValue(db);
            if (!query.exec())
                return DbID();
            return DbID(index, id.toULongLong());
        }
        if (listedCatalog(query, db)) {
            waiting.append(db);
            continue;
        }
        query.prepare(QStringLiteral("delete from %1 where db = ?").arg(table));
        query.addBindValue(db);
        if (!query.exec())
            return DbID();
    }
}

bool rebuild(BSqlQuery& query, const QString& table, const QString& columns, const QString& copied)
{
    const QString old = table + QStringLiteral("_old");
    const bool renamed = query.exec(QStringLiteral("alter table %1 rename to %2").arg(table, old));
    const bool created = query.exec(QStringLiteral("create table if not exists %1 ( %2 )").arg(table, columns));
    const bool copiedRows = query.exec(
        QStringLiteral("insert into %1 (%2) select %2 from %3").arg(table, copied, old));
    const bool dropped = query.exec(QStringLiteral("drop table %1").arg(old));
    return renamed && created && copiedRows && dropped;
}

} // namespace RootQueue
