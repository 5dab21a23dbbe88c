// Decodes the lossless JPEG streams of a raw image that is stored as many
// streams (DNG tiles, or one stream per strip) in parallel, straight into
// the reader's 16-bit raw buffer. The calling thread decodes too; helper
// tasks on the cpu run slots that are free at the start take tiles from the
// same queue, one at a time, so a busy machine is not oversubscribed and an
// idle one decodes a large image on every core. Helpers that only start
// after the last tile was taken find nothing to do; the call returns once no
// tile is being decoded any more, without waiting for them.
#pragma once

#include "cameras/jpeg/LosslessJpegDngDecoder.h"

#include <vector>

class CameraReader;
class CWbLut;
class TmTask;

// One stream: bytes [begin, end) of the input, and where its frame goes.
struct DngTile
{
    quint64 begin = 0;
    quint64 end = 0;
    CLosslessJpegDngDecoder::Region region;
};

class DngTileDecoder
{
public:
    // Decodes every tile into `out`, which the caller allocated with the
    // reader's rawWidth x rawHeight samples; the tiles must cover it. True
    // when every tile decoded. False (logged by the decoders) when one could
    // not; the other tiles then stop early. Cancellation (BError 1013) and
    // the decoders' errors are thrown once no tile is being decoded. `out`
    // is never released here.
    static bool decode(CameraReader* reader, TBufferedPointer<unsigned short>& out,
                       const TBufferedPointer<unsigned char>& in, const std::vector<DngTile>& tiles, TmTask* task,
                       const CWbLut* lut);

    // Helper tasks for a job of `tiles` tiles: the free cpu run slots, at
    // most one fewer than the tiles; none without the task manager.
    static int helpersFor(int tiles);
};
