// The task system of the pipe benchmarks, made once per process: CORES cpu
// workers (4 unless set), the asset hub, the GUI requestor on the main
// thread and the memory manager. Returns the worker count.
#pragma once

#include "pipe/engine/StackTile.h"
#include "tasks/assets/AssetHub.h"
#include "tasks/threads/AutoUser.h"
#include "tasks/threads/GuiRequestor.h"
#include "tasks/memory/MemoryManager.h"
#include "tasks/threads/ResourceManager.h"

#include <QList>

#include <atomic>
#include <thread>
#include <vector>

inline int benchWorkers()
{
    static const int count = [] {
        if (!qEnvironmentVariableIsSet("CORES"))
            qputenv("CORES", "4");
        static ResourceManager resources;
        AssetHub::instance();
        GuiRequestor::instance();
        MemoryManager::instance();
        return qEnvironmentVariableIntValue("CORES");
    }();
    return count;
}

// Waits for every tile from `waiters` threads that claim tiles in order
// from a counter (twice as many as workers keeps every worker busy); false
// when any failed.
inline bool requestTiles(const QList<AssetPtr<StackTile>>& tiles, int waiters)
{
    std::atomic<int> next{0};
    std::atomic<int> failed{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < waiters; ++t)
        threads.emplace_back([&] {
            for (int i = next.fetch_add(1); i < tiles.size(); i = next.fetch_add(1)) {
                AutoUser user;
                if (tiles[i]->waitBlock(user) != 0)
                    failed.fetch_add(1);
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    return failed.load() == 0;
}
