#include "image/TiledImageAllocators.h"

#include "image/BaseTiledImageAsset.h"
#include "tasks/memory/AnonAllocator.h"
#include "tasks/memory/MemoryManager.h"

#include <climits>

Allocator* BaseTiledImageAsset::s_allocator = nullptr;
Allocator* BaseTiledImageAsset::s_tileAllocator = nullptr;

Allocator* BImageTileAllocatorRegistration::createAllocator()
{
    return new AnonAllocator(&BaseTiledImageAsset::s_tileAllocator, 600, false, QStringLiteral("BImageTile"));
}

Allocator* BaseTiledImageAllocatorRegistration::createAllocator()
{
    return new AnonAllocator(&BaseTiledImageAsset::s_allocator, INT_MAX, false, QStringLiteral("BTiledImage"));
}

Allocator* RegionImageTileAllocatorRegistration::createAllocator()
{
    return new AnonAllocator(nullptr, 1000, false, QStringLiteral("RegionImageTile"));
}

namespace {
const bool s_registered = [] {
    MemoryManager::registerAllocator(&BImageTileAllocatorRegistration::createAllocator);
    MemoryManager::registerAllocator(&BaseTiledImageAllocatorRegistration::createAllocator);
    MemoryManager::registerAllocator(&RegionImageTileAllocatorRegistration::createAllocator);
    return true;
}();
} // namespace
