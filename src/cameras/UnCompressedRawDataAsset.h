// The decoded 16-bit sensor data of one image master: a strip buffer of
// samples and whether it has been filled. Mosaic data holds the whole sensor
// frame, row r starting at element r x raw width; three-value data holds,
// per row of the active area, three runs of raw-width samples, rows
// `rowLength` elements apart.
//
// The pipe's raw stages and the readers' binning read it; the master creates
// and fills it (decoding lives with the master, above this library).
#pragma once

#include "image/TBufferedPointer.h"
#include "tasks/Asset.h"

class UnCompressedRawDataAsset : public Asset
{
public:
    UnCompressedRawDataAsset(const BaseAssetPtr& parent, Allocator* allocator);

    // Filled once the decoder has written every sample.
    bool valid() override { return filled; }
    // Decoding is started by the master; an asset run on its own has nothing
    // to decode.
    TMReturnStatus run() override;

    TBufferedPointer<unsigned short> buffer;
    // Elements between consecutive rows (the row length the buffer was
    // allocated with).
    qint64 rowLength = 0;
    bool filled = false;
};
