#include "library/PendingAsset.h"

#include "tasks/Asset.h"
#include "tasks/AutoUser.h"
#include "tasks/TMWaitList.h"

TMWaitList* pendingWaitList(Asset* asset, AutoUser& user)
{
    user.add(asset);
    TMWaitList* list = asset->waitRedispatch();
    if (!asset->valid())
        return list;
    list->unlock();
    return nullptr;
}
