// Big-endian fields of maker file headers.
#pragma once

#include <QByteArray>
#include <QtGlobal>

// The 32-bit big-endian value at byte `at` of `bytes`; the caller checks the
// length.
inline quint32 bigEndian32At(const QByteArray& bytes, int at)
{
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.constData()) + at;
    return (quint32(p[0]) << 24) | (quint32(p[1]) << 16) | (quint32(p[2]) << 8) | p[3];
}
