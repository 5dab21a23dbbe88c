#include "TileStackSupport.h"

#include "TaskTestSupport.h"

#include "core/base/SimdLevel.h"
#include "image/IoDataAsset.h"
#include "pipe/engine/JpegSource.h"
#include "pipe/engine/MipFilter.h"
#include "pipe/view/ViewImage.h"
#include "tasks/threads/AutoUser.h"
#include "tasks/memory/MemoryManager.h"
#include "tasks/threads/ResourceManager.h"
#include "tasks/threads/TMRequestor.h"
#include "tasks/memory/StackTileAllocator.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <jpeglib.h>

#include <memory>
#include <random>
#include <thread>
#include <vector>

using namespace pipetest;

namespace {

struct Restart
{
    // MCU rows, or MCUs, between restart markers (0: none).
    int rows = 0;
    int mcus = 0;
};

// The bytes of a JPEG, RGB or grey by `channels`, whose rows `fill` writes;
// `configure` sets what the coder's defaults do not.
QByteArray compressRows(int width, int height, int channels,
                        const std::function<void(jpeg_compress_struct&)>& configure,
                        const std::function<void(int y, unsigned char* row)>& fill)
{
    jpeg_compress_struct coder;
    jpeg_error_mgr error;
    coder.err = jpeg_std_error(&error);
    jpeg_create_compress(&coder);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&coder, &out, &size);
    coder.image_width = JDIMENSION(width);
    coder.image_height = JDIMENSION(height);
    coder.input_components = channels;
    coder.in_color_space = channels == 1 ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_set_defaults(&coder);
    configure(coder);
    jpeg_start_compress(&coder, TRUE);
    std::vector<unsigned char> row(size_t(width) * size_t(channels));
    while (coder.next_scanline < coder.image_height) {
        fill(int(coder.next_scanline), row.data());
        JSAMPROW pointer = row.data();
        jpeg_write_scanlines(&coder, &pointer, 1);
    }
    jpeg_finish_compress(&coder);
    QByteArray bytes(reinterpret_cast<const char*>(out), int(size));
    std::free(out);
    jpeg_destroy_compress(&coder);
    return bytes;
}

// A JPEG of a smooth, position-dependent RGB pattern; `colourful` makes its
// chroma change from row to row instead.
QByteArray encodeJpeg(int width, int height, int quality = 92, Restart restart = {}, bool colourful = false)
{
    return compressRows(
        width, height, 3,
        [&](jpeg_compress_struct& coder) {
            jpeg_set_quality(&coder, quality, TRUE);
            coder.restart_in_rows = restart.rows;
            coder.restart_interval = JDIMENSION(restart.mcus);
        },
        [&](int y, unsigned char* row) {
            for (int x = 0; x < width; ++x)
                for (int k = 0; k < 3; ++k)
                    row[x * 3 + k] = colourful ? (unsigned char)(((y / 3) * (41 + 60 * k) + x / 7 * 13) & 0xff)
                                               : (unsigned char)((x + 2 * y + 80 * k) / 3 & 0xff);
        });
}

// The same bytes decoded by the library alone: RGB rows, top to bottom, at
// 1/shrink of their size by its scaled transform.
std::vector<unsigned char> decodeJpeg(const QByteArray& bytes, int& width, int& height, int shrink = 1)
{
    jpeg_decompress_struct decoder;
    jpeg_error_mgr error;
    decoder.err = jpeg_std_error(&error);
    jpeg_create_decompress(&decoder);
    jpeg_mem_src(&decoder, reinterpret_cast<const unsigned char*>(bytes.constData()), (unsigned long)bytes.size());
    jpeg_read_header(&decoder, TRUE);
    decoder.out_color_space = JCS_RGB;
    decoder.scale_num = 1;
    decoder.scale_denom = unsigned(shrink);
    jpeg_start_decompress(&decoder);
    width = int(decoder.output_width);
    height = int(decoder.output_height);
    std::vector<unsigned char> pixels(size_t(width) * size_t(height) * 3);
    while (decoder.output_scanline < decoder.output_height) {
        JSAMPROW row = &pixels[size_t(decoder.output_scanline) * size_t(width) * 3];
        jpeg_read_scanlines(&decoder, &row, 1);
    }
    jpeg_finish_decompress(&decoder);
    jpeg_destroy_decompress(&decoder);
    return pixels;
}

// Bytes in a strip buffer; valid once filled. One never filled fails its run
// (the io asset's run completes with an error).
Allocator* assetAllocator()
{
    MemoryManager::instance();
    return Asset::s_allocator;
}

class TestData : public IoDataAsset
{
public:
    TestData() : IoDataAsset(BaseAssetPtr(), assetAllocator()) {}
    explicit TestData(const QByteArray& bytes) : TestData()
    {
        data().allocate(quint64(bytes.size()), -1);
        data().copy(reinterpret_cast<const unsigned char*>(bytes.constData()), quint64(bytes.size()));
        setValid(true);
    }
};

