#include "catalog/tables/ThumbTable.h"

#include "catalog/engine/BSqlQuery.h"
#include "catalog/engine/BSqlTransaction.h"

ThumbTable::ThumbTable() : AssetDB("Thumb") {}

bool ThumbTable::initialize(unsigned long long dbIndex)
{
    BSqlQuery query(dbIndex, true);
    if (!query.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS thumbDb.Thumb ( \t\t\tid INTEGER PRIMARY KEY, "
                                   "\t\t\tremove INTEGER, \t\t\tthumb BLOB NOT NULL)"))) {
        reportFailure(query);
        return false;
    }
    query.exec(QStringLiteral("CREATE INDEX IF NOT EXISTS ThumbDb.Thumbs_remove_Idx on Thumb (remove)"));
    return true;
}

bool ThumbTable::isThumbValid(DbID id)
{
    if (!id.isComplete())
        return false;
    BSqlQuery query(id.catalog(), false);
    return selectRow(query, QStringLiteral("SELECT 1 FROM thumbDb.Thumb WHERE id = ? AND remove = 0 LIMIT 1"),
                     id.row());
}

ThumbTable::ThumbTableData ThumbTable::getThumb(DbID id)
{
    ThumbTableData result;
    if (!id.isComplete())
        return result;
    BSqlQuery query(id.catalog(), false);
    if (selectRowDirect(query, QStringLiteral("SELECT thumb FROM thumbDb.Thumb WHERE id = ? AND remove = 0 LIMIT 1"),
                        id.row()))
        result.bytes = query.value(0).toByteArray();
    return result;
}

DbID ThumbTable::addThumb(ThumbTableData& data, unsigned long long dbIndex)
{
    if (data.bytes.isEmpty())
        return DbID();
    BSqlQuery query(dbIndex, true);
    TransactionLevel level(query, true);
    query.prepare(QStringLiteral("INSERT INTO thumbDb.Thumb (remove, thumb) VALUES (0, ?)"));
    query.addBindValue(data.bytes);
    const bool ok = query.exec();
    if (!ok)
        reportFailure(query);
    const quint64 row = ok ? query.lastInsertId().toULongLong() : 0;
    level.commit();
    return ok ? DbID(dbIndex, row) : DbID();
}

bool ThumbTable::updateThumb(DbID id, ThumbTableData data)
{
    if (!id.isComplete() || data.bytes.isEmpty() || !isThumbValid(id))
        return false;
    BSqlQuery query(id.catalog(), true);
    TransactionLevel level(query, true);
    query.prepare(QStringLiteral("UPDATE thumbDb.Thumb SET thumb = ? WHERE id = ?"));
    query.addBindValue(data.bytes);
    query.addBindValue(sqlId(id.row()));
    const bool ok = query.exec();
    if (!ok)
        reportFailure(query);
    level.commit();
    return ok;
}

bool ThumbTable::upgrade(unsigned int, unsigned long long, BSqlQuery&)
{
    return true;
}
