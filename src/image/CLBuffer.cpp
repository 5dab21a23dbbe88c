#include "image/CLBuffer.h"

#include <atomic>

namespace {
std::atomic<CLBufferManager*> s_manager{nullptr};
}

CLBufferManager* CLBufferManager::installed()
{
    return s_manager.load();
}

void CLBufferManager::install(CLBufferManager* manager)
{
    s_manager.store(manager);
}
