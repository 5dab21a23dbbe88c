// The entries of the containers of a catalog in `Container`: one row per
// child (a version, type 2, or a container, type 4) placed in a container,
// each with its own handle, never reused.
#pragma once

#include "catalog/tables/AssetDB.h"
#include "catalog/joined/ContainerItem.h"

#include <QHash>
#include <QList>

class SqlDirectRow;

class ContainerTable : public AssetDB
{
public:
    ContainerTable();

    bool initialize(unsigned long long dbIndex);
    // Adds the container's live entries to its child map.
    bool getItem(ContainerItem& container);
    bool getItemByHid(ContainerChildItem& entry);
    // The live rows of `hids` (of any catalogs) by handle, a few hundred a
    // statement; a handle without a live row is left out. False when a
    // read failed.
    bool getItemsByHid(const QList<HID>& hids, QHash<HID, ContainerChildItem>& rows);
    // The live entry whose child is the container entry.childID (a stack's
    // own entry in its folder); false when there is none.
    bool getItemById(ContainerChildItem& entry);
    QList<ContainerChildItem> getCCIsByID(DbID id);
    // In the catalog of the first id.
    QList<ContainerChildItem> getCCIsByID(QList<DbID> ids);
    int countVersionRefs(const DbID& id);
    // Stores a batch: entries with a handle are moved into the container,
    // the others inserted and given their handle. All or nothing: on a
    // failure the handles given by this call are cleared again.
    bool addItem(ContainerItem& container, QList<ContainerChildItem>& entries, bool inTransaction);
    bool addChildItem(ContainerItem& container, ContainerChildItem& entry, bool);
    // Rewrites every entry of the child map; all or nothing.
    bool updateItem(ContainerItem& container);
    bool updateChildItem(ContainerChildItem& entry);
    virtual bool removeHID(HID hid);
    virtual bool unRemoveHID(HID hid);

    bool upgrade(unsigned int version, unsigned long long dbIndex, BSqlQuery& query) override;

private:
    static ContainerChildItem readEntry(BSqlQuery& query, quint64 catalog);
    static void bindEntry(BSqlQuery& query, quint64 containerRow, const ContainerChildItem& entry);
    // The same columns from a row stepped straight from SQLite.
    static ContainerChildItem readEntry(const SqlDirectRow& row, quint64 catalog);
    bool setRemovedHid(HID hid, int remove);
};
