// One version queued in a batch queue, with its own copies of the queue's
// outputs. The queue owns the item from queueItem until removeItem deletes
// it; the batch asset that processes an active item uses it meanwhile.
#pragma once

#include "core/base/BString.h"
#include "core/base/DbID.h"
#include "library/output/Rename.h"
#include "library/output/OutputFormat.h"

#include <atomic>
#include <list>

class BatchQueue;

class BatchItem
{
public:
    BatchItem() = default;
    // Deletes the outputs.
    ~BatchItem() = default;
    BatchItem(const BatchItem&) = delete;
    BatchItem& operator=(const BatchItem&) = delete;

    // The file name the batch asset generated for the first output.
    BString firstOutputName;
    // Chosen when the item was sent; a folder template below each image's
    // folder when relativeDestination is set.
    BString destinationFolder;
    // The texts of [queuename], [queueseq], [jobname] and [jobseq].
    BString queueName;
    BString jobName;
    bool relativeDestination = false;
    OutputList outputs;
    // The queue's forced mip level; nothing in the batch reads it.
    quint32 forcedMipLevel = 2;
    // Sent only so that copy outputs copy its file; rendered outputs skip it.
    bool copyPass = false;
    DbID versionID;
    HID entryID;
    // Set by whoever creates the item, before queueItem.
    BatchQueue* queue = nullptr;

    // A waiting item that is paused is not handed out; queueItem clears the
    // flag, the queue's setPaused sets it on every waiting item.
    bool isPaused() const { return m_paused.load(); }
    // Set on an active item by the queue's cancel: it runs to its end but is
    // not counted as completed.
    bool isCancelled() const { return m_cancelled.load(); }

    // The rename engine's view of the item and of its output at
    // `outputIndex`; false when there is no such output.
    static bool readForRename(const BatchItem* item, int outputIndex, Rename::ItemFields& fields);

private:
    friend class BatchQueue;
    enum class Place { None, Waiting, Active };

    std::atomic<bool> m_paused{true};
    std::atomic<bool> m_cancelled{false};
    // Where the holding queue keeps the item; written and read under that
    // queue's lock, so that finding and unlinking an item never scans.
    BatchQueue* m_holder = nullptr;
    Place m_place = Place::None;
    std::list<BatchItem*>::iterator m_position;
};
