// Encoding a finished 6000 x 4000 image through the output assets: a JPEG
// at quality 85 (4:4:4) and 84 (4:2:0) against libjpeg-turbo's tjCompress2 on
// the same 8-bit RGB pixels and settings, and a 16-bit TIFF against a bare
// TIFFWriteScanline loop of the same rows. The tiles are rendered before
// timing starts, so the figures are the encoders' (turning tiles into lines
// included). CPU time is the whole process's, so that any thread the
// output used would count.
#include "image/BImage.h"
#include "image/TileSize.h"
#include "library/output/JpegOutputAsset.h"
#include "library/output/TiffOutputAsset.h"
#include "pipe/engine/ImagePipeline.h"
#include "pipe/engine/PipeFilter.h"
#include "pipe/engine/PipeSettings.h"
#include "pipe/engine/StackTile.h"
#include "pipe/engine/TileStack.h"
#include "tasks/assets/AssetHub.h"
#include "tasks/threads/AutoUser.h"
#include "tasks/threads/GuiRequestor.h"
#include "tasks/memory/MemoryManager.h"
#include "tasks/threads/ResourceManager.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include "BenchAnchor.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include <emmintrin.h>

#include <tiffio.h>
#include <jpeglib.h>
#ifdef ZANDREL_HAVE_TURBOJPEG
#include <turbojpeg.h>
#endif

namespace {

constexpr int kWidth = 6000;
constexpr int kHeight = 4000;

// A photograph-like picture: smooth ramps with fine texture.
quint16 sampleAt(int x, int y, int k)
{
    const int ramp = k == 0 ? x * 10 : k == 1 ? y * 15 : (x + y) * 6;
    const int texture = ((x * 7 + y * 13 + k * 5) % 17) * 64;
    return quint16(std::min(ramp + texture, 65535));
}

class PictureStage : public PipeFilter
{
public:
    QString name() override { return QStringLiteral("Picture"); }
    bool needsToRun(ProcessingSettings const&, PipeSettings const&) override { return true; }
    bool isPixelSource(ProcessingSettings const&, PipeSettings const&) override { return true; }
    QSize size(ProcessingSettings const&, PipeSettings const&, QSize) override { return QSize(kWidth, kHeight); }
    void run(ProcessingSettings const&, PipeSettings const& pipe, StackTile& tile) override
    {
        auto* image = new BImage(1, pipe.tileSize.width(), pipe.tileSize.height(), 3, 2, true, pipe.pad);
        for (int k = 0; k < 3; ++k)
            for (int y = 0; y < image->height; ++y) {
                auto* row = reinterpret_cast<quint16*>(image->origin8 + qint64(y) * image->rowBytes
                                                       + qint64(k) * image->planeBytes);
                for (int x = 0; x < image->width; ++x)
                    row[x] = sampleAt(tile.x() + x, tile.y() + y, k);
            }
        tile.setImage(image, true);
    }
};

// The task system, unless the folder's main made it already: an application
// object, four cpu workers (CORES), the hub, the GUI requestor, the memory
// manager.
void startTasks()
{
    static int argc = 1;
    static char name[] = "bench_library";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance())
        new QCoreApplication(argc, argv);
    if (!ResourceManager::cpu()) {
        if (!qEnvironmentVariableIsSet("CORES"))
            qputenv("CORES", "4");
        new ResourceManager();
    }
    AssetHub::instance();
    GuiRequestor::instance();
    MemoryManager::instance();
}

struct Picture {
    Picture()
    {
        startTasks();
        pipeline.addFilter(&stage, ImagePipeline::eEnd, QString());
        pipeline.numberSteps();
        stack = AssetPtr<TileStack>(new TileStack(pipeline, nullptr, nullptr, 0, false));
        tiles = stack->tilesIn(QRect(0, 0, kWidth, kHeight));
        std::thread([this] {
            for (const AssetPtr<StackTile>& tile : tiles) {
                AutoUser user;
                tile->waitBlock(user);
            }
        }).join();
    }
    PictureStage stage;
    ImagePipeline pipeline;
    AssetPtr<TileStack> stack;
    QList<AssetPtr<StackTile>> tiles;
};