class JpegVersion : public FakeVersion
{
public:
    JpegVersion() : FakeVersion(false) {}
    QString cameraName() const override { return QStringLiteral("GenericJpeg"); }
    ProcessingSettings* processingSettingsAcquire() override { return nullptr; }
    BaseAssetPtr rawDataAsset() const override
    {
        // Once per pass in master mode.
        rawReads.fetch_add(1);
        return BaseAssetPtr(raw);
    }
    QSize mipSize(int) const override { return size; }

    AssetPtr<IoDataAsset> raw;
    QSize size;
    mutable std::atomic<int> rawReads{0};
};

// A stack of [JpegSrc, Mip] with its renderer: master mode over the
// version's raw data, or data mode over `data` with preview settings.
struct JpegRig
{
    // In data mode the bytes may be decoded at 1/shrink of `size`.
    JpegRig(QSize size, const AssetPtr<IoDataAsset>& data, bool dataMode, int shrink = 1)
    {
        size = JpegRenderer::shrunkSize(size, shrink);
        pipeline.addFilter(&source, ImagePipeline::eEnd, QString());
        pipeline.addFilter(&mip, ImagePipeline::eEnd, QString());
        pipeline.numberSteps();
        MemoryManager::instance();
        version = new JpegVersion; // outlives the stacks the allocator keeps
        version->size = size;
        if (!dataMode)
            version->raw = data;
        stack = AssetPtr<TileStack>(
            new TileStack(pipeline, dataMode ? new SimpleJpegExtraPipeSettings(size) : nullptr, version, 0, false));
        renderer = dataMode ? new JpegRenderer(stack, 0, data, shrink) : new JpegRenderer(stack);
        stack->addChildAsset(QStringLiteral("JpegRenderer"), BaseAssetPtr(renderer));
    }
    // The allocator keeps the stack (and with it the renderer's pins) until it
    // purges it at some later allocation; giving the pins back here keeps the
    // allocator's pin count a rig's own for the tests that read it.
    ~JpegRig() { renderer->purge(); }
    JpegRig(const JpegRig&) = delete;
    JpegRig& operator=(const JpegRig&) = delete;
    JpegSrcFilter source;
    MipFilter mip;
    ImagePipeline pipeline;
    JpegVersion* version;
    AssetPtr<TileStack> stack;
    JpegRenderer* renderer;
};

bool render(JpegRig& rig, const QList<QPoint>& positions, int priority = 1000)
{
    return requestTiles(rig.stack, rig.renderer, positions, priority);
}

int mirror(int v, int n)
{
    if (v < 0)
        return -v - 1;
    return v >= n ? 2 * n - 1 - v : v;
}

quint8 byteAt(BImage* image, int k, int x, int y)
{
    return image->origin8[qint64(y) * image->rowBytes + qint64(k) * image->planeBytes + x];
}

int tileCount(int n)
{
    return (n + 255) / 256;
}

// Samples of the decoded grid (pads included, mirrored at the image's
// borders) that differ from the library's own decode of the bytes; every
// tile must be valid.
int mismatches(JpegRig& rig, const QByteArray& bytes, int shrink = 1)
{
    int w = 0, h = 0;
    const std::vector<unsigned char> want = decodeJpeg(bytes, w, h, shrink);
    const int p = rig.stack->pipeSettings().pad;
    int bad = 0;
    for (int row = 0; row < tileCount(h); ++row)
        for (int column = 0; column < tileCount(w); ++column) {
            AssetPtr<StackTile> tile = rig.stack->getCachedBuffer(0, column, row);
            if (!tile->valid()) {
                ADD_FAILURE() << w << "x" << h << " tile " << column << "," << row << " not decoded";
                return -1;
            }
            BImage* image = tile->image();
            if (image->bytesPerChannel != 1)
                return -1;
            const int xEnd = std::min(256 + p, w - tile->x() + p);
            const int yEnd = std::min(256 + p, h - tile->y() + p);
            for (int y = -p; y < yEnd; ++y)
                for (int x = -p; x < xEnd; ++x)
                    for (int k = 0; k < 3; ++k) {
                        const int sx = mirror(tile->x() + x, w), sy = mirror(tile->y() + y, h);
                        const quint8 expected = want[(size_t(sy) * size_t(w) + size_t(sx)) * 3 + size_t(k)];
                        if (byteAt(image, k, x, y) != expected && ++bad < 5)
                            ADD_FAILURE() << w << "x" << h << " tile " << column << "," << row << " at " << x
                                          << "," << y << " k " << k;
                    }
        }
    return bad;
}

} // namespace

TEST(JpegSource, DecodesEveryTileAsTheLibraryDoesWithMirroredPads)
{
    struct Case
    {
        int width, height;
        bool dataMode;
    };
    // Rows as wide as a camera's are read in shorter chunks (24 rows of
    // 4000 pixels, 16 of 7000), which need not divide a tile row.
    for (const Case& c : {Case{512, 256, false}, Case{600, 300, true}, Case{200, 37, false}, Case{300, 5, true},
                          Case{4000, 300, false}, Case{7000, 270, true}}) {
        const QByteArray bytes = encodeJpeg(c.width, c.height);
        AssetPtr<IoDataAsset> data(new TestData(bytes));
        JpegRig rig(QSize(c.width, c.height), data, c.dataMode);
        // One request for the last tile: the pass fills the whole grid.
        ASSERT_TRUE(render(rig, {QPoint(tileCount(c.width) - 1, tileCount(c.height) - 1)}));
        EXPECT_EQ(rig.renderer->waitList()->error(), 0);
        EXPECT_EQ(mismatches(rig, bytes), 0) << c.width << "x" << c.height;
    }
}

