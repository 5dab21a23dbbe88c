#include "core/files/MemoryFile.h"
#include "core/files/TiffIO.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>
#include <QPointer>
#include <QTemporaryDir>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

constexpr uint32_t kWidth = 40;
constexpr uint32_t kHeight = 35;
constexpr uint32_t kTile = 16;

enum class Layout { Strips, Tiles };

struct Format
{
    Layout layout;
    const char* writeMode; // byte order and classic/Big TIFF
    bool bigEndian;
};

const Format kFormats[] = {
    {Layout::Strips, "wl", false},
    {Layout::Strips, "wb", true},
    {Layout::Tiles, "wl", false},
    {Layout::Tiles, "wb", true},
    {Layout::Strips, "wb8", true}, // BigTIFF: 64-bit offsets
    {Layout::Tiles, "wl8", false},
};

uint16_t sample(uint32_t x, uint32_t y)
{
    return uint16_t(x * 1000 + y * 37 + 5);
}

// Writes a 16-bit grey image whose samples differ in both bytes, so swapped
// byte order shows.
bool writeImage(TIFF* tiff, Layout layout)
{
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, kWidth);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, kHeight);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 16);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
    if (layout == Layout::Strips) {
        TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, 4);
        std::vector<uint16_t> row(kWidth);
        for (uint32_t y = 0; y < kHeight; ++y) {
            for (uint32_t x = 0; x < kWidth; ++x)
                row[x] = sample(x, y);
            if (TIFFWriteScanline(tiff, row.data(), y, 0) != 1)
                return false;
        }
        return true;
    }
    TIFFSetField(tiff, TIFFTAG_TILEWIDTH, kTile);
    TIFFSetField(tiff, TIFFTAG_TILELENGTH, kTile);
    std::vector<uint16_t> tile(kTile * kTile);
    for (uint32_t ty = 0; ty < kHeight; ty += kTile) {
        for (uint32_t tx = 0; tx < kWidth; tx += kTile) {
            for (uint32_t y = 0; y < kTile; ++y)
                for (uint32_t x = 0; x < kTile; ++x)
                    tile[y * kTile + x] = sample(tx + x, ty + y);
            if (TIFFWriteTile(tiff, tile.data(), tx, ty, 0, 0) < 0)
                return false;
        }
    }
    return true;
}

// Reads the image back and compares every sample; returns the number of
// mismatches (or -1 when the structure is not what was written).
int checkImage(TIFF* tiff, const Format& format)
{
    uint32_t width = 0, height = 0;
    TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height);
    if (width != kWidth || height != kHeight || bool(TIFFIsBigEndian(tiff)) != format.bigEndian
        || bool(TIFFIsTiled(tiff)) != (format.layout == Layout::Tiles)
        || bool(TIFFIsBigTIFF(tiff)) != (std::strchr(format.writeMode, '8') != nullptr))
        return -1;
    int mismatches = 0;
    if (format.layout == Layout::Strips) {
        std::vector<uint16_t> row(kWidth);
        for (uint32_t y = 0; y < kHeight; ++y) {
            if (TIFFReadScanline(tiff, row.data(), y, 0) != 1)
                return -1;
            for (uint32_t x = 0; x < kWidth; ++x)
                mismatches += row[x] != sample(x, y);
        }
        return mismatches;
    }
    std::vector<uint16_t> tile(kTile * kTile);
    for (uint32_t ty = 0; ty < kHeight; ty += kTile) {
        for (uint32_t tx = 0; tx < kWidth; tx += kTile) {
            if (TIFFReadTile(tiff, tile.data(), tx, ty, 0, 0) < 0)
                return -1;
            for (uint32_t y = 0; y < kTile && ty + y < kHeight; ++y)
                for (uint32_t x = 0; x < kTile && tx + x < kWidth; ++x)
                    mismatches += tile[y * kTile + x] != sample(tx + x, ty + y);
        }
    }
    return mismatches;
}

