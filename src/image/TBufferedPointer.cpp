#include "image/TBufferedPointer.h"

#include "tasks/memory/MemoryManager.h"
#include "tasks/memory/StackTileAllocator.h"

namespace {

StackTileAllocator* stackTileAllocator()
{
    return dynamic_cast<StackTileAllocator*>(MemoryManager::instance()->getAllocatorByName(QStringLiteral("StackTile")));
}

} // namespace

void stripBufferPin(int tiles)
{
    if (tiles <= 0)
        return;
    if (StackTileAllocator* allocator = stackTileAllocator())
        allocator->pin(tiles);
}

void stripBufferUnpin(int tiles)
{
    if (tiles <= 0)
        return;
    if (StackTileAllocator* allocator = stackTileAllocator())
        allocator->unpin(tiles);
}
