#include "settings/SpatialDistortionHook.h"

#include <atomic>

namespace {
std::atomic<const SpatialDistortionHook*> s_hook{nullptr};
}

void SpatialDistortionHook::install(const SpatialDistortionHook* hook)
{
    s_hook.store(hook);
}

const SpatialDistortionHook* SpatialDistortionHook::installed()
{
    return s_hook.load();
}
