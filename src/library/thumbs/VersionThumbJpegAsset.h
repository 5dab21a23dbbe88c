// The version's stored thumbnail: the bytes of its Thumb row, read into
// memory for the thumbnail's JPEG stack.
#pragma once

#include "image/IoDataAsset.h"

class VersionAsset;

class VersionThumbJpegAsset : public IoDataAsset
{
public:
    explicit VersionThumbJpegAsset(AssetPtr<VersionAsset> version);
    ~VersionThumbJpegAsset() override;

    AssetPtr<VersionAsset> version() const;
    QString caption() override;
    // Completes with 1 without version, without thumbnail reference or
    // when the row holds nothing.
    TMReturnStatus run() override;
};
