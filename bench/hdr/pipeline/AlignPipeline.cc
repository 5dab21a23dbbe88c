// The alignment as a process of its own, so that its time and peak memory
// can be measured beside another aligner (see compare-align.sh):
//   bench_hdr_align make <folder>             writes b0.tif, b1.tif, b2.tif:
//       6000 × 4000, 16 bits, −2/0/+2 EV, frames 0 and 2 moved by (12, −7)
//       and (−9.5, 5.25) against frame 1
//   bench_hdr_align run <folder> <method>     reads them and aligns with auto
//       crop (method 0 edges, 1 features); phase times to standard error
//   bench_hdr_align residual <folder> <method> aligns without crop and prints
//       each frame's residual shift against its reference's view
//   bench_hdr_align residual-files <f0> <f1> <f2> the same for frames that
//       another aligner wrote (reference: frame 0)
//   bench_hdr_align patch-make <folder> <w> <h> <dx> <dy> <degrees>
//       writes p0.tif (0 EV) and p1.tif (−2 EV, moved by the motion)
//   bench_hdr_align patches <folder> <w> <h> <dx> <dy> <degrees>
//       aligns them by features (reference p0) and prints the residual shift
//       of each patch of a 5 × 5 tiling, corners included
//   bench_hdr_align patch-files <w> <h> <dx> <dy> <degrees> <f0> <f1> the
//       same for two frames that another aligner wrote
#include "../../../tests/hdr/engine/AlignScene.h"

#include "app/images/CancellableFile.h"
#include "app/images/HDRImageReader.h"
#include "app/images/HDRImageWriter.h"
#include "app/merge/ImageAlignEngine.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QStringList>

#include <tiffio.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

constexpr int Width = 6000;
constexpr int Height = 4000;
const aligntest::Motion Motions[3] = {{12, -7, 0}, {0, 0, 0}, {-9.5, 5.25, 0}};
const double Evs[3] = {-2, 0, 2};

aligntest::Scene const& scene()
{
    static const aligntest::Scene s(Width, Height);
    return s;
}

void make(QString const& folder)
{
    for (int k = 0; k < 3; ++k) {
        auto frame = aligntest::expose<unsigned short>(scene().render(Motions[k]), Width, Height, Evs[k], 1, unsigned(k + 1));
        HDRImage image(Width, Height, Format16Bit);
        for (int y = 0; y < Height; ++y)
            std::memcpy(image.scanLine(y), frame->data() + std::ptrdiff_t(y) * frame->stride(), Width * 6);
        CancellableFile file(QStringLiteral("%1/b%2.tif").arg(folder).arg(k));
        HDRImageWriter writer;
        writer.setBps(16);
        writer.write(image, &file);
    }
}

QList<HDRImage> read(QString const& folder)
{
    QList<HDRImage> images;
    for (int k = 0; k < 3; ++k) {
        CancellableFile file(QStringLiteral("%1/b%2.tif").arg(folder).arg(k));
        HDRImageReader reader;
        images.append(reader.read(&file));
    }
    return images;
}

double lap(QElapsedTimer& timer)
{
    const double ms = double(timer.nsecsElapsed()) / 1e6;
    timer.restart();
    return ms;
}

int run(QString const& folder, int method)
{
    QElapsedTimer timer;
    timer.start();
    const QList<HDRImage> images = read(folder);
    const double readMs = lap(timer);
    const QList<HDRImage> aligned = ImageAlignEngine().align(images, ImageAlignEngine::AlignMethod(method), true, nullptr);
    const double alignMs = lap(timer);
    std::fprintf(stderr, "method %d (%d-bit as read): read %.0f ms, align with auto crop %.0f ms, crop %dx%d\n", method,
                 images.front().isHDRImage() ? 16 : 8, readMs, alignMs, aligned.front().width(),
                 aligned.front().height());
    return 0;
}

// 16-bit samples of an image (8-bit ones × 257).
std::unique_ptr<HDREngine::BaseData<unsigned short>> toData(HDRImage const& image)
{
    auto frame = std::make_unique<HDREngine::BaseData<unsigned short>>();
    frame->create(image.width(), image.height(), 3, true);
    for (int y = 0; y < image.height(); ++y) {
        unsigned short* out = frame->data() + std::ptrdiff_t(y) * frame->stride();
        if (image.isHDRImage()) {
            std::memcpy(out, image.constScanLine(y), std::size_t(image.width()) * 6);
            continue;
        }
        unsigned char const* in = image.constScanLine(y);
        for (int x = 0; x < image.width() * 3; ++x)
            out[x] = (unsigned short)(in[x] * 257);
    }
    return frame;
}

