// Adds versions to the preview queue (the root database's ImportPreview
// rows) on a thread of its own, in the order they were handed over, and
// then tells the preview manager. A rebuild of a whole catalog's previews
// writes 100,000 rows in one statement and may wait for another writer's
// lock: on the GUI thread that held it for a noticeable time.
//
// The rows written are those ImportPreviewTable::addMissingVersions writes
// for the same versions; a write asked for later is done later. The
// destructor finishes what was handed over.
#pragma once

#include "core/base/DbID.h"

#include <QList>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

class PreviewQueueWriter
{
public:
    PreviewQueueWriter() = default;
    ~PreviewQueueWriter();
    PreviewQueueWriter(const PreviewQueueWriter&) = delete;
    PreviewQueueWriter& operator=(const PreviewQueueWriter&) = delete;

    // Queues `ids` (as temporary previews with `tmp`) behind the writes
    // handed over before; returns at once.
    void add(const QList<DbID>& ids, bool tmp);
    // Nothing handed over is left to write.
    bool idle() const;

private:
    struct Write
    {
        QList<DbID> ids;
        bool tmp = false;
    };
    void loop();

    mutable std::mutex m_lock;
    std::condition_variable m_wake;
    std::deque<Write> m_writes;
    bool m_busy = false;
    bool m_stopping = false;
    std::thread m_thread;
};
