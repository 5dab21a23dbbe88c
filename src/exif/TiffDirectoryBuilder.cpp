#include "exif/TiffDirectoryBuilder.h"

#include "exif/Tiffer.h"

#include <cmath>
#include <limits>

void TiffDirectoryBuilder::putWord(QByteArray& out, quint16 value) const
{
    if (m_bigEndian) {
        out.append(char(value >> 8));
        out.append(char(value & 0xff));
    } else {
        out.append(char(value & 0xff));
        out.append(char(value >> 8));
    }
}

void TiffDirectoryBuilder::putLong(QByteArray& out, quint32 value) const
{
    if (m_bigEndian) {
        putWord(out, quint16(value >> 16));
        putWord(out, quint16(value & 0xffff));
    } else {
        putWord(out, quint16(value & 0xffff));
        putWord(out, quint16(value >> 16));
    }
}

void TiffDirectoryBuilder::setBytes(quint16 tag, quint16 type, const QByteArray& bytes)
{
    const unsigned width = Tiffer::typeWidth(type);
    Entry entry;
    entry.type = type;
    entry.count = width ? quint32(bytes.size()) / width : 0;
    entry.bytes = bytes;
    m_entries.insert(tag, entry);
}

void TiffDirectoryBuilder::setShort(quint16 tag, quint16 value)
{
    QByteArray bytes;
    putWord(bytes, value);
    setBytes(tag, Tiffer::eShort, bytes);
}

void TiffDirectoryBuilder::setLong(quint16 tag, quint32 value)
{
    QByteArray bytes;
    putLong(bytes, value);
    setBytes(tag, Tiffer::eLong, bytes);
}

void TiffDirectoryBuilder::setAscii(quint16 tag, const QByteArray& latin1)
{
    QByteArray bytes = latin1;
    bytes.append('\0');
    setBytes(tag, Tiffer::eAscii, bytes);
}

void TiffDirectoryBuilder::setByteArray(quint16 tag, quint16 type, const QByteArray& bytes)
{
    setBytes(tag, type, bytes);
}

void TiffDirectoryBuilder::setRationals(quint16 tag, const QVector<Rational>& pairs, bool isSigned)
{
    QByteArray bytes;
    for (const Rational& pair : pairs) {
        putLong(bytes, pair.first);
        putLong(bytes, pair.second);
    }
    setBytes(tag, isSigned ? Tiffer::eSRational : Tiffer::eRational, bytes);
}

quint32 TiffDirectoryBuilder::directorySize() const
{
    quint32 size = 2 + 12 * quint32(m_entries.size()) + 4;
    for (const Entry& entry : m_entries) {
        if (entry.bytes.size() > 4)
            size += quint32(entry.bytes.size() + (entry.bytes.size() & 1));
    }
    return size;
}

QByteArray TiffDirectoryBuilder::directory(quint32 offset) const
{
    QByteArray head;
    QByteArray values;
    const quint32 valuesStart = offset + 2 + 12 * quint32(m_entries.size()) + 4;
    putWord(head, quint16(m_entries.size()));
    for (auto it = m_entries.cbegin(); it != m_entries.cend(); ++it) {
        const Entry& entry = it.value();
        putWord(head, it.key());
        putWord(head, entry.type);
        putLong(head, entry.count);
        if (entry.bytes.size() <= 4) {
            QByteArray inline4 = entry.bytes;
            inline4.append(QByteArray(4 - inline4.size(), '\0'));
            head.append(inline4);
        } else {
            putLong(head, valuesStart + quint32(values.size()));
            values.append(entry.bytes);
            if (values.size() & 1)
                values.append('\0');
        }
    }
    putLong(head, 0);
    return head + values;
}

QByteArray TiffDirectoryBuilder::tiff() const
{
    QByteArray out(m_bigEndian ? "MM" : "II");
    putWord(out, 42);
    putLong(out, 8);
    return out + directory(8);
}

TiffDirectoryBuilder::Rational TiffDirectoryBuilder::approximate(double value, bool isSigned)
{
    if (std::isnan(value) || (value < 0 && !isSigned))
        return {0, 1};
    const bool negative = value < 0;
    const double x = std::fabs(value);
    const double limit = isSigned ? 2147483647.0 : 4294967295.0;
    if (x >= limit)
        return {quint32(negative ? -qint64(limit) : qint64(limit)), 1};
    // Convergents h/k of the continued fraction of x.
    double h0 = 0, h1 = 1, k0 = 1, k1 = 0;
    double rest = x;
    for (int step = 0; step < 64; ++step) {
        const double a = std::floor(rest);
        const double h2 = a * h1 + h0;
        const double k2 = a * k1 + k0;
        if (h2 > limit || k2 > limit)
            break;
        h0 = h1;
        h1 = h2;
        k0 = k1;
        k1 = k2;
        if (std::fabs(x - h1 / k1) <= x * 1e-7 || rest - a < 1e-12)
            break;
        rest = 1.0 / (rest - a);
    }
    if (k1 == 0)
        return {0, 1};
    const qint64 numerator = negative ? -qint64(h1) : qint64(h1);
    return {quint32(numerator), quint32(k1)};
}
