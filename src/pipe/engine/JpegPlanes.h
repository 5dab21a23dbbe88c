// The last two steps of a JPEG decode, done on the decoded planes the
// library hands over (its raw data): the "fancy" upsampling of chroma halved
// across (and down), and the integer YCbCr to RGB conversion. Both give the
// library's own bytes, so a pass that takes the planes writes the very
// pixels of a decode to RGB, but straight into planar tiles instead of
// interleaved rows that are split again.
//
// Each picks the widest instructions the processor offers (simd::level());
// every form writes the same bytes and nothing past `width` or `count`.
#pragma once

#include <QtGlobal>

namespace jpegplanes {

// One output row of a chroma plane halved across: `width` samples from the
// (width + 1) / 2 samples of `near`. Halved down as well, `far` is the plane
// row on the other side of the output row (the row above for the upper of
// the two output rows, the row below for the lower; the plane's first or
// last row itself at its edges); null for chroma halved across only. Each
// output is 3/4 of its nearer sample and 1/4 of the next (and down, 3/4 of
// the near row and 1/4 of the far one), rounded as the library rounds.
// `width` is at least 2.
void upsampleRow(const quint8* near, const quint8* far, int width, quint8* out);

// `count` pixels from their Y, Cb and Cr samples to R, G and B planes, with
// the library's fixed-point factors and rounding, clamped to 0..255.
void yccToRgb(const quint8* y, const quint8* cb, const quint8* cr, int count, quint8* r, quint8* g, quint8* b);

} // namespace jpegplanes
