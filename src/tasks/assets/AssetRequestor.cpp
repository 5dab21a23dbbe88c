#include "tasks/assets/AssetRequestor.h"

#include "tasks/assets/Asset.h"
#include "tasks/threads/AutoUser.h"
#include "tasks/threads/BMutexLocker.h"
#include "tasks/threads/GuiRequestor.h"
#include "tasks/assets/ReadyWait.h"

#include <QThread>

void AssetRequestor::assetComplete(const BaseAssetPtr&, int) {}

void AssetRequestor::assetChanged(const BaseAssetPtr&) {}

void AssetRequestor::assetChildrenAdded(const BaseAssetPtr&, const QList<ContainerChildItem>&) {}

void AssetRequestor::assetChildrenRemoved(const BaseAssetPtr&, const QList<ContainerChildItem>&) {}

void AssetRequestor::assetWantsToChange(const BaseAssetPtr&, ReadyWait* wait)
{
    wait->submitState(this, ReadyWait::ReadyNext);
}

void AssetRequestor::containerChildrenAdded(const AssetPtr<ContainerAsset>&, const QList<ContainerChildItem>&) {}

void AssetRequestor::containerChildrenRemoved(const AssetPtr<ContainerAsset>&, const QList<ContainerChildItem>&) {}

void AssetRequestor::settingsChanged(const AssetPtr<SettingsAsset>&, const AssetPtr<VersionAsset>&, Settings*, bool) {}

void AssetRequestor::metaChildrenAdded(const AssetPtr<MetaDataAsset>&, const QList<ContainerChildItem>&) {}

void AssetRequestor::metaChildrenRemoved(const AssetPtr<MetaDataAsset>&, const QList<ContainerChildItem>&) {}

void AssetRequestor::metaVersionsAdded(const AssetPtr<MetaDataAsset>&, const QList<ContainerChildItem>&) {}

void AssetRequestor::metaVersionsRemoved(const AssetPtr<MetaDataAsset>&, const QList<ContainerChildItem>&) {}

void AssetRequestor::containerChildrenAdded(const AssetPtr<NContainerAsset>&, const QList<QPair<HID, DbID>>&) {}

void AssetRequestor::containerChildrenRemoved(const AssetPtr<NContainerAsset>&, const QList<QPair<HID, DbID>>&) {}

void AssetRequestor::addAsset(const BaseAssetPtr& asset, int offset)
{
    if (asset)
        addTask(asset.get(), offset);
}

void AssetRequestor::removeAsset(const BaseAssetPtr& asset)
{
    if (asset)
        removeTask(asset.get(), true);
}

void AssetRequestor::setPriority(const BaseAssetPtr& asset, int offset)
{
    if (asset)
        TMRequestor::setPriority(asset.get(), offset);
}

void AssetRequestor::startAsset(const BaseAssetPtr& asset)
{
    if (asset)
        asset->waitRedispatch()->unlock();
}

GuiRequestor::GuiRequestor() : m_thread(QThread::currentThread())
{
    setBasePriority(kBasePriority);
}

GuiRequestor* GuiRequestor::instance()
{
    static GuiRequestor* requestor = new GuiRequestor;
    return requestor;
}

bool GuiRequestor::isGuiThread() const
{
    return QThread::currentThread() == m_thread;
}

int GuiRequestor::blockGui(const BaseAssetPtr& asset, AutoUser& user, BMutexLocker* locker,
                           const std::function<void()>& meanwhile)
{
    Asset* a = asset.get();
    lift(a);
    user.add(a);
    if (meanwhile) {
        a->waitRedispatch()->unlock();
        meanwhile();
    }
    const int error = a->waitBlockInTask(user, locker);
    drop(a);
    return error;
}

// Entering and withdrawing under the lock keeps a late withdrawal from
// undoing a newer lift. Nothing that holds a lock the priority update takes
// (task and wait-list locks) waits outside the tasks, so the order is safe;
// the asset's requestor lock, which the hub holds while it delivers, is not
// taken for a plain requestor.
void GuiRequestor::lift(Asset* asset)
{
    std::lock_guard<std::mutex> locker(m_liftsLock);
    if (m_lifts[asset]++ == 0)
        addTask(asset, 0);
}

void GuiRequestor::drop(Asset* asset)
{
    std::lock_guard<std::mutex> locker(m_liftsLock);
    auto it = m_lifts.find(asset);
    if (--it.value() == 0) {
        m_lifts.erase(it);
        removeTask(asset, true);
    }
}
