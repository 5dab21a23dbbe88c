#include "settings/RegionFactory.h"

#include <atomic>

namespace {
std::atomic<const RegionFactory*> g_factory{nullptr};
} // namespace

void RegionFactory::install(const RegionFactory* factory)
{
    g_factory.store(factory);
}

const RegionFactory* RegionFactory::installed()
{
    return g_factory.load();
}

SettingsRegion* RegionFactory::createRegion(const QString& typeText,
                                            Qt::CaseSensitivity sensitivity)
{
    const int type = SettingsRegion::typeFromText(typeText, sensitivity);
    const RegionFactory* factory = g_factory.load();
    if (type == 0 || !factory)
        return nullptr;
    return factory->create(SettingsRegion::RegionType(type));
}
