// The chunked in-memory JPEG destination: chunk accounting as libjpeg drives
// it, a real encode read back by libjpeg, and writing the chunks out.
#include "cameras/jpeg/CBufferedJpegCompressor.h"

#include <QBuffer>
#include <QDataStream>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csetjmp>
#include <cstdlib>
#include <vector>

namespace {

// The destination driven by hand, the way libjpeg calls it.
struct Driven {
    jpeg_compress_struct compressor{};
    jpeg_error_mgr errors{};
    CBufferedJpegCompressor destination;

    Driven()
    {
        compressor.err = jpeg_std_error(&errors);
        jpeg_create_compress(&compressor);
        destination.init(&compressor);
    }
    ~Driven() { jpeg_destroy_compress(&compressor); }
    // Writes n bytes of value v, asking for buffers as libjpeg does.
    void put(size_t n, unsigned char v)
    {
        jpeg_destination_mgr* d = compressor.dest;
        for (; n > 0; --n) {
            if (d->free_in_buffer == 0) {
                ASSERT_TRUE(d->empty_output_buffer(&compressor));
            }
            *d->next_output_byte++ = v;
            --d->free_in_buffer;
        }
    }
};

class ShortFile : public QFile
{
public:
    ShortFile(const QString& path, qint64 limit) : QFile(path), m_limit(limit) {}

protected:
    qint64 writeData(const char* data, qint64 size) override
    {
        const qint64 n = qMin(size, m_limit);
        m_limit -= n;
        return n > 0 ? QFile::writeData(data, n) : -1;
    }

private:
    qint64 m_limit;
};

QByteArray compressedBytes(CBufferedJpegCompressor& destination)
{
    QByteArray bytes(int(destination.size()), '\0');
    destination.serializeData(reinterpret_cast<unsigned char*>(bytes.data()));
    return bytes;
}

} // namespace

TEST(BufferedJpegCompressor, ChunksAsLibjpegFillsThem)
{
    const unsigned chunk = CBufferedJpegCompressor::kChunkSize;
    for (size_t bytes : {size_t(0), size_t(1), size_t(chunk), size_t(chunk + 7), size_t(2 * chunk)}) {
        SCOPED_TRACE(bytes);
        Driven d;
        EXPECT_EQ(d.destination.size(), 0u);
        d.compressor.dest->init_destination(&d.compressor);
        d.put(bytes, 0x5a);
        d.compressor.dest->term_destination(&d.compressor);
        EXPECT_EQ(d.destination.size(), bytes);
        EXPECT_EQ(compressedBytes(d.destination), QByteArray(int(bytes), 0x5a));
    }
    // init frees what an earlier stream left.
    Driven d;
    d.compressor.dest->init_destination(&d.compressor);
    d.put(100, 1);
    d.compressor.dest->term_destination(&d.compressor);
    d.destination.init(&d.compressor);
    EXPECT_EQ(d.destination.size(), 0u);
}

TEST(BufferedJpegCompressor, WritesToFilesAndStreams)
{
    Driven d;
    d.compressor.dest->init_destination(&d.compressor);
    d.put(CBufferedJpegCompressor::kChunkSize + 1000, 0x33);
    d.compressor.dest->term_destination(&d.compressor);
    const QByteArray expected = compressedBytes(d.destination);

    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("a.jpg")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    EXPECT_EQ(d.destination.writeOutput(file), d.destination.size());
    file.close();
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), expected);

    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QDataStream stream(&buffer);
    EXPECT_EQ(d.destination.writeOutput(stream), d.destination.size());
    EXPECT_EQ(buffer.data(), expected);

    // A device that takes only part of the first chunk: logged, and the
    // total falls short of the size.
    ShortFile partial(dir.filePath(QStringLiteral("b.jpg")), 1000);
    ASSERT_TRUE(partial.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
    EXPECT_LT(d.destination.writeOutput(partial), d.destination.size());
}

