// Pixel blocks, swap files and the exchange of blocks with images.
#include "../HDRAppTestSupport.h"

#include "app/base/HDRException.h"
#include "app/images/HDRImage.h"
#include "app/images/HDRPixels.h"
#include "app/images/StoreLoadPolicy.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <thread>

namespace {

using hdrtest::failureOf;

// An image whose byte at (row, i) is row * 50 + i.
HDRImage patterned(int width, int height, HDRImageFormat format)
{
    HDRImage image(width, height, format);
    for (int r = 0; r < height; ++r)
        for (int i = 0; i < image.imageRawSize().width(); ++i)
            image.scanLine(r)[i] = static_cast<unsigned char>(r * 50 + i);
    return image;
}

QByteArray rawBytes(HDRImage const& image)
{
    QByteArray bytes;
    for (int r = 0; r < image.height(); ++r)
        bytes.append(reinterpret_cast<const char*>(image.constScanLine(r)), image.imageRawSize().width());
    return bytes;
}

QByteArray fileBytes(QString const& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

TEST(HDRPixels, StoredImageIsItsUnpaddedRowsInAnOwnerOnlyFile)
{
    const HDRImage image = patterned(3, 2, Format16Bit);
    HDRPixels block = HDRPixels::fromStoredHDRImage(image);
    EXPECT_TRUE(block.isNull());
    EXPECT_TRUE(block.hasStoredToFileSystem());
    const QString path = block.storedFilePath();
    EXPECT_EQ(fileBytes(path), rawBytes(image));
    EXPECT_EQ(QFileInfo(path).size(), 36);
    EXPECT_EQ(QFileInfo(path).permissions() & ~(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser),
              QFile::Permissions());

    block.reload();
    EXPECT_FALSE(block.isNull());
    EXPECT_EQ(block.size(), QSize(18, 2));
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(block.scanLine(1)), 18), rawBytes(image).mid(18));
    EXPECT_EQ(failureOf([&] { block.scanLine(2); }), "out of range");

    // The last reference removes the swap file.
    HDRPixels copy = block;
    block = HDRPixels();
    EXPECT_TRUE(QFile::exists(path));
    copy = HDRPixels();
    EXPECT_FALSE(QFile::exists(path));
}

TEST(HDRPixels, ReloadsARectangleRowByRow)
{
    const HDRImage image = patterned(3, 2, Format8Bit);
    HDRPixels block = HDRPixels::fromStoredHDRImage(image);
    const HDRPixels part = block.reload(QRect(1, 0, 1, 2), 9);
    ASSERT_EQ(part.size(), QSize(3, 2));
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(part.scanLine(0)), 3), QByteArray("\x03\x04\x05"));
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(part.scanLine(1)), 3), QByteArray("\x35\x36\x37"));
    EXPECT_TRUE(block.isNull());  // the stored block stays on disk only
    EXPECT_TRUE(HDRPixels(QSize(3, 1)).reload(QRect(0, 0, 1, 1), 3).isNull());
    EXPECT_EQ(failureOf([&] { block.reload(QRect(0, 5, 1, 1), 9); }), "read failed");
}

TEST(HDRPixels, InMemoryBlocksAndStore)
{
    HDRPixels block(QSize(6, 2));
    EXPECT_FALSE(block.isNull());
    EXPECT_FALSE(block.hasStoredToFileSystem());
    EXPECT_EQ(block.storedFilePath(), "");
    EXPECT_EQ(HDRPixels().size(), QSize(-1, -1));
    for (int r = 0; r < 2; ++r)
        for (int i = 0; i < 6; ++i)
            block.scanLine(r)[i] = static_cast<unsigned char>(10 * r + i);
    block.store();
    ASSERT_TRUE(block.hasStoredToFileSystem());
    EXPECT_EQ(fileBytes(block.storedFilePath()), QByteArray("\x00\x01\x02\x03\x04\x05\x0a\x0b\x0c\x0d\x0e\x0f", 12));
    // A change after storing is written again on the next store.
    block.scanLine(0)[0] = 99;
    block.store();
    EXPECT_EQ(fileBytes(block.storedFilePath()).at(0), char(99));
    EXPECT_EQ(failureOf([&] {
                  HDRPixels closed(QSize(1, 1));
                  closed.directlyStore(reinterpret_cast<const unsigned char*>("x"), 1);
              }),
              "tmp file is not opened");
}

TEST(HDRPixels, CuttingARectangleKeepsOnlyThePartInsideTheImage)
{
    const HDRImage image = patterned(4, 3, Format8Bit);
    HDRPixels block;
    ConversionManipulater<HDRPixels>(QRect(2, 1, 5, 5), &block) << image;
    EXPECT_TRUE(block.isNull());
    // Columns 2..3 of rows 1..2: 6 bytes per row.
    EXPECT_EQ(fileBytes(block.storedFilePath()),
              QByteArray("\x38\x39\x3a\x3b\x3c\x3d\x6a\x6b\x6c\x6d\x6e\x6f"));
    EXPECT_EQ(failureOf([&] { ConversionManipulater<HDRPixels>(QRect(0, 0, 1, 1), &block) << HDRImage(); }),
              "null src image for conversion");
    EXPECT_EQ(failureOf([&] { ConversionManipulater<HDRPixels>(QRect(0, 0, 1, 1), nullptr) << image; }), "null pixels");
}

