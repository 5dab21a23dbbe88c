// The part of an undoable command's record that the catalog fills: the
// Browse entries the command filed, per metadata node. Undo marks those
// entries removed and redo marks them present again
// (BrowseTable::setVersionsRemoved inside the record's transaction).
#pragma once

#include "catalog/BrowseTable.h"
#include "catalog/DbSpec.h"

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

    bool isEmpty() const { return metaVersions.isEmpty(); }
    // Replays the record forwards and backwards. An empty record has
    // nothing to replay and succeeds; replaying filed entries is not built
    // yet, so a record that holds some fails rather than pretend.
    bool redo();
    bool undo();

    // The catalog the record works on.
    DbIndex catalog = 0;
};
