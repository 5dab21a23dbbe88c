// Builds one TIFF image file directory byte by byte, in either byte order.
// libtiff refuses to write directories without an image length (EXIF, GPS)
// and converts rationals from floating point, so the metadata directories of
// output files are composed here instead: entries sorted by tag, rationals
// written from the exact numerator and denominator pairs given, values that
// do not fit in an entry placed after the directory on even offsets.
#pragma once

#include <QByteArray>
#include <QMap>
#include <QPair>
#include <QVector>

class TiffDirectoryBuilder
{
public:
    using Rational = QPair<quint32, quint32>;

    explicit TiffDirectoryBuilder(bool bigEndian) : m_bigEndian(bigEndian) {}

    bool bigEndian() const { return m_bigEndian; }
    bool isEmpty() const { return m_entries.isEmpty(); }
    int count() const { return m_entries.size(); }
    bool contains(quint16 tag) const { return m_entries.contains(tag); }

    // Each setter replaces an earlier entry of the same tag.
    void setBytes(quint16 tag, quint16 type, const QByteArray& bytes);
    void setShort(quint16 tag, quint16 value);
    void setLong(quint16 tag, quint32 value);
    // The text and its terminating zero byte.
    void setAscii(quint16 tag, const QByteArray& latin1);
    // One byte per value, no terminator (BYTE or UNDEFINED).
    void setByteArray(quint16 tag, quint16 type, const QByteArray& bytes);
    // RATIONAL, or SRATIONAL when `isSigned` (the words are then two's
    // complement signed values).
    void setRationals(quint16 tag, const QVector<Rational>& pairs, bool isSigned = false);
    void remove(quint16 tag) { m_entries.remove(tag); }

    // Bytes of the directory with its values when it starts at an even
    // `offset` (counted from the TIFF header): the entry count, the entries,
    // a next-directory link of 0 and the out-of-line values.
    QByteArray directory(quint32 offset) const;
    // The size directory() returns, whatever the offset.
    quint32 directorySize() const;
    // A complete TIFF: the 8-byte header and this directory at offset 8.
    QByteArray tiff() const;

    // The nearest fraction to `value` whose terms fit in 32 bits (31 bits
    // for a signed one), stopping at the first continued-fraction step that
    // comes within single precision: 0.004 gives 1/250. Negative values only
    // when `isSigned` (else 0/1); not-a-number gives 0/1.
    static Rational approximate(double value, bool isSigned);

private:
    struct Entry {
        quint16 type = 0;
        quint32 count = 0;
        QByteArray bytes; // in the directory's byte order
    };
    void putWord(QByteArray& out, quint16 value) const;
    void putLong(QByteArray& out, quint32 value) const;

    bool m_bigEndian;
    QMap<quint16, Entry> m_entries;
};