namespace {

// A busy picture (noise), so the compressed stream passes several chunks.
unsigned char busySample(int x, int y)
{
    unsigned v = unsigned(x) * 2654435761u ^ unsigned(y) * 40503u;
    v ^= v >> 13;
    v *= 0x5bd1e995u;
    return static_cast<unsigned char>(v >> 24);
}

// The same picture encoded by libjpeg's own memory destination: the stream
// the chunked destination must reproduce byte for byte.
QByteArray referenceEncode(int w, int h, int quality)
{
    jpeg_compress_struct c{};
    jpeg_error_mgr e{};
    c.err = jpeg_std_error(&e);
    jpeg_create_compress(&c);
    unsigned char* out = nullptr;
    unsigned long outSize = 0;
    jpeg_mem_dest(&c, &out, &outSize);
    c.image_width = JDIMENSION(w);
    c.image_height = JDIMENSION(h);
    c.input_components = 3;
    c.in_color_space = JCS_RGB;
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, quality, TRUE);
    jpeg_start_compress(&c, TRUE);
    std::vector<unsigned char> row(size_t(w) * 3);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w * 3; ++x)
            row[size_t(x)] = busySample(x, y);
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&c, rows, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    QByteArray bytes(reinterpret_cast<const char*>(out), int(outSize));
    std::free(out);
    return bytes;
}

} // namespace

// A stream of several chunks must be the stream libjpeg writes to memory,
// and must decode without a single warning ("premature end of data segment"
// when a chunk is cut short).
TEST(BufferedJpegCompressor, RealEncodeDecodesAndRefusedChunkFailsThroughErrorExit)
{
    const int w = 1200, h = 900, quality = 85;
    const QByteArray reference = referenceEncode(w, h, quality);
    ASSERT_GT(reference.size(), int(3 * CBufferedJpegCompressor::kChunkSize));
    std::vector<unsigned char> row(size_t(w) * 3);
    for (int chunksAllowed : {-1, 0, 1}) {
        SCOPED_TRACE(chunksAllowed);
        struct Errors {
            jpeg_error_mgr manager;
            std::jmp_buf jump;
        } errors{};
        jpeg_compress_struct c{};
        c.err = jpeg_std_error(&errors.manager);
        errors.manager.error_exit = [](j_common_ptr info) {
            std::longjmp(reinterpret_cast<Errors*>(info->err)->jump, 1);
        };
        CBufferedJpegCompressor destination;
        jpeg_create_compress(&c);
        // The jump lands in a function of its own, so that no variable of
        // the loop around it lives across it.
        const auto compressFails = [&]() -> bool {
            if (setjmp(errors.jump) != 0)
                return true;
            destination.init(&c);
            c.image_width = w;
            c.image_height = h;
            c.input_components = 3;
            c.in_color_space = JCS_RGB;
            jpeg_set_defaults(&c);
            jpeg_set_quality(&c, quality, TRUE);
            CBufferedJpegCompressor::s_chunksBeforeFailure = chunksAllowed;
            jpeg_start_compress(&c, TRUE);
            for (int y = 0; y < h; ++y) {
                for (int x = 0; x < w * 3; ++x)
                    row[size_t(x)] = busySample(x, y);
                JSAMPROW rows[1] = {row.data()};
                jpeg_write_scanlines(&c, rows, 1);
            }
            jpeg_finish_compress(&c);
            return false;
        };
        const bool failed = compressFails();
        CBufferedJpegCompressor::s_chunksBeforeFailure = -1;
        jpeg_destroy_compress(&c);
        EXPECT_EQ(failed, chunksAllowed >= 0);
        if (failed)
            continue;
        const QByteArray jpeg = compressedBytes(destination);
        EXPECT_EQ(jpeg.size(), reference.size());
        EXPECT_TRUE(jpeg == reference);
        jpeg_decompress_struct r{};
        jpeg_error_mgr re{};
        r.err = jpeg_std_error(&re);
        jpeg_create_decompress(&r);
        jpeg_mem_src(&r, reinterpret_cast<const unsigned char*>(jpeg.constData()), unsigned(jpeg.size()));
        ASSERT_EQ(jpeg_read_header(&r, TRUE), JPEG_HEADER_OK);
        jpeg_start_decompress(&r);
        EXPECT_EQ(int(r.output_width), w);
        EXPECT_EQ(int(r.output_height), h);
        while (r.output_scanline < r.output_height) {
            JSAMPROW rows[1] = {row.data()};
            jpeg_read_scanlines(&r, rows, 1);
        }
        jpeg_finish_decompress(&r);
        EXPECT_EQ(re.num_warnings, 0);
        jpeg_destroy_decompress(&r);
    }
}
