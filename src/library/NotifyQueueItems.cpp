#include "library/NotifyQueueItems.h"

#include <QDebug>

#include <mutex>

namespace {

std::mutex s_queueItemsLock;
NotifyQueueItems::Hook s_batchQueueHook;
NotifyQueueItems::Hook s_printQueueHook;

} // namespace

void NotifyQueueItems::deliver(const Hook& hook, const char* kind)
{
    if (hook) {
        hook(m_queueName, m_items);
        return;
    }
    qDebug().noquote() << QStringLiteral("NotifyQueueItems::run() - no %1 queue to take %2 images for \"%3\"")
                              .arg(QLatin1String(kind))
                              .arg(m_items.size())
                              .arg(m_queueName);
}

void NotifyBatchQueueItems::installHook(Hook hook)
{
    std::lock_guard<std::mutex> locker(s_queueItemsLock);
    s_batchQueueHook = std::move(hook);
}

void NotifyBatchQueueItems::run()
{
    Hook hook;
    {
        std::lock_guard<std::mutex> locker(s_queueItemsLock);
        hook = s_batchQueueHook;
    }
    deliver(hook, "batch");
}

void NotifyPrintQueueItems::installHook(Hook hook)
{
    std::lock_guard<std::mutex> locker(s_queueItemsLock);
    s_printQueueHook = std::move(hook);
}

void NotifyPrintQueueItems::run()
{
    Hook hook;
    {
        std::lock_guard<std::mutex> locker(s_queueItemsLock);
        hook = s_printQueueHook;
    }
    deliver(hook, "print");
}
