#include "catalog/tables/RootTable.h"

#include "catalog/engine/BSqlQuery.h"

RootTable::RootTable() : AssetDB("Root") {}

bool RootTable::initialize(unsigned long long dbIndex)
{
    BSqlQuery query(dbIndex, true);
    if (!query.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS Root ( \t\t\tid INTEGER PRIMARY KEY, \t\t\tremove INTEGER)"))) {
        reportFailure(query);
        return false;
    }
    return true;
}

bool RootTable::upgrade(unsigned int, unsigned long long, BSqlQuery&)
{
    return true;
}
