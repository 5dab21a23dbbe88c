#include "exif/Tiffer.h"

#include "core/base/BError.h"
#include "core/base/ByteOrder.h"

#include <QIODevice>

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>

namespace {

// Seeking past the end succeeds on some devices and fails on others; here it
// always fails, so a corrupt offset gives the same error on every device.
bool seekTo(QIODevice& device, quint64 position)
{
    return position <= quint64(device.size()) && device.seek(qint64(position));
}

void readExactly(QIODevice& device, uchar* dst, qint64 count, const char* errorPrefix)
{
    if (device.read(reinterpret_cast<char*>(dst), count) != count)
        THROW_BERROR(QLatin1String(errorPrefix) + device.errorString(), BError::eReadError);
}

void openForReading(QIODevice& device, const char* notReadableMessage)
{
    if (!device.isOpen() && !device.open(QIODevice::ReadOnly))
        THROW_BERROR(QStringLiteral("Unable to open device for reading: ") + device.errorString(),
                     BError::eOpenFailed);
    if (!device.isReadable())
        THROW_BERROR(QLatin1String(notReadableMessage), BError::eReadError);
}

// A BigTIFF offset or count as the 32-bit number this reader works with;
// nothing when it does not fit.
std::optional<quint32> narrow(quint64 value)
{
    return value <= 0xFFFFFFFFu ? std::optional<quint32>(quint32(value)) : std::nullopt;
}

// The largest tag data a QByteArray can hold.
constexpr qint64 kMaxTagBytes = std::numeric_limits<int>::max() - 64;

} // namespace

unsigned int Tiffer::typeWidth(unsigned int type)
{
    switch (type) {
    case eNone:
    case eByte:
    case eAscii:
    case eSByte:
    case eUndefined:
        return 1;
    case eShort:
    case eSShort:
        return 2;
    case eLong:
    case eSLong:
    case eFloat:
    case eIfd:
        return 4;
    case eRational:
    case eSRational:
    case eDouble:
    case eLong8:
    case eSLong8:
    case eIfd8:
        return 8;
    default:
        return 0;
    }
}

void Tiffer::TagData::setType(eDataType newType)
{
    const unsigned int width = typeWidth(newType);
    type = newType;
    count = width ? count / width : 0;
}

// ---------------------------------------------------------------------------
// IfdBase

Tiffer::IfdBase::IfdBase(QIODevice& device, unsigned int ifdOffset, unsigned int base,
                         bool littleEndian, unsigned int valueBase, bool bigTiff)
    : device(&device), ifdOffset(ifdOffset), base(base), valueBase(valueBase),
      littleEndian(littleEndian), numEntries(0), bigTiff(bigTiff)
{
    setUp(device, ifdOffset, base, littleEndian, valueBase);
}

Tiffer::IfdBase::~IfdBase()
{
    dealloc();
}

void Tiffer::IfdBase::setUp(QIODevice& device, unsigned int ifdOffset, unsigned int base,
                            bool littleEndian, unsigned int valueBase)
{
    this->device = &device;
    this->ifdOffset = ifdOffset;
    this->base = base;
    this->valueBase = valueBase;
    this->littleEndian = littleEndian;
    numEntries = 0;
    openForReading(device, "Tiffer::IfdBase:Device not readable.");
    if (!seekTo(device, directoryPosition()))
        THROW_BERROR(QStringLiteral("Tiffer::IfdBase:Seek error."), BError::eReadError);
}

void Tiffer::IfdBase::rebase(unsigned int ifdOffset, unsigned int base, bool littleEndian,
                             unsigned int valueBase)
{
    dealloc();
    setUp(*device, ifdOffset, base, littleEndian, valueBase);
    init();
}

void Tiffer::IfdBase::dealloc()
{
    qDeleteAll(tags);
    tags.clear();
}

qint64 Tiffer::IfdBase::bytesLeft() const
{
    return qMax<qint64>(0, device->size() - device->pos());
}

void Tiffer::IfdBase::storeTag(unsigned short tag, TagData* data)
{
    if (!data)
        return;
    delete tags.value(tag);
    tags.insert(tag, data);
}

