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

    // How the vector form of the routine runs: pixel by pixel; eight pixels
    // at a time, gathering from the tables; or 32 at a time with AVX-512
    // (F, BW and VBMI), the input entries permuted from registers and each output byte found
    // by a search of where its table's high byte steps (see searchable()).
    // Automatic takes the fastest that this processor and these tables
    // allow; all give the same pixels.
    enum class Kernel { Automatic, PerPixel, Gathered, Searched };

    // Converts `count` 32-bit pixels (0xAARRGGBB) in place, alpha kept.
    void apply(quint32* pixels, qint64 count) const { apply(pixels, count, Kernel::Automatic); }
    // As above with the vector form's kernel chosen; false (pixels
    // untouched) when the processor or the tables do not allow it. The
    // scalar form of the routine is always converted pixel by pixel.
    bool apply(quint32* pixels, qint64 count, Kernel kernel) const;

    // Whether the searched kernel can stand for these tables: every output
    // table's high bytes only rise or only fall, and each matrix row's
    // absolute coefficients sum to at most 16384 (its rounded sums then
    // stay within 32 bits before they are clamped).
    bool searchable() const { return m_searchable; }

private:
    FMatrixType m_matrix;
    // [input channel][sample]: the input table's entry, from which the
    // searched kernel computes the vector form's linear value.
    alignas(64) quint16 m_samples[3][256];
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
    // Per output table (one or three): where its high byte steps, as the
    // last index before each step (a jump of n counts n times), sorted and
    // padded with 65535 to 255 entries, laid out as an implicit binary tree
    // (node i's children at 2i and 2i + 1, entry 0 unused), so that a
    // byte is its first byte plus or minus the number of steps below the
    // index, found in eight levels of word permutes.
    alignas(64) quint16 m_steps[3][256] = {};
    // The first byte, offset by the search's final node index (256 on):
    // the byte is the node index plus this (rising) or this minus it.
    quint16 m_stepBase[3] = {};
    bool m_falling[3] = {};
    bool m_searchable = false;
};
