// What the bytes of a RAW file can hold, checked before a size read from the
// file sizes an allocation. A few hundred crafted bytes can declare a frame
// of gigabytes; every reader of sensor data and previews, in both programs,
// asks here first.
#pragma once

#include <QtGlobal>

namespace rawframe {

// Whether `storedBytes` of sensor data can hold `samples` samples.
// Uncompressed data (`uncompressedBits` > 0) takes exactly that many bits a
// sample; compressed data (0: lossless JPEG and every other coding) spends at
// least one bit on each.
inline bool bytesCanHold(quint64 storedBytes, quint64 samples, unsigned uncompressedBits)
{
    const quint64 bitsPerSample = uncompressedBits > 0 ? uncompressedBits : 1;
    // No file holds 2^60 bytes; below that the bit count cannot overflow.
    if (storedBytes >= (quint64(1) << 60))
        return true;
    return samples <= storedBytes * 8 / bitsPerSample;
}

// Whether a file of `fileBytes` can hold an embedded preview that declares
// `length` bytes, and, for a bitmap preview, `width` x `height` pixels (at
// least a byte each).
inline bool previewFits(quint64 fileBytes, quint64 length, bool bitmap, quint64 width, quint64 height)
{
    if (length > fileBytes)
        return false;
    return !bitmap || width == 0 || height <= fileBytes / width;
}

} // namespace rawframe
