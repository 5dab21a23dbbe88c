#include "tasks/assets/AssetKinds.h"

#include <mutex>

namespace {

struct Registry
{
    std::mutex lock;
    AssetKind kinds[AssetKinds::KindCount];
};

Registry& registry()
{
    static Registry r;
    return r;
}

} // namespace

void AssetKinds::install(Kind kind, const AssetKind& definition)
{
    Registry& r = registry();
    std::lock_guard<std::mutex> locker(r.lock);
    r.kinds[kind] = definition;
}

AssetKind AssetKinds::get(Kind kind)
{
    Registry& r = registry();
    std::lock_guard<std::mutex> locker(r.lock);
    return r.kinds[kind];
}

bool AssetKinds::isA(Kind kind, Asset* asset)
{
    const AssetKind k = get(kind);
    return asset && k.isA && k.isA(asset);
}

Asset* AssetKinds::create(Kind kind, const BString& name, const BaseAssetPtr& parent, const DbID& id)
{
    const AssetKind k = get(kind);
    return k.create ? k.create(name, parent, id) : nullptr;
}

Asset* AssetKinds::createFromId(Kind kind, const DbID& id, const BaseAssetPtr& parent)
{
    const AssetKind k = get(kind);
    return k.createFromId ? k.createFromId(id, parent) : nullptr;
}

BString AssetKinds::pathFromId(Kind kind, const DbID& id)
{
    const AssetKind k = get(kind);
    return k.pathFromId ? k.pathFromId(id) : BString();
}