std::string describe(const Format& format, qint64 base)
{
    return std::string(format.layout == Layout::Tiles ? "tiles " : "strips ") + format.writeMode
        + " base " + std::to_string(base);
}

// Writes through a memory file whose buffer the slot allocates, optionally
// after `base` bytes of something else; returns all bytes of the slot.
QByteArray writeToMemory(const Format& format, qint64 base)
{
    const qint64 fd = mfs_open(nullptr, 0, 0, "w");
    EXPECT_GE(fd, 0);
    const QByteArray prefix(int(base), 'P');
    EXPECT_EQ(mfs_write(fd, prefix.constData(), base), base);
    TIFF* tiff = tiffMemOpen(fd, "memory", format.writeMode);
    EXPECT_NE(tiff, nullptr);
    if (!tiff)
        return QByteArray();
    EXPECT_EQ(TIFFFileno(tiff), int(fd));
    EXPECT_TRUE(writeImage(tiff, format.layout));
    // The directory is written on flush; map before the handle closes the slot.
    EXPECT_EQ(TIFFFlush(tiff), 1);
    char* data = nullptr;
    unsigned long length = 0;
    EXPECT_EQ(mfs_map(fd, &data, &length), 0);
    const QByteArray bytes(data, int(length));
    TIFFClose(tiff);
    EXPECT_EQ(mfs_size(fd), qint64(bytes.size()));
    EXPECT_EQ(mfs_map(fd, &data, &length), -1);
    EXPECT_EQ(mfs_destroy(fd, true), 0);
    return bytes;
}

int readFromMemory(const QByteArray& bytes, const Format& format, qint64 base)
{
    const qint64 fd = mfs_open(const_cast<char*>(bytes.constData()), bytes.size(), bytes.size(), "r");
    EXPECT_GE(fd, 0);
    EXPECT_EQ(mfs_lseek(fd, base, 0), base);
    int result = -1;
    if (TIFF* tiff = tiffMemOpen(fd, "memory", "r")) {
        result = checkImage(tiff, format);
        TIFFClose(tiff);
    } else {
        mfs_close(fd);
    }
    mfs_destroy(fd, false);
    return result;
}

// Reads with libtiff's own file opener: an independent check of the bytes.
int readWithLibtiff(const QByteArray& bytes, const Format& format)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("check.tif"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return -1;
    file.close();
    TIFF* tiff = TIFFOpen(QFile::encodeName(path).constData(), "r");
    if (!tiff)
        return -1;
    const int result = checkImage(tiff, format);
    TIFFClose(tiff);
    return result;
}

} // namespace

TEST(TiffIOTest, MemoryFilesRoundTripEveryLayoutAndByteOrder)
{
    for (const Format& format : kFormats) {
        for (qint64 base : {qint64(0), qint64(1001)}) {
            SCOPED_TRACE(describe(format, base));
            const QByteArray bytes = writeToMemory(format, base);
            ASSERT_GT(bytes.size(), base);
            EXPECT_EQ(bytes.left(int(base)), QByteArray(int(base), 'P'));
            EXPECT_EQ(readFromMemory(bytes, format, base), 0);
            // The embedded structure stands alone: its offsets count from its start.
            EXPECT_EQ(readWithLibtiff(bytes.mid(int(base)), format), 0);
        }
    }
}

TEST(TiffIOTest, DevicesRoundTripEveryLayoutAndByteOrder)
{
    for (const Format& format : kFormats) {
        for (qint64 base : {qint64(0), qint64(517)}) {
            SCOPED_TRACE(describe(format, base));
            QByteArray bytes(int(base), 'D');
            auto* buffer = new QBuffer(&bytes);
            ASSERT_TRUE(buffer->open(QIODevice::ReadWrite));
            ASSERT_TRUE(buffer->seek(base));
            TIFF* tiff = tiffDeviceOpen(buffer, "device", format.writeMode);
            ASSERT_NE(tiff, nullptr);
            EXPECT_TRUE(writeImage(tiff, format.layout));
            TIFFClose(tiff); // closes and deletes the buffer

            EXPECT_EQ(bytes.left(int(base)), QByteArray(int(base), 'D'));
            EXPECT_EQ(readWithLibtiff(bytes.mid(int(base)), format), 0);

            auto* reader = new QBuffer(&bytes);
            ASSERT_TRUE(reader->open(QIODevice::ReadOnly));
            ASSERT_TRUE(reader->seek(base));
            tiff = tiffDeviceOpen(reader, "device", "r");
            ASSERT_NE(tiff, nullptr);
            EXPECT_EQ(checkImage(tiff, format), 0);
            TIFFClose(tiff);
        }
    }
}

