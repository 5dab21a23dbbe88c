// Imported images handed to a named output queue: the import posts their
// container entries, the GUI thread queues them. The batch and print
// queues install what queueing means; until they do, the entries are
// logged and dropped.
#pragma once

#include "core/base/DbID.h"
#include "tasks/assets/AssetHub.h"

#include <QList>
#include <QString>

#include <functional>

class NotifyQueueItems : public AssetNotification
{
public:
    using Hook = std::function<void(const QString& queueName, const QList<HID>& items)>;
    NotifyQueueItems(const QString& queueName, const QList<HID>& items) : m_queueName(queueName), m_items(items) {}
    const QString& queueName() const { return m_queueName; }
    const QList<HID>& items() const { return m_items; }

protected:
    // Runs the installed hook of the print (else the batch) queues.
    void deliver(bool print);

private:
    QString m_queueName;
    QList<HID> m_items;
};

class NotifyBatchQueueItems : public NotifyQueueItems
{
public:
    using NotifyQueueItems::NotifyQueueItems;
    // GUI thread.
    static void installHook(Hook hook);
    void run() override;
};

class NotifyPrintQueueItems : public NotifyQueueItems
{
public:
    using NotifyQueueItems::NotifyQueueItems;
    // GUI thread.
    static void installHook(Hook hook);
    void run() override;
};
