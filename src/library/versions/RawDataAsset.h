// The undecoded image data of one image master: the bytes of the file's
// sensor data exactly as the camera wrote them (compressed or packed; the
// whole file for JPEG masters), read on the io resource into a strip buffer.
// The decoded-data asset hands them to the reader's decoder and lets go of
// them, so the master releases this asset (and its bytes) right after a
// decode; the JPEG renderer and the batch output read the bytes directly.
#pragma once

#include "image/IoDataAsset.h"

#include <atomic>

class ImageMasterAsset;

class RawDataAsset : public IoDataAsset
{
public:
    static Allocator* s_allocator;

    // A child of the master on the "RawData" allocator; only the master's
    // rawDataAsset() makes one.
    explicit RawDataAsset(const AssetPtr<ImageMasterAsset>& master);
    ~RawDataAsset() override;

    AssetPtr<ImageMasterAsset> imageMaster() const;

    TMReturnStatus run() override;
    bool valid() override { return extracted.load(); }
    // The bytes stay until the asset is deleted or invalidated.
    void purge() override {}
    // Waits until no thread uses the asset, then drops the bytes.
    void invalidate();

    std::atomic<bool> extracted{false};

private:
    // The work of one step: the error to complete with, or 0 with `waitOn`
    // set (and locked) while the reader or the EXIF is not ready.
    int extract(TMWaitList*& waitOn);
    TMReturnStatus complete(int error);
};

// Makes sure the raw data assets' allocators, their decode step and the raw
// stages' provider are installed: the program calls it at start-up, since a
// static library's file whose functions nobody calls is left out by the
// linker with its installers.
void registerRawDataAssets();

// Creates the "RawData" allocator.
class RawDataAllocatorRegistration
{
public:
    static Allocator* createAllocator();
};
