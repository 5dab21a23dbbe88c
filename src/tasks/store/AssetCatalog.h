// The catalog queries that finding assets needs: the kind of a catalog id,
// the file of an image master, the folder of a container and the rows of the
// folder table. The catalog's table classes are built above this folder; they
// install their implementation here (AssetManager reaches it as catalog()).
// Until one is installed every id is unknown and nothing is found.
//
// Implementations may be called from any thread and may throw BError on a
// database failure; callers treat a throw as "not found".
#pragma once

#include "core/base/BString.h"
#include "core/base/DbID.h"

#include <QHash>
#include <QPair>
#include <QVector>

class AssetCatalog
{
public:
    // What IDTable::getIDType answers: the kind of object an id names.
    enum IdType : int {
        NoId = 0, // not in the table, or removed
        ImageMasterId = 1,
        VersionId = 2,
        ContainerId = 4,
        PathId = 7,
        MetaDataId = 8,
    };

    virtual ~AssetCatalog() = default;

    virtual int idType(const DbID& id) = 0;
    // MasterFileTable::getItem: the master's file name and folder path id.
    virtual bool masterFile(const DbID& id, BString* fileName, DbID* pathId) = 0;
    // The same for several ids of one catalog, by row, for those that name
    // image masters with a file; by default one idType and masterFile each.
    virtual QHash<quint64, QPair<BString, DbID>> masterFiles(quint64 catalog, const QVector<quint64>& rows);
    // MasterFileTable::getFileExist: the id of the live master row of a
    // file (name and folder path id), if one is there. None by default.
    virtual bool liveMasterAt(const BString& fileName, const DbID& pathId, DbID* id);
    // ContainerInfoTable::getItem: the container's folder path id, (0, 0)
    // when it has none.
    virtual bool containerPath(const DbID& id, DbID* pathId) = 0;
    // PathTable::getItem: a folder row's name and parent id.
    virtual bool pathRow(const DbID& id, BString* name, DbID* parentId) = 0;
    // PathTable::getItemByPath: the id of the row (name, parent), if any.
    virtual bool findPathRow(const BString& name, const DbID& parentId, DbID* id) = 0;
    // PathTable::addItem: adds the row and gives its id.
    virtual bool addPathRow(const BString& name, const DbID& parentId, DbID* id) = 0;

    // The installed catalog (an empty one until the catalog installs its own).
    static AssetCatalog* instance();
    // Installs the catalog; null restores the empty one. Not owned.
    static void install(AssetCatalog* catalog);
};
