// A named allocator of file-backed assets, keyed by folder path id and file
// name (per catalog), and also by catalog id once the asset has a complete
// one. ImageMasterAllocator (image masters) and PathAllocator (folder paths)
// derive from it.
#pragma once

#include "tasks/memory/CachingAllocator.h"
#include "tasks/memory/NamedAllocator.h"

#include "core/base/BString.h"

#include <QHash>
#include <QMap>
#include <QPair>
#include <QSet>
#include <QVector>

class PathNamedAllocator : public NamedAllocator<CachingAllocator>
{
public:
    PathNamedAllocator(Allocator** slot, unsigned limit, unsigned cacheSize, unsigned minimumCache,
                       bool lightweight, QString caption);

    // The live asset of (name, pathId), or a new one from create (made while
    // the name lock is held). Null when create gives none. An asset keyed
    // there whose row is no longer live is not it: the look-up leads to the
    // asset of the live row at that file, or to a new one, and the other
    // keeps its id (an undo brings its row back).
    BaseAssetPtr findAsset(const BString& name, const DbID& pathId);
    // The image master of a catalog id: from the id map, or through the
    // master's file row.
    virtual BaseAssetPtr findAsset(const DbID& id);
    // The image masters of several ids, by position (null where none is
    // found), their file rows read together.
    QVector<BaseAssetPtr> findAssets(const QVector<DbID>& ids);
    // Constructs the asset and passes it through registerAssetNamed.
    virtual AssetRef create(const BString& name, const DbID& pathId) = 0;

    // Enters a newly constructed asset (whose creation reference this takes
    // over) under its key and hands it back; if another is registered under
    // that key, the new one is deleted and the registered one handed back.
    // An asset of the wrong class is deleted and null returned.
    AssetRef registerAssetNamed(Asset* asset);

    bool assetExists(const BString& name, const DbID& pathId);
    // Gives the asset a new file name and folder and moves its key.
    void rekey(Asset* asset, const BString& name, DbID pathId);
    // Makes the key unfindable; its asset lives on with its holders.
    void remove(const BString& name, const DbID& pathId);
    // Gives the asset a new catalog id; only a complete id is findable.
    void reid(Asset* asset, DbID id);

protected:
    // Hashed, not ordered: nothing walks the names in order, and every
    // master a browser scroll brings into sight is looked up here.
    using NameKey = QPair<DbID, QString>;
    static NameKey nameKey(const DbID& pathId, const BString& name) { return NameKey(pathId, name.toQString()); }

    // The asset's key: its folder id and name. False for an asset of the
    // wrong class.
    virtual bool keyOf(Asset* asset, DbID* pathId, BString* name);
    void forgetLocked(Asset* asset) override;
    BaseAssetPtr findLocked(const BString& name, const DbID& pathId);
    // The asset keyed at the file of the live row `id`, or a new one there.
    // A keyed asset holding another complete id stands for a row that is
    // no longer at that file: the key passes to the new asset.
    BaseAssetPtr findForId(const DbID& id, const BString& name, const DbID& pathId);
    // Takes the asset's key from the name map if it holds it.
    void unkeyLocked(Asset* asset);
    // Whether the row of a complete id is live; the id of the live row at
    // (name, pathId). The base has no rows that hide: every row is live.
    virtual bool rowLive(const DbID& id);
    virtual DbID liveRowAt(const BString& name, const DbID& pathId);

    QHash<DbID, Asset*> m_ids;
    // Assets that gave up their key to the asset of another row (findForId).
    QSet<Asset*> m_unkeyed;
    QMap<quint64, QHash<NameKey, Asset*>> m_names;
};

// The image masters, made through their installed kind.
class ImageMasterAllocator : public PathNamedAllocator
{
public:
    using PathNamedAllocator::PathNamedAllocator;

    AssetRef create(const BString& name, const DbID& pathId) override;
    // The master's file path text.
    BString pathFromId(const DbID& id);

protected:
    // A master's rows are hidden by an undone copy or a removal.
    bool rowLive(const DbID& id) override;
    DbID liveRowAt(const BString& name, const DbID& pathId) override;
};
