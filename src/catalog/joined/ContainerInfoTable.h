// One row per container of a catalog in `ContainerInfo`: its path node (0
// for a stack), parent, open state, top item, description, a reference to a
// file-system folder and when it was last viewed (local time text, so text
// order is time order). Its entries are rows of `Container`.
#pragma once

#include "catalog/tables/AssetDB.h"
#include "catalog/joined/ContainerItem.h"
#include "catalog/tables/IDTable.h"

class ContainerInfoTable : public AssetDB
{
public:
    ContainerInfoTable();

    bool initialize(unsigned long long dbIndex);
    // Fills the record from the live row of its id, with the handle of its
    // entry in its parent (a live entry before a removed one).
    bool getItem(ContainerItem& container);
    // The live container of the record's path node in catalog `dbIndex`.
    bool getForLibPath(ContainerItem& container, unsigned long long dbIndex);
    // Gives the record an id (type 4) if it has none and inserts its row; the
    // id and the row together or not at all.
    bool addItem(ContainerItem& container, IDTable::IDType type, unsigned long long dbIndex);
    bool updateItem(ContainerItem& container);
    bool updateOpen(ContainerItem& container);
    bool updateViewed(ContainerItem& container);
    bool updateRefereceID(ContainerItem& container);

    bool upgrade(unsigned int version, unsigned long long dbIndex, BSqlQuery& query) override;

private:
    static void readRow(BSqlQuery& query, ContainerItem& container, quint64 catalog);
    bool write(const ContainerItem& container, const QString& statement, const QVariantList& values, bool report);
};
