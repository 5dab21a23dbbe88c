#include "tasks/AssetRequestor.h"

#include "tasks/Asset.h"
#include "tasks/AutoUser.h"
#include "tasks/BMutexLocker.h"
#include "tasks/GuiRequestor.h"

#include <QThread>

void AssetRequestor::assetComplete(const BaseAssetPtr&, int) {}

void AssetRequestor::assetChanged(const BaseAssetPtr&) {}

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
