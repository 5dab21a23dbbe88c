// The planar 16-bit matrix conversion (CLabbyConversion's matrix*_P16
// routines) for 8-bit samples that stand for 16-bit ones shifted up by 8, as
// the pipe widens a decoded JPEG, giving the high bytes of its results.
//
// Such a sample has 256 values, so each channel's linear value is one of 256
// floats, and the output's high byte is one byte per rounded 16-bit value.
// The tables hold those as both forms of the routine compute them; the
// products, sums, clamping and rounding are the routine's own operations in
// its order, with the form it takes at the time of the call. The pixels are
// those of widening, converting and narrowing, bit for bit, without the
// 16-bit copy and its table look-ups. Built once; read by any number of
// threads.
#pragma once

#include "color/ColorTypes.h"

#include <QtGlobal>

#include <vector>

class WidenedMatrixTables
{
public:
    // `in` and `out` hold `inTables` and `outTables` (0, 1 or 3) channel
    // tables of 65536 entries, as the routine takes them; maxima 65535.
    WidenedMatrixTables(const FMatrixType& m, const quint16* in, int inTables, const quint16* out, int outTables);

    // Converts `count` 32-bit pixels (0xAARRGGBB) in place, alpha kept.
    void apply(quint32* pixels, qint64 count) const;

private:
    FMatrixType m_matrix;
    // [form][input channel][sample]: the linear value, form 0 as the scalar
    // routine computes it, form 1 as the vector one.
    alignas(32) float m_linear[2][3][256];
    // [form][input channel][sample][output row, then 0]: the matrix terms,
    // so that a pixel's three sums are two additions of three loads.
    alignas(16) float m_terms[2][3][256][4];
    // The high byte of the output for each rounded 16-bit value: per output
    // channel, 65536 bytes and 3 of slack for 32-bit loads (one table for
    // all three unless there are three).
    std::vector<quint8> m_high;
    int m_highStride = 0;
};
