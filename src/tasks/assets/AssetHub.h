// The bridge from worker threads to the GUI thread. Anything that must reach
// the requestors of an asset is wrapped in a notification, queued on the hub
// and run there, in the order sent. The hub's queue is drained by a Qt event
// (type 4242) posted only when the queue had none pending: a burst of
// notifications costs one wake-up of the GUI thread, not one each. Building a
// notification queues it: its public constructor hands a heap copy to
// AssetHub::send.
//
// The hub is also the scheduler's monitor: each completed asset that has
// requestors becomes a completion notification, and running out of heap
// memory or failing to write to disk ends the program with a message.
#pragma once

#include "tasks/assets/AssetPtr.h"
#include "tasks/threads/TMMonitor.h"

#include <QEvent>
#include <QList>
#include <QObject>

#include <deque>
#include <mutex>

class AssetRequestor;

class AssetNotification
{
public:
    virtual ~AssetNotification() = default;
    // Runs on the hub's thread.
    virtual void run() = 0;
};

// The hub's drain request. Flushing the hub's posted events of this type
// (QCoreApplication::sendPostedEvents) runs every notification queued so far.
class EnvelopeEvent : public QEvent
{
public:
    static constexpr QEvent::Type kType = QEvent::Type(4242);

    EnvelopeEvent() : QEvent(kType) {}
    ~EnvelopeEvent() override;

private:
    friend class AssetHub;
    bool m_delivered = false;
};

class AssetHub : public QObject, public TMMonitor
{
    Q_OBJECT
public:
    // Made on first use and installed as the scheduler's monitor. It lives on
    // the application's thread, whichever thread asks first.
    static AssetHub* instance();

    // Queues the notification; callable from any thread, delivered in order.
    void send(AssetNotification* notification);
    // Whether notifications wait to be delivered. Asked on the hub's thread
    // outside a delivery, false means every notification sent so far has run.
    bool hasPending();

    void taskQueued(TmTask* task) override;
    void taskComplete(TmTask* task, int error) override;
    void taskHeapExhausted(TmTask* task) override;
    // Posts the disk error; a thread other than the GUI thread that hit it is
    // then suspended for good. On the GUI thread, and on a worker running a
    // task, it returns and the caller throws: the worker is suspended once
    // its task has unwound (TMMangler::holdAfterTask), holding no lock.
    void diskError();

    // What a fatal notification does with its title and text: by default
    // show a critical message box (a widget application only), close all
    // windows and end the event loop with exit code 1. Tests replace it;
    // null restores the default.
    using FatalHandler = void (*)(const QString& title, const QString& text);
    static void setFatalHandler(FatalHandler handler);
    static void fatal(const QString& title, const QString& text);

protected:
    void customEvent(QEvent* event) override;

private:
    friend class EnvelopeEvent;
    AssetHub();
    void drain();

    std::mutex m_queueLock;
    std::deque<AssetNotification*> m_queue;
    // A drain event is on its way. It may read false while one is (a spare
    // event follows, harmless), never true while none is and notifications
    // wait: each drain event clears it when it runs or is discarded.
    bool m_drainPosted = false;
};

// Walks the requestors of an asset while a notification is delivered. The
// asset's requestor lock is held from construction to destruction, so other
// threads cannot change the requestors meanwhile; a requestor removed by an
// earlier callback on this thread is skipped, one added is not called.
class AssetCallbackList
{
public:
    explicit AssetCallbackList(const BaseAssetPtr& asset);
    ~AssetCallbackList();
    AssetCallbackList(const AssetCallbackList&) = delete;
    AssetCallbackList& operator=(const AssetCallbackList&) = delete;

    bool next();
    AssetRequestor* requestor() const;
    bool contains(AssetRequestor* requestor) const { return m_snapshot.contains(requestor); }

private:
    BaseAssetPtr m_asset;
    QList<AssetRequestor*> m_snapshot;
    int m_index = -1;
};

class NotifyAssetComplete : public AssetNotification
{
public:
    NotifyAssetComplete(const BaseAssetPtr& asset, int error);
    NotifyAssetComplete(bool, const BaseAssetPtr& asset, int error) : m_asset(asset), m_error(error) {}
    void run() override;

private:
    BaseAssetPtr m_asset;
    int m_error = 0;
};

class NotifyAssetChanged : public AssetNotification
{
public:
    explicit NotifyAssetChanged(const BaseAssetPtr& asset);
    NotifyAssetChanged(bool, const BaseAssetPtr& asset) : m_asset(asset) {}
    void run() override;

private:
    BaseAssetPtr m_asset;
};

class NotifyDiskError : public AssetNotification
{
public:
    void run() override;
};

class NotifyHeapExhausted : public AssetNotification
{
public:
    void run() override;
};