// A preview shown small is decoded at half its size: each tile holds the
// library's own half-size decode of the bytes (odd sides rounded up, bytes
// with restart markers in units on the helpers), and the stack is as large
// as that decode.
TEST(JpegSource, HalfSizeDecodesGiveTheLibrarysScaledPixels)
{
    struct Case
    {
        int width, height;
        Restart restart;
    };
    const bool helped = ResourceManager::cpu()->maxConcurrent() >= 2;
    for (const Case& c : {Case{1500, 1000, {1, 0}}, Case{601, 301, {}}, Case{513, 11, {}}}) {
        const QByteArray bytes = encodeJpeg(c.width, c.height, 80, c.restart, true);
        JpegRig rig(QSize(c.width, c.height), AssetPtr<IoDataAsset>(new TestData(bytes)), true, 2);
        const QSize half((c.width + 1) / 2, (c.height + 1) / 2);
        EXPECT_EQ(rig.stack->size(), half);
        ASSERT_TRUE(render(rig, {QPoint(tileCount(half.width()) - 1, tileCount(half.height()) - 1)}));
        EXPECT_EQ(rig.renderer->waitList()->error(), 0);
        EXPECT_EQ(mismatches(rig, bytes, 2), 0) << c.width << "x" << c.height;
        if (c.restart.rows > 0 && helped) {
            EXPECT_GT(rig.renderer->parallelUnits(), 1);
        } else {
            EXPECT_EQ(rig.renderer->parallelUnits(), 0);
        }
    }
}

// Bytes with restart markers at whole MCU rows decode unit by unit on the
// pass's helpers, to the library's own pixels from the top, at full and at
// half size: halved and full chroma, units cut short at the bottom, the
// whole image read at once or a tile row ahead, reads alone between helped
// ones (the decode from the top then skips what the units read), a damaged
// interval (its unit falls back to the decode from the top), and restarts
// that do not fall on MCU rows (the whole decode from the top).
TEST(JpegSource, RestartMarkedBytesDecodeInParallelToTheLibrarysPixels)
{
    const bool helped = ResourceManager::cpu()->maxConcurrent() >= 2;
    std::mt19937 random(61);
    // The last round damages a unit near the bottom of an image four tile
    // rows tall, read whole: that unit is still being read by a helper
    // while the tile rows above it are split.
    constexpr int kRounds = 15, kDeepRound = kRounds - 1;
    for (int round = 0; round < kRounds; ++round) {
        const bool deep = round == kDeepRound;
        const int alone = !deep && round % 4 == 3 ? 1 : 0;
        // Some rounds read a tile row ahead, as for an image too large to
        // hold whole.
        const bool ahead = !deep && round % 3 == 1;
        // Reads alone between helped ones skip rows only past a few chunks.
        int width = 5 + int(random() % 1400), height = (alone ? 1200 : 5) + int(random() % 900);
        if (deep) {
            width = 1500;
            height = 1000;
        }
        const bool dataMode = round % 3 != 0;
        // Some data-mode rounds decode at half size (tall enough for the
        // ring at that size).
        const int shrink = !deep && dataMode && (round % 2 == 0 || round == 7) ? 2 : 1;
        if (shrink == 2)
            height = std::max(height, 16);
        const int quality = round % 2 == 0 ? 80 : 92;
        Restart restart;
        restart.rows = deep ? 1 : 1 + int(random() % 3);
        const bool whole = deep || round % 7 != 6;
        if (!whole)
            restart = Restart{0, 5};
        QByteArray bytes = encodeJpeg(width, height, quality, restart, true);
        const bool damaged = deep || (whole && round % 5 == 4);
        if (damaged) {
            // The interval after a third restart marker (the first, or for
            // deep damage the last) made of one bits (stuffed 0xff bytes),
            // which no Huffman code is; its markers kept.
            const QByteArray third("\xff\xd2", 2);
            const int marker = deep ? bytes.lastIndexOf(third) : bytes.indexOf(third);
            ASSERT_GT(marker, 0);
            // Up to the next restart marker, or the end of the image.
            int next = bytes.indexOf(QByteArray("\xff\xd3", 2), marker + 2);
            if (next < 0)
                next = bytes.indexOf(QByteArray("\xff\xd9", 2), marker + 2);
            ASSERT_GT(next, marker + 4);
            for (int k = marker + 2; k + 1 < next; k += 2) {
                bytes[k] = char(0xff);
                bytes[k + 1] = 0;
            }
        }
        SCOPED_TRACE(testing::Message() << "round " << round << ": " << width << "x" << height << " quality "
                                        << quality << " restart rows " << restart.rows << " shrink " << shrink
                                        << " alone " << alone
                                        << (ahead ? " a tile row ahead" : "")
                                        << (damaged ? (deep ? " damaged deep" : " damaged") : ""));
        RowRingRenderer::forceAloneChunks(alone);
        RowRingRenderer::limitWholeImageRing(ahead ? 1 : 0);
        JpegRig rig(QSize(width, height), AssetPtr<IoDataAsset>(new TestData(bytes)), dataMode, shrink);
        const QSize shrunk = JpegRenderer::shrunkSize(QSize(width, height), shrink);
        const bool rendered = render(rig, {QPoint(tileCount(shrunk.width()) - 1, tileCount(shrunk.height()) - 1)});
        RowRingRenderer::forceAloneChunks(0);
        RowRingRenderer::limitWholeImageRing(0);
        ASSERT_TRUE(rendered);
        EXPECT_EQ(rig.renderer->waitList()->error(), 0);
        EXPECT_EQ(mismatches(rig, bytes, shrink), 0);
        if (!whole || !helped) {
            EXPECT_EQ(rig.renderer->parallelUnits(), 0);
        } else if (alone == 0 && shrunk.height() > 256) {
            EXPECT_GT(rig.renderer->parallelUnits(), 1);
        }
    }
}

