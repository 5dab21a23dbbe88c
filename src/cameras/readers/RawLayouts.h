// Decoders of uncompressed raw sensor rows into a reader's 16-bit raw
// buffer: 12-bit samples packed two into three bytes (either bit order),
// 16-bit samples in either byte order, and 8-bit samples. They back the
// reader operations decodePacked12, decodeUncompressed16 and
// decodeUncompressed8, which every reader shares.
//
// Row r of the input starts at byte r x R, R being the row length the
// input's creator gave to allocate (rows may end in spare bytes; without a
// row length they follow each other unpadded). Each sample passes through one
// of the four tables of a CWbLut built from the reader's black and white
// levels and gains, chosen by its place in the colour filter array; the
// output is allocated anew with rawWidth x rawHeight samples in rows of
// rawWidth.
//
// Each returns false, leaving `out` alone, without a task, input bytes or a
// raw size, or when the levels give no tables. It throws BError 1013 when the
// task is cancelled (tested before every row numbered 255 modulo 256) and
// 1014 when the input ends before the last row; both, and memory exhaustion,
// release `out` first.
#pragma once

#include "image/TBufferedPointer.h"

#include <QVector>

class CameraReader;
class TmTask;

namespace RawLayouts {

// Pairs of samples in three bytes B0 B1 B2. High bits first: B0 and the high
// half of B1 form the first sample. Low bits first: B0 and the low half of
// B1 form the first sample, the high half of B1 and B2 the second.
bool decodePacked12(const CameraReader& reader, TBufferedPointer<unsigned short>& out,
                    const TBufferedPointer<unsigned char>& in, TmTask* task, bool highBitsFirst);

// Samples are limited to the white level (or, with a non-empty linearisation
// curve of n entries, to n - 1 and then replaced by their curve entry).
bool decodeUncompressed16(const CameraReader& reader, TBufferedPointer<unsigned short>& out,
                          const TBufferedPointer<unsigned char>& in, TmTask* task, bool bigEndian,
                          const QVector<unsigned short>* curve);
bool decodeUncompressed8(const CameraReader& reader, TBufferedPointer<unsigned short>& out,
                         const TBufferedPointer<unsigned char>& in, TmTask* task,
                         const QVector<unsigned short>* curve);

} // namespace RawLayouts
