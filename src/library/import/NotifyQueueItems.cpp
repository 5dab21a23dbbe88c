#include "library/import/NotifyQueueItems.h"

#include <QDebug>

#include <mutex>

namespace {

std::mutex s_queueItemsLock;

NotifyQueueItems::Hook& queueItemsHook(bool print)
{
    static NotifyQueueItems::Hook batch;
    static NotifyQueueItems::Hook prints;
    return print ? prints : batch;
}

void installQueueItemsHook(bool print, NotifyQueueItems::Hook hook)
{
    std::lock_guard<std::mutex> locker(s_queueItemsLock);
    queueItemsHook(print) = std::move(hook);
}

} // namespace

void NotifyQueueItems::deliver(bool print)
{
    Hook hook;
    {
        std::lock_guard<std::mutex> locker(s_queueItemsLock);
        hook = queueItemsHook(print);
    }
    if (hook) {
        hook(m_queueName, m_items);
        return;
    }
    qDebug().noquote() << QStringLiteral("NotifyQueueItems::run() - no %1 queue to take %2 images for \"%3\"")
                              .arg(QLatin1String(print ? "print" : "batch"))
                              .arg(m_items.size())
                              .arg(m_queueName);
}

void NotifyBatchQueueItems::installHook(Hook hook)
{
    installQueueItemsHook(false, std::move(hook));
}

void NotifyBatchQueueItems::run()
{
    deliver(false);
}

void NotifyPrintQueueItems::installHook(Hook hook)
{
    installQueueItemsHook(true, std::move(hook));
}

void NotifyPrintQueueItems::run()
{
    deliver(true);
}