namespace {

// Queues each rig's last tile, urgently, so that their passes run side by
// side, and waits for each to end with the library's pixels.
void decodeTogether(const std::vector<std::unique_ptr<JpegRig>>& rigs, const std::vector<QByteArray>& bytes,
                    int shrink)
{
    for (const auto& rig : rigs) {
        const QSize size = rig->stack->size();
        AssetPtr<StackTile> tile =
            rig->stack->getCachedBuffer(0, tileCount(size.width()) - 1, tileCount(size.height()) - 1);
        tile->waitList()->lock();
        tile->waitList()->setPriorityFloor(1000);
        tile->waitList()->unlock();
        tile->updatePriority();
        rig->renderer->queueTile(tile->column(), tile->row());
    }
    for (size_t k = 0; k < rigs.size(); ++k) {
        ASSERT_TRUE(tasktest::waitUntil([&] { return !rigs[k]->renderer->isQueued(); }));
        EXPECT_EQ(rigs[k]->renderer->waitList()->error(), 0);
        EXPECT_EQ(mismatches(*rigs[k], bytes[k], shrink), 0) << "pass " << k;
    }
}

} // namespace

TEST(JpegSource, PassesAtOnceEachDecodeTheirOwnImage)
{
    // Passes running side by side share the helpers' shelf and take turns
    // with ring memory of other widths.
    std::mt19937 random(27);
    for (int round = 0; round < 3; ++round) {
        std::vector<QByteArray> bytes;
        std::vector<std::unique_ptr<JpegRig>> rigs;
        for (int k = 0; k < 5; ++k) {
            const int width = 5 + int(random() % 900), height = 5 + int(random() % 700);
            bytes.push_back(encodeJpeg(width, height));
            rigs.push_back(std::make_unique<JpegRig>(QSize(width, height),
                                                     AssetPtr<IoDataAsset>(new TestData(bytes.back())), k % 2 == 0));
        }
        SCOPED_TRACE(testing::Message() << "round " << round);
        decodeTogether(rigs, bytes, 1);
    }
}

// Passes of restart-marked previews started together, as a multi view
// starts six, each read their units in parallel: every pass keeps a helper
// however many run beside it, and the pixels are still the library's.
TEST(JpegSource, RestartMarkedPassesAtOnceEachReadInParallel)
{
    const bool helped = ResourceManager::cpu()->maxConcurrent() >= 2;
    std::vector<QByteArray> bytes;
    std::vector<std::unique_ptr<JpegRig>> rigs;
    for (int k = 0; k < 6; ++k) {
        bytes.push_back(encodeJpeg(1500 - 40 * k, 1000, 80, Restart{1, 0}, true));
        rigs.push_back(std::make_unique<JpegRig>(QSize(1500 - 40 * k, 1000),
                                                 AssetPtr<IoDataAsset>(new TestData(bytes.back())), true, 2));
    }
    decodeTogether(rigs, bytes, 2);
    for (size_t k = 0; k < rigs.size() && helped; ++k)
        EXPECT_GT(rigs[k]->renderer->parallelUnits(), 1) << k;
}

