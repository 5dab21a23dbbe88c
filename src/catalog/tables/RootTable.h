// The table `Root` of a catalog's main file: part of the catalog format,
// created with every catalog; no operation reads or writes its rows.
#pragma once

#include "catalog/tables/AssetDB.h"

class RootTable : public AssetDB
{
public:
    RootTable();

    bool initialize(unsigned long long dbIndex);
    bool upgrade(unsigned int version, unsigned long long dbIndex, BSqlQuery& query) override;
};
