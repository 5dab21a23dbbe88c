#include "filters/raw/RawStageSource.h"

#include <mutex>

namespace {
std::mutex s_lock;
RawStageSources::Provider& provider()
{
    static RawStageSources::Provider p;
    return p;
}
} // namespace

void RawStageSources::setProvider(Provider p)
{
    std::lock_guard<std::mutex> lock(s_lock);
    provider() = std::move(p);
}

RawStageSources::Provider RawStageSources::installed()
{
    std::lock_guard<std::mutex> lock(s_lock);
    return provider();
}

bool RawStageSources::find(PipeSettings const& pipe, RawStageSource& out)
{
    Provider p;
    {
        std::lock_guard<std::mutex> lock(s_lock);
        p = provider();
    }
    return p && p(pipe, out);
}
