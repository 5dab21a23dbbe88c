#include "catalog/tables/MetaCountingAsset.h"

#include <mutex>

namespace {

struct MetaCounterRegistry
{
    std::recursive_mutex lock;
    QList<MetaCountingAsset*> counters;
};

MetaCounterRegistry& metaCounterRegistry()
{
    static MetaCounterRegistry registry;
    return registry;
}

} // namespace

MetaCountingAsset::MetaCountingAsset()
{
    MetaCounterRegistry& registry = metaCounterRegistry();
    std::lock_guard<std::recursive_mutex> locker(registry.lock);
    registry.counters.append(this);
}

MetaCountingAsset::~MetaCountingAsset()
{
    MetaCounterRegistry& registry = metaCounterRegistry();
    std::lock_guard<std::recursive_mutex> locker(registry.lock);
    registry.counters.removeAll(this);
}

void MetaCountingAsset::uncount(QList<DbID> versions)
{
    MetaCounterRegistry& registry = metaCounterRegistry();
    std::lock_guard<std::recursive_mutex> locker(registry.lock);
    for (MetaCountingAsset* counter : qAsConst(registry.counters))
        counter->uncountVersions(versions);
}

void MetaCountingAsset::recount(QList<DbID> versions, bool notify)
{
    MetaCounterRegistry& registry = metaCounterRegistry();
    std::lock_guard<std::recursive_mutex> locker(registry.lock);
    for (MetaCountingAsset* counter : qAsConst(registry.counters))
        counter->recountVersions(versions, notify);
}