namespace {

// How a JPEG keeps its chroma: the luma's sampling factors against chroma
// of factor 1 (none for grey).
struct Sampling
{
    const char* name;
    int across, down;
    bool grey;
};

// Noise in the left half, to reach both ends of every sample's range (and
// of the conversion's clamps), smooth colour in the right half.
QByteArray encodeSampled(int width, int height, const Sampling& sampling, int restartMcus, bool progressive,
                         std::mt19937& random)
{
    const int channels = sampling.grey ? 1 : 3;
    return compressRows(
        width, height, channels,
        [&](jpeg_compress_struct& coder) {
            jpeg_set_quality(&coder, 90, TRUE);
            if (!sampling.grey) {
                coder.comp_info[0].h_samp_factor = sampling.across;
                coder.comp_info[0].v_samp_factor = sampling.down;
                for (int k = 1; k < 3; ++k)
                    coder.comp_info[k].h_samp_factor = coder.comp_info[k].v_samp_factor = 1;
            }
            coder.restart_interval = JDIMENSION(restartMcus);
            if (progressive)
                jpeg_simple_progression(&coder);
        },
        [&](int y, unsigned char* row) {
            for (int x = 0; x < width; ++x)
                for (int k = 0; k < channels; ++k)
                    row[x * channels + k] = x < width / 2 ? (unsigned char)(random())
                                                          : (unsigned char)((x * (3 + k) + y * (5 - k)) & 0xff);
        });
}

} // namespace

// A full-size pass over YCbCr or grey bytes takes the library's decoded
// planes and makes the RGB planes itself: at every vector level, each tile
// (pads included) holds the library's own RGB decode for chroma kept,
// halved across and halved both ways, grey, sides that are odd or end
// inside a block, a single tile or several, restart markers every few
// MCUs and progressive scans. Chroma halved down only, and images too
// narrow for the library's triangle filter, stay with its RGB rows.
TEST(JpegSource, PlanesTakenFromTheLibraryGiveItsOwnPixelsAtEveryVectorLevel)
{
    const Sampling kept{"4:4:4", 1, 1, false}, across{"4:2:2", 2, 1, false}, both{"4:2:0", 2, 2, false},
        grey{"grey", 1, 1, true}, down{"4:4:0", 1, 2, false};
    struct Case
    {
        Sampling sampling;
        int width, height;
        int restartMcus;
        bool progressive;
        bool planes;
    };
    const Case cases[] = {
        {kept, 517, 301, 0, false, true},   {across, 517, 301, 0, false, true}, {both, 517, 301, 0, false, true},
        {grey, 517, 301, 0, false, true},   {both, 16, 9, 0, false, true},      {across, 33, 270, 0, false, true},
        {both, 300, 513, 7, false, true},   {kept, 260, 17, 3, false, true},    {both, 301, 37, 0, true, true},
        {grey, 47, 300, 5, false, true},    {down, 300, 41, 0, false, false},   {both, 15, 40, 0, false, false},
    };
    std::mt19937 random(177);
    for (const simd::Level level : {simd::Level::Sse2, simd::Level::Avx2}) {
        simd::ScopedCap cap(level);
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.sampling.name << " " << c.width << "x" << c.height << " restart "
                                            << c.restartMcus << (c.progressive ? " progressive" : "") << " level "
                                            << int(level));
            const QByteArray bytes = encodeSampled(c.width, c.height, c.sampling, c.restartMcus, c.progressive, random);
            JpegRig rig(QSize(c.width, c.height), AssetPtr<IoDataAsset>(new TestData(bytes)), true);
            ASSERT_TRUE(render(rig, {QPoint(tileCount(c.width) - 1, tileCount(c.height) - 1)}));
            EXPECT_EQ(rig.renderer->waitList()->error(), 0);
            EXPECT_EQ(rig.renderer->tookPlanes(), c.planes);
            EXPECT_EQ(mismatches(rig, bytes), 0);
        }
    }
}

TEST(JpegSource, PixelSplitFormsWriteTheSamePlanesAndNothingPast)
{
    // Runs shorter than either form's block, ends that move the last block
    // back, and unaligned starts; guard bytes on both sides of every plane.
    std::mt19937 random(92);
    std::vector<quint8> in(3 * 300 + 7);
    for (quint8& byte : in)
        byte = quint8(random());
    for (int count : {0, 1, 15, 16, 17, 31, 32, 33, 47, 48, 49, 100, 255, 300}) {
        const int offset = int(random() % 7);
        for (bool widest : {true, false}) {
            std::vector<quint8> planes(3 * (count + 2), 0xa5);
            quint8* r = planes.data() + 1;
            quint8* g = r + count + 2;
            quint8* b = g + count + 2;
            splitRgbPixels(in.data() + offset, r, g, b, count, widest);
            int wrong = 0;
            for (int k = 0; k < 3; ++k) {
                const quint8* plane = planes.data() + k * (count + 2);
                wrong += plane[0] != 0xa5;
                wrong += plane[count + 1] != 0xa5;
                for (int x = 0; x < count; ++x)
                    wrong += plane[x + 1] != in[size_t(offset + 3 * x + k)];
            }
            EXPECT_EQ(wrong, 0) << count << (widest ? " widest" : " baseline");
        }
    }
}

