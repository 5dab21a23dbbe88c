// Changes an asset's data once no thread uses it: the asset's wait list is
// locked, and while a thread still uses the asset the lock is given up for
// 50 ms at a time. The change runs with the lock held, so a thread that takes
// the asset into use afterwards and checks its validity under that lock (as
// waitRedispatch does) sees the data either whole or gone.
#pragma once

#include "tasks/assets/Asset.h"
#include "tasks/threads/TMWaitList.h"

#include <QThread>

template <class Change> void changeWhenUnused(Asset& asset, Change change)
{
    TMWaitList* list = asset.waitList();
    list->lock();
    while (asset.uses() != 0) {
        list->unlock();
        QThread::msleep(50);
        list->lock();
    }
    change();
    list->unlock();
}
