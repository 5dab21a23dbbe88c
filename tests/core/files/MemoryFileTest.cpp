#include "core/files/MemoryFile.h"

#include <gtest/gtest.h>

#include <QByteArray>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

namespace {

// Closes and destroys a slot at scope exit, so a failing test leaks no slot
// into the next one (the tables are process-wide).
struct SlotGuard
{
    qint64 fd;
    bool freeBuffer;
    ~SlotGuard()
    {
        if (fd >= 0) {
            mfs_close(fd);
            mfs_destroy(fd, freeBuffer);
        }
    }
};

} // namespace

TEST(MemoryFileTest, SlotsRunOutAndTheLowestFreedSlotIsReused)
{
    std::vector<qint64> fds;
    for (qint64 fd; (fd = mfs_open(nullptr, 0, 0, "w")) >= 0;)
        fds.push_back(fd);
    ASSERT_EQ(fds.size(), size_t(kMemoryFileSlots));
    EXPECT_EQ(fds.front(), 0);
    EXPECT_EQ(fds.back(), kMemoryFileSlots - 1);

    // Only a closed slot is destroyed; destroying an open one changes nothing.
    EXPECT_EQ(mfs_destroy(fds[7], true), -1);
    EXPECT_EQ(mfs_write(fds[7], "x", 1), 1);
    ASSERT_EQ(mfs_close(fds[7]), 0);
    EXPECT_EQ(mfs_close(fds[7]), -1);
    // A closed slot is not free yet.
    EXPECT_EQ(mfs_open(nullptr, 0, 0, "w"), -1);
    ASSERT_EQ(mfs_destroy(fds[7], true), 0);
    EXPECT_EQ(mfs_destroy(fds[7], true), -1);
    EXPECT_EQ(mfs_open(nullptr, 0, 0, "w"), 7);

    for (qint64 fd : fds) {
        EXPECT_EQ(mfs_close(fd), 0);
        EXPECT_EQ(mfs_destroy(fd, true), 0);
    }
}

TEST(MemoryFileTest, OpenRefusesBadModesAndBuffers)
{
    char buffer[16] = {};
    struct Case { void* buffer; qint64 size; qint64 max; const char* mode; };
    const Case refused[] = {
        {nullptr, 16, 16, "r"},     // reading needs a buffer
        {buffer, 16, 17, "r"},      // data length past the capacity would over-read
        {buffer, 16, 17, "w"},
        {buffer, -1, 0, "a"},
        {buffer, 16, -1, "r"},
        {buffer, 16, 16, "x"},
        {buffer, 16, 16, ""},
        {buffer, 16, 16, nullptr},
    };
    for (const Case& c : refused)
        EXPECT_EQ(mfs_open(c.buffer, c.size, c.max, c.mode), -1) << (c.mode ? c.mode : "null");
}

TEST(MemoryFileTest, OwnBufferGrowsAndReadsBackWhatWasWritten)
{
    SlotGuard slot{mfs_open(nullptr, 0, 0, "w"), true};
    ASSERT_GE(slot.fd, 0);
    QByteArray data(40000, Qt::Uninitialized);
    for (int i = 0; i < data.size(); ++i)
        data[i] = char(i * 7);
    EXPECT_EQ(mfs_write(slot.fd, data.constData(), data.size()), 40000);
    EXPECT_EQ(mfs_size(slot.fd), 40000);
    EXPECT_EQ(mfs_tell(slot.fd), 40000);

    EXPECT_EQ(mfs_lseek(slot.fd, 0, 0), 0);
    QByteArray back(data.size(), Qt::Uninitialized);
    EXPECT_EQ(mfs_read(slot.fd, back.data(), back.size()), 40000);
    EXPECT_EQ(back, data);

    // Seeking past the end grows the file to the new position.
    EXPECT_EQ(mfs_lseek(slot.fd, 100000, 0), 100000);
    EXPECT_EQ(mfs_size(slot.fd), 100000);
    EXPECT_EQ(mfs_write(slot.fd, "end", 3), 3);
    EXPECT_EQ(mfs_size(slot.fd), 100003);
    char* mapped = nullptr;
    unsigned long length = 0;
    ASSERT_EQ(mfs_map(slot.fd, &mapped, &length), 0);
    EXPECT_EQ(length, 100003u);
    EXPECT_EQ(QByteArray(mapped, 40000), data);
    EXPECT_EQ(QByteArray(mapped + 100000, 3), QByteArray("end"));
}

