#include "exif/MakerData.h"

#include "exif/Tiffer.h"

#include <QFile>
#include <QtEndian>

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>

namespace {

constexpr unsigned int kNoBufferPosition = 0xFFFFFFFFu;
constexpr quint64 kMaxDataBytes = std::numeric_limits<int>::max() - 64;

template <typename T>
T load(const uchar* p, bool swap)
{
    const T v = qFromUnaligned<T>(p);
    return swap ? qbswap(v) : v;
}

int wordWidth(int type)
{
    switch (type) {
    case Tiffer::eShort:
    case Tiffer::eSShort:
        return 2;
    case Tiffer::eLong:
    case Tiffer::eRational:
    case Tiffer::eSLong:
    case Tiffer::eSRational:
    case Tiffer::eFloat:
        return 4;
    case Tiffer::eDouble:
        return 8;
    default:
        return 0;
    }
}

// Reads `count` bytes at `position` of the file, opening it on first need;
// false when the file cannot be opened or does not hold them all. The range
// is checked against the file's size before anything is allocated.
bool readFromFile(QFile& file, quint64 position, quint64 count, QByteArray& out)
{
    if (!file.isOpen() && !file.open(QIODevice::ReadOnly))
        return false;
    if (count > kMaxDataBytes || position + count > quint64(file.size()) || !file.seek(qint64(position)))
        return false;
    out.resize(int(count));
    return file.read(out.data(), qint64(count)) == qint64(count);
}

} // namespace

void MakerData::TagData::fixEndianness(bool swap)
{
    const int width = wordWidth(type);
    if (!swap || width == 0)
        return;
    char* p = data.data();
    const int words = data.size() / width;
    for (int i = 0; i < words; ++i, p += width)
        std::reverse(p, p + width);
}

MakerData::MakerData(const QSet<unsigned short>& tags)
    : filter(tags)
{
}

MakerData::~MakerData()
{
    clear();
}

void MakerData::clear()
{
    qDeleteAll(tags);
    tags.clear();
}

void MakerData::parse(const unsigned char* buffer, unsigned int size, unsigned int bufferPos, bool swap,
                      QString fileName, unsigned int ifdPos)
{
    clear();
    if (filter.isEmpty())
        return;
    if (!buffer)
        size = 0;

    QSet<unsigned short> remaining = filter;
    QFile file(fileName); // opened on first need, closed when the parse ends

    if (quint64(ifdPos) + 2 > size)
        return;
    const unsigned int count = load<quint16>(buffer + ifdPos, swap);

    quint64 position = quint64(ifdPos) + 2;
    for (unsigned int i = 0; i < count && !remaining.isEmpty() && position + 12 <= size; ++i, position += 12) {
        const uchar* entry = buffer + position;
        const unsigned short tag = load<quint16>(entry, swap);
        if (!remaining.contains(tag))
            continue;
        // Found or not, a tag leaves the remaining set at its first entry.
        remaining.remove(tag);

        const int type = load<quint16>(entry + 2, swap);
        const unsigned int elements = load<quint32>(entry + 4, swap);
        // Single characters (just the terminator) and IFD or unknown types
        // are not kept.
        if (type >= Tiffer::eIfd || (type == Tiffer::eAscii && elements == 1))
            continue;

        const quint64 dataSize = quint64(elements) * Tiffer::typeWidth(unsigned(type));
        const unsigned int field = load<quint32>(entry + 8, swap);
        QByteArray bytes;
        if (dataSize <= 4) {
            bytes = QByteArray(reinterpret_cast<const char*>(entry + 8), int(dataSize));
        } else if (bufferPos != kNoBufferPosition && field >= bufferPos
                   && quint64(field - bufferPos) + dataSize <= size) {
            bytes = QByteArray(reinterpret_cast<const char*>(buffer) + (field - bufferPos), int(dataSize));
        } else if (!readFromFile(file, field, dataSize, bytes)) {
            const quintptr source = quintptr(buffer) + unsigned(field - bufferPos);
            const quintptr end = quintptr(buffer) + size;
            qDebug("%s", QStringLiteral("MakerData: Source is pointing past the end of the buffer & file error, "
                                        "tag = %1, pSrc = 0x%2, End = 0x%3, Offset = %4   skipping...")
                             .arg(tag)
                             .arg(quint64(source), 0, 16)
                             .arg(quint64(end), 0, 16)
                             .arg(field)
                             .toLocal8Bit()
                             .constData());
            continue;
        }

        auto data = std::make_unique<TagData>();
        data->type = type;
        const uchar* first = reinterpret_cast<const uchar*>(bytes.constData());
        if (elements != 1) {
            data->data = bytes;
            data->fixEndianness(swap);
        } else {
            switch (type) {
            case Tiffer::eNone:
            case Tiffer::eByte:
            case Tiffer::eUndefined:
                data->type = Tiffer::eByte;
                data->value = int(first[0]);
                break;
            case Tiffer::eShort:
                data->value = int(load<quint16>(first, swap));
                break;
            case Tiffer::eLong:
                data->value = uint(load<quint32>(first, swap));
                break;
            case Tiffer::eRational:
            case Tiffer::eSRational:
                data->data = bytes;
                data->fixEndianness(swap);
                break;
            case Tiffer::eSByte:
                data->value = int(qint8(first[0]));
                break;
            case Tiffer::eSShort:
                data->value = int(qint16(load<quint16>(first, swap)));
                break;
            case Tiffer::eSLong:
                data->value = int(qint32(load<quint32>(first, swap)));
                break;
            case Tiffer::eFloat: {
                const quint32 bits = load<quint32>(first, swap);
                float f;
                std::memcpy(&f, &bits, sizeof f);
                data->value = f;
                break;
            }
            case Tiffer::eDouble: {
                const quint64 bits = load<quint64>(first, swap);
                double d;
                std::memcpy(&d, &bits, sizeof d);
                data->value = d;
                break;
            }
            }
        }
        tags.insert(tag, data.release());
    }
}
