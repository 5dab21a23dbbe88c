// Creators of the allocators of tiled images, registered with the memory
// manager in this order: "BImageTile" (tiles, 600), "BTiledImage" (tiled
// images, no limit) and "RegionImageTile" (tiles of region images, 1000,
// looked up by name by the regions code).
#pragma once

class Allocator;

class BImageTileAllocatorRegistration
{
public:
    static Allocator* createAllocator();
};

class BaseTiledImageAllocatorRegistration
{
public:
    static Allocator* createAllocator();
};

class RegionImageTileAllocatorRegistration
{
public:
    static Allocator* createAllocator();
};
