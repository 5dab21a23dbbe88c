// The two moves of a task step that needs other assets: wait until one is
// valid (marked in use for the rest of the step; the step reports blocked
// on its list otherwise, and starts again from the top when it completes),
// and complete the own list with an error code.
#pragma once

#include "tasks/assets/Asset.h"
#include "tasks/threads/AutoUser.h"
#include "tasks/threads/TMMangler.h"
#include "tasks/threads/TMReturnStatus.h"
#include "tasks/threads/TMWaitList.h"

// True when `asset` is valid; otherwise `status` is what the step returns.
inline bool stepWaitValid(Asset* asset, AutoUser& user, TMReturnStatus& status)
{
    user.add(asset);
    TMMangler::DeferredWakeUps deferred;
    TMWaitList* list = asset->waitRedispatch();
    if (!asset->valid()) {
        // The step ends here and its worker takes the asset's run itself.
        deferred.untilRunEnds();
        status = TMReturnStatus(TMReturnStatus::Wait, list);
        return false;
    }
    list->unlock();
    return true;
}

inline TMReturnStatus stepComplete(Asset* asset, int error)
{
    TMWaitList* list = asset->waitList();
    list->lock();
    list->setError(error);
    return TMReturnStatus(TMReturnStatus::Done, list);
}