TEST(TiffIOTest, DeviceHandleOwnsAFileOnlyOnceOpened)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("owned.tif"));

    // A device that is not open, or data that is no TIFF, stays the caller's.
    QFile closed(path);
    EXPECT_EQ(tiffDeviceOpen(&closed, "closed", "r"), nullptr);
    QByteArray junk("not a tiff at all");
    QBuffer notTiff(&junk);
    ASSERT_TRUE(notTiff.open(QIODevice::ReadOnly));
    EXPECT_EQ(tiffDeviceOpen(&notTiff, "junk", "r"), nullptr);
    EXPECT_TRUE(notTiff.isOpen());

    auto* file = new QFile(path);
    ASSERT_TRUE(file->open(QIODevice::ReadWrite | QIODevice::Truncate));
    QPointer<QFile> watch(file);
    TIFF* tiff = tiffDeviceOpen(file, "owned", "w");
    ASSERT_NE(tiff, nullptr);
    EXPECT_TRUE(writeImage(tiff, Layout::Strips));
    TIFFClose(tiff);
    EXPECT_TRUE(watch.isNull());

    TIFF* check = TIFFOpen(QFile::encodeName(path).constData(), "r");
    ASSERT_NE(check, nullptr);
    EXPECT_EQ(checkImage(check, kFormats[0]), 0);
    TIFFClose(check);
}

TEST(TiffIOTest, DeviceSeekCountsFromTheStartOfTheTiff)
{
    constexpr qint64 base = 100;
    QByteArray bytes(int(base), 'D');
    auto* buffer = new QBuffer(&bytes);
    ASSERT_TRUE(buffer->open(QIODevice::ReadWrite));
    ASSERT_TRUE(buffer->seek(base));
    TIFF* tiff = tiffDeviceOpen(buffer, "seek", "w");
    ASSERT_NE(tiff, nullptr);
    const TIFFSeekProc seek = TIFFGetSeekProc(tiff);
    const thandle_t handle = TIFFClientdata(tiff);
    const toff_t size = TIFFGetSizeProc(tiff)(handle);
    EXPECT_EQ(size, toff_t(bytes.size() - base)); // the header written at open

    EXPECT_EQ(seek(handle, 0, SEEK_END), size);
    EXPECT_EQ(buffer->pos(), base + qint64(size));
    EXPECT_EQ(seek(handle, 3, SEEK_SET), 3u);
    EXPECT_EQ(buffer->pos(), base + 3);
    // Before the start of the TIFF: clamped to its start.
    EXPECT_EQ(seek(handle, toff_t(-10), SEEK_CUR), 0u);
    EXPECT_EQ(buffer->pos(), base);
    ASSERT_EQ(seek(handle, 5, SEEK_SET), 5u);
    // libtiff's error value passes through and moves nothing.
    EXPECT_EQ(seek(handle, toff_t(-1), SEEK_SET), toff_t(-1));
    EXPECT_EQ(buffer->pos(), base + 5);
    TIFFClose(tiff);
}

