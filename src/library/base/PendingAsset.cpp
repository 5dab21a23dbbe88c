#include "library/base/PendingAsset.h"

#include "tasks/assets/Asset.h"
#include "tasks/threads/AutoUser.h"
#include "tasks/threads/TMWaitList.h"

TMWaitList* pendingWaitList(Asset* asset, AutoUser& user)
{
    user.add(asset);
    TMWaitList* list = asset->waitRedispatch();
    if (!asset->valid())
        return list;
    list->unlock();
    return nullptr;
}
