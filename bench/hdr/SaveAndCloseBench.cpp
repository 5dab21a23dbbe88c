// "Save and close" of a 6000 x 4000 16-bit picture through the fine-tune
// step's saving task (the 8-bit preview, the file written beside its final
// name and renamed, the close request posted), as TIFF (argument 0) and as
// JPEG at Qt's default quality (argument 1), beside the anchors on the same
// pixels in the same run: Little CMS's 16- to 8-bit transform, then libtiff
// writing the rows with TIFFWriteScanline, or libjpeg-turbo's tjCompress2 at
// quality 75 (Qt's default) with the file written in one piece.
// Run with bench/run figures bench_hdr 'SaveAndClose|SaveAnchor' BM_SaveAnchor/0
// (and BM_SaveAnchor/1 for the JPEG ratio); medians of interleaved
// repetitions, process CPU beside wall; LOAD=3 for the run beside
// stress-ng --cpu 3.
#include "BenchAnchor.h"

#include "app/tasks/ProgressDelegate.h"
#include "app/controllers/finetune/FineTuneTaskCreators.h"
#include "app/images/HDRImage.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QScopedPointer>
#include <QTemporaryDir>

#include <lcms2.h>
#include <tiffio.h>
#if defined(ZANDREL_HAVE_TURBOJPEG)
#include <turbojpeg.h>
#endif

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace {

constexpr int kSaveWidth = 6000;
constexpr int kSaveHeight = 4000;

// Smooth light across the frame with fine texture on top, as a photo has:
// flat or random pictures would flatter or punish the JPEG coder.
HDRImage const& savePicture()
{
    static const HDRImage picture = [] {
        HDRImage image(kSaveWidth, kSaveHeight, Format16Bit);
        uint32_t noise = 12345;
        for (int y = 0; y < kSaveHeight; ++y) {
            auto* row = reinterpret_cast<uint16_t*>(image.scanLine(y));
            for (int x = 0; x < kSaveWidth; ++x) {
                noise = noise * 1664525u + 1013904223u;
                const int grain = int(noise >> 24) - 128;
                const double light = 0.5 + 0.4 * std::sin(x * 0.0011) * std::cos(y * 0.0017);
                for (int c = 0; c < 3; ++c) {
                    const double v = light * (0.8 + 0.1 * c) * 65535.0 + grain * 24;
                    row[3 * x + c] = uint16_t(v < 0 ? 0 : v > 65535 ? 65535 : v);
                }
            }
        }
        return image;
    }();
    return picture;
}

QString savePath(QTemporaryDir const& dir, int format)
{
    return dir.filePath(format == 0 ? QStringLiteral("save.tif") : QStringLiteral("save.jpg"));
}

void BM_SaveAndClose(benchmark::State& state)
{
    const int format = int(state.range(0));
    HDRImage const& picture = savePicture();
    QTemporaryDir dir;
    const QString path = savePath(dir, format);
    const QScopedPointer<ProgressDelegate> noProgress;
    for (auto _ : state) {
        Private::SavingRunningTask task(path, picture);
        task.onRunning(noProgress);
        state.PauseTiming();
        // The close request the task posts would end a real program.
        QCoreApplication::removePostedEvents(QCoreApplication::instance());
        const qint64 size = QFile(path).size();
        if (size <= 0) {
            state.SkipWithError("nothing was written");
            break;
        }
        QFile::remove(path);
        state.ResumeTiming();
    }
}

// Little CMS's 16- to 8-bit transform of the whole picture (sRGB to sRGB:
// only the depth changes, as in the program's preview).
std::vector<unsigned char> eightBitsWithLittleCms(HDRImage const& picture)
{
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    cmsHTRANSFORM transform = cmsCreateTransform(srgb, TYPE_RGB_16, srgb, TYPE_RGB_8, INTENT_PERCEPTUAL, 0);
    std::vector<unsigned char> out(std::size_t(picture.width()) * std::size_t(picture.height()) * 3);
    for (int y = 0; y < picture.height(); ++y)
        cmsDoTransform(transform, picture.constScanLine(y), out.data() + std::size_t(y) * std::size_t(picture.width()) * 3,
                       cmsUInt32Number(picture.width()));
    cmsDeleteTransform(transform);
    cmsCloseProfile(srgb);
    return out;
}

bool writeWithLibtiff(QString const& path, std::vector<unsigned char>& rgb, int width, int height)
{
    TIFF* tiff = TIFFOpen(QFile::encodeName(path).constData(), "w");
    if (!tiff)
        return false;
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, uint32_t(width));
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, uint32_t(height));
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, uint16_t(3));
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, uint16_t(8));
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, uint32_t(height));
    bool ok = true;
    for (int y = 0; ok && y < height; ++y)
        ok = TIFFWriteScanline(tiff, rgb.data() + std::size_t(y) * std::size_t(width) * 3, uint32_t(y), 0) == 1;
    TIFFClose(tiff);
    return ok;
}

#if defined(ZANDREL_HAVE_TURBOJPEG)
bool writeWithTurbojpeg(QString const& path, std::vector<unsigned char> const& rgb, int width, int height)
{
    tjhandle coder = tjInitCompress();
    unsigned char* jpeg = nullptr;
    unsigned long size = 0;
    const bool coded = coder && tjCompress2(coder, rgb.data(), width, 0, height, TJPF_RGB, &jpeg, &size, TJSAMP_420,
                                            75, 0) == 0;
    bool written = false;
    if (coded) {
        if (std::FILE* file = std::fopen(QFile::encodeName(path).constData(), "wb")) {
            written = std::fwrite(jpeg, 1, size, file) == size;
            written = std::fclose(file) == 0 && written;
        }
    }
    tjFree(jpeg);
    if (coder)
        tjDestroy(coder);
    return written;
}
#endif

void BM_SaveAnchor(benchmark::State& state)
{
    const int format = int(state.range(0));
#if !defined(ZANDREL_HAVE_TURBOJPEG)
    if (format == 1) {
        zandrelbench::failForMissingAnchor(state, "libturbojpeg");
        return;
    }
#endif
    HDRImage const& picture = savePicture();
    QTemporaryDir dir;
    const QString path = savePath(dir, format);
    for (auto _ : state) {
        std::vector<unsigned char> rgb = eightBitsWithLittleCms(picture);
        bool ok = false;
        if (format == 0)
            ok = writeWithLibtiff(path, rgb, picture.width(), picture.height());
#if defined(ZANDREL_HAVE_TURBOJPEG)
        else
            ok = writeWithTurbojpeg(path, rgb, picture.width(), picture.height());
#endif
        state.PauseTiming();
        if (!ok) {
            state.SkipWithError("the anchor could not write its file");
            break;
        }
        QFile::remove(path);
        state.ResumeTiming();
    }
}

BENCHMARK(BM_SaveAndClose)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();
BENCHMARK(BM_SaveAnchor)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();

} // namespace