qint64 Tiffer::IfdBase::read(unsigned short tag, QByteArray& out, bool fixEndian, qint64 maxBytes)
{
    const TagData* data = tags.value(tag);
    if (!data)
        return -1;
    quint64 wanted = quint64(data->count) * typeWidth(data->type);
    if (maxBytes >= 0)
        wanted = qMin(wanted, quint64(maxBytes));
    if (wanted == 0) {
        out.clear();
        return 0;
    }
    if (!seekTo(*device, dataPosition(data->offset)))
        THROW_BERROR(QStringLiteral("Tiffer::IfdBase:Seek error."), BError::eReadError);
    // A corrupt count must not become a huge allocation: never ask for more
    // than the device still holds.
    const qint64 count = qMin<qint64>(qint64(qMin<quint64>(wanted, quint64(kMaxTagBytes))), bytesLeft());
    out.resize(int(count));
    const qint64 got = count ? device->read(out.data(), count) : 0;
    if (got < 0) {
        out.clear();
        return -1;
    }
    if (got < count)
        out.resize(int(got));
    if (fixEndian)
        fixEndianness(data->type, out);
    return got;
}

void Tiffer::IfdBase::fixEndianness(eDataType type, QByteArray& data) const
{
    if (littleEndian == (Q_BYTE_ORDER == Q_LITTLE_ENDIAN))
        return;
    int width = 0;
    switch (type) {
    case eShort:
    case eSShort:
        width = 2;
        break;
    case eLong:
    case eRational:
    case eSLong:
    case eSRational:
    case eFloat:
    case eIfd:
        width = 4;
        break;
    case eDouble:
    case eLong8:
    case eSLong8:
    case eIfd8:
        width = 8;
        break;
    default:
        return;
    }
    char* p = data.data();
    const int words = data.size() / width;
    for (int i = 0; i < words; ++i, p += width)
        std::reverse(p, p + width);
}

// ---------------------------------------------------------------------------
// Ifd

Tiffer::Ifd::Ifd(QIODevice& device, unsigned int ifdOffset, unsigned int base, bool littleEndian,
                 unsigned int valueBase, bool bigTiff)
    : IfdBase(device, ifdOffset, base, littleEndian, valueBase, bigTiff)
{
    Ifd::init();
}

void Tiffer::Ifd::init()
{
    uchar count[8];
    readExactly(*device, count, countBytes(), "Tiffer::Ifd:Read error: ");
    const quint64 entries = bigTiff ? byteorder::get64(count, littleEndian) : byteorder::get16(count, littleEndian);
    // The whole entry table must lie inside the device before the count is
    // trusted.
    if (entries > quint64(bytesLeft()) / entryBytes())
        THROW_BERROR(QStringLiteral("Tiffer::Ifd:Read error: %1 entries at offset %2 run past the end of the data")
                         .arg(entries)
                         .arg(ifdOffset),
                     BError::eReadError);
    numEntries = unsigned(entries);
}

void Tiffer::Ifd::parse(QSet<unsigned short> wanted, bool allTags)
{
    dealloc();
    if (wanted.isEmpty() && !allTags)
        return;
    if (!seekTo(*device, quint64(directoryPosition()) + countBytes()))
        THROW_BERROR(QStringLiteral("Tiffer::Ifd:Seek error."), BError::eReadError);
    const unsigned int size = entryBytes();
    if (qint64(numEntries) * size > bytesLeft())
        THROW_BERROR(QStringLiteral("Tiffer::Ifd:Read error: %1 entries run past the end of the data")
                         .arg(numEntries),
                     BError::eReadError);

    // One read for the whole table: its size was checked against the device.
    QByteArray table(int(numEntries * size), Qt::Uninitialized);
    readExactly(*device, reinterpret_cast<uchar*>(table.data()), table.size(), "Tiffer::Ifd:Read error: ");

    // The value field follows the tag, the type and the 4- or 8-byte count.
    const unsigned int fieldStart = bigTiff ? 12 : 8;
    const uchar* entry = reinterpret_cast<const uchar*>(table.constData());
    for (unsigned int i = 0; i < numEntries; ++i, entry += size) {
        const unsigned short tag = byteorder::get16(entry, littleEndian);
        if (!allTags && !wanted.contains(tag))
            continue;
        wanted.remove(tag);
        const unsigned short type = byteorder::get16(entry + 2, littleEndian);
        // A count beyond 32 bits describes more data than the device holds.
        const auto count = bigTiff ? narrow(byteorder::get64(entry + 4, littleEndian))
                                   : std::optional<quint32>(byteorder::get32(entry + 4, littleEndian));
        if (!count)
            continue;
        // Where the entry's own value field lies, relative to base + valueBase.
        const unsigned int fieldPosition = ifdOffset + countBytes() + size * i + fieldStart - valueBase;
        storeTag(tag, decode(type, *count, entry + fieldStart, fieldPosition));
        if (!allTags && wanted.isEmpty())
            break;
    }
}

