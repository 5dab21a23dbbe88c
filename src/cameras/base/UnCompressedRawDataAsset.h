// The decoded 16-bit sensor data of one image master: a strip buffer of
// samples and whether it has been filled. Mosaic data holds the whole sensor
// frame, row r starting at element r x raw width; three-value data holds,
// per row of the active area, three runs of raw-width samples, rows
// `rowLength` elements apart.
//
// A child of the master on the cpu resource: its run has the master's raw
// bytes read (RawDataAsset, on io), sets the camera reader up from the EXIF
// list and hands the bytes to the reader's decoder, then lets the bytes go.
// Nobody waiting leaves the asset at a negative priority, which makes a
// running decode give up (error 1013); the next request decodes again.
//
// The pipe's raw stages, the readers' binning and the DNG export read the
// samples of a valid asset directly.
#pragma once

#include "image/TBufferedPointer.h"
#include "tasks/assets/Asset.h"

#include <atomic>

class ImageMasterAsset;
class RawDataAsset;

class UnCompressedRawDataAsset : public Asset
{
public:
    static Allocator* s_allocator;
    // With no waiter, requestor or dependent the asset sits this far below 0.
    static constexpr int kPriorityFloor = -268435456;

    // A child of the master (given as its handle) on the
    // "UncompressedRawData" allocator; only the master's getter makes one.
    explicit UnCompressedRawDataAsset(const BaseAssetPtr& master);
    // An asset on another allocator, filled by its creator (pipe tests).
    UnCompressedRawDataAsset(const BaseAssetPtr& parent, Allocator* allocator);
    ~UnCompressedRawDataAsset() override;

    AssetPtr<ImageMasterAsset> imageMaster() const;

    bool valid() override { return decoded.load(); }
    // Runs the decoding step that the master's library installs; without
    // one the asset cannot be made and completes with error 1.
    TMReturnStatus run() override;
    // Drops the samples; only called for an asset nobody uses.
    void purge() override;
    // Waits until no thread uses the asset, then drops the samples.
    void invalidate();

    // The step that run() performs. Installed once at start-up.
    using DecodeStep = TMReturnStatus (*)(UnCompressedRawDataAsset& asset);
    static void setDecodeStep(DecodeStep step);

    // Completes the run with the error on the own list.
    TMReturnStatus complete(int error);

    std::atomic<bool> decoded{false};
    TBufferedPointer<unsigned short> samples;
    // Set by every successful decode and never cleared.
    std::atomic<bool> decodedOnce{false};
    // The master's raw bytes while a decode is pending.
    AssetPtr<RawDataAsset> rawSource;
    // Bit depth of the samples, as the decoder reports it.
    int sampleBits = 12;
    // Elements between consecutive rows of three-value data (0: the raw
    // width).
    qint64 rowLength = 0;
};

// Creates the "UncompressedRawData" allocator.
class UnCompressedRawDataAllocatorRegistration
{
public:
    static Allocator* createAllocator();
};