Picture& picture()
{
    static Picture* p = new Picture;
    return *p;
}

int runOutput(OutputAsset* output)
{
    int code = -1;
    std::thread([&] {
        AutoUser user;
        code = output->waitBlock(user);
    }).join();
    return code;
}

void jpegOutput(benchmark::State& state, int quality)
{
    Picture& p = picture();
    qint64 bytes = 0;
    for (auto _ : state) {
        AssetPtr<JpegOutputAsset> output(new JpegOutputAsset(BaseAssetPtr()));
        output->setImage(p.stack);
        output->quality = quality;
        if (runOutput(output.get()) != 0)
            state.SkipWithError("output failed");
        bytes = output->size();
    }
    state.counters["bytes"] = double(bytes);
}

void BM_JpegOutput444(benchmark::State& state)
{
    jpegOutput(state, 85);
}
BENCHMARK(BM_JpegOutput444)->UseRealTime()->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);

void BM_JpegOutput420(benchmark::State& state)
{
    jpegOutput(state, 84);
}
BENCHMARK(BM_JpegOutput420)->UseRealTime()->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);

// The same pixels as one 8-bit RGB buffer (the high bytes the output takes).
const std::vector<unsigned char>& rgb8()
{
    static const std::vector<unsigned char> pixels = [] {
        std::vector<unsigned char> out(size_t(kWidth) * kHeight * 3);
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
                for (int k = 0; k < 3; ++k)
                    out[(size_t(y) * kWidth + x) * 3 + k] = static_cast<unsigned char>(sampleAt(x, y, k) >> 8);
        return out;
    }();
    return pixels;
}

#ifdef ZANDREL_HAVE_TURBOJPEG
void turbo(benchmark::State& state, int quality, int sampling)
{
    const std::vector<unsigned char>& pixels = rgb8();
    tjhandle handle = tjInitCompress();
    unsigned long size = 0;
    for (auto _ : state) {
        unsigned char* jpeg = nullptr;
        size = 0;
        if (tjCompress2(handle, pixels.data(), kWidth, 0, kHeight, TJPF_RGB, &jpeg, &size, sampling, quality, 0) != 0)
            state.SkipWithError(tjGetErrorStr2(handle));
        tjFree(jpeg);
    }
    tjDestroy(handle);
    state.counters["bytes"] = double(size);
}

void BM_TurboJpeg444(benchmark::State& state)
{
    turbo(state, 85, TJSAMP_444);
}
BENCHMARK(BM_TurboJpeg444)->UseRealTime()->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);

void BM_TurboJpeg420(benchmark::State& state)
{
    turbo(state, 84, TJSAMP_420);
}
BENCHMARK(BM_TurboJpeg420)->UseRealTime()->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);
#else
ZANDREL_MISSING_ANCHOR(BM_TurboJpegAnchor, "libturbojpeg");
#endif

// A floor beside the anchor: one read of the image's 16-bit tiles, every
// sample of every plane, which any output of them pays before it converts
// (the anchor reads 8-bit interleaved pixels, half the bytes).
void BM_ReadTiles16(benchmark::State& state)
{
    Picture& p = picture();
    for (auto _ : state) {
        // Folded sixteen bytes at a time: the read, not the arithmetic, is
        // what is timed.
        __m128i fold = _mm_setzero_si128();
        for (const AssetPtr<StackTile>& tile : p.tiles) {
            const BImage& image = *tile->image();
            const int vectors = image.width * 2 / 16;
            for (int k = 0; k < 3; ++k)
                for (int y = 0; y < image.height; ++y) {
                    const auto* row = reinterpret_cast<const __m128i*>(image.origin8 + qint64(y) * image.rowBytes
                                                                       + qint64(k) * image.planeBytes);
                    for (int v = 0; v < vectors; ++v)
                        fold = _mm_xor_si128(fold, _mm_loadu_si128(row + v));
                }
        }
        benchmark::DoNotOptimize(fold);
    }
}
BENCHMARK(BM_ReadTiles16)->UseRealTime()->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);

