// The allocator of the pipe's stack tiles. Strip buffers borrow part of its
// budget: pinning n tiles' worth lowers the purge limit by n (never below
// 600), unpinning gives it back.
#pragma once

#include "tasks/memory/AnonAllocator.h"

class StackTileAllocator : public AnonAllocator
{
    Q_OBJECT
public:
    // The image block pool's block count, installed by the pool; the limit is
    // capped at twice that count. While none is installed there is no cap.
    using BlockCountProvider = unsigned (*)();
    static void setBlockCountProvider(BlockCountProvider provider);

    StackTileAllocator(Allocator** slot, unsigned limit, bool lightweight, QString caption);

    void pin(int n);
    void unpin(int n);

    int pinned() const;
    int taken() const;

private:
    int m_pinned = 0;
    int m_taken = 0;
};
