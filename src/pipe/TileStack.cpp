#include "pipe/TileStack.h"

Allocator* TileStack::s_tileAllocator = nullptr;
