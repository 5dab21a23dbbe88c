// The process-wide memory size factors that every allocator multiplies into
// its limits when it is created.
#pragma once

class MemoryManager
{
public:
    // Gigabytes of memory after clamping and scaling; 1.0 until the memory
    // manager is created.
    static double s_size;
    // The user's scaling factor.
    static double s_sizePreference;
    // The share of the size factor that caching allocators use for caches.
    static double s_cachePreference;
};
