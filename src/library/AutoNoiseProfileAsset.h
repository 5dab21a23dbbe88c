// The noise profile that the automatic noise removal measures on one image
// master, per row of the master's profile grid and noise preset; a child of
// the master, on the shared asset allocator. Only its construction and its
// place under the master are here: measuring the profile belongs to the
// noise engine, and until that is installed the asset never becomes valid
// (a run completes with error 1).
#pragma once

#include "tasks/Asset.h"

class ImageMasterAsset;

class AutoNoiseProfileAsset : public Asset
{
public:
    AutoNoiseProfileAsset(AssetPtr<ImageMasterAsset> master, int mip, int preset);
    ~AutoNoiseProfileAsset() override;

    TMResource* resource() const override;
    TMReturnStatus run() override;
    bool valid() override;

    // The parent master (the asset's parent handle is its only reference
    // to the master, so the master can tell when only children hold it).
    AssetPtr<ImageMasterAsset> imageMaster() const;
    int mip() const { return m_mip; }
    int preset() const { return m_preset; }

private:
    int m_mip;
    int m_preset;
};
