// The processor demosaic over plain planes: gradient planes of the mosaic and
// the edge-directed interpolation of green, then blue and red.
#pragma once

#include <QtGlobal>

namespace DemosaicMath {

// A 16-bit plane seen from its padded top-left corner.
struct Plane
{
    quint16* corner = nullptr;
    qint64 rowStride = 0; // samples
    int paddedWidth = 0;
    int paddedHeight = 0;
};

// Horizontal (d0) and vertical (d1) activity of every mosaic pixel at least
// two from the buffer's edge; d0 and d1 have the mosaic's padded size.
void calcD(const Plane& mosaic, Plane& d0, Plane& d1);

// Fills the three output planes over their whole padded size. The mosaic's
// border exceeds the output's by `shift` (image pixels line up); the
// photosite at mosaic column x, row y is green when x + y + grx + gry is
// even, the others red in rows of parity gry, else blue. False when the
// mosaic's extra border is smaller than 4 (the neighbourhoods would leave it)
// or the shift is odd (the colour phase would move).
bool rawInterpPlanar(Plane out[3], const Plane& mosaic, const Plane& d0, const Plane& d1, int shift, int grx,
                     int gry, quint32 greenThreshold);

} // namespace DemosaicMath
