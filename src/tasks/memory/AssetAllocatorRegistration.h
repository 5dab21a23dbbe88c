// The creators of the framework's own allocators: "Asset" for the small
// derived assets of many modules (lightweight) and "Heavy Asset" for large
// ones such as previews and writers. Neither purges by count.
#pragma once

class Allocator;

class AssetAllocatorRegistration
{
public:
    static Allocator* createAllocator();
    static Allocator* createHeavyAllocator();
};