// The other part of that floor: libjpeg's own encode of ready luma and
// chroma (halved both ways at 4:2:0) at the output's settings (quality 84 or
// 85, the fast transform), fed as raw data, so without any conversion of
// its own. With one read of the tiles it is the least an output of them
// costs.
struct RawPlanes {
    int lumaWidth, lumaHeight, chromaWidth, chromaHeight;
    std::vector<unsigned char> bytes;
};

// The usual full-range conversion, each plane's edges repeated into whole
// blocks; halved chroma is the mean of each 2 x 2 block.
RawPlanes makeRawPlanes(int halving)
{
    const std::vector<unsigned char>& pixels = rgb8();
    const int mcu = 8 * halving;
    RawPlanes planes;
    planes.lumaWidth = (kWidth + mcu - 1) / mcu * mcu;
    planes.lumaHeight = (kHeight + mcu - 1) / mcu * mcu;
    planes.chromaWidth = planes.lumaWidth / halving;
    planes.chromaHeight = planes.lumaHeight / halving;
    const size_t lumaBytes = size_t(planes.lumaWidth) * planes.lumaHeight;
    const size_t chromaBytes = size_t(planes.chromaWidth) * planes.chromaHeight;
    planes.bytes.resize(lumaBytes + 2 * chromaBytes);
    auto at = [&](int x, int y, int k) {
        x = std::min(x, kWidth - 1);
        y = std::min(y, kHeight - 1);
        return int(pixels[(size_t(y) * kWidth + x) * 3 + k]);
    };
    for (int y = 0; y < planes.lumaHeight; ++y)
        for (int x = 0; x < planes.lumaWidth; ++x)
            planes.bytes[size_t(y) * planes.lumaWidth + x] =
                (unsigned char)((19595 * at(x, y, 0) + 38470 * at(x, y, 1) + 7471 * at(x, y, 2) + 32768) >> 16);
    unsigned char* cb = planes.bytes.data() + lumaBytes;
    unsigned char* cr = cb + chromaBytes;
    for (int y = 0; y < planes.chromaHeight; ++y)
        for (int x = 0; x < planes.chromaWidth; ++x) {
            int m[3];
            for (int k = 0; k < 3; ++k) {
                int sum = 0;
                for (int dy = 0; dy < halving; ++dy)
                    for (int dx = 0; dx < halving; ++dx)
                        sum += at(halving * x + dx, halving * y + dy, k);
                const int count = halving * halving;
                m[k] = (sum + count / 2) / count;
            }
            cb[size_t(y) * planes.chromaWidth + x] =
                (unsigned char)std::clamp((-11059 * m[0] - 21709 * m[1] + 32768 * m[2] + (128 << 16) + 32768) >> 16, 0, 255);
            cr[size_t(y) * planes.chromaWidth + x] =
                (unsigned char)std::clamp((32768 * m[0] - 27439 * m[1] - 5329 * m[2] + (128 << 16) + 32768) >> 16, 0, 255);
        }
    return planes;
}

