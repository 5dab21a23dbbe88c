#include "tasks/ThreadSharedAutoUser.h"

#include "tasks/AssetPtr.h"
#include "tasks/AutoUser.h"

#include <memory>

namespace {
// Both live only from the outermost entry to the matching exit.
thread_local int t_scopeDepth = 0;
thread_local std::unique_ptr<AutoUser> t_scopeUser;
} // namespace

ThreadSharedAutoUser::ThreadSharedAutoUser()
{
    if (t_scopeDepth++ == 0)
        t_scopeUser = std::make_unique<AutoUser>();
}

ThreadSharedAutoUser::~ThreadSharedAutoUser()
{
    if (--t_scopeDepth == 0)
        t_scopeUser.reset();
}

void ThreadSharedAutoUser::use(const BaseAssetPtr& asset)
{
    if (asset && t_scopeUser)
        t_scopeUser->add(asset.get());
}

int ThreadSharedAutoUser::depth()
{
    return t_scopeDepth;
}

int ThreadSharedAutoUser::heldUses()
{
    return t_scopeUser ? t_scopeUser->count() : 0;
}
