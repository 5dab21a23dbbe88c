#include "tasks/assets/AssetHub.h"

#include "tasks/assets/Asset.h"
#include "tasks/assets/AssetRequestor.h"
#include "tasks/threads/GuiRequestor.h"
#include "tasks/threads/TMMangler.h"

#include "core/state/UserPrompt.h"

#include <QCoreApplication>
#include <QDebug>
#include <QThread>

#include <atomic>

namespace {

void endProgram(const QString& title, const QString& text)
{
    UserPrompt::show(UserPrompt::Critical, title, text);
    UserPrompt::closeAllWindows();
    QCoreApplication::exit(1);
}

std::atomic<AssetHub::FatalHandler> s_fatal{endProgram};

#if defined(__SANITIZE_THREAD__)
// Qt hands posted events over under a mutex inside its own (uninstrumented)
// library, which the thread sanitizer cannot see; this release/acquire pair
// shows it the same ordering, so the drain events do not read as races.
std::atomic<unsigned> s_handover{0};
#endif

void postDrain(AssetHub* hub)
{
    auto* event = new EnvelopeEvent;
#if defined(__SANITIZE_THREAD__)
    s_handover.fetch_add(1, std::memory_order_release);
#endif
    QCoreApplication::postEvent(hub, event);
}
std::atomic<bool> s_diskErrorShown{false};
std::atomic<bool> s_heapExhaustedShown{false};

} // namespace

AssetHub::AssetHub()
{
    if (QCoreApplication* app = QCoreApplication::instance())
        moveToThread(app->thread());
}

AssetHub* AssetHub::instance()
{
    static AssetHub* hub = [] {
        auto* created = new AssetHub;
        TMMangler::instance()->setMonitor(created);
        return created;
    }();
    return hub;
}

void AssetHub::send(AssetNotification* notification)
{
    bool post = false;
    {
        std::lock_guard<std::mutex> locker(m_queueLock);
        m_queue.push_back(notification);
        post = !m_drainPosted;
        m_drainPosted = true;
    }
    if (post)
        postDrain(this);
}

bool AssetHub::hasPending()
{
    std::lock_guard<std::mutex> locker(m_queueLock);
    return !m_queue.empty();
}

EnvelopeEvent::~EnvelopeEvent()
{
    // Run or discarded, this event no longer drains: the next send must post
    // another. Discarded undelivered, the application is ending with
    // notifications pending: they go with it, as their events would.
    std::deque<AssetNotification*> dropped;
    AssetHub* hub = AssetHub::instance();
    {
        std::lock_guard<std::mutex> locker(hub->m_queueLock);
        hub->m_drainPosted = false;
        if (!m_delivered)
            dropped.swap(hub->m_queue);
    }
    for (AssetNotification* notification : dropped)
        delete notification;
}

void AssetHub::customEvent(QEvent* event)
{
#if defined(__SANITIZE_THREAD__)
    s_handover.load(std::memory_order_acquire);
#endif
    if (event->type() == EnvelopeEvent::kType) {
        static_cast<EnvelopeEvent*>(event)->m_delivered = true;
        drain();
    }
}

void AssetHub::drain()
{
    {
        std::lock_guard<std::mutex> locker(m_queueLock);
        m_drainPosted = false;
    }
    for (;;) {
        AssetNotification* notification = nullptr;
        bool post = false;
        {
            std::lock_guard<std::mutex> locker(m_queueLock);
            if (m_queue.empty())
                return;
            notification = m_queue.front();
            m_queue.pop_front();
            // A notification may spin a nested event loop (a blocking wait)
            // that needs the ones queued behind it: keep a drain event posted
            // while any wait.
            if (!m_queue.empty() && !m_drainPosted) {
                m_drainPosted = true;
                post = true;
            }
        }
        if (post)
            postDrain(this);
        notification->run();
        delete notification;
    }
}

void AssetHub::taskQueued(TmTask*) {}

void AssetHub::taskComplete(TmTask* task, int error)
{
    if (!task->hasRequestors())
        return;
    if (auto* asset = dynamic_cast<Asset*>(task))
        NotifyAssetComplete{BaseAssetPtr(asset), error};
}

void AssetHub::taskHeapExhausted(TmTask*)
{
    send(new NotifyHeapExhausted);
}

void AssetHub::diskError()
{
    send(new NotifyDiskError);
    if (GuiRequestor::instance()->isGuiThread() || TMMangler::instance()->holdAfterTask())
        return;
    TMMangler::instance()->holdForever();
}

void AssetHub::setFatalHandler(FatalHandler handler)
{
    s_fatal.store(handler ? handler : endProgram);
}

void AssetHub::fatal(const QString& title, const QString& text)
{
    s_fatal.load()(title, text);
}

AssetCallbackList::AssetCallbackList(const BaseAssetPtr& asset) : m_asset(asset)
{
    if (m_asset) {
        m_asset->requestorLock()->lock();
        m_snapshot = m_asset->assetRequestors();
    }
}

AssetCallbackList::~AssetCallbackList()
{
    if (m_asset)
        m_asset->requestorLock()->unlock();
}

bool AssetCallbackList::next()
{
    while (++m_index < m_snapshot.size()) {
        if (m_asset->hasAssetRequestor(m_snapshot.at(m_index)))
            return true;
    }
    return false;
}

AssetRequestor* AssetCallbackList::requestor() const
{
    return m_index >= 0 && m_index < m_snapshot.size() ? m_snapshot.at(m_index) : nullptr;
}

NotifyAssetComplete::NotifyAssetComplete(const BaseAssetPtr& asset, int error)
{
    AssetHub::instance()->send(new NotifyAssetComplete(true, asset, error));
}

void NotifyAssetComplete::run()
{
    AssetCallbackList list(m_asset);
    while (list.next())
        list.requestor()->assetComplete(m_asset, m_error);
}

NotifyAssetChanged::NotifyAssetChanged(const BaseAssetPtr& asset)
{
    AssetHub::instance()->send(new NotifyAssetChanged(true, asset));
}

void NotifyAssetChanged::run()
{
    AssetCallbackList list(m_asset);
    while (list.next())
        list.requestor()->assetChanged(m_asset);
}

void NotifyDiskError::run()
{
    if (s_diskErrorShown.exchange(true))
        return;
    const QString text =
        QCoreApplication::translate("AssetHub", "Zandrel encountered an error writing to the disk and will now close");
    qDebug() << text;
    AssetHub::fatal(QStringLiteral("Disk error"), text);
}

void NotifyHeapExhausted::run()
{
    if (s_heapExhaustedShown.exchange(true))
        return;
    qDebug("Zandrel is unable to allocate additional memory, and will now close.");
    AssetHub::fatal(
        QStringLiteral("Out of memory"),
        QCoreApplication::translate("AssetHub", "Zandrel is unable to allocate additional memory, and will now close."));
}