TEST(TiffIOTest, TruncatedDataFailsCleanly)
{
    const Format& format = kFormats[3];
    const QByteArray bytes = writeToMemory(format, 0);
    ASSERT_FALSE(bytes.isEmpty());
    // Every cut either fails to open or reads with errors; none may crash
    // or read past the buffer (run under AddressSanitizer).
    std::vector<uint16_t> tile(kTile * kTile);
    int rejected = 0;
    for (int length = 0; length < bytes.size(); length += 7) {
        QByteArray cut = bytes.left(length);
        const qint64 fd = mfs_open(cut.data(), cut.size(), cut.size(), "r");
        ASSERT_GE(fd, 0);
        TIFF* tiff = tiffMemOpen(fd, "cut", "r");
        if (!tiff) {
            ++rejected;
            mfs_close(fd);
        } else {
            bool allRead = TIFFIsTiled(tiff);
            for (uint32_t t = 0; t < TIFFNumberOfTiles(tiff); ++t)
                allRead = TIFFReadEncodedTile(tiff, t, tile.data(), tile.size() * 2) > 0 && allRead;
            rejected += !allRead;
            TIFFClose(tiff);
        }
        mfs_destroy(fd, false);
    }
    EXPECT_EQ(rejected, (bytes.size() + 6) / 7);
}

TEST(TiffIOTest, DirectoryCheck)
{
    // Little-endian directory: count, entries of 12 bytes, next offset.
    auto directory = [](std::vector<uint16_t> types, int extra) {
        std::vector<unsigned char> bytes;
        bytes.push_back(uint8_t(types.size()));
        bytes.push_back(uint8_t(types.size() >> 8));
        for (uint16_t type : types) {
            const unsigned char entry[12] = {0x00, 0x01, uint8_t(type), uint8_t(type >> 8), 1, 0, 0, 0, 0, 0, 0, 0};
            bytes.insert(bytes.end(), entry, entry + 12);
        }
        bytes.insert(bytes.end(), 4 + extra, 0);
        return bytes;
    };
    struct Case { const char* name; std::vector<unsigned char> bytes; bool swap; bool expected; };
    std::vector<unsigned char> huge = {0x40, 0x9c}; // 40000 entries
    huge.resize(64, 0);
    const Case cases[] = {
        {"next offset ends at the buffer's end", directory({3, 4}, 0), false, false},
        {"one byte more", directory({3, 4}, 1), false, true},
        {"all field types", directory({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, 1), false, true},
        {"type 0", directory({3, 0}, 1), false, false},
        {"type 13", directory({13}, 1), false, false},
        {"count 0 with six bytes", directory({}, 0), false, false},
        {"count 0 with seven bytes", directory({}, 1), false, true},
        {"count 40000 in a short buffer", huge, false, false},
        {"two bytes", {0, 0}, false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(validateTIFFDirectory(c.bytes.data(), int(c.bytes.size()), c.bytes.data(), c.swap), c.expected)
            << c.name;
    }

    // The same bytes in both byte orders: 0x0101 entries whose type bytes
    // 00 03 read as 3 big-endian and as 768 little-endian.
    std::vector<unsigned char> symmetric = {0x01, 0x01};
    for (int entry = 0; entry < 0x0101; ++entry) {
        const unsigned char bytes[12] = {0x01, 0x00, 0x00, 0x03, 0, 0, 0, 1, 0, 0, 0, 0};
        symmetric.insert(symmetric.end(), bytes, bytes + 12);
    }
    symmetric.insert(symmetric.end(), 5, 0);
    EXPECT_TRUE(validateTIFFDirectory(symmetric.data(), int(symmetric.size()), symmetric.data(), true));
    EXPECT_FALSE(validateTIFFDirectory(symmetric.data(), int(symmetric.size()), symmetric.data(), false));

    // A directory inside the buffer: at the last two bytes it is rejected.
    const std::vector<unsigned char> bytes = directory({3}, 1);
    std::vector<unsigned char> shifted(10 + bytes.size(), 0xee);
    std::copy(bytes.begin(), bytes.end(), shifted.begin() + 10);
    EXPECT_TRUE(validateTIFFDirectory(shifted.data(), int(shifted.size()), shifted.data() + 10, false));
    EXPECT_FALSE(validateTIFFDirectory(shifted.data(), int(shifted.size()), shifted.data() + shifted.size() - 2,
                                       false));
}
