// Reading integers of either byte order from a buffer. TIFF structures,
// maker notes and RAW headers all say their order once and then read many
// values in it, so every reader takes the same flag: true for little-endian.
#pragma once

#include <QtEndian>

namespace byteorder {

template <typename T>
inline T get(const void* p, bool littleEndian)
{
    return littleEndian ? qFromLittleEndian<T>(p) : qFromBigEndian<T>(p);
}

inline quint16 get16(const void* p, bool littleEndian) { return get<quint16>(p, littleEndian); }
inline quint32 get32(const void* p, bool littleEndian) { return get<quint32>(p, littleEndian); }
inline quint64 get64(const void* p, bool littleEndian) { return get<quint64>(p, littleEndian); }

} // namespace byteorder
