// Luma and chroma rows for a JPEG encoder that takes them directly, made in
// one pass from three planes of 16-bit R, G and B samples. The weights are
// the JFIF ones the encoder would otherwise apply to 8-bit RGB; working from
// the 16-bit samples keeps the bits the 8-bit lines would drop, and halving
// the chroma here (2 x 2 means of R, G, B before weighting) spares the
// encoder its own colour and downsampling passes.
#pragma once

#include <QtGlobal>

struct YccConversion {
    // n pixels of one line: luma, and chroma at full resolution.
    static void fullChroma(const quint16* r, const quint16* g, const quint16* b, int n, quint8* y, quint8* cb,
                           quint8* cr);
    // n pixels of two lines (a above b): the luma of both, and one chroma
    // sample per 2 x 2 block, (n + 1) / 2 of each; an odd last pixel forms its
    // block with itself, and so may a line without a partner (a == b).
    static void halvedChroma(const quint16* const a[3], const quint16* const b[3], int n, quint8* ya, quint8* yb,
                             quint8* cb, quint8* cr);
};
