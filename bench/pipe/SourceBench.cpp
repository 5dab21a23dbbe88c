// One full decoding pass of a 6000 x 4000 master into the source tiles of a
// stack: a 16-bit RGB TIFF through the TIFF renderer against a plain
// TIFFReadScanline loop over the same file, and a quality-92 JPEG through the
// JPEG renderer against libjpeg-turbo decoding the same bytes into an image
// it keeps (BM_JpegLibraryDecodeIntoImage; BM_JpegLibraryDecode, row by row
// into one row, is the decode alone, which keeps nothing).
// CPU time is the whole process's (the pass runs on helper threads). Each
// pass also reports the process's peak resident memory, which is the pass's
// own only in a process that runs nothing else: bench/run memory.
#include "BenchTasks.h"

#include "image/IoDataAsset.h"
#include "pipe/engine/ImagePipeline.h"
#include "pipe/engine/JpegSource.h"
#include "pipe/engine/PipeSettings.h"
#include "pipe/engine/TileStack.h"
#include "pipe/engine/TiffSource.h"
#include "tasks/threads/TMMangler.h"
#include "tasks/threads/TMWaitList.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <tiffio.h>

#include <cstdio>
#include <cstdlib>
#include <jpeglib.h>

#include <thread>
#include <vector>

namespace {

constexpr int kWidth = 6000;
constexpr int kHeight = 4000;

double peakMegabytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

quint16 sampleAt(int x, int y, int k)
{
    return quint16(x * 7 + y * 13 + k * 1000);
}

const QString& tiffPath()
{
    static QTemporaryDir dir;
    static const QString path = [] {
        const QString file = dir.filePath(QStringLiteral("master.tif"));
        TIFF* tiff = TIFFOpen(file.toLocal8Bit().constData(), "w");
        TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, quint32(kWidth));
        TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, quint32(kHeight));
        TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, quint16(16));
        TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, quint16(3));
        TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, quint16(PHOTOMETRIC_RGB));
        TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, quint16(PLANARCONFIG_CONTIG));
        TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, quint32(16));
        std::vector<quint16> row(size_t(kWidth) * 3);
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x)
                for (int k = 0; k < 3; ++k)
                    row[size_t(x * 3 + k)] = sampleAt(x, y, k);
            TIFFWriteScanline(tiff, row.data(), quint32(y), 0);
        }
        TIFFClose(tiff);
        return file;
    }();
    return path;
}

const QByteArray& jpegBytes()
{
    static const QByteArray bytes = [] {
        jpeg_compress_struct coder;
        jpeg_error_mgr error;
        coder.err = jpeg_std_error(&error);
        jpeg_create_compress(&coder);
        unsigned char* out = nullptr;
        unsigned long size = 0;
        jpeg_mem_dest(&coder, &out, &size);
        coder.image_width = kWidth;
        coder.image_height = kHeight;
        coder.input_components = 3;
        coder.in_color_space = JCS_RGB;
        jpeg_set_defaults(&coder);
        jpeg_set_quality(&coder, 92, TRUE);
        jpeg_start_compress(&coder, TRUE);
        std::vector<unsigned char> row(size_t(kWidth) * 3);
        while (coder.next_scanline < coder.image_height) {
            const int y = int(coder.next_scanline);
            for (int x = 0; x < kWidth; ++x)
                for (int k = 0; k < 3; ++k)
                    row[size_t(x * 3 + k)] = (unsigned char)(sampleAt(x, y, k) >> 6);
            JSAMPROW pointer = row.data();
            jpeg_write_scanlines(&coder, &pointer, 1);
        }
        jpeg_finish_compress(&coder);
        QByteArray made(reinterpret_cast<const char*>(out), int(size));
        std::free(out);
        jpeg_destroy_compress(&coder);
        return made;
    }();
    return bytes;
}

class ReadyAsset : public Asset
{
public:
    ReadyAsset() : Asset(BaseAssetPtr(), Asset::s_allocator) {}
    bool valid() override { return true; }
    TMReturnStatus run() override
    {
        waitList()->lock();
        return TMReturnStatus(TMReturnStatus::Done, waitList());
    }
};

class BenchData : public IoDataAsset
{
public:
    explicit BenchData(const QByteArray& bytes) : IoDataAsset(BaseAssetPtr(), Asset::s_allocator)
    {
        data().allocate(quint64(bytes.size()), -1);
        data().copy(reinterpret_cast<const unsigned char*>(bytes.constData()), quint64(bytes.size()));
        setValid(true);
    }
};

class MasterVersion : public PipeVersion
{
public:
    QString cameraName() const override { return QStringLiteral("GenericTiff"); }
    BaseAssetPtr cameraReader() const override { return BaseAssetPtr(reader); }
    BaseAssetPtr exifAsset() const override { return BaseAssetPtr(exif); }
    ProcessingSettings* processingSettingsAcquire() override { return nullptr; }
    QString filePathName() const override { return tiffPath(); }
    QSize mipSize(int) const override { return QSize(kWidth, kHeight); }

    AssetPtr<ReadyAsset> reader{new ReadyAsset};
    AssetPtr<ReadyAsset> exif{new ReadyAsset};
};

// Asks for the bottom-right tile urgently (the pass fills the whole grid on
// the way) and waits for the renderer to finish. The wait sleeps on the
// renderer's list, which every run of it that ends wakes: polling the
// renderer every 200 microseconds cost about 250 wake-ups a pass, whose
// processor time the process's clock charged to the pass (a millisecond
// or more of a JPEG pass's) though the anchors pay nothing like it.
void renderAll(const AssetPtr<TileStack>& stack, Renderer* renderer)
{
    const QSize size = stack->size();
    const int column = (size.width() - 1) / 256, row = (size.height() - 1) / 256;
    AssetPtr<StackTile> tile = stack->getCachedBuffer(0, column, row);
    tile->waitList()->lock();
    tile->waitList()->setPriorityFloor(100000);
    tile->waitList()->unlock();
    tile->updatePriority();
    renderer->queueTile(column, row);
    // No spin before the sleep: the pass takes tens of milliseconds.
    TMMangler::GuiSpinLimit noSpin(0);
    TMWaitList* list = renderer->waitList();
    list->lock();
    // The renderer leaves the queue under its list's lock, just before the
    // list is woken, so a renderer still queued here wakes this thread.
    while (renderer->isQueued()) {
        if (!TMMangler::instance()->block(list)) {
            list->unlock();
            std::this_thread::sleep_for(std::chrono::microseconds(200));
            list->lock();
        }
    }
    list->unlock();
}

// Passes before the clock runs, until the process stops taking fresh
// memory: the stacks of the first passes stay in the tile cache, so each
// takes new pages until the cache is full and starts to reuse its own. A
// first touch of a page costs far more than the copy into it (tens of
// microseconds on a busy virtual machine), so without this the first
// iterations measured the page faults, and a slow one (a loaded machine)
// never got past them.
template <class Pass>
void warmUpPasses(benchmark::State& state, Pass pass)
{
    double before = peakMegabytes();
    for (int i = 0; i < 12; ++i) {
        if (!pass()) {
            state.SkipWithError("the pass failed");
            return;
        }
        const double now = peakMegabytes();
        if (now < before * 1.02)
            return;
        before = now;
    }
}

void BM_TiffPass(benchmark::State& state)
{
    benchWorkers();
    tiffPath();
    TiffSrcFilter source;
    ImagePipeline pipeline;
    pipeline.addFilter(&source, ImagePipeline::eEnd, QString());
    pipeline.numberSteps();
    static MasterVersion version;
    const auto pass = [&] {
        AssetPtr<TileStack> stack(new TileStack(pipeline, nullptr, &version, 0, false));
        auto* renderer = new TiffRenderer(stack);
        stack->addChildAsset(QStringLiteral("TiffRenderer"), BaseAssetPtr(renderer));
        renderAll(stack, renderer);
        return stack->getCachedBuffer(0, 0, 0)->valid();
    };
    warmUpPasses(state, pass);
    for (auto _ : state) {
        if (!pass())
            state.SkipWithError("the pass failed");
    }
    state.counters["peakMB"] = peakMegabytes();
}
BENCHMARK(BM_TiffPass)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();

void BM_TiffScanlines(benchmark::State& state)
{
    const QString path = tiffPath();
    std::vector<quint16> row(size_t(kWidth) * 3);
    for (auto _ : state) {
        TIFF* tiff = TIFFOpen(path.toLocal8Bit().constData(), "rm");
        for (int y = 0; y < kHeight; ++y)
            TIFFReadScanline(tiff, row.data(), quint32(y), 0);
        benchmark::DoNotOptimize(row.data());
        TIFFClose(tiff);
    }
}
BENCHMARK(BM_TiffScanlines)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();

