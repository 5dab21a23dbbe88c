#include "catalog/tables/InfoTable.h"

#include "catalog/engine/BSqlQuery.h"
#include "catalog/engine/BSqlTransaction.h"
#include "catalog/engine/DbConnection.h"

InfoTable::InfoTable() : AssetDB("Info") {}

bool InfoTable::initialize(BSqlQuery& query)
{
    return query.exec(QStringLiteral("create table if not exists Info ( key TEXT, value TEXT )"));
}

QVariant InfoTable::property(BSqlQuery& query, const QString& key)
{
    query.prepare(QStringLiteral("select value from Info where key = ?"));
    query.addBindValue(key);
    if (query.exec() && query.next())
        return query.value(0);
    return QVariant();
}

QVariant InfoTable::property(unsigned long long dbIndex, const QString& key)
{
    BSqlQuery query(dbIndex, false);
    return property(query, key);
}

QVariant InfoTable::property(DbConnection& connection, const QString& key)
{
    BSqlQuery query(connection, false);
    return property(query, key);
}

bool InfoTable::setProperty(BSqlQuery& query, const QString& key, const QVariant& value)
{
    TransactionLevel level(query, false);
    query.prepare(QStringLiteral("delete from Info where key = ?"));
    query.addBindValue(key);
    const bool deleted = query.exec();
    query.prepare(QStringLiteral("insert into Info (key, value) values (?, ?)"));
    query.addBindValue(key);
    query.addBindValue(value.toString());
    const bool inserted = deleted && query.exec();
    // Committing a delete whose insert failed would lose the key.
    if (inserted)
        return level.commit();
    level.rollback();
    return false;
}

bool InfoTable::setProperty(unsigned long long dbIndex, const QString& key, const QVariant& value)
{
    BSqlQuery query(dbIndex, true);
    return setProperty(query, key, value);
}

bool InfoTable::setProperty(DbConnection& connection, const QString& key, const QVariant& value)
{
    BSqlQuery query(connection, true);
    return setProperty(query, key, value);
}

void InfoTable::removeProperty(DbConnection& connection, const QString& key)
{
    BSqlQuery query(connection, true);
    query.prepare(QStringLiteral("delete from Info where key = ?"));
    query.addBindValue(key);
    query.exec();
}

QList<QPair<QString, QVariant>> InfoTable::properties(BSqlQuery& query, const QString& pattern)
{
    QList<QPair<QString, QVariant>> result;
    query.prepare(QStringLiteral("select key, value from Info where key like ?"));
    query.addBindValue(pattern);
    if (!query.exec())
        return result;
    while (query.next())
        result.append(qMakePair(query.value(0).toString(), query.value(1)));
    return result;
}

QList<QPair<QString, QVariant>> InfoTable::properties(unsigned long long dbIndex, const QString& pattern)
{
    BSqlQuery query(dbIndex, false);
    return properties(query, pattern);
}

QList<QPair<QString, QVariant>> InfoTable::properties(DbConnection& connection, const QString& pattern)
{
    BSqlQuery query(connection, false);
    return properties(query, pattern);
}

bool InfoTable::upgrade(unsigned int, unsigned long long, BSqlQuery&)
{
    return true;
}
