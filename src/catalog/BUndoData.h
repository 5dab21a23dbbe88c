// The part of an undoable command's record that the catalog fills: the
// Browse entries the command filed, per metadata node. Undo marks those
// entries removed and redo marks them present again
// (BrowseTable::setVersionsRemoved inside the record's transaction).
#pragma once

#include "catalog/BrowseTable.h"

#include <QMap>

class BUndoData
{
public:
    // Keyed by the node's id.
    QMap<DbID, MetaVersionList> metaVersions;

    // Appends the entry to the node's list, starting the list with it.
    void addMetaVersion(const MetaTableItem& node, const BrowseTableItem& item)
    {
        auto it = metaVersions.find(node.id);
        if (it == metaVersions.end())
            metaVersions.insert(node.id, MetaVersionList(node, item));
        else
            it->versions.append(item);
    }
};