TEST(JpegSource, FailuresReachEveryWaitingTile)
{
    struct Case
    {
        const char* what;
        AssetPtr<IoDataAsset> data;
        int tileError, passError;
    };
    // A structural marker in the middle of the entropy data: the library
    // decodes every row (warning about the data) and only reports the broken
    // structure at the end, so every tile is delivered but the pass fails.
    const auto breakStructure = [](QByteArray bytes) {
        const int middle = bytes.size() / 2;
        bytes[middle] = char(0xff);
        bytes[middle + 1] = char(0xc0);
        bytes[middle + 2] = 0;
        bytes[middle + 3] = 2;
        return bytes;
    };
    const QByteArray broken = breakStructure(encodeJpeg(300, 300));
    // The same with restart markers, whose bytes then decode from the top.
    const QByteArray brokenRestarts = breakStructure(encodeJpeg(300, 300, 92, Restart{1, 0}));
    const Case cases[] = {
        {"3 rows", AssetPtr<IoDataAsset>(new TestData(encodeJpeg(300, 3))), 1016, 1016},
        {"no JPEG", AssetPtr<IoDataAsset>(new TestData(QByteArray(4000, 'x'))), 1016, 1016},
        {"data failed", AssetPtr<IoDataAsset>(new TestData), 1017, 1017},
        {"no data", AssetPtr<IoDataAsset>(), 1017, 1017},
        {"broken structure", AssetPtr<IoDataAsset>(new TestData(broken)), 0, 1016},
        {"broken structure with restarts", AssetPtr<IoDataAsset>(new TestData(brokenRestarts)), 0, 1016},
    };
    for (const Case& c : cases) {
        JpegRig rig(QSize(300, 300), c.data, false);
        ASSERT_TRUE(render(rig, {QPoint(1, 0), QPoint(0, 1)})) << c.what;
        for (const QPoint& at : {QPoint(1, 0), QPoint(0, 1)})
            EXPECT_EQ(rig.stack->getCachedBuffer(0, at.x(), at.y())->status(), c.tileError) << c.what;
        EXPECT_EQ(rig.renderer->waitList()->error(), c.passError) << c.what;
    }
    // A request nobody urgently waits for stops the pass after tile row 0,
    // failing it with the abandonment code.
    JpegRig idle(QSize(300, 600), AssetPtr<IoDataAsset>(new TestData(encodeJpeg(300, 600))), false);
    ASSERT_TRUE(render(idle, {QPoint(0, 1)}, 0));
    EXPECT_TRUE(idle.stack->getCachedBuffer(0, 0, 0)->valid());
    EXPECT_EQ(idle.stack->getCachedBuffer(0, 0, 1)->status(), 1015);
}

TEST(JpegSource, APassGoesOnForARequestQueuedBehindItAtATileRowsEnd)
{
    // Every processor but one held, then the last one too, while the pass
    // for tile row 0 and a task that will ask for row 3 are queued: the
    // freed processor runs the pass first. At row 0's end nothing urgent
    // waits, but the asking task is queued above the pass's own urgency:
    // the pass steps back behind it, finds row 3 asked for and goes on to
    // it, instead of ending and decoding the file again in a second pass.
    TMResource* cpu = ResourceManager::cpu();
    const int processors = cpu->maxConcurrent();
    ASSERT_GE(processors, 1);
    tasktest::Gate release;
    tasktest::Gate releaseLast;
    tasktest::Latch holding(processors);
    // The tasks go only once the scheduler has let go of them: a task no
    // longer queued may still be completing its list on the worker.
    tasktest::Latch finished(processors + 1);
    std::vector<std::unique_ptr<tasktest::FunctionTask>> holders;
    for (int k = 0; k < processors; ++k) {
        tasktest::Gate& gate = k + 1 < processors ? release : releaseLast;
        holders.push_back(std::make_unique<tasktest::FunctionTask>(
            cpu,
            [&holding, &gate](tasktest::FunctionTask& task) {
                holding.countDown();
                gate.wait();
                return task.done();
            },
            900000));
        holders.back()->onDequeued = [&finished] { finished.countDown(); };
    }
    for (auto& holder : holders)
        TMMangler::instance()->run(holder.get());
    ASSERT_TRUE(holding.wait());

    const QByteArray bytes = encodeJpeg(300, 1024);
    JpegRig rig(QSize(300, 1024), AssetPtr<IoDataAsset>(new TestData(bytes)), false);
    const auto ask = [&rig](int row) {
        AssetPtr<StackTile> tile = rig.stack->getCachedBuffer(0, 0, row);
        tile->waitList()->lock();
        tile->waitList()->setPriorityFloor(1000);
        tile->waitList()->unlock();
        tile->updatePriority();
        rig.renderer->queueTile(0, row);
    };
    ask(0);
    tasktest::FunctionTask asker(
        cpu,
        [&ask](tasktest::FunctionTask& task) {
            ask(3);
            return task.done();
        },
        3000);
    asker.onDequeued = [&finished] { finished.countDown(); };
    TMMangler::instance()->run(&asker);
    releaseLast.open();
    ASSERT_TRUE(tasktest::waitUntil([&] {
        AssetPtr<StackTile> last = rig.stack->getCachedBuffer(0, 0, 3);
        return !rig.renderer->isQueued() && last->valid();
    }));
    release.open();
    EXPECT_EQ(rig.version->rawReads.load(), 1);
    EXPECT_EQ(rig.renderer->waitList()->error(), 0);
    for (int row : {0, 3})
        EXPECT_EQ(rig.stack->getCachedBuffer(0, 0, row)->status(), 0) << row;
    ASSERT_TRUE(finished.wait());
}