// A 16-bit RGB or RGBA TIFF as 3 channels; pixels with alpha 0 become black.
std::unique_ptr<HDREngine::BaseData<unsigned short>> readTiff(char const* path)
{
    TIFF* tiff = TIFFOpen(path, "r");
    if (!tiff)
        return nullptr;
    uint32_t w = 0, h = 0;
    uint16_t spp = 0, bps = 0;
    TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &w);
    TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &h);
    TIFFGetField(tiff, TIFFTAG_SAMPLESPERPIXEL, &spp);
    TIFFGetField(tiff, TIFFTAG_BITSPERSAMPLE, &bps);
    if (bps != 16 || spp < 3) {
        TIFFClose(tiff);
        return nullptr;
    }
    auto frame = std::make_unique<HDREngine::BaseData<unsigned short>>();
    frame->create(int(w), int(h), 3, true);
    std::vector<unsigned short> line(std::size_t(TIFFScanlineSize(tiff)) / 2 + 1);
    for (uint32_t y = 0; y < h; ++y) {
        TIFFReadScanline(tiff, line.data(), y, 0);
        unsigned short* out = frame->data() + std::ptrdiff_t(y) * frame->stride();
        for (uint32_t x = 0; x < w; ++x) {
            const bool opaque = spp < 4 || line[x * spp + 3] != 0;
            for (int c = 0; c < 3; ++c)
                out[x * 3 + c] = opaque ? line[x * spp + std::size_t(c)] : 0;
        }
    }
    TIFFClose(tiff);
    return frame;
}

void printResiduals(std::vector<std::unique_ptr<HDREngine::BaseData<unsigned short>>> const& frames, int reference)
{
    const std::vector<double> view = scene().render(Motions[reference]);
    for (int k = 0; k < 3; ++k) {
        auto ideal = aligntest::expose<unsigned short>(view, Width, Height, Evs[k], 0, 9);
        double sx = 0, sy = 0;
        if (aligntest::residualShift(*frames[std::size_t(k)], *ideal, 60, sx, sy))
            std::printf("frame %d: residual (%.3f, %.3f), %.3f px\n", k, sx, sy, std::hypot(sx, sy));
        else
            std::printf("frame %d: no residual (too few valid pixels)\n", k);
    }
}

// The bracket of the per-patch measure: frame 0 still at 0 EV, frame 1
// moved at −2 EV.
struct PatchBracket
{
    int w = 0;
    int h = 0;
    aligntest::Motion motion;
};

bool patchBracket(QStringList const& args, int first, PatchBracket& b)
{
    if (args.size() < first + 5)
        return false;
    b.w = args[first].toInt();
    b.h = args[first + 1].toInt();
    b.motion = {args[first + 2].toDouble(), args[first + 3].toDouble(), args[first + 4].toDouble()};
    return b.w > 64 && b.h > 64;
}

void writeTiff16(HDREngine::BaseData<unsigned short> const& frame, QString const& path)
{
    HDRImage image(frame.width(), frame.height(), Format16Bit);
    for (int y = 0; y < frame.height(); ++y)
        std::memcpy(image.scanLine(y), frame.data() + std::ptrdiff_t(y) * frame.stride(), std::size_t(frame.width()) * 6);
    CancellableFile file(path);
    HDRImageWriter writer;
    writer.setBps(16);
    writer.write(image, &file);
}

void patchMake(QString const& folder, PatchBracket const& b)
{
    const aligntest::Scene s(b.w, b.h);
    writeTiff16(*aligntest::expose<unsigned short>(s.render({}), b.w, b.h, 0, 1, 1), folder + QStringLiteral("/p0.tif"));
    writeTiff16(*aligntest::expose<unsigned short>(s.render(b.motion), b.w, b.h, -2, 1, 2),
                folder + QStringLiteral("/p1.tif"));
}

