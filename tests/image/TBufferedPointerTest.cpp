#include "image/TBufferedPointer.h"

#include "core/files/MemoryFile.h"
#include "core/files/TiffIO.h"
#include "image/MemoryTileFile.h"
#include "tasks/memory/MemoryManager.h"
#include "tasks/memory/StackTileAllocator.h"

#include <gtest/gtest.h>

#include <QBuffer>

#include <numeric>
#include <vector>

namespace {

// The pipe registers the stack-tile allocator; here the tests do.
const bool s_stackTileRegistered = [] {
    MemoryManager::registerAllocator(
        []() -> Allocator* { return new StackTileAllocator(nullptr, 1000, false, QStringLiteral("StackTile")); });
    return true;
}();

StackTileAllocator* stackTiles()
{
    return dynamic_cast<StackTileAllocator*>(MemoryManager::instance()->getAllocatorByName(QStringLiteral("StackTile")));
}

constexpr quint64 kTBufferedPointerBlock = 857472;
using Bytes = TBufferedPointer<unsigned char>;
using Samples = TBufferedPointer<unsigned short>;

template <class B> std::vector<std::pair<quint64, quint64>> layout(const B& buffer)
{
    std::vector<std::pair<quint64, quint64>> strips;
    for (const auto& entry : buffer.strips())
        strips.emplace_back(entry.first, entry.second->size);
    return strips;
}

std::vector<unsigned char> tBufferedPointerPattern(size_t n)
{
    std::vector<unsigned char> bytes(n);
    for (size_t i = 0; i < n; ++i)
        bytes[i] = (unsigned char)(i * 31 + i / 997);
    return bytes;
}

TEST(TBufferedPointer, StripsArePoolBlocksPinnedAgainstTheTileBudget)
{
    ASSERT_EQ(BImagePool::instance()->blockSize(), kTBufferedPointerBlock);
    StackTileAllocator* tiles = stackTiles();
    ASSERT_NE(tiles, nullptr);
    EXPECT_EQ(tiles->purgeLimit() + tiles->taken(), int(2 * BImagePool::instance()->blockCount()))
        << "the stack tiles are capped by the pool's block count";
    const int pinnedBefore = tiles->pinned();
    // Tiles of earlier tests may still sit in their allocator's free list,
    // which keeps pool blocks: every strip's block comes back to the pool.
    const int freeBefore = BImagePool::instance()->freeBlocks();
    {
        Bytes bytes;
        bytes.allocate(2000000, -1);
        EXPECT_EQ(bytes.stripSize(), kTBufferedPointerBlock);
        EXPECT_EQ(layout(bytes), (std::vector<std::pair<quint64, quint64>>{{0, kTBufferedPointerBlock}, {kTBufferedPointerBlock, kTBufferedPointerBlock}, {2 * kTBufferedPointerBlock, 285056}}));
        EXPECT_EQ(tiles->pinned() - pinnedBefore, 2) << "a short last strip below half a block is not pinned";
        EXPECT_EQ(bytes.current()->offset, 0u);
        EXPECT_EQ(bytes.left(), int(kTBufferedPointerBlock));

        bytes.allocate(2200000, -1);
        EXPECT_EQ(tiles->pinned() - pinnedBefore, 3);

        Samples samples;
        samples.allocate(1000000, -1);
        EXPECT_EQ(samples.stripSize(), kTBufferedPointerBlock / 2);
        EXPECT_EQ(layout(samples), (std::vector<std::pair<quint64, quint64>>{{0, 428736}, {428736, 428736}, {857472, 142528}}));

        Bytes aligned;
        aligned.allocate(1000000, 1000);
        EXPECT_EQ(aligned.stripSize(), 857000u);
        EXPECT_THROW(aligned.allocate(10, 900000), std::bad_alloc) << "a unit larger than a strip";
    }
    EXPECT_EQ(tiles->pinned(), pinnedBefore);
    EXPECT_EQ(BImagePool::instance()->freeBlocks(), freeBefore);
}

TEST(TBufferedPointer, ReadPositionMovesAcrossStrips)
{
    Bytes bytes;
    bytes.allocate(2000000, -1);
    bytes.increment(100);
    EXPECT_EQ(bytes.tell(), 100u);
    EXPECT_EQ(bytes.left(), int(kTBufferedPointerBlock - 100));

    bytes.increment(int(kTBufferedPointerBlock - 100)); // exactly to the end of the strip
    EXPECT_EQ(bytes.stripBase(), kTBufferedPointerBlock);
    EXPECT_EQ(bytes.position(), 0);
    EXPECT_EQ(bytes.left(), int(kTBufferedPointerBlock));

    --bytes;
    EXPECT_EQ(bytes.tell(), kTBufferedPointerBlock - 1);
    EXPECT_EQ(bytes.left(), 1);

    bytes.increment(5000000);
    EXPECT_EQ(bytes.position(), qint64(285055)) << "on the last element";
    EXPECT_EQ(bytes.left(), 0);
    EXPECT_EQ(bytes.tell(), 2000000u);
    --bytes;
    EXPECT_EQ(bytes.tell(), 1999999u) << "back from the end onto the last element";
    EXPECT_EQ(bytes.left(), 1);

    bytes.increment(-3000000);
    EXPECT_EQ(bytes.tell(), 0u);
    EXPECT_EQ(bytes.left(), int(kTBufferedPointerBlock));
}

TEST(TBufferedPointer, CopiesAndReadsSpanStrips)
{
    const std::vector<unsigned char> data = tBufferedPointerPattern(2000000);
    Bytes bytes;
    bytes.allocate(data.size(), -1);
    bytes.copy(data.data(), data.size());
    EXPECT_EQ(bytes.tell(), 0u) << "writing does not move the position";

    std::vector<unsigned char> back(data.size());
    bytes.copyTo(back.data(), back.size());
    EXPECT_EQ(back, data);

    bytes.increment(int(kTBufferedPointerBlock - 1));
    EXPECT_EQ(bytes.read16_Big(), (data[kTBufferedPointerBlock - 1] << 8) | data[kTBufferedPointerBlock]);
    EXPECT_EQ(bytes.tell(), kTBufferedPointerBlock + 1);

    std::vector<unsigned char> tail(2000000);
    EXPECT_EQ(bytes.read(tail.data(), tail.size()), 2000000 - (kTBufferedPointerBlock + 1)) << "a read past the end moves less";
    EXPECT_TRUE(std::equal(data.begin() + long(kTBufferedPointerBlock + 1), data.end(), tail.begin()));
    EXPECT_EQ(bytes.read(tail.data(), 5), 0u);

    Samples samples;
    samples.allocate(500000, -1);
    std::vector<unsigned short> words(500000);
    std::iota(words.begin(), words.end(), 0);
    samples.copy(words.data(), words.size());
    samples.increment(428736);
    unsigned short word = 0;
    samples.copyTo(&word, 1);
    EXPECT_EQ(word, 428736 & 0xFFFF);
}

TEST(TBufferedPointer, SharedStripsLiveUntilTheLastHolder)
{
    const int freeBefore = BImagePool::instance()->freeBlocks();
    const int pinnedBefore = stackTiles()->pinned();
    const std::vector<unsigned char> data = tBufferedPointerPattern(1800000);
    auto first = std::make_unique<Bytes>();
    first->allocate(data.size(), -1);
    first->copy(data.data(), data.size());
    first->increment(500);

    Bytes second(*first);
    EXPECT_EQ(first->holders(), 2);
    EXPECT_EQ(second.tell(), 0u) << "each handle has its own position";
    second.allocate(10, -1);
    EXPECT_EQ(second.size(), data.size()) << "allocate on shared strips changes nothing";

    Bytes third;
    third = second;
    EXPECT_EQ(third.holders(), 3);

    first.reset();
    third.deref();
    std::vector<unsigned char> back(data.size());
    second.copyTo(back.data(), back.size());
    EXPECT_EQ(back, data);
    EXPECT_LT(BImagePool::instance()->freeBlocks(), freeBefore);

    second.deref();
    EXPECT_EQ(second.size(), 0u);
    EXPECT_EQ(BImagePool::instance()->freeBlocks(), freeBefore);
    EXPECT_EQ(stackTiles()->pinned(), pinnedBefore);
}

// A device that fails on its second read.
class FailingDevice : public QIODevice
{
public:
    FailingDevice() { open(QIODevice::ReadOnly); }
    bool isSequential() const override { return false; }
    qint64 size() const override { return 10000000; }

protected:
    qint64 readData(char* data, qint64 max) override
    {
        if (++m_reads > 1)
            return -1;
        std::memset(data, 7, size_t(max));
        return max;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    int m_reads = 0;
};

TEST(TBufferedPointer, ReadsFromDevices)
{
    const std::vector<unsigned char> data = tBufferedPointerPattern(2100000);
    QByteArray file(reinterpret_cast<const char*>(data.data()), int(data.size()));
    QBuffer device(&file);
    ASSERT_TRUE(device.open(QIODevice::ReadOnly));

    Bytes bytes;
    bytes.allocate(2000000, -1);
    bytes.increment(10);
    EXPECT_EQ(bytes.read(&device, 100, 1999990, nullptr), 1999990);
    EXPECT_EQ(bytes.tell(), 10u);
    std::vector<unsigned char> back(1999990);
    bytes.copyTo(back.data(), back.size());
    EXPECT_TRUE(std::equal(back.begin(), back.end(), data.begin() + 100));

    bool volatile cancel = true;
    bytes.increment(-10);
    EXPECT_EQ(bytes.read(&device, 0, 2000000, &cancel), qint64(kTBufferedPointerBlock)) << "cancel is seen after the first strip";

    FailingDevice failing;
    EXPECT_EQ(bytes.read(&failing, 0, 2000000, nullptr), -1) << "a device error is reported, not added";

    QBuffer shortFile;
    shortFile.setData(QByteArray(1000, 'x'));
    shortFile.open(QIODevice::ReadOnly);
    EXPECT_EQ(bytes.read(&shortFile, 0, 2000000, nullptr), 1000);
}

TEST(TBufferedPointer, ReadsThroughATiffHandle)
{
    // A one-strip uncompressed TIFF written into memory (one row, so that
    // libtiff does not cut the strip into smaller ones when reading).
    const qint64 writeFd = mfs_open(nullptr, 0, 0, "w");
    ASSERT_GE(writeFd, 0);
    TIFF* out = tiffMemOpen(writeFd, "strip", "w");
    ASSERT_NE(out, nullptr);
    const int width = 30000, height = 1;
    TIFFSetField(out, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(out, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(out, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(out, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(out, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
    TIFFSetField(out, TIFFTAG_ROWSPERSTRIP, height);
    const std::vector<unsigned char> pixels = tBufferedPointerPattern(size_t(width) * height);
    ASSERT_EQ(TIFFWriteRawStrip(out, 0, const_cast<unsigned char*>(pixels.data()), tmsize_t(pixels.size())),
              tmsize_t(pixels.size()));
    ASSERT_TRUE(TIFFFlush(out));
    char* mapped = nullptr;
    unsigned long length = 0;
    ASSERT_EQ(mfs_map(writeFd, &mapped, &length), 0);
    QByteArray file(mapped, int(length));
    TIFFClose(out);
    mfs_destroy(writeFd, true);

    const qint64 readFd = mfs_open(file.data(), file.size(), file.size(), "r");
    ASSERT_GE(readFd, 0);
    TIFF* in = tiffMemOpen(readFd, "strip", "r");
    ASSERT_NE(in, nullptr);

    Bytes bytes;
    bytes.allocate(2000000, -1);
    EXPECT_EQ(bytes.readRawStrip(in, 0, pixels.size()), tmsize_t(pixels.size())) << "into the current strip";
    std::vector<unsigned char> back(pixels.size());
    bytes.copyTo(back.data(), back.size());
    EXPECT_EQ(back, pixels);

    bytes.increment(int(kTBufferedPointerBlock) - 100);
    EXPECT_EQ(bytes.readRawStrip(in, 0, pixels.size()), tmsize_t(pixels.size())) << "across two strips";
    bytes.copyTo(back.data(), back.size());
    EXPECT_EQ(back, pixels);
    EXPECT_EQ(bytes.readRawStrip(nullptr, 0, 10), 0);

    TIFFGetSeekProc(in)(TIFFClientdata(in), 0, SEEK_SET);
    bytes.increment(-int(kTBufferedPointerBlock));
    EXPECT_EQ(bytes.read(in, 8, nullptr), 8);
    unsigned char header[8];
    bytes.copyTo(header, 8);
    EXPECT_EQ(QByteArray(reinterpret_cast<char*>(header), 8), file.left(8));

    TIFFClose(in);
    mfs_destroy(readFd, false);
}

TEST(MemoryTileFile, ReadsSeeksAndSlots)
{
    const std::vector<unsigned char> data = tBufferedPointerPattern(1000000);
    Bytes bytes;
    bytes.allocate(data.size(), -1);
    bytes.copy(data.data(), data.size());

    Bytes empty;
    EXPECT_EQ(mfstile_open(empty, "r"), -1);
    EXPECT_EQ(mfstile_open(bytes, "x"), -1);

    const int fd = mfstile_open(bytes, "r");
    ASSERT_GE(fd, 0);
    unsigned char chunk[4];
    EXPECT_EQ(mfstile_read(fd, chunk, 4), 4);
    EXPECT_EQ(chunk[3], data[3]);
    EXPECT_EQ(mfstile_read(fd, nullptr, int(kTBufferedPointerBlock) - 4), qint64(kTBufferedPointerBlock) - 4) << "a null destination skips";
    unsigned short word = 0;
    ASSERT_TRUE(mfstile_readWordB(fd, word));
    EXPECT_EQ(word, (data[kTBufferedPointerBlock] << 8) | data[kTBufferedPointerBlock + 1]);
    EXPECT_EQ(mfstile_lseek(fd, -2, 1), qint64(kTBufferedPointerBlock));
    EXPECT_EQ(mfstile_lseek(fd, -2000000, 1), -1);
    EXPECT_EQ(mfstile_lseek(fd, 0, 0), -1) << "only relative seeks";
    EXPECT_EQ(mfstile_lseek(fd, 5000000, 1), 1000000) << "beyond the end lands at the end";
    EXPECT_EQ(mfstile_read(fd, chunk, 1), 0);
    EXPECT_FALSE(mfstile_readWordB(fd, word));

    ByteStripBuffer* mapped = nullptr;
    EXPECT_EQ(mfstile_map(fd, &mapped), 0);
    EXPECT_EQ(mapped, &bytes);
    EXPECT_EQ(mfstile_destroy(fd, false), -1) << "still open";
    EXPECT_EQ(mfstile_close(fd), 0);
    EXPECT_EQ(mfstile_read(fd, chunk, 1), -1);
    EXPECT_EQ(mfstile_destroy(fd, false), 0);

    const int own = mfstile_open(empty, "w");
    ASSERT_GE(own, 0);
    ASSERT_EQ(mfstile_map(own, &mapped), 0);
    EXPECT_NE(mapped, &empty);
    EXPECT_EQ(mapped->size(), 32769u);
    mfstile_close(own);
    EXPECT_EQ(mfstile_destroy(own, true), 0);

    std::vector<int> open;
    for (int i = 0; i < kTileFileSlots; ++i)
        open.push_back(mfstile_open(bytes, "a"));
    EXPECT_EQ(open.back(), kTileFileSlots - 1);
    EXPECT_EQ(mfstile_open(bytes, "a"), -1) << "all slots in use";
    mfstile_close(open[7]);
    mfstile_destroy(open[7], false);
    EXPECT_EQ(mfstile_open(bytes, "a"), 7) << "the lowest free slot";
    open[7] = 7;
    for (int slot : open) {
        mfstile_close(slot);
        mfstile_destroy(slot, false);
    }
}

} // namespace
