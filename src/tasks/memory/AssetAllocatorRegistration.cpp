#include "tasks/memory/AssetAllocatorRegistration.h"

#include "tasks/memory/AnonAllocator.h"
#include "tasks/assets/Asset.h"

Allocator* Asset::s_allocator = nullptr;
Allocator* Asset::s_heavyAllocator = nullptr;

Allocator* AssetAllocatorRegistration::createAllocator()
{
    return new AnonAllocator(&Asset::s_allocator, 2147483647u, true, QStringLiteral("Asset"));
}

Allocator* AssetAllocatorRegistration::createHeavyAllocator()
{
    return new AnonAllocator(&Asset::s_heavyAllocator, 2147483647u, false, QStringLiteral("Heavy Asset"));
}
