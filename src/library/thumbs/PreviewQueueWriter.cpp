#include "library/thumbs/PreviewQueueWriter.h"

#include "catalog/joined/CatalogTables.h"
#include "catalog/tables/ImportPreviewTable.h"
#include "library/thumbs/PreviewManager.h"
#include "tasks/threads/ThreadClass.h"

#include <QDebug>

PreviewQueueWriter::~PreviewQueueWriter()
{
    {
        std::lock_guard<std::mutex> locker(m_lock);
        m_stopping = true;
    }
    m_wake.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

void PreviewQueueWriter::add(const QList<DbID>& ids, bool tmp)
{
    if (ids.isEmpty())
        return;
    {
        std::lock_guard<std::mutex> locker(m_lock);
        m_writes.push_back({ids, tmp});
        if (!m_thread.joinable())
            m_thread = std::thread([this] {
                threadclass::enterBackground();
                loop();
            });
    }
    m_wake.notify_one();
}

bool PreviewQueueWriter::idle() const
{
    std::lock_guard<std::mutex> locker(m_lock);
    return m_writes.empty() && !m_busy;
}

void PreviewQueueWriter::loop()
{
    for (;;) {
        Write write;
        {
            std::unique_lock<std::mutex> locker(m_lock);
            // What was handed over is written before the thread ends.
            m_wake.wait(locker, [this] { return m_stopping || !m_writes.empty(); });
            if (m_writes.empty())
                return;
            write = std::move(m_writes.front());
            m_writes.pop_front();
            m_busy = true;
        }
        if (CatalogTables::instance().importPreviewTable().addMissingVersions(write.ids, write.tmp) < 0)
            qDebug() << "PreviewQueueWriter: the preview queue cannot be written";
        PreviewManager::instance()->doPreviewAdded();
        std::lock_guard<std::mutex> locker(m_lock);
        m_busy = false;
    }
}
