// The callback interface of views and controllers that want assets computed
// and want to hear about them. Callbacks run on the GUI thread, delivered by
// the asset hub. Holding an asset as a requestor keeps it alive.
#pragma once

#include "tasks/AssetPtr.h"
#include "tasks/TMRequestor.h"

class AssetRequestor : public TMRequestor
{
public:
    ~AssetRequestor() override = default;

    virtual void assetComplete(const BaseAssetPtr& asset, int error);
    virtual void assetChanged(const BaseAssetPtr& asset);

    // Files the asset with this requestor's priority plus offset.
    void addAsset(const BaseAssetPtr& asset, int offset);
    void removeAsset(const BaseAssetPtr& asset);
    using TMRequestor::setPriority;
    void setPriority(const BaseAssetPtr& asset, int offset);
    // Makes sure the asset is being computed when its data is missing.
    void startAsset(const BaseAssetPtr& asset);
};
