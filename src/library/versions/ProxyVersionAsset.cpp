#include "library/versions/ProxyVersionAsset.h"

#include "library/versions/ImageMasterAsset.h"
#include "library/base/StepWait.h"
#include "tasks/threads/AutoUser.h"
#include "tasks/requests/SettingsRequestor.h"
#include "tasks/threads/TMMangler.h"

#include <QDebug>

#include <mutex>

namespace {

AssetPtr<ImageMasterAsset> masterOf(const AssetPtr<VersionAsset>& version)
{
    return version ? AssetPtr<ImageMasterAsset>(BaseAssetPtr(version->imageMaster())) : AssetPtr<ImageMasterAsset>();
}

} // namespace

ProxyVersionAsset::ProxyVersionAsset(const AssetPtr<VersionAsset>& version)
    : VersionAsset(masterOf(version), Asset::s_heavyAllocator)
{
}

ProxyVersionAsset::~ProxyVersionAsset() = default;

void ProxyVersionAsset::copyRowFrom(const AssetPtr<VersionAsset>& version)
{
    if (!version)
        return;
    // The proxy reads the stored rows: an edit still waiting for its delayed
    // write would be missing from what it renders.
    SettingsRequestor::instance()->flushVersion(version->id());
    const VersionTableItem row = version->versionRow();
    // The version's identity for reading its rows; the asset manager never
    // hears of the proxy, so nobody finds it by that id.
    setId(version->id());
    std::lock_guard<std::recursive_mutex> locker(dataLock);
    versionItem = row;
}

AssetPtr<SettingsAsset> ProxyVersionAsset::settingsAsset()
{
    return VersionAsset::settingsAsset();
}

SettingsAsset* ProxyVersionAsset::makeSettingsAsset()
{
    return new ProxySettingsAsset(AssetPtr<ProxyVersionAsset>(BaseAssetPtr(this)));
}

void ProxyVersionAsset::clearSettingsAsset()
{
    dropSettingsAsset();
    pushSettings();
}

void ProxyVersionAsset::pushSettings()
{
    const AssetPtr<SettingsAsset> settings = settingsAsset();
    AutoUser user;
    if (TMMangler::instance()->isGui()) {
        // Outside a task (a print or a view) the caller simply waits.
        if (settings->waitBlock(user) != 0)
            return;
    } else {
        TMReturnStatus status;
        if (!stepWaitValid(settings.get(), user, status))
            throw status;
    }
    renderAgainFrom(0);
}

bool ProxyVersionAsset::write(const BaseAssetPtr&)
{
    qDebug("WHHHHOO called ProxyVersionAsset::write");
    return false;
}

ProxySettingsAsset::ProxySettingsAsset(const AssetPtr<ProxyVersionAsset>& proxy) : SettingsAsset(BaseAssetPtr(proxy))
{
}

ProxySettingsAsset::~ProxySettingsAsset() = default;

bool ProxySettingsAsset::write()
{
    qDebug("WHHHHOO called proxysettingsasset::write");
    return false;
}