Tiffer::TagData* Tiffer::Ifd::decode(unsigned short type, unsigned int count, const uchar* field,
                                     unsigned int fieldPosition)
{
    const quint64 size = quint64(count) * typeWidth(type);
    // Data that fit in the value field stand there; otherwise the field
    // holds their offset, which must fit in 32 bits.
    const unsigned int fieldBytes = bigTiff ? 8 : 4;
    const auto pointer = bigTiff ? narrow(byteorder::get64(field, littleEndian))
                                 : std::optional<quint32>(byteorder::get32(field, littleEndian));
    auto data = std::make_unique<TagData>();
    if (count != 1 || size > fieldBytes) {
        if (size > fieldBytes && !pointer)
            return nullptr;
        data->type = eDataType(type);
        data->count = count;
        data->offset = size > fieldBytes ? *pointer : fieldPosition;
        if (count != 1)
            return data.release();
    }

    switch (type) {
    case eNone:
    case eByte:
    case eUndefined:
        data->type = eByte;
        data->value = int(field[0]);
        break;
    case eShort:
        data->type = eShort;
        data->value = int(byteorder::get16(field, littleEndian));
        break;
    case eLong:
    case eIfd:
        data->type = eLong;
        data->value = uint(byteorder::get32(field, littleEndian));
        break;
    case eLong8:
    case eIfd8: {
        // Only a BigTIFF's value field holds 8 bytes; elsewhere the entry
        // stays the offset of its data, as set above.
        if (!bigTiff)
            break;
        // Kept as the 32-bit number it must be to be used here.
        const auto value = narrow(byteorder::get64(field, littleEndian));
        if (!value)
            return nullptr;
        data->type = eLong;
        data->value = uint(*value);
        break;
    }
    case eSLong8: {
        if (!bigTiff)
            break;
        const qint64 value = qint64(byteorder::get64(field, littleEndian));
        if (value < std::numeric_limits<qint32>::min() || value > std::numeric_limits<qint32>::max())
            return nullptr;
        data->type = eSLong;
        data->value = int(value);
        break;
    }
    case eRational:
    case eSRational:
        // Its 8 bytes: at the offset, or in a BigTIFF's value field.
        data->type = eDataType(type);
        data->count = 1;
        data->offset = size > fieldBytes ? *pointer : fieldPosition;
        break;
    case eSByte:
        data->type = eSByte;
        data->value = int(qint8(field[0]));
        break;
    case eSShort:
        data->type = eSShort;
        data->value = int(qint16(byteorder::get16(field, littleEndian)));
        break;
    case eSLong:
        data->type = eSLong;
        data->value = int(qint32(byteorder::get32(field, littleEndian)));
        break;
    case eFloat: {
        const quint32 bits = byteorder::get32(field, littleEndian);
        float f;
        std::memcpy(&f, &bits, sizeof f);
        data->type = eFloat;
        data->value = f;
        break;
    }
    case eDouble: {
        uchar bytes[8];
        if (bigTiff) {
            std::memcpy(bytes, field, 8);
        } else {
            if (!seekTo(*device, dataPosition(byteorder::get32(field, littleEndian))))
                THROW_BERROR(QStringLiteral("Tiffer::Ifd:Seek error."), BError::eReadError);
            readExactly(*device, bytes, 8, "Tiffer::Ifd:Read error: ");
        }
        data->count = 0;
        data->offset = 0;
        const quint64 bits = byteorder::get64(bytes, littleEndian);
        double d;
        std::memcpy(&d, &bits, sizeof d);
        data->type = eDouble;
        data->value = d;
        break;
    }
    default:
        // Single ASCII characters (just the terminating zero) and unknown
        // types are not kept.
        return nullptr;
    }
    return data.release();
}

// ---------------------------------------------------------------------------
// MiniIfd

Tiffer::MiniIfd::MiniIfd(QIODevice& device, unsigned int ifdOffset, unsigned int base,
                         bool littleEndian, unsigned int valueBase)
    : IfdBase(device, ifdOffset, base, littleEndian, valueBase)
{
    MiniIfd::init();
}

