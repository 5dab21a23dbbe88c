// The tile stack of one version at one pyramid level. For now only the
// allocator that holds the stack tiles of steps without their own.
#pragma once

class Allocator;

class TileStack
{
public:
    // The allocator filters hand out by default; set when the tile stacks
    // start up, null until then.
    static Allocator* s_tileAllocator;
};
