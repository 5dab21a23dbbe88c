// A named entry of one of the program's queue lists (folder bookmarks, batch
// and print queues): a name, a path and an optional hotkey. The queue list
// widgets live far above this library; they learn of added, removed and
// changed entries through the hooks that start-up installs.
#pragma once

#include <QKeySequence>
#include <QString>

#include <functional>

class Queue
{
public:
    Queue(const QString& name, const QString& path, const QKeySequence& hotkey = QKeySequence());
    virtual ~Queue();

    QString name() const { return m_name; }
    QString path() const { return m_path; }
    QKeySequence hotkey() const { return m_hotkey; }
    // Batch queues keep a name per language as well.
    virtual void setName(const QString& name) { m_name = name; }
    void setPath(const QString& path) { m_path = path; }
    void setHotkey(const QKeySequence& hotkey) { m_hotkey = hotkey; }

    // Writes the list this entry belongs to; false when it could not.
    virtual bool saveQueue() = 0;

    // Items waiting, items being processed, and items finished since the
    // queue's last fresh start; none for a queue that holds no items.
    virtual int totalCount() const { return 0; }
    virtual int activeCount() const { return 0; }
    virtual int completedCount() const { return 0; }

    struct ListHooks
    {
        std::function<void(Queue*)> itemAdded;
        std::function<void(Queue*)> itemRemoved;
        std::function<void(Queue*)> itemUpdated;
    };
    static void installListHooks(const ListHooks& hooks);
    // Tell every queue list widget; no-ops until the widgets are installed.
    static void notifyItemAdded(Queue* queue);
    static void notifyItemRemoved(Queue* queue);
    static void notifyItemUpdated(Queue* queue);

private:
    Queue(const Queue&) = delete;
    Queue& operator=(const Queue&) = delete;

    QString m_name;
    QString m_path;
    QKeySequence m_hotkey;
};
