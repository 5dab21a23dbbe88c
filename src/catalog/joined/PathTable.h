// The folder paths a catalog refers to, as a tree of nodes in `Paths`: one
// row per path component, each pointing to its parent's row ("/" heads an
// absolute path, "__CATALOG_ROOT__" a path inside the catalog folder).
// Node names compare exactly, letter case included.
#pragma once

#include "catalog/tables/AssetDB.h"

#include <QString>

class PathTableItem
{
public:
    void setNodeName(QString& name) { nodeName = BString(QString(name)); }

    DbID id;       // (catalog, row); (0, 0) for a node not yet stored
    DbID parentID; // row 0 for the first component of a path
    BString nodeName;
};

class PathTable : public AssetDB
{
public:
    PathTable();

    bool initialize(unsigned long long dbIndex);
    // Fills nodeName and parentID from the live row item.id.
    bool getItem(PathTableItem& item);
    // Finds the live child named item.nodeName under item.parentID.
    bool getItemByPath(PathTableItem& item, unsigned long long dbIndex);
    // Inserts one node under a new id (the id and the row together or not
    // at all).
    bool addItem(PathTableItem& item, unsigned long long dbIndex);
    bool updateItem(PathTableItem& item);
    // True, and the item set to the last node, when every component exists.
    bool doesPathExist(PathTableItem& item, unsigned long long dbIndex, const BString& path);
    // The same walk adding each missing node, all in one exclusive
    // transaction: two racing walks never add a node twice, and a failed
    // walk adds nothing.
    bool addItems(PathTableItem& item, unsigned long long dbIndex, const BString& path);
    bool getItemOrAdd(PathTableItem& item, unsigned long long dbIndex, const BString& path);
    // The full path of a node; empty when it is missing or removed.
    BString getNameRecursive(const DbID& id);

    bool upgrade(unsigned int version, unsigned long long dbIndex, BSqlQuery& query) override;

private:
    bool walk(PathTableItem& item, unsigned long long dbIndex, const BString& path, bool add);
};