TEST(MemoryFileTest, SeekReadAndWordRules)
{
    unsigned char bytes[] = {0x12, 0x34, 0x56, 0x78, 0x9a, 0xbc, 0xde, 0xf0, 0x11};
    SlotGuard slot{mfs_open(bytes, sizeof bytes, sizeof bytes, "r"), false};
    ASSERT_GE(slot.fd, 0);

    unsigned short word = 0;
    ASSERT_TRUE(mfs_readWordB(slot.fd, word));
    EXPECT_EQ(word, 0x1234);
    EXPECT_EQ(mfs_tell(slot.fd), 2);

    struct Case { qint64 offset; int whence; qint64 expected; };
    const Case seeks[] = {
        {0, 2, 9},   // the end, counted backwards
        {3, 2, 6},
        {-2, 1, 4},  // relative
        {-5, 1, -1}, // before the start
        {-1, 0, -1},
        {10, 2, -1},
        {5, 9, 0},   // unknown whence: 0, position kept
    };
    qint64 position = 2;
    for (const Case& c : seeks) {
        const qint64 result = mfs_lseek(slot.fd, c.offset, c.whence);
        EXPECT_EQ(result, c.expected) << c.offset << " " << c.whence;
        if (result > 0)
            position = result;
        EXPECT_EQ(mfs_tell(slot.fd), position);
    }

    // No partial reads: 10 bytes with 9 left reads nothing.
    ASSERT_EQ(mfs_lseek(slot.fd, 0, 0), 0);
    char buffer[10];
    EXPECT_EQ(mfs_read(slot.fd, buffer, 10), 0);
    EXPECT_EQ(mfs_tell(slot.fd), 0);
    EXPECT_EQ(mfs_read(slot.fd, buffer, 9), 9);
    EXPECT_EQ(std::memcmp(buffer, bytes, 9), 0);

    // One byte before the end: no word; nothing moves.
    ASSERT_EQ(mfs_lseek(slot.fd, 1, 2), 8);
    EXPECT_FALSE(mfs_readWordB(slot.fd, word));
    EXPECT_EQ(mfs_tell(slot.fd), 8);

    EXPECT_EQ(mfs_write(slot.fd, "x", 1), -1);
}

TEST(MemoryFileTest, CallersBufferNeverGrowsOrMoves)
{
    char buffer[8] = {};
    SlotGuard slot{mfs_open(buffer, sizeof buffer, 0, "a"), false};
    ASSERT_GE(slot.fd, 0);
    EXPECT_EQ(mfs_size(slot.fd), 0);
    EXPECT_EQ(mfs_write(slot.fd, "abcdef", 6), 6);
    EXPECT_EQ(QByteArray(buffer, 6), QByteArray("abcdef"));

    // Past the capacity: refused, nothing changes.
    EXPECT_EQ(mfs_write(slot.fd, "ghi", 3), -1);
    EXPECT_EQ(mfs_lseek(slot.fd, 9, 0), -1);
    EXPECT_EQ(mfs_tell(slot.fd), 6);
    EXPECT_EQ(mfs_size(slot.fd), 6);

    char* mapped = nullptr;
    unsigned long length = 0;
    ASSERT_EQ(mfs_map(slot.fd, &mapped, &length), 0);
    EXPECT_EQ(mapped, buffer);
    EXPECT_EQ(length, 6u);

    // After closing, the length stays known but the buffer is not mapped.
    ASSERT_EQ(mfs_close(slot.fd), 0);
    EXPECT_EQ(mfs_size(slot.fd), 6);
    EXPECT_EQ(mfs_map(slot.fd, &mapped, &length), -1);
    EXPECT_EQ(mfs_read(slot.fd, buffer, 1), -1);
    ASSERT_EQ(mfs_destroy(slot.fd, false), 0);
    EXPECT_EQ(mfs_size(slot.fd), -1);
    slot.fd = -1;
}

TEST(MemoryFileTest, ThreadsClaimDistinctSlots)
{
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([t, &failures] {
            for (int round = 0; round < 500; ++round) {
                const qint64 fd = mfs_open(nullptr, 0, 0, "w");
                if (fd < 0) {
                    ++failures;
                    continue;
                }
                const int value = t * 100000 + round;
                int back = -1;
                if (mfs_write(fd, &value, sizeof value) != sizeof value || mfs_lseek(fd, 0, 0) != 0
                    || mfs_read(fd, &back, sizeof back) != sizeof back || back != value)
                    ++failures;
                mfs_close(fd);
                mfs_destroy(fd, true);
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(failures.load(), 0);
}
