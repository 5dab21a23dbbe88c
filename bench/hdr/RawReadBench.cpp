// Reading a 6000 x 4000 test DNG through HDRImageReader, next to LibRaw's own
// open + unpack + process + memory image of the same file with the same
// settings (automatic and camera white balance both asked for, as the reader
// does) and a plain read of the file's bytes (the floor), in one run; and
// the 16-to-8-bit preview of the decoded image next to a plain read of its
// buffer.
#include "RawTestFiles.h"

#include "app/images/HDRImageReader.h"
#include "app/images/HDRPreviewImage.h"

#include <QFile>
#include <QTemporaryDir>

#include <libraw/libraw.h>

#include <benchmark/benchmark.h>

#include <numeric>

namespace {

QString const& dngPath()
{
    static QTemporaryDir dir;
    static QString path = [] {
        hdrtest::TestDng dng;
        dng.width = 6000;
        dng.height = 4000;
        QString p = dir.filePath(QStringLiteral("large.dng"));
        hdrtest::writeFile(p, hdrtest::dngBytes(dng));
        return p;
    }();
    return path;
}

void BM_ReaderRaw(benchmark::State& state)
{
    HDRImageReader reader;
    for (auto _ : state) {
        CancellableFile file(dngPath());
        HDRImage image = reader.read(&file);
        benchmark::DoNotOptimize(image.constBits());
    }
}

void BM_LibRawOwnProcessing(benchmark::State& state)
{
    const QByteArray name = dngPath().toUtf8();
    for (auto _ : state) {
        LibRaw raw;
        raw.imgdata.params.output_bps = 16;
        raw.imgdata.params.output_color = 1;
        raw.imgdata.params.use_camera_wb = 1;
        raw.imgdata.params.use_auto_wb = 1;  // the reader asks for both, as its callers do
        raw.imgdata.params.use_camera_matrix = 1;
        raw.imgdata.params.user_qual = 3;
        raw.imgdata.params.bright = 2;
        raw.imgdata.params.no_auto_bright = 1;
        raw.open_file(name.constData());
        raw.unpack();
        raw.dcraw_process();
        int error = 0;
        libraw_processed_image_t* image = raw.dcraw_make_mem_image(&error);
        benchmark::DoNotOptimize(image);
        LibRaw::dcraw_clear_mem(image);
    }
}

void BM_DngFileRead(benchmark::State& state)
{
    for (auto _ : state) {
        QFile file(dngPath());
        file.open(QIODevice::ReadOnly);
        QByteArray bytes = file.readAll();
        benchmark::DoNotOptimize(bytes.constData());
    }
}

HDRImage const& decoded()
{
    static HDRImage image = [] {
        HDRImageReader reader;
        CancellableFile file(dngPath());
        return reader.read(&file);
    }();
    return image;
}

void BM_Preview16To8(benchmark::State& state)
{
    HDRImage const& image = decoded();
    HDRPreviewImage preview;
    preview << image;  // the preview's buffer is made once, as in an edit loop
    for (auto _ : state) {
        preview << image;
        benchmark::DoNotOptimize(preview.constBits());
    }
}

void BM_PlainBufferRead(benchmark::State& state)
{
    HDRImage const& image = decoded();
    const size_t words = size_t(image.imageRawSize().width()) * size_t(image.height()) / 8;
    auto const* data = reinterpret_cast<quint64 const*>(image.constBits());
    for (auto _ : state) {
        quint64 sum = std::accumulate(data, data + words, quint64(0));
        benchmark::DoNotOptimize(sum);
    }
}

} // namespace

BENCHMARK(BM_ReaderRaw)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_LibRawOwnProcessing)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_DngFileRead)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_Preview16To8)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_PlainBufferRead)->Unit(benchmark::kMillisecond)->Iterations(10);