TEST(HDRPixels, SwappingTheSameBlockTwiceRestoresTheImage)
{
    for (HDRImageFormat format : {Format8Bit, Format16Bit}) {
        HDRImage image = patterned(5, 4, format);
        const QByteArray original = rawBytes(image);
        HDRPixels block;
        ConversionManipulater<HDRPixels>(QRect(1, 1, 2, 2), &block) << image;
        // The edit: paint the region.
        const int bpp = HDRImage::bytesPerPixel(format);
        for (int r = 1; r <= 2; ++r)
            memset(image.scanLine(r) + bpp, 0xEE, size_t(2 * bpp));
        const QByteArray edited = rawBytes(image);

        image.swap(QPoint(1, 1), block, format);  // undo
        EXPECT_EQ(rawBytes(image), original);
        image.swap(QPoint(1, 1), block, format);  // redo
        EXPECT_EQ(rawBytes(image), edited);
        image.swap(QPoint(1, 1), block, format);
        EXPECT_EQ(rawBytes(image), original);
    }
    HDRImage wide = patterned(2, 2, Format16Bit);
    HDRPixels small(QSize(6, 1));
    EXPECT_EQ(failureOf([&] { wide.swap(QPoint(0, 0), small, Format8Bit); }), "format not same");
    EXPECT_EQ(failureOf([&] { wide.swap(QPoint(5, 5), small, Format16Bit); }), "copy region out of bound");
}

TEST(HDRPixels, WholeSwapExchangesBuffersAndGeometry)
{
    HDRImage image = patterned(4, 3, Format8Bit);
    const QByteArray before = rawBytes(image);
    HDRPixels block = HDRPixels::fromStoredHDRImage(patterned(2, 5, Format8Bit));
    image.swap(block, Format8Bit);  // reloads the block first
    EXPECT_EQ(image.imageSize(), QSize(2, 5));
    EXPECT_EQ(rawBytes(image), rawBytes(patterned(2, 5, Format8Bit)));
    image.swap(block, Format8Bit);
    EXPECT_EQ(image.imageSize(), QSize(4, 3));
    EXPECT_EQ(rawBytes(image), before);
}

TEST(HDRPixels, SwapFileThatCannotBeMadeIsAnIOException)
{
    QTemporaryDir dir;
    const QString notAFolder = dir.path() + "/file";
    QFile(notAFolder).open(QIODevice::WriteOnly);
    const QByteArray saved = qgetenv("TMPDIR");
    qputenv("TMPDIR", (notAFolder + "/below").toLocal8Bit());
    const QString failure = failureOf([] { HDRPixels::fromStoredHDRImage(patterned(2, 2, Format8Bit)); });
    qputenv("TMPDIR", saved);
    EXPECT_EQ(failure, "can not open temp file");
}

TEST(StoreLoadPolicy, CommitsFromAWorkerApplyOnlyOnTheGuiThread)
{
    StoreLoadPolicy* policy = StoreLoadPolicy::getInstance();
    EXPECT_EQ(policy->thread(), QCoreApplication::instance()->thread());
    HDRPixels loaded(QSize(3, 1));
    const int before = policy->loaded().size();
    std::thread worker([&] { policy->commitLoaded(loaded.data()); });
    worker.join();
    EXPECT_EQ(policy->loaded().size(), before);
    QCoreApplication::sendPostedEvents(policy);
    EXPECT_EQ(policy->loaded().size(), before + 1);
    EXPECT_EQ(loaded.data()->m_policy, policy);

    policy->commitUnloaded(loaded.data());  // on its own thread: at once
    EXPECT_EQ(policy->loaded().size(), before);
    EXPECT_EQ(loaded.data()->m_policy, nullptr);

    // Blocks without in-memory pixels are never listed.
    HDRPixels onDisk = HDRPixels::fromStoredHDRImage(patterned(1, 1, Format8Bit));
    policy->addLoaded(onDisk.data());
    EXPECT_EQ(policy->loaded().size(), before);
}

// Random cuts, edits and swaps against a plain copy of the pixels: undo
// always gives back exactly what was there.
TEST(HDRPixels, RandomEditsUndoExactly)
{
    QRandomGenerator random(12345);
    HDRImage image = patterned(13, 9, Format16Bit);
    const int bpp = 6;
    for (int step = 0; step < 40; ++step) {
        const QByteArray before = rawBytes(image);
        const QRect rect(random.bounded(-3, 13), random.bounded(-3, 9), random.bounded(1, 8), random.bounded(1, 8));
        const QRect inside = rect & QRect(0, 0, 13, 9);
        if (inside.isEmpty())
            continue;
        HDRPixels block;
        ConversionManipulater<HDRPixels>(rect, &block) << image;
        for (int r = inside.top(); r <= inside.bottom(); ++r)
            for (int i = inside.left() * bpp; i < (inside.right() + 1) * bpp; ++i)
                image.scanLine(r)[i] = static_cast<unsigned char>(random.generate());
        image.swap(inside.topLeft(), block, Format16Bit);
        ASSERT_EQ(rawBytes(image), before) << step;
    }
}

} // namespace