// The residual shift of each patch of frame 1 (aligned onto frame 0's view)
// against the ideal frame 1 exposure of that view; one line per patch row,
// then the largest.
void printPatchResiduals(HDREngine::BaseData<unsigned short> const& aligned, PatchBracket const& b)
{
    const aligntest::Scene s(b.w, b.h);
    auto ideal = aligntest::expose<unsigned short>(s.render({}), b.w, b.h, -2, 0, 9);
    double worst = 0;
    for (int row = 0; row < 5; ++row) {
        for (int col = 0; col < 5; ++col) {
            const int x0 = col * b.w / 5;
            const int y0 = row * b.h / 5;
            const int pw = (col + 1) * b.w / 5 - x0;
            const int ph = (row + 1) * b.h / 5 - y0;
            HDREngine::BaseData<unsigned short> got;
            HDREngine::BaseData<unsigned short> want;
            got.create(pw, ph, 3, true);
            want.create(pw, ph, 3, true);
            for (int y = 0; y < ph; ++y) {
                std::memcpy(got.data() + std::ptrdiff_t(y) * got.stride(),
                            aligned.data() + std::ptrdiff_t(y0 + y) * aligned.stride() + x0 * 3, std::size_t(pw) * 6);
                std::memcpy(want.data() + std::ptrdiff_t(y) * want.stride(),
                            ideal->data() + std::ptrdiff_t(y0 + y) * ideal->stride() + x0 * 3, std::size_t(pw) * 6);
            }
            double sx = 0, sy = 0;
            if (aligntest::residualShift(got, want, 8, sx, sy)) {
                worst = std::max(worst, std::hypot(sx, sy));
                std::printf(" %5.2f", std::hypot(sx, sy));
            } else {
                std::printf("     -");
            }
        }
        std::printf("\n");
    }
    std::printf("largest %.2f px\n", worst);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() == 3 && args[1] == QLatin1String("make")) {
        make(args[2]);
        return 0;
    }
    if (args.size() == 4 && args[1] == QLatin1String("run"))
        return run(args[2], args[3].toInt());
    if (args.size() == 4 && args[1] == QLatin1String("residual")) {
        const int method = args[3].toInt();
        const QList<HDRImage> aligned =
            ImageAlignEngine().align(read(args[2]), ImageAlignEngine::AlignMethod(method), false, nullptr);
        std::vector<std::unique_ptr<HDREngine::BaseData<unsigned short>>> frames;
        for (HDRImage const& image : aligned)
            frames.push_back(toData(image));
        printResiduals(frames, method == 0 ? 0 : 1);
        return 0;
    }
    if (args.size() == 5 && args[1] == QLatin1String("residual-files")) {
        std::vector<std::unique_ptr<HDREngine::BaseData<unsigned short>>> frames;
        for (int k = 0; k < 3; ++k) {
            frames.push_back(readTiff(argv[2 + k]));
            if (!frames.back()) {
                std::fprintf(stderr, "cannot read %s as 16-bit RGB(A)\n", argv[2 + k]);
                return 1;
            }
        }
        printResiduals(frames, 0);
        return 0;
    }
    PatchBracket bracket;
    if (args.size() == 8 && args[1] == QLatin1String("patch-make") && patchBracket(args, 3, bracket)) {
        patchMake(args[2], bracket);
        return 0;
    }
    if (args.size() == 8 && args[1] == QLatin1String("patches") && patchBracket(args, 3, bracket)) {
        QList<HDRImage> images;
        for (int k = 0; k < 2; ++k) {
            CancellableFile file(QStringLiteral("%1/p%2.tif").arg(args[2]).arg(k));
            images.append(HDRImageReader().read(&file));
        }
        const QList<HDRImage> aligned =
            ImageAlignEngine().align(images, ImageAlignEngine::AlignMethod(1), false, nullptr);
        printPatchResiduals(*toData(aligned[1]), bracket);
        return 0;
    }
    if (args.size() == 9 && args[1] == QLatin1String("patch-files") && patchBracket(args, 2, bracket)) {
        auto frame = readTiff(argv[8]);
        if (!frame) {
            std::fprintf(stderr, "cannot read %s as 16-bit RGB(A)\n", argv[8]);
            return 1;
        }
        printPatchResiduals(*frame, bracket);
        return 0;
    }
    std::fprintf(stderr, "usage: bench_hdr_align make <folder> | run <folder> <method> | residual <folder> <method> | "
                         "residual-files <f0> <f1> <f2> | patch-make <folder> <w> <h> <dx> <dy> <deg> | "
                         "patches <folder> <w> <h> <dx> <dy> <deg> | patch-files <w> <h> <dx> <dy> <deg> <f0> <f1>\n");
    return 2;
}