void libjpegRaw(benchmark::State& state, const RawPlanes& planes, int quality, int halving)
{
    const unsigned char* luma = planes.bytes.data();
    const unsigned char* cb = luma + size_t(planes.lumaWidth) * planes.lumaHeight;
    const unsigned char* cr = cb + size_t(planes.chromaWidth) * planes.chromaHeight;
    const int mcu = 8 * halving;
    unsigned long size = 0;
    for (auto _ : state) {
        jpeg_compress_struct coder;
        jpeg_error_mgr error;
        coder.err = jpeg_std_error(&error);
        jpeg_create_compress(&coder);
        unsigned char* out = nullptr;
        size = 0;
        jpeg_mem_dest(&coder, &out, &size);
        coder.image_width = kWidth;
        coder.image_height = kHeight;
        coder.input_components = 3;
        coder.in_color_space = JCS_RGB;
        jpeg_set_defaults(&coder);
        jpeg_set_quality(&coder, quality, TRUE);
        coder.dct_method = JDCT_IFAST;
        coder.raw_data_in = TRUE;
        if (halving == 1) {
            coder.comp_info[0].h_samp_factor = 1;
            coder.comp_info[0].v_samp_factor = 1;
        }
        jpeg_start_compress(&coder, TRUE);
        JSAMPROW rows[3][16];
        for (int y = 0; y < planes.lumaHeight; y += mcu) {
            for (int r = 0; r < mcu; ++r)
                rows[0][r] = const_cast<JSAMPROW>(luma + size_t(y + r) * planes.lumaWidth);
            for (int r = 0; r < 8; ++r) {
                rows[1][r] = const_cast<JSAMPROW>(cb + size_t(y / halving + r) * planes.chromaWidth);
                rows[2][r] = const_cast<JSAMPROW>(cr + size_t(y / halving + r) * planes.chromaWidth);
            }
            JSAMPARRAY group[3] = {rows[0], rows[1], rows[2]};
            jpeg_write_raw_data(&coder, group, JDIMENSION(mcu));
        }
        jpeg_finish_compress(&coder);
        jpeg_destroy_compress(&coder);
        std::free(out);
    }
    state.counters["bytes"] = double(size);
}

void BM_LibjpegRaw420(benchmark::State& state)
{
    static const RawPlanes planes = makeRawPlanes(2);
    libjpegRaw(state, planes, 84, 2);
}
BENCHMARK(BM_LibjpegRaw420)->UseRealTime()->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);

void BM_LibjpegRaw444(benchmark::State& state)
{
    static const RawPlanes planes = makeRawPlanes(1);
    libjpegRaw(state, planes, 85, 1);
}
BENCHMARK(BM_LibjpegRaw444)->UseRealTime()->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);

void BM_TiffOutput16(benchmark::State& state)
{
    Picture& p = picture();
    QTemporaryDir dir;
    for (auto _ : state) {
        AssetPtr<TiffOutputAsset> output(new TiffOutputAsset(BaseAssetPtr()));
        output->setImage(p.stack);
        output->sixteenBits = true;
        output->overwriteAllowed = true;
        output->outputPath = BString(dir.filePath(QStringLiteral("out.tif")));
        if (runOutput(output.get()) != 0)
            state.SkipWithError("output failed");
    }
}
BENCHMARK(BM_TiffOutput16)->UseRealTime()->Unit(benchmark::kMillisecond);

// The anchor: the same rows written with TIFFWriteScanline, nothing else.
void BM_TiffScanlines16(benchmark::State& state)
{
    QTemporaryDir dir;
    static const std::vector<quint16> pixels = [] {
        std::vector<quint16> out(size_t(kWidth) * kHeight * 3);
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
                for (int k = 0; k < 3; ++k)
                    out[(size_t(y) * kWidth + x) * 3 + k] = sampleAt(x, y, k);
        return out;
    }();
    const QByteArray path = QFile::encodeName(dir.filePath(QStringLiteral("bare.tif")));
    for (auto _ : state) {
        TIFF* tif = TIFFOpen(path.constData(), "wl");
        TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, kWidth);
        TIFFSetField(tif, TIFFTAG_IMAGELENGTH, kHeight);
        TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 16);
        TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 3);
        TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 1);
        for (int y = 0; y < kHeight; ++y)
            TIFFWriteScanline(tif, const_cast<quint16*>(pixels.data()) + size_t(y) * kWidth * 3, uint32_t(y), 0);
        TIFFClose(tif);
    }
}
BENCHMARK(BM_TiffScanlines16)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace
