#include "tasks/assets/ThreadSharedAutoUser.h"

#include "tasks/assets/AssetPtr.h"
#include "tasks/threads/AutoUser.h"

#include <memory>

namespace {
// Both live only from the outermost entry to the matching exit.
thread_local int s_depth = 0;
thread_local std::unique_ptr<AutoUser> s_use;
} // namespace

ThreadSharedAutoUser::ThreadSharedAutoUser()
{
    if (s_depth++ == 0)
        s_use = std::make_unique<AutoUser>();
}

ThreadSharedAutoUser::~ThreadSharedAutoUser()
{
    if (--s_depth == 0)
        s_use.reset();
}

void ThreadSharedAutoUser::use(const BaseAssetPtr& asset)
{
    if (asset && s_use)
        s_use->add(asset.get());
}

int ThreadSharedAutoUser::depth()
{
    return s_depth;
}

int ThreadSharedAutoUser::heldUses()
{
    return s_use ? s_use->count() : 0;
}
