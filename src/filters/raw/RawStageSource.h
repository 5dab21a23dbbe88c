// Where the raw stages find what a version's master holds: its camera
// reader, its decoded sensor data and its full-size image size. The version
// side installs the provider at start-up (the version and master assets sit
// above the filters); without one the raw stages fail their tiles with a
// clear error.
#pragma once

#include "cameras/base/UnCompressedRawDataAsset.h"
#include "tasks/assets/AssetPtr.h"

#include <QSize>

#include <functional>

class CameraReader;
class PipeSettings;

struct RawStageSource
{
    CameraReader* reader = nullptr;         // valid (waited for) when found
    AssetPtr<UnCompressedRawDataAsset> data; // may still be decoding
    QSize fullSize;                          // the master's size at level 0
    BaseAssetPtr exif;                       // the master's EXIF asset; null without EXIF data
    std::function<int()> exifIso;            // its ISO speed once valid (0 when absent)
};

class RawStageSources
{
public:
    // Fills `out` for the version the pipe renders; false when it has no raw
    // master. May throw TMReturnStatus while the camera reader is not ready.
    using Provider = std::function<bool(PipeSettings const& pipe, RawStageSource& out)>;

    static void setProvider(Provider provider);
    // The provider installed now (empty for none).
    static Provider installed();
    static bool find(PipeSettings const& pipe, RawStageSource& out);
};
