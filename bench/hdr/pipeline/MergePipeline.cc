// The merge as a process of its own, so that its time and peak memory can be
// measured beside other programs (see compare-merge.sh):
//   bench_hdr_merge make <folder>          writes b1.tif, b2.tif, b3.tif
//   bench_hdr_merge run <folder> <out.jpg> [threads]
//                                          reads them, composes at full size,
//                                          tone-maps (mode 0) to 8 bits and
//                                          writes a JPEG at quality 92, with
//                                          the engines' row loops on the
//                                          given number of threads (default:
//                                          one per processor)
// Phase times go to standard error.
#include "app/images/CancellableFile.h"
#include "app/options/ComposeOptions.h"
#include "app/images/HDRImageReader.h"
#include "app/images/HDRImageWriter.h"
#include "app/merge/ImageComposeEngine.h"
#include "app/adjust/ImageOptimizeEngine.h"
#include "core/state/Globals.h"
#include "primitives/RowThreads.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <cmath>
#include <cstdio>
#include <random>

namespace {

constexpr int Width = 6000;
constexpr int Height = 4000;

// Five decades left to right with a texture; slight noise; 16 bits,
// clip(L t)^(1/2.2).
void make(QString const& folder)
{
    std::mt19937 random(7);
    std::normal_distribution<float> noise(0, 40);
    const double evs[3] = {-2, 0, 2};
    for (int k = 0; k < 3; ++k) {
        const double t = 0.3 * std::pow(2.0, evs[k]);
        HDRImage image(Width, Height, Format16Bit);
        for (int y = 0; y < Height; ++y) {
            auto* row = reinterpret_cast<unsigned short*>(image.scanLine(y));
            for (int x = 0; x < Width; ++x) {
                const double l = std::pow(10.0, -5.0 + 5.0 * x / (Width - 1)) *
                                 (1.0 + 0.15 * std::sin(x * 0.05) * std::cos(y * 0.07));
                const double v = std::pow(std::min(1.0, l * t), 1 / 2.2) * 65535.0;
                for (int c = 0; c < 3; ++c) {
                    const double s = v * (1.0 - 0.08 * c) + noise(random);
                    row[3 * x + c] = static_cast<unsigned short>(std::clamp(s, 0.0, 65535.0));
                }
            }
        }
        CancellableFile file(QStringLiteral("%1/b%2.tif").arg(folder).arg(k + 1));
        HDRImageWriter writer;
        writer.setBps(16);
        writer.write(image, &file);
    }
}

double lap(QElapsedTimer& timer)
{
    const double ms = double(timer.nsecsElapsed()) / 1e6;
    timer.restart();
    return ms;
}

int run(QString const& folder, QString const& output)
{
    QElapsedTimer timer;
    timer.start();
    QList<HDRImage> images;
    for (int k = 1; k <= 3; ++k) {
        CancellableFile file(QStringLiteral("%1/b%2.tif").arg(folder).arg(k));
        HDRImageReader reader;
        images.append(reader.read(&file));
    }
    const double read = lap(timer);
    ComposeOptions options;
    options.setFStop(2);
    const ComposedDataSet set = ImageComposeEngine().compose(images, options);
    const double compose = lap(timer);
    ImageOptimizeEngine optimizer;
    const HDRImage picture = optimizer.optimize(set, QSize(Width, Height), OptimizationOptions());
    const double optimize = lap(timer);
    {
        CancellableFile file(output);
        HDRImageWriter writer;
        writer.setQuality(92);
        writer.write(picture, &file);
    }
    const double write = lap(timer);
    const HDRImage preview = optimizer.render(set, QSize(Width, Height));
    const double render = lap(timer);
    std::fprintf(stderr, "%d threads, depth %d bit: read %.0f ms, compose %.0f ms, optimize %.0f ms, write %.0f ms (render %.0f ms)\n",
                 Primitives::rowThreadCount(), images.front().isHDRImage() ? 16 : 8, read, compose, optimize, write, render);
    return preview.isNull() ? 1 : 0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    Globals::setSourceSupportFolder(QStringLiteral(ZANDREL_BENCH_RESOURCES));
    const QStringList args = app.arguments();
    if (args.size() == 3 && args[1] == QLatin1String("make")) {
        make(args[2]);
        return 0;
    }
    if ((args.size() == 4 || args.size() == 5) && args[1] == QLatin1String("run")) {
        if (args.size() == 5)
            Primitives::setRowThreadCount(args[4].toInt());
        return run(args[2], args[3]);
    }
    std::fprintf(stderr, "usage: bench_hdr_merge make <folder> | run <folder> <out.jpg> [threads]\n");
    return 2;
}
