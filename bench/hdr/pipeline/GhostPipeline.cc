// The automatic ghost detection as a process of its own, so that its time
// and peak memory can be measured beside another ghost-mask tool (see
// compare-ghost.sh):
//   bench_hdr_ghost make <folder> <frames>   writes g0.tif … g<n-1>.tif:
//       6000 × 4000, 16 bits, -2 … +2 EV, a textured disc 1.5 stops brighter
//       than the background that moves 300 pixels to the right per frame
//   bench_hdr_ghost run <folder> <frames>    reads them and runs the
//       detection; read and detection times to standard error
#include "app/images/CancellableFile.h"
#include "app/images/HDRImageWriter.h"
#include "app/merge/ImageAutoBrushEngine.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QStringList>

#include <tiffio.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>

namespace {

constexpr int GhostWidth = 6000;
constexpr int GhostHeight = 4000;

double ghostSrgb(double e)
{
    return e <= 0.0031308 ? 12.92 * e : 1.055 * std::pow(e, 1 / 2.4) - 0.055;
}

void makeGhostFrames(QString const& folder, int frames)
{
    std::mt19937 random(5);
    std::uniform_int_distribution<int> noise(-256, 256);
    // The sRGB code of every radiance step, so that writing 72 million
    // samples stays quick: radiance is quantised to 1/4096 of the range.
    for (int k = 0; k < frames; ++k) {
        const double time = std::pow(2.0, -2.0 + 4.0 * k / (frames - 1));
        std::vector<unsigned short> code(16384);
        for (std::size_t i = 0; i < code.size(); ++i)
            code[i] = static_cast<unsigned short>(
                std::clamp(std::round(65535.0 * ghostSrgb(std::min(1.0, i / 4096.0 * time))), 0.0, 65535.0));
        HDRImage image(GhostWidth, GhostHeight, Format16Bit);
        const double cx = 1500 + 300.0 * k, cy = 2000, r = 600;
        for (int y = 0; y < GhostHeight; ++y) {
            auto* row = reinterpret_cast<unsigned short*>(image.scanLine(y));
            const double vy = std::cos(y * 0.013);
            for (int x = 0; x < GhostWidth; ++x) {
                const double dx = x - cx, dy = y - cy;
                const bool disc = dx * dx + dy * dy <= r * r;
                double radiance = 0.12 * (1.0 + 0.35 * std::sin(x * 0.011) * vy);
                if (disc)
                    radiance *= 2.83 * (1.0 + 0.25 * std::sin(x * 0.05 + y * 0.03));
                for (int c = 0; c < 3; ++c) {
                    const std::size_t i = std::min<std::size_t>(code.size() - 1, std::size_t(radiance * (1.0 - 0.12 * c) * 4096));
                    row[3 * x + c] = static_cast<unsigned short>(std::clamp(int(code[i]) + noise(random), 0, 65535));
                }
            }
        }
        CancellableFile file(QStringLiteral("%1/g%2.tif").arg(folder).arg(k));
        HDRImageWriter writer;
        writer.setBps(16);
        writer.write(image, &file);
    }
}

// The program's reader turns TIFF files into 8-bit images; the detection's
// 16-bit path is measured on the samples as written, read with libtiff.
HDRImage readGhostFrame(QString const& path)
{
    TIFF* tiff = TIFFOpen(path.toLocal8Bit().constData(), "r");
    if (!tiff)
        return HDRImage();
    uint32_t w = 0, h = 0;
    uint16_t spp = 0, bps = 0;
    TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &w);
    TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &h);
    TIFFGetField(tiff, TIFFTAG_SAMPLESPERPIXEL, &spp);
    TIFFGetField(tiff, TIFFTAG_BITSPERSAMPLE, &bps);
    HDRImage image;
    if (bps == 16 && spp == 3) {
        image = HDRImage(int(w), int(h), Format16Bit);
        for (uint32_t y = 0; y < h; ++y)
            TIFFReadScanline(tiff, image.scanLine(int(y)), y, 0);
    }
    TIFFClose(tiff);
    return image;
}

int runGhostDetection(QString const& folder, int frames)
{
    QElapsedTimer timer;
    timer.start();
    QList<HDRImage> images;
    for (int k = 0; k < frames; ++k) {
        images.append(readGhostFrame(QStringLiteral("%1/g%2.tif").arg(folder).arg(k)));
        if (images.back().isNull()) {
            std::fprintf(stderr, "cannot read frame %d as 16-bit RGB\n", k);
            return 1;
        }
    }
    const double readMs = double(timer.nsecsElapsed()) / 1e6;
    timer.restart();
    const QList<PreviewBrushData> masks = ImageAutoBrushEngine().apply(images, nullptr);
    const double detectMs = double(timer.nsecsElapsed()) / 1e6;
    long marked = 0;
    for (PreviewBrushData const& record : masks) {
        auto const* mask = record.removeSectionMask();
        for (int y = 0; y < mask->height(); ++y)
            for (int x = 0; x < mask->width(); ++x)
                marked += mask->data()[y * mask->stride() + x] != 0;
    }
    std::fprintf(stderr, "frames %d (%d-bit as read): read %.0f ms, detect %.0f ms, %ld pixels marked\n", frames,
                 images.front().isHDRImage() ? 16 : 8, readMs, detectMs, marked);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() == 4 && args[1] == QLatin1String("make")) {
        makeGhostFrames(args[2], args[3].toInt());
        return 0;
    }
    if (args.size() == 4 && args[1] == QLatin1String("run"))
        return runGhostDetection(args[2], args[3].toInt());
    std::fprintf(stderr, "usage: bench_hdr_ghost make|run <folder> <frames>\n");
    return 2;
}
