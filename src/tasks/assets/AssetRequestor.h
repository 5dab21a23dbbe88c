// The callback interface of views and controllers that want assets computed
// and want to hear about them. Callbacks run on the GUI thread, delivered by
// the asset hub and by the notifications of the settings, metadata and
// container modules. Holding an asset as a requestor keeps it alive.
#pragma once

#include "core/base/DbID.h"
#include "tasks/assets/AssetPtr.h"
#include "tasks/threads/TMRequestor.h"

#include <QList>
#include <QPair>

class ContainerAsset;
class ContainerChildItem;
class HID;
class MetaDataAsset;
class NContainerAsset;
class ReadyWait;
class Settings;
class SettingsAsset;
class VersionAsset;

class AssetRequestor : public TMRequestor
{
public:
    AssetRequestor() { setAssetRequestor(); }
    ~AssetRequestor() override = default;

    virtual void assetComplete(const BaseAssetPtr& asset, int error);
    virtual void assetChanged(const BaseAssetPtr& asset);
    virtual void assetChildrenAdded(const BaseAssetPtr& asset, const QList<ContainerChildItem>& children);
    virtual void assetChildrenRemoved(const BaseAssetPtr& asset, const QList<ContainerChildItem>& children);
    // The asset is about to change: answer through wait->submitState, now or
    // later. The default answers "ready, ask the next" at once.
    virtual void assetWantsToChange(const BaseAssetPtr& asset, ReadyWait* wait);
    virtual void containerChildrenAdded(const AssetPtr<ContainerAsset>& container,
                                        const QList<ContainerChildItem>& children);
    virtual void containerChildrenRemoved(const AssetPtr<ContainerAsset>& container,
                                          const QList<ContainerChildItem>& children);
    virtual void settingsChanged(const AssetPtr<SettingsAsset>& settingsAsset, const AssetPtr<VersionAsset>& version,
                                 Settings* settings, bool before);
    virtual void metaChildrenAdded(const AssetPtr<MetaDataAsset>& node, const QList<ContainerChildItem>& children);
    virtual void metaChildrenRemoved(const AssetPtr<MetaDataAsset>& node, const QList<ContainerChildItem>& children);
    virtual void metaVersionsAdded(const AssetPtr<MetaDataAsset>& node, const QList<ContainerChildItem>& versions);
    virtual void metaVersionsRemoved(const AssetPtr<MetaDataAsset>& node, const QList<ContainerChildItem>& versions);
    virtual void containerChildrenAdded(const AssetPtr<NContainerAsset>& container,
                                        const QList<QPair<HID, DbID>>& children);
    virtual void containerChildrenRemoved(const AssetPtr<NContainerAsset>& container,
                                          const QList<QPair<HID, DbID>>& children);

    // Files the asset with this requestor's priority plus offset.
    void addAsset(const BaseAssetPtr& asset, int offset);
    void removeAsset(const BaseAssetPtr& asset);
    using TMRequestor::setPriority;
    void setPriority(const BaseAssetPtr& asset, int offset);
    // Makes sure the asset is being computed when its data is missing.
    void startAsset(const BaseAssetPtr& asset);
};