// The floor of any pass that keeps the image: the same read with every row
// landing in a whole-image buffer (touched before the clock runs), so the
// samples are written out to memory once, as a pass's tiles must be. The
// anchor's one row stays in the cache, and an uncompressed file's read is
// little more than that write.
void BM_TiffScanlinesIntoImage(benchmark::State& state)
{
    const QString path = tiffPath();
    const size_t rowSamples = size_t(kWidth) * 3;
    std::vector<quint16> image(rowSamples * kHeight, 1);
    for (auto _ : state) {
        TIFF* tiff = TIFFOpen(path.toLocal8Bit().constData(), "rm");
        for (int y = 0; y < kHeight; ++y)
            TIFFReadScanline(tiff, image.data() + size_t(y) * rowSamples, quint32(y), 0);
        benchmark::DoNotOptimize(image.data());
        TIFFClose(tiff);
    }
}
BENCHMARK(BM_TiffScanlinesIntoImage)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();

void BM_JpegPass(benchmark::State& state)
{
    benchWorkers();
    const QByteArray& bytes = jpegBytes();
    JpegSrcFilter source;
    ImagePipeline pipeline;
    pipeline.addFilter(&source, ImagePipeline::eEnd, QString());
    pipeline.numberSteps();
    AssetPtr<IoDataAsset> data(new BenchData(bytes));
    const auto pass = [&] {
        AssetPtr<TileStack> stack(new TileStack(
            pipeline, new SimpleJpegExtraPipeSettings(QSize(kWidth, kHeight)), nullptr, 0, false));
        auto* renderer = new JpegRenderer(stack, 0, data);
        stack->addChildAsset(QStringLiteral("JpegRenderer"), BaseAssetPtr(renderer));
        renderAll(stack, renderer);
        return stack->getCachedBuffer(0, 0, 0)->valid();
    };
    warmUpPasses(state, pass);
    for (auto _ : state) {
        if (!pass())
            state.SkipWithError("the pass failed");
    }
    state.counters["peakMB"] = peakMegabytes();
}
BENCHMARK(BM_JpegPass)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();

void BM_JpegLibraryDecode(benchmark::State& state)
{
    const QByteArray& bytes = jpegBytes();
    std::vector<unsigned char> row(size_t(kWidth) * 3);
    for (auto _ : state) {
        jpeg_decompress_struct decoder;
        jpeg_error_mgr error;
        decoder.err = jpeg_std_error(&error);
        jpeg_create_decompress(&decoder);
        jpeg_mem_src(&decoder, reinterpret_cast<const unsigned char*>(bytes.constData()),
                     (unsigned long)bytes.size());
        jpeg_read_header(&decoder, TRUE);
        decoder.out_color_space = JCS_RGB;
        jpeg_start_decompress(&decoder);
        while (decoder.output_scanline < decoder.output_height) {
            JSAMPROW pointer = row.data();
            jpeg_read_scanlines(&decoder, &pointer, 1);
        }
        jpeg_finish_decompress(&decoder);
        jpeg_destroy_decompress(&decoder);
        benchmark::DoNotOptimize(row.data());
    }
    state.counters["peakMB"] = peakMegabytes();
}
BENCHMARK(BM_JpegLibraryDecode)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();

// The JPEG pass's peer: the same decode with every row landing in a
// whole-image buffer the caller keeps, so the pixels are written out to
// memory once, as a pass's tiles must be. The decode into one row never
// leaves the processor's cache: it ran 1 to 3 ms (3 to 6 %) short of this
// one, and on a busy machine it does not share the memory bus the pass must
// use. The buffer is touched before the clock runs, as the pass's tiles
// come from blocks earlier passes faulted in (a few page faults a pass once
// warm).
void BM_JpegLibraryDecodeIntoImage(benchmark::State& state)
{
    const QByteArray& bytes = jpegBytes();
    std::vector<unsigned char> image(size_t(kWidth) * kHeight * 3, 1);
    std::vector<JSAMPROW> rowPointers(static_cast<size_t>(kHeight));
    for (int y = 0; y < kHeight; ++y)
        rowPointers[size_t(y)] = image.data() + size_t(y) * kWidth * 3;
    for (auto _ : state) {
        jpeg_decompress_struct decoder;
        jpeg_error_mgr error;
        decoder.err = jpeg_std_error(&error);
        jpeg_create_decompress(&decoder);
        jpeg_mem_src(&decoder, reinterpret_cast<const unsigned char*>(bytes.constData()),
                     (unsigned long)bytes.size());
        jpeg_read_header(&decoder, TRUE);
        decoder.out_color_space = JCS_RGB;
        jpeg_start_decompress(&decoder);
        while (decoder.output_scanline < decoder.output_height)
            jpeg_read_scanlines(&decoder, &rowPointers[decoder.output_scanline], 1);
        jpeg_finish_decompress(&decoder);
        jpeg_destroy_decompress(&decoder);
        benchmark::DoNotOptimize(image.data());
    }
    state.counters["peakMB"] = peakMegabytes();
}
BENCHMARK(BM_JpegLibraryDecodeIntoImage)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();

} // namespace
