#include "tasks/AssetRequestor.h"

#include "tasks/Asset.h"
#include "tasks/AutoUser.h"
#include "tasks/BMutexLocker.h"
#include "tasks/GuiRequestor.h"
#include "tasks/ReadyWait.h"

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

int GuiRequestor::blockGui(const BaseAssetPtr& asset, AutoUser& user, BMutexLocker* locker)
{
    Asset* a = asset.get();
    addTask(a, 0);
    user.add(a);
    const int error = a->waitBlockInTask(user, locker);
    removeTask(a, true);
    return error;
}
