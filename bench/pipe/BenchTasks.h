// The task system of the pipe benchmarks, made once per process: CORES cpu
// workers (4 unless set), the asset hub, the GUI requestor on the main
// thread and the memory manager. Returns the worker count.
#pragma once

#include "tasks/AssetHub.h"
#include "tasks/GuiRequestor.h"
#include "tasks/MemoryManager.h"
#include "tasks/ResourceManager.h"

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
