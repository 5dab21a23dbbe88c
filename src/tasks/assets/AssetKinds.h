// How the asset framework makes the asset classes that stand for catalog
// objects: image masters, folder paths, folder containers, metadata nodes and
// query-defined containers. Those classes are defined by the modules above
// this folder; each module installs its kind at start-up, and the asset
// manager and the named allocators make and recognise assets through it.
// A kind that is not installed makes nothing and recognises nothing.
//
// The path and image master kinds make IoAssets whose path id and file name
// are their key: for a folder, the parent folder's id and the folder's name.
#pragma once

#include "core/base/BString.h"
#include "core/base/DbID.h"
#include "tasks/assets/AssetPtr.h"

#include <functional>

class Asset;

struct AssetKind
{
    // Whether the asset is of this kind.
    std::function<bool(Asset*)> isA;
    // A new asset for (name, parent, id): ImageMasterAsset(name, pathId),
    // PathAsset(name, parent, id), ContainerAsset(name, parent, id),
    // MetaDataAsset(name, parent, id). May throw.
    std::function<Asset*(const BString& name, const BaseAssetPtr& parent, const DbID& id)> create;
    // A new asset that knows only its own id (PathAsset(id, parent),
    // ContainerAsset(id, parent), the query-defined container). May throw.
    std::function<Asset*(const DbID& id, const BaseAssetPtr& parent)> createFromId;
    // The path text of the object with that id (pathFromID of the class).
    std::function<BString(const DbID& id)> pathFromId;
};

class AssetKinds
{
public:
    enum Kind { ImageMaster, Path, Container, MetaData, NContainer, KindCount };

    // Installs (or with an empty kind removes) the kind; any thread.
    static void install(Kind kind, const AssetKind& definition);
    static AssetKind get(Kind kind);

    // Convenience forms of the four operations; an operation the kind does
    // not offer gives false, null or an empty text.
    static bool isA(Kind kind, Asset* asset);
    static Asset* create(Kind kind, const BString& name, const BaseAssetPtr& parent, const DbID& id);
    static Asset* createFromId(Kind kind, const DbID& id, const BaseAssetPtr& parent);
    static BString pathFromId(Kind kind, const DbID& id);
};