void Tiffer::MiniIfd::init()
{
    uchar count[4];
    readExactly(*device, count, 4, "Tiffer::Ifd:Read error: ");
    const unsigned int records = byteorder::get32(count, littleEndian);
    // Every record takes at least its 4-byte head.
    if (qint64(records) * 4 > bytesLeft())
        THROW_BERROR(QStringLiteral("Tiffer::Ifd:Read error: %1 records at offset %2 run past the end of the data")
                         .arg(records)
                         .arg(ifdOffset),
                     BError::eReadError);
    numEntries = records;
}

void Tiffer::MiniIfd::parse(QSet<unsigned short> wanted, bool allTags)
{
    dealloc();
    if (wanted.isEmpty() && !allTags)
        return;
    quint64 position = quint64(directoryPosition()) + 4;
    if (!seekTo(*device, position))
        THROW_BERROR(QStringLiteral("Tiffer::MiniIfd:Seek error."), BError::eReadError);

    for (unsigned int i = 0; i < numEntries; ++i) {
        uchar head[4];
        readExactly(*device, head, 4, "Tiffer::MiniIfd:Read error: ");
        const unsigned short tag = byteorder::get16(head, littleEndian);
        const unsigned int size = byteorder::get16(head + 2, littleEndian);
        const quint64 dataStart = position + 4;
        if (allTags || wanted.contains(tag)) {
            auto data = std::make_unique<TagData>();
            data->type = eUndefined;
            data->count = size;
            data->offset = unsigned(dataStart) - base - valueBase;
            storeTag(tag, data.release());
            wanted.remove(tag);
            if (!allTags && wanted.isEmpty())
                break;
        }
        position = dataStart + size;
        if (!seekTo(*device, position))
            THROW_BERROR(QStringLiteral("Tiffer::MiniIfd:Seek error."), BError::eReadError);
    }
}

// ---------------------------------------------------------------------------
// Tiffer

Tiffer::Tiffer(QIODevice& device, unsigned int base)
    : device(&device), base(base), firstIfdOffset(0), littleEndian(false)
{
    build();
}

Tiffer::~Tiffer()
{
    freeIfds();
}

void Tiffer::rebase(unsigned int newBase)
{
    freeIfds();
    base = newBase;
    build();
}

Tiffer::IfdBase* Tiffer::ifd(int index) const
{
    return index >= 0 && index < ifds.size() ? ifds.at(index) : nullptr;
}

void Tiffer::freeIfds()
{
    qDeleteAll(ifds);
    ifds.clear();
}

void Tiffer::build()
{
    firstIfdOffset = 0;
    openForReading(*device, "Tiffer:Device not readable.");
    if (!seekTo(*device, base))
        THROW_BERROR(QStringLiteral("Tiffer:Seek error."), BError::eReadError);
    uchar header[16];
    readExactly(*device, header, 8, "Tiffer:Read error: ");
    littleEndian = header[0] == 0x49 && header[1] == 0x49;
    bigTiff = byteorder::get16(header + 2, littleEndian) == 43;
    if (bigTiff) {
        // Offsets of 8 bytes, then 2 reserved bytes and the 8-byte offset of
        // the first directory.
        readExactly(*device, header + 8, 8, "Tiffer:Read error: ");
        const auto first = narrow(byteorder::get64(header + 8, littleEndian));
        if (byteorder::get16(header + 4, littleEndian) != 8 || byteorder::get16(header + 6, littleEndian) != 0 || !first)
            THROW_BERROR(QStringLiteral("Tiffer:Unsupported BigTIFF header."), BError::eReadError);
        firstIfdOffset = *first;
    } else {
        firstIfdOffset = byteorder::get32(header + 4, littleEndian);
    }

    try {
        // A chain that points back on itself ends at the first repeated
        // directory; as each directory's table must fit in the device, the
        // chain cannot outgrow the device either.
        QSet<unsigned int> visited;
        unsigned int offset = firstIfdOffset;
        while (offset != 0 && !visited.contains(offset)) {
            visited.insert(offset);
            auto* dir = new Ifd(*device, offset, base, littleEndian, 0, bigTiff);
            ifds.append(dir);
            if (!seekTo(*device, dir->linkPosition()))
                THROW_BERROR(QStringLiteral("Tiffer:Seek error."), BError::eReadError);
            uchar next[8];
            readExactly(*device, next, dir->linkBytes(), "Tiffer:Read error: ");
            // A link beyond 32 bits cannot be followed: the chain ends there.
            offset = bigTiff ? narrow(byteorder::get64(next, littleEndian)).value_or(0) : byteorder::get32(next, littleEndian);
        }
    } catch (...) {
        freeIfds();
        throw;
    }
}