TEST(JpegSource, ReadSizeGivesTheHeaderSizeOrMinusOne)
{
    struct Case
    {
        const char* what;
        AssetPtr<IoDataAsset> data;
        QSize size;
    };
    const Case cases[] = {
        {"JPEG", AssetPtr<IoDataAsset>(new TestData(encodeJpeg(123, 45))), QSize(123, 45)},
        {"null", AssetPtr<IoDataAsset>(), QSize(-1, -1)},
        {"no JPEG", AssetPtr<IoDataAsset>(new TestData(QByteArray(100, 'x'))), QSize(-1, -1)},
        {"empty", AssetPtr<IoDataAsset>(new TestData(QByteArray())), QSize(-1, -1)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(JpegRenderer::readSize(c.data), c.size) << c.what;
}

TEST(JpegSource, MasterPinsHalfItsTilesOnceAndPurgeGivesThemBack)
{
    MemoryManager::instance();
    auto* tiles = dynamic_cast<StackTileAllocator*>(
        MemoryManager::instance()->getAllocatorByName(QStringLiteral("StackTile")));
    ASSERT_NE(tiles, nullptr);
    const QByteArray bytes = encodeJpeg(1100, 600); // 5 × 3 tiles: 8 pinned
    for (bool dataMode : {false, true}) {
        AssetPtr<IoDataAsset> data(new TestData(bytes));
        JpegRig rig(QSize(1100, 600), data, dataMode);
        const int before = tiles->pinned();
        std::vector<std::thread> threads;
        for (int i = 0; i < 8; ++i)
            threads.emplace_back([&] { rig.renderer->touched(); });
        for (std::thread& thread : threads)
            thread.join();
        EXPECT_EQ(tiles->pinned() - before, dataMode ? 0 : 8) << dataMode;
        EXPECT_EQ(rig.renderer->pinned(), !dataMode);
        rig.renderer->purge();
        EXPECT_EQ(tiles->pinned(), before);
        EXPECT_FALSE(rig.renderer->pinned());
    }
}

// The renderer's purge drops its decoded tiles, but never the image of one
// that somebody uses: a pass writes the tiles it fills, a walk copies its
// source tile after letting go of its list's lock and a search copies a
// cached one, each holding only a use of the tile. Then walks of a later
// step, each starting a pass, race purges of the renderer (the thread
// sanitizer sees the image freed under the pass's write without the use
// check).
TEST(JpegSource, ARendererPurgeKeepsTheImagesOfTilesInUse)
{
    const QByteArray bytes = encodeJpeg(600, 300); // 3 x 2 tiles
    AssetPtr<IoDataAsset> data(new TestData(bytes));
    JpegRig rig(QSize(600, 300), data, false);
    ASSERT_TRUE(render(rig, {QPoint(2, 1)}));
    ASSERT_EQ(mismatches(rig, bytes), 0);
    const AssetPtr<StackTile> used = rig.stack->getCachedBuffer(0, 1, 0);
    const AssetPtr<StackTile> unused = rig.stack->getCachedBuffer(0, 2, 1);
    {
        AutoUser user;
        user.add(used.get());
        rig.renderer->touched();
        ASSERT_TRUE(rig.renderer->pinned());
        rig.renderer->purge();
        EXPECT_FALSE(rig.renderer->pinned());
        EXPECT_TRUE(used->valid());
        EXPECT_NE(used->image(), nullptr);
        EXPECT_FALSE(unused->valid());
        EXPECT_EQ(unused->image(), nullptr);
    }

    std::atomic<bool> stop{false};
    std::thread purger([&] {
        while (!stop.load()) {
            rig.renderer->touched();
            rig.renderer->purge();
            std::this_thread::yield();
        }
    });
    int failures = 0;
    for (int round = 0; round < 40; ++round) {
        AssetPtr<StackTile> tile = rig.stack->tileAt(round % 3, round / 3 % 2);
        tile->purge();
        tile->waitList()->lock();
        tile->waitList()->setPriorityFloor(1000);
        tile->waitList()->unlock();
        tile->updatePriority();
        failures += waitTile(tile) != 0 ? 1 : 0;
    }
    stop.store(true);
    purger.join();
    EXPECT_EQ(failures, 0);
}

TEST(JpegSource, StageThroughAWalkGivesSixteenBitSamples)
{
    const QByteArray bytes = encodeJpeg(300, 600);
    int w = 0, h = 0;
    const std::vector<unsigned char> want = decodeJpeg(bytes, w, h);
    AssetPtr<IoDataAsset> data(new TestData(bytes));
    JpegRig rig(QSize(300, 600), data, false);
    AssetPtr<StackTile> tile = rig.stack->tileAt(1, 2);
    tile->waitList()->lock();
    tile->waitList()->setPriorityFloor(1000);
    tile->waitList()->unlock();
    tile->updatePriority();
    ASSERT_EQ(waitTile(tile), 0);
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(sampleAt(tile->image(), k, 3, 2), quint16(want[(size_t(514) * 300 + 259) * 3 + size_t(k)] << 8));
    // Every sample, pad and the columns past the image's edge included, is
    // the decoded tile's own, widened.
    BImage* decoded = rig.stack->getCachedBuffer(0, 1, 2)->image();
    BImage* out = tile->image();
    ASSERT_TRUE(decoded && out);
    ASSERT_EQ(decoded->bytesPerChannel, 1);
    ASSERT_EQ(out->bytesPerChannel, 2);
    const int p = rig.stack->pipeSettings().pad;
    int mismatches = 0;
    for (int k = 0; k < 3; ++k)
        for (int y = -p; y < out->height + p; ++y)
            for (int x = -p; x < out->width + p; ++x) {
                const quint8 byte =
                    decoded->origin8[qint64(y) * decoded->rowBytes + qint64(k) * decoded->planeBytes + x];
                mismatches += sampleAt(out, k, x, y) != quint16(byte << 8);
            }
    EXPECT_EQ(mismatches, 0);
}

// A run of a cached tile for itself that nobody waits for gives up (its
// priority is below zero). That stop says nothing about the file: a later
// walk through the tile decodes it, where reading the stop as a failed pass
// would fail every request of the revision, and a waiter that asks again
// would ask without end.
// A view image given a preview asks for all of it: it files the preview's
// decoder as urgent as the tiles it starts, until it lets the preview go. So
// filed, a pass goes on to the last row although no waiting tile is urgent
// at a row's end (on a busy machine the later rows' tiles may not have run
// far enough to wait on it yet), where a pass nobody urgently waits for
// ends after row 0 and a later request decodes the file from the top again.
TEST(JpegSource, AViewImageKeepsItsPreviewsDecodeGoingToTheLastRow)
{
    const QByteArray bytes = encodeJpeg(300, 600);
    {
        JpegRig rig(QSize(300, 600), AssetPtr<IoDataAsset>(new TestData(bytes)), true);
        ViewImage view;
        view.setAltImage(rig.stack);
        EXPECT_TRUE(view.tasks().contains(rig.renderer));
        EXPECT_GE(rig.renderer->priority(), ViewImage::kBasePriority + ViewImage::kPreviewTileOffset);
        view.setAltImage(AssetPtr<TileStack>());
        EXPECT_FALSE(view.tasks().contains(rig.renderer));
        ASSERT_TRUE(tasktest::waitUntil([&] { return !rig.renderer->isQueued(); }));
    }
    // The filing alone keeps the pass going: one request for row 1 that
    // nobody waits for urgently, as in a pass given up after row 0, now
    // fills every row.
    JpegRig rig(QSize(300, 600), AssetPtr<IoDataAsset>(new TestData(bytes)), true);
    TMRequestor view;
    view.setBasePriority(ViewImage::kBasePriority);
    view.addTask(rig.renderer, ViewImage::kPreviewTileOffset);
    ASSERT_TRUE(render(rig, {QPoint(0, 1)}, 0));
    for (int row = 0; row < 3; ++row)
        EXPECT_TRUE(rig.stack->getCachedBuffer(0, 0, row)->valid()) << row;
    EXPECT_EQ(rig.renderer->waitList()->error(), 0);
    view.removeTask(rig.renderer, true);
}

TEST(JpegSource, AnAbandonedRunOfACachedTileFailsNoLaterWalk)
{
    const QByteArray bytes = encodeJpeg(300, 600);
    int w = 0, h = 0;
    const std::vector<unsigned char> want = decodeJpeg(bytes, w, h);
    JpegRig rig(QSize(300, 600), AssetPtr<IoDataAsset>(new TestData(bytes)), false);
    const AssetPtr<StackTile> cached = rig.stack->getCachedBuffer(0, 1, 2);
    AssetPtr<StackTile> tile = rig.stack->tileAt(1, 2);
    ASSERT_TRUE(cached && tile);
    ASSERT_NE(cached.get(), tile.get());
    // Of this revision, as a run that started and went to wait for the pass
    // is when its requestor goes away. A delivery holds the list, which the
    // wake lets go of.
    cached->waitList()->lock();
    cached->setRenderedRevision(rig.stack->revision(), 0);
    TMMangler::instance()->run(cached.get());
    ASSERT_TRUE(tasktest::waitUntil([&] { return cached->state() == StackTile::eFinished && !cached->isQueued(); }));
    ASSERT_EQ(cached->status(), StackTile::eAbandoned);
    ASSERT_EQ(cached->revision(), rig.stack->revision());
    tile->waitList()->lock();
    tile->waitList()->setPriorityFloor(1000);
    tile->waitList()->unlock();
    tile->updatePriority();
    ASSERT_EQ(waitTile(tile), 0);
    EXPECT_TRUE(cached->valid());
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(sampleAt(tile->image(), k, 3, 2), quint16(want[(size_t(514) * 300 + 259) * 3 + size_t(k)] << 8));
}
