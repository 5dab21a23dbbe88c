// The "Batch Output" and "Printing" panels of the workspace: each holds one
// queue table. Every open panel of a kind stays in step through three
// announcements (a queue was added, removed or changed), and the imports of
// folder jobs hand their entries to a named queue through the GUI thread's
// notifications. GUI thread only.
#pragma once

#include "core/base/DbID.h"
#include "ui/widgets/DWidget.h"

#include <QFrame>
#include <QList>
#include <QStringList>

class BatchQueue;
class PrintQueue;
class Queue;
class QueueTableView;

class QueueWidget : public QFrame
{
    Q_OBJECT
public:
    explicit QueueWidget(QWidget* parent);

    // Makes the table and lays it out alone, without margins.
    void initialize();
    QueueTableView* queueTableView() const { return m_table; }

    // The announcements: every open table of the queue's kind hears them.
    static void staticItemAdded(Queue* queue);
    static void staticItemRemoved(Queue* queue);
    static void staticItemUpdated(Queue* queue);
    // The announcements as the queues' list hooks, and the deliveries of
    // the folder jobs' notifications: start-up.
    static void installHooks();

protected:
    virtual QueueTableView* createQueueTableView() = 0;

private:
    QueueTableView* m_table = nullptr;
};

class BatchQueueWidget : public QueueWidget
{
    Q_OBJECT
public:
    explicit BatchQueueWidget(QWidget* parent);
    ~BatchQueueWidget() override;

    // The open batch panels, in creation order.
    static QList<BatchQueueWidget*>& batchQueueWidgets();
    static void staticQueueItems(const QStringList& files, const QList<HID>& items, BatchQueue* queue, bool interactive);

protected:
    QueueTableView* createQueueTableView() override;
};

class PrintQueueWidget : public QueueWidget
{
    Q_OBJECT
public:
    explicit PrintQueueWidget(QWidget* parent);
    ~PrintQueueWidget() override;

    static QList<PrintQueueWidget*>& printQueueWidgets();
    static void staticQueueItems(const QStringList& files, const QList<HID>& items, PrintQueue* queue, bool interactive);

protected:
    QueueTableView* createQueueTableView() override;
};

class BatchQueueDWidget : public DWidget
{
    Q_OBJECT
public:
    explicit BatchQueueDWidget(QWidget* parent);
    BatchQueueWidget* queueWidget() const { return m_content; }
    QWidget* widget() override { return m_content; }

private:
    BatchQueueWidget* m_content;
};

class PrintQueueDWidget : public DWidget
{
    Q_OBJECT
public:
    explicit PrintQueueDWidget(QWidget* parent);
    PrintQueueWidget* queueWidget() const { return m_content; }
    QWidget* widget() override { return m_content; }

private:
    PrintQueueWidget* m_content;
};
