#include "CameraTestSupport.h"
#include "../JpegTestSupport.h"

#include "cameras/jpeg/JpegSource.h"
#include "image/BImagePool.h"

#include <QFile>

#include <gtest/gtest.h>

#include <jerror.h>

using namespace jpegtest;

namespace {

// The reference decode, through libjpeg's own memory source.
Decoded decodeInMemory(const QByteArray& jpeg)
{
    return decodeWith([&jpeg](jpeg_decompress_struct* d) {
        jpeg_mem_src(d, reinterpret_cast<const unsigned char*>(jpeg.constData()), static_cast<unsigned long>(jpeg.size()));
    });
}

TBufferedPointer<unsigned char> stripsOf(const QByteArray& bytes)
{
    TBufferedPointer<unsigned char> buffer;
    buffer.allocate(quint64(bytes.size()), -1);
    buffer.copy(reinterpret_cast<const unsigned char*>(bytes.constData()), quint64(bytes.size()));
    return buffer;
}

Decoded decodeStrips(const QByteArray& bytes)
{
    BufferedJpegDecompressor source;
    TBufferedPointer<unsigned char> buffer = stripsOf(bytes);
    const Decoded decoded = decodeWith([&](jpeg_decompress_struct* d) { source.init(d, buffer); });
    source.destroy();
    return decoded;
}

Decoded jpegSourceDecodeFile(const QByteArray& bytes, const QString& name)
{
    QFile file(cameratest::writeTempFile(name, bytes));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    return decodeWith([&](jpeg_decompress_struct* d) { jpeg_qfile_src(d, &file); });
}

// A JPEG larger than one strip: comment segments in front of the image make
// libjpeg skip across strip boundaries.
QByteArray jpegLargerThanAStrip()
{
    const qint64 strip = BImagePool::instance()->blockSize();
    return encodeJpeg({64, 48, 3, [strip](jpeg_compress_struct* cinfo) {
                           const QByteArray comment(65533, 'c');
                           for (qint64 written = 0; written <= strip; written += comment.size() + 4)
                               writeMarker(cinfo, JPEG_COM, comment);
                       }});
}

} // namespace

TEST(JpegSource, SourcesDecodeLikeLibjpegsMemorySource)
{
    struct Case
    {
        const char* name;
        QByteArray jpeg;
    };
    const Case cases[] = {
        {"baseline", encodeJpeg({40, 30})},
        {"progressive", encodeJpeg({40, 30, 3, {}, true})},
        {"gray", encodeJpeg({33, 17, 1})},
        {"larger than a strip", jpegLargerThanAStrip()},
    };
    for (const Case& c : cases) {
        const Decoded reference = decodeInMemory(c.jpeg);
        ASSERT_FALSE(reference.failed) << c.name;
        for (const Decoded& decoded : {decodeStrips(c.jpeg), jpegSourceDecodeFile(c.jpeg, QStringLiteral("source.jpg"))}) {
            EXPECT_FALSE(decoded.failed) << c.name;
            EXPECT_EQ(decoded.eofWarnings, 0) << c.name;
            EXPECT_EQ(decoded.width, reference.width) << c.name;
            EXPECT_EQ(decoded.pixels, reference.pixels) << c.name;
        }
    }
}

TEST(JpegSource, EmptyDataIsAFatalInputError)
{
    for (const Decoded& decoded : {decodeStrips(QByteArray()), jpegSourceDecodeFile(QByteArray(), QStringLiteral("empty.jpg"))}) {
        EXPECT_TRUE(decoded.failed);
        EXPECT_EQ(decoded.errorCode, JERR_INPUT_EMPTY);
    }
}

TEST(JpegSource, TruncatedScanDecodesToTheEndOnAFakeEoi)
{
    const QByteArray jpeg = encodeJpeg({128, 96});
    const QByteArray cut = jpeg.left(jpeg.size() * 2 / 3);
    for (const Decoded& decoded : {decodeStrips(cut), jpegSourceDecodeFile(cut, QStringLiteral("cut.jpg"))}) {
        EXPECT_FALSE(decoded.failed);
        EXPECT_EQ(decoded.eofWarnings, 1);
        EXPECT_EQ(decoded.height, 96);
        EXPECT_EQ(decoded.pixels.size(), 128 * 96 * 3);
    }
}

TEST(JpegSource, FileSourceIsReusedAcrossDecompressionsOfOneObject)
{
    const QByteArray first = encodeJpeg({24, 16});
    const QByteArray second = encodeJpeg({16, 24, 1});
    QFile a(cameratest::writeTempFile(QStringLiteral("a.jpg"), first));
    QFile b(cameratest::writeTempFile(QStringLiteral("b.jpg"), second));
    ASSERT_TRUE(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));

    jpeg_decompress_struct d;
    jpeg_error_mgr errors;
    d.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&d);
    jpeg_qfile_src(&d, &a);
    jpeg_source_mgr* installed = d.src;
    ASSERT_EQ(jpeg_read_header(&d, TRUE), JPEG_HEADER_OK);
    EXPECT_EQ(d.image_width, 24u);
    jpeg_abort_decompress(&d);

    jpeg_qfile_src(&d, &b);
    EXPECT_EQ(d.src, installed);
    ASSERT_EQ(jpeg_read_header(&d, TRUE), JPEG_HEADER_OK);
    EXPECT_EQ(d.image_width, 16u);
    EXPECT_EQ(d.image_height, 24u);
    jpeg_destroy_decompress(&d);
}
