// Hands a writer asset to the task mangler to run, under its wait list's lock
// so no completion slips between the check and the queueing.
#pragma once

#include "tasks/assets/Asset.h"
#include "tasks/threads/TMMangler.h"
#include "tasks/threads/TMWaitList.h"

inline void queueWriterAsset(Asset* writer)
{
    TMWaitList* list = writer->waitList();
    list->lock();
    TMMangler::instance()->run(writer, true);
    list->unlock();
}
