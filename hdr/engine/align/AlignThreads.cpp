#include "engine/align/AlignThreads.h"

namespace HDREngine {

namespace AlignThreads {

namespace {

std::atomic<int> g_count{0};

int defaultCount()
{
    return std::clamp(int(std::thread::hardware_concurrency()), 1, 8);
}

} // namespace

void setCount(int count)
{
    g_count = std::max(0, count);
}

int count()
{
    const int c = g_count;
    return c > 0 ? c : defaultCount();
}

} // namespace AlignThreads

} // namespace HDREngine
