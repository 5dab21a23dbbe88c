// Small steps of the resumable runs of the region image assets and passes.
#pragma once

#include "tasks/assets/Asset.h"
#include "tasks/threads/AutoUser.h"

namespace regiontask {

// Ends a run: the asset's own list locked, with the error for its waiters.
inline TMReturnStatus finish(Asset* asset, int error)
{
    TMWaitList* list = asset->waitList();
    list->lock();
    list->setError(error);
    return TMReturnStatus(TMReturnStatus::Done, list);
}

// Asks for the asset and, when its data is missing, leaves the running task
// blocked on it (thrown); the task runs again once it completes.
inline void waitFor(Asset* asset)
{
    TMWaitList* list = asset->waitRedispatch();
    if (!asset->valid())
        throw TMReturnStatus(TMReturnStatus::Wait, list);
    list->unlock();
}

// The same, holding the asset in `user` (once) so it is neither purged nor
// deleted meanwhile.
inline void pinAndWait(AutoUser& user, Asset* asset)
{
    if (!user.contains(asset))
        user.add(asset);
    waitFor(asset);
}

// The error the list this task last waited on completed with, 0 when none:
// a failed input fails the run instead of being asked for again and again.
inline int inputError(const Asset* asset)
{
    return asset->blockedOn() ? asset->lastWaitError() : 0;
}

} // namespace regiontask
