// Encoding a finished 6000 x 4000 image through the output assets: a JPEG
// at quality 85 (4:4:4) and 84 (4:2:0) against libjpeg-turbo's tjCompress2 on
// the same 8-bit RGB pixels and settings, and a 16-bit TIFF against a bare
// TIFFWriteScanline loop of the same rows. The tiles are rendered before
// timing starts, so the figures are the encoders' (turning tiles into lines
// included).
#include "image/BImage.h"
#include "image/TileSize.h"
#include "library/JpegOutputAsset.h"
#include "library/TiffOutputAsset.h"
#include "pipe/ImagePipeline.h"
#include "pipe/PipeFilter.h"
#include "pipe/PipeSettings.h"
#include "pipe/StackTile.h"
#include "pipe/TileStack.h"
#include "tasks/AssetHub.h"
#include "tasks/AutoUser.h"
#include "tasks/GuiRequestor.h"
#include "tasks/MemoryManager.h"
#include "tasks/ResourceManager.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include "BenchAnchor.h"

#include <benchmark/benchmark.h>

#include <thread>
#include <vector>

#include <tiffio.h>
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
BENCHMARK(BM_JpegOutput444)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_JpegOutput420(benchmark::State& state)
{
    jpegOutput(state, 84);
}
BENCHMARK(BM_JpegOutput420)->UseRealTime()->Unit(benchmark::kMillisecond);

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
BENCHMARK(BM_TurboJpeg444)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_TurboJpeg420(benchmark::State& state)
{
    turbo(state, 84, TJSAMP_420);
}
BENCHMARK(BM_TurboJpeg420)->UseRealTime()->Unit(benchmark::kMillisecond);
#else
ZANDREL_MISSING_ANCHOR(BM_TurboJpegAnchor, "libturbojpeg");
#endif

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
