#include "tasks/assets/Asset.h"

#include "tasks/assets/Allocator.h"
#include "tasks/assets/AssetHub.h"
#include "tasks/assets/AssetRequestor.h"
#include "tasks/threads/AutoUser.h"
#include "tasks/threads/BMutexLocker.h"
#include "tasks/threads/GuiRequestor.h"
#include "tasks/threads/ResourceManager.h"
#include "tasks/threads/TMMangler.h"

#include <QDebug>

#include <mutex>
#include <typeinfo>
#include <utility>

namespace {
// Serialises the decisions to delete an asset.
std::mutex s_deletionLock;
// Added to the removals in progress when the asset is condemned.
constexpr int kCondemnedMark = 1 << 30;
} // namespace

// Handles ----------------------------------------------------------------

BaseAssetPtr::BaseAssetPtr(Asset* asset) : m_asset(asset)
{
    if (m_asset)
        m_asset->addReference();
}

BaseAssetPtr::BaseAssetPtr(const BaseAssetPtr& other) : m_asset(other.m_asset)
{
    if (m_asset)
        m_asset->addReference();
}

BaseAssetPtr::~BaseAssetPtr()
{
    reset();
}

BaseAssetPtr& BaseAssetPtr::operator=(const BaseAssetPtr& other)
{
    if (other.m_asset)
        other.m_asset->addReference();
    Asset* old = m_asset;
    m_asset = other.m_asset;
    if (old)
        old->removeReference();
    return *this;
}

BaseAssetPtr& BaseAssetPtr::operator=(BaseAssetPtr&& other) noexcept
{
    if (this != &other) {
        Asset* old = m_asset;
        m_asset = other.m_asset;
        other.m_asset = nullptr;
        if (old)
            old->removeReference();
    }
    return *this;
}

void BaseAssetPtr::reset()
{
    if (Asset* old = m_asset) {
        m_asset = nullptr;
        old->removeReference();
    }
}

void ChildAssetPtrBase::setChild(Asset* child)
{
    if (child == m_child)
        return;
    if (child) {
        child->addReference();
        m_owner->addChildReference();
    }
    Asset* old = m_child;
    m_child = child;
    if (old) {
        m_owner->removeChildReference();
        old->removeReference();
    }
}

void AutoUser::add(Asset* asset)
{
    asset->addReference();
    asset->addUse();
    m_assets.append(asset);
}

void AutoUser::remove(Asset* asset)
{
    if (m_assets.removeOne(asset)) {
        asset->removeUse();
        asset->removeReference();
    }
}

void AutoUser::clear()
{
    const QList<Asset*> assets = std::exchange(m_assets, {});
    for (Asset* asset : assets) {
        asset->removeUse();
        asset->removeReference();
    }
}

// Asset ------------------------------------------------------------------

Asset::Asset(const BaseAssetPtr& parent, Allocator* allocator)
    : m_waitList(this), m_allocator(allocator), m_parent(parent)
{
    Q_ASSERT(allocator);
    m_allocator->registerAsset(this);
}

Asset::~Asset()
{
    m_life.store(kDestroyed);
    m_allocator->unregisterAsset(this);
    m_parent.reset();
}

TMResource* Asset::resource() const
{
    return ResourceManager::cpu();
}

int Asset::waitListPriority()
{
    return m_waitList.priority();
}

QList<TMWaitList*> Asset::waitLists()
{
    return {&m_waitList};
}

void Asset::queued()
{
    m_waitList.setComplete(false);
    m_waitList.setError(0);
    addReference();
}

void Asset::dequeued()
{
    removeReference();
}

void Asset::addRequestor(TMRequestor* requestor, int priority)
{
    if (auto* assetRequestor = dynamic_cast<AssetRequestor*>(requestor)) {
        std::lock_guard<std::recursive_mutex> locker(m_requestorLock);
        if (!m_requestors.contains(requestor)) {
            addReference();
            m_requestors.insert(requestor, assetRequestor);
        }
    }
    TmTask::addRequestor(requestor, priority);
}

void Asset::removeRequestor(TMRequestor* requestor)
{
    TmTask::removeRequestor(requestor);
    // Others are never entered; leaving the lock alone lets them withdraw
    // while holding locks of their own.
    if (!requestor->isAssetRequestor())
        return;
    bool removed;
    {
        std::lock_guard<std::recursive_mutex> locker(m_requestorLock);
        removed = m_requestors.remove(requestor) > 0;
    }
    if (removed)
        removeReference();
}

QList<AssetRequestor*> Asset::assetRequestors()
{
    std::lock_guard<std::recursive_mutex> locker(m_requestorLock);
    return m_requestors.values();
}

bool Asset::hasAssetRequestor(AssetRequestor* requestor)
{
    std::lock_guard<std::recursive_mutex> locker(m_requestorLock);
    return m_requestors.contains(static_cast<TMRequestor*>(requestor));
}

int Asset::addReference()
{
    if (m_initialReferencePending.exchange(0) == 1)
        return m_refs.load();
    return m_refs.fetch_add(1) + 1;
}

int Asset::addCacheReference()
{
    return m_refs.fetch_add(1) + 1;
}

bool Asset::addReferenceIfAlive()
{
    int refs = m_refs.load();
    while (refs > 0) {
        if (m_refs.compare_exchange_weak(refs, refs + 1))
            return true;
    }
    return false;
}

int Asset::removeReference()
{
    m_removalsInProgress.fetch_add(1);
    const int n = m_refs.fetch_sub(1) - 1;
    const int children = m_childRefs.load();
    if (n == 0) {
        std::lock_guard<std::mutex> locker(s_deletionLock);
        if (m_allocator->easyDelete() || m_allocator->preDelete(this)) {
            m_life.store(kCondemned);
            m_removalsInProgress.fetch_add(kCondemnedMark);
        }
    } else if (n == children) {
        effectiveZeroRefs();
    } else if (n - children == 1 && m_parent) {
        m_parent->singleRefChild(this);
    }
    // Whoever leaves last once the asset is condemned deletes it. A thread
    // that leaves earlier must not touch the asset any more, so the mark is
    // in the same counter rather than read separately.
    if (m_removalsInProgress.fetch_sub(1) - 1 == kCondemnedMark) {
        if (m_allocator->easyDelete())
            delete this;
        else
            m_allocator->doDelete(this);
    }
    return n;
}

int Asset::effectiveRefs() const
{
    const int effective = refs() - childRefs();
    if (effective < 0)
        qDebug() << "Danger: negative effective refs: " << effective << static_cast<const void*>(this)
                 << typeid(*this).name();
    return effective;
}

void Asset::singleRefChild(Asset*) {}

void Asset::effectiveZeroRefs()
{
    qDebug("Effective Zero Refs = %d", refs());
}

int Asset::addUse()
{
    m_allocator->touchAsset(this);
    std::lock_guard<std::mutex> locker(m_useLock);
    return m_uses.fetch_add(1) + 1;
}

int Asset::removeUse()
{
    const int n = m_uses.fetch_sub(1) - 1;
    // doPurge checks again under the use lock, so a use being counted
    // meanwhile wins over the purge.
    if (n == 0 && m_links.purgePending.load())
        doPurge();
    return n;
}

void Asset::touch()
{
    m_allocator->touchAsset(this);
}

void Asset::doPurge()
{
    if (m_uses.load() != 0)
        return;
    std::lock_guard<std::mutex> locker(m_useLock);
    if (m_uses.load() == 0)
        purge();
}

void Asset::purge() {}

bool Asset::isPurged()
{
    return !valid();
}

void Asset::queueLocked()
{
    if (!isQueued())
        TMMangler::instance()->run(this, true);
}

bool Asset::validate()
{
    m_waitList.lock();
    if (!valid())
        queueLocked();
    const bool complete = m_waitList.isComplete();
    m_waitList.unlock();
    return complete;
}

TMWaitList* Asset::waitRedispatch()
{
    m_waitList.lock();
    if (!valid())
        queueLocked();
    return &m_waitList;
}

int Asset::waitBlock(AutoUser& user, BMutexLocker* locker)
{
    if (TMMangler::instance()->isGui())
        return GuiRequestor::instance()->blockGui(BaseAssetPtr(this), user, locker);
    return waitBlockInTask(user, locker);
}

int Asset::waitBlockWhile(AutoUser& user, const std::function<void()>& meanwhile)
{
    if (TMMangler::instance()->isGui())
        return GuiRequestor::instance()->blockGui(BaseAssetPtr(this), user, nullptr, meanwhile);
    user.add(this);
    waitRedispatch()->unlock();
    meanwhile();
    return waitBlockInTask(user, nullptr);
}

int Asset::waitBlockInTask(AutoUser& user, BMutexLocker* locker)
{
    user.add(this);
    m_waitList.lock();
    int error = 0;
    // 0 must mean valid. Woken by a run that succeeded, the asset may still
    // be invalid: purged between computing its data and completing, or
    // queued again by another thread before this one looked. Then it is
    // computed again; a run that failed reports its own error, which a new
    // queueing has reset in the list meanwhile.
    for (int round = 0;; ++round) {
        if (valid()) {
            m_waitList.setError(0);
            error = 0;
            break;
        }
        if (round == kWaitRounds) {
            qWarning() << "Asset::waitBlock:" << typeid(*this).name() << "completed" << round
                       << "times without becoming valid";
            error = kNotReady;
            break;
        }
        queueLocked();
        if (!TMMangler::instance()->block(&m_waitList)) {
            // Without waiting the list's error says nothing about this run.
            error = valid() ? 0 : kNotReady;
            break;
        }
        error = m_waitList.wakeError();
        if (error != 0)
            break;
    }
    m_waitList.unlock();
    // Taken after the list is released: a run may complete its list while it
    // holds the asset lock.
    if (locker)
        locker->lock(&m_assetLock);
    return error;
}

std::optional<int> Asset::runHere(AutoUser& user)
{
    user.add(this);
    m_waitList.lock();
    if (valid() || !mayRunHere()) {
        m_waitList.unlock();
        return std::nullopt;
    }
    // A completed run, failed or not, wakes the list: that tells it from a
    // run that went to wait.
    const quint64 wakes = m_waitList.wakeCount();
    if (!TMMangler::instance()->runHere(this, &m_waitList))
        return std::nullopt;
    m_waitList.lock();
    std::optional<int> error;
    if (m_waitList.wakeCount() != wakes)
        error = m_waitList.wakeError();
    m_waitList.unlock();
    return error;
}

int Asset::waitBlockHere(AutoUser& user)
{
    const std::optional<int> ran = runHere(user);
    if (ran && *ran != 0)
        return *ran;
    // Valid after a good run, unless purged meanwhile: waitBlock then
    // computes it again, as it would after a worker's run.
    if (ran && valid())
        return 0;
    return waitBlock(user);
}

bool Asset::mayRunHere()
{
    return false;
}

void Asset::requestorsReady(int) {}

QString Asset::caption()
{
    return QStringLiteral("FIXME: %1 has no caption").arg(0);
}

bool Asset::read(const BaseAssetPtr&)
{
    m_modified.store(false);
    sendAssetChanged();
    return true;
}

bool Asset::write(const BaseAssetPtr&)
{
    m_modified.store(false);
    return true;
}

void Asset::remove()
{
    m_modified.store(false);
}

void Asset::sendAssetChanged()
{
    NotifyAssetChanged notification{BaseAssetPtr(this)};
}

void Asset::sendChildrenAdded(QList<ContainerChildItem>&) {}

void Asset::sendChildrenRemoved(QList<ContainerChildItem>&) {}
