// What the code below the library needs of an image master: the camera
// reader and raw-data assets that hang from a master, the DNG export and the
// pipe's file sources reach the master's file, size, stored camera name and
// derived assets through this interface alone. The image master asset of the
// library implements it.
//
// The derived assets are the master's children. Each typed getter is defined
// beside its child class, so this interface (and the master) compiles and
// links without them; the getter hands the master a maker, and the master
// keeps the child in its slot.
#pragma once

#include "core/base/BString.h"
#include "tasks/assets/AssetPtr.h"

#include <QSize>

#include <functional>

class CameraReaderAsset;
class ExifAsset;
class RawDataAsset;
class UnCompressedRawDataAsset;

class IImageMaster
{
public:
    virtual ~IImageMaster();

    // Both halves of the master's catalog id are set: the master knows its
    // row. Takes no lock.
    virtual bool valid() = 0;
    // The absolute path of the master's file; empty while its folder is not
    // known.
    virtual BString filePathName() = 0;
    // The stored qualified name of the camera reader that last read the
    // file. Takes no lock.
    virtual BString& getCamera() = 0;
    // The image size at a pyramid level (level 0 and below: the full size).
    virtual QSize mipSize(int level) = 0;
    // Stores the valid camera reader's image size and name in the master's
    // row; returns 0.
    virtual int updateProperties() = 0;
    // A child that touched the file says whether it was there; the master
    // looks again when that differs from what it saw last.
    virtual void fileExistsHint(bool exists) = 0;
    // A decoder of the file's image says whether the image decoded; the
    // master records a change. Default: nothing is recorded.
    virtual void imageDecodedHint(bool decoded);

    // The version the automatic noise profile samples: the master's own
    // entry in its folder. Default: none.
    virtual BaseAssetPtr masterVersion();
    // The master's automatic noise profile for a pyramid level and preset,
    // made on first use; null outside the master's grid. Default: none.
    virtual BaseAssetPtr autoNoiseProfile(int mip, int preset);

    // The master's derived assets, made on first use and not run.
    AssetPtr<CameraReaderAsset> cameraReaderAsset();
    AssetPtr<ExifAsset> exifAsset();
    AssetPtr<RawDataAsset> rawDataAsset();
    AssetPtr<UnCompressedRawDataAsset> unCompressedRawDataAsset();
    // The camera reader asset if one was made already; never makes one.
    AssetPtr<CameraReaderAsset> existingCameraReaderAsset();

protected:
    // The child slots, in the order the master releases them when only
    // it holds them.
    enum ChildSlot { ExifSlot, CameraReaderSlot, OriginalThumbSlot, OriginalPreviewSlot, UnCompressedRawDataSlot,
                     RawDataSlot, ChildSlotCount };
    // Makes a child whose parent is the master (given as a handle).
    using MakeChild = std::function<Asset*(const BaseAssetPtr& master)>;
    // The child in the slot, made by `make` on first use; the master is in
    // use and its data mutex held meanwhile.
    virtual BaseAssetPtr childAsset(ChildSlot slot, const MakeChild& make) = 0;
};
