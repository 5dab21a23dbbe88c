// Importing a bracket into the merge step's tray (load, checks, slides,
// brightness order) and the reload after coming back from step 2, beside
// libtiff reading the same files plus libvips making 86-pixel thumbnails.
//   bench_hdr_tray make <folder>        writes t0.tif … t6.tif: 6000 × 4000,
//                                       16 bits, −3 … +3 EV
//   bench_hdr_tray run <folder> <reps>  interleaved repetitions; medians of
//                                       wall and CPU time per part

// libvips (through glib) first: glib names members "signals", a word Qt's
// headers define.
#include <vips/vips.h>

#include "app/base/AppEntryEvent.h"
#include "app/HDRApplication.h"
#include "app/HDRTypes.h"
#include "app/images/CancellableFile.h"
#include "app/images/HDRImage.h"
#include "app/images/HDRImageWriter.h"
#include "ui/steps/MergeStep.h"
#include "ui/widgets/thumbs/SlideView.h"
#include "ui/panels/ThumbnailSlideBar.h"
#include "app/scene/sources/SlideScene.h"
#include "ui/widgets/controls/UIResources.h"
#include "core/state/Globals.h"

#include <QApplication>
#include <QDir>
#include <QSettings>
#include <QStringList>
#include <QTemporaryDir>

#include <tiffio.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <vector>

namespace {

constexpr int TrayWidth = 6000;
constexpr int TrayHeight = 4000;
constexpr int TrayFrames = 7;

QStringList trayPaths(QString const& folder)
{
    QStringList paths;
    for (int k = 0; k < TrayFrames; ++k)
        paths << QStringLiteral("%1/t%2.tif").arg(folder).arg(k);
    return paths;
}

void makeTrayFrames(QString const& folder)
{
    for (int k = 0; k < TrayFrames; ++k) {
        HDRImage image(TrayWidth, TrayHeight, Format16Bit);
        const double gain = std::pow(2.0, k - 3);
        for (int y = 0; y < TrayHeight; ++y) {
            auto* row = reinterpret_cast<unsigned short*>(image.scanLine(y));
            for (int x = 0; x < TrayWidth; ++x) {
                const double base = 0.02 + 0.2 * x / TrayWidth + 0.1 * y / TrayHeight;
                for (int c = 0; c < 3; ++c)
                    row[3 * x + c] = static_cast<unsigned short>(
                        65535 * std::pow(std::min(1.0, base * gain * (1.0 - 0.1 * c)), 1 / 2.2));
            }
        }
        CancellableFile file(trayPaths(folder)[k]);
        HDRImageWriter writer;
        writer.setBps(16);
        writer.write(image, &file);
    }
}

struct Times
{
    double wall = 0;
    double cpu = 0;
};

double nowSeconds(clockid_t clock)
{
    timespec t{};
    clock_gettime(clock, &t);
    return double(t.tv_sec) + t.tv_nsec * 1e-9;
}

template <typename Work>
Times timed(Work work)
{
    const double wall = nowSeconds(CLOCK_MONOTONIC);
    const double cpu = nowSeconds(CLOCK_PROCESS_CPUTIME_ID);
    work();
    return {nowSeconds(CLOCK_MONOTONIC) - wall, nowSeconds(CLOCK_PROCESS_CPUTIME_ID) - cpu};
}

// libtiff reads every file whole; libvips shrinks it to an 86-pixel thumbnail.
void anchorRead(QStringList const& paths, bool thumbnails)
{
    for (QString const& path : paths) {
        TIFF* tiff = TIFFOpen(path.toLocal8Bit().constData(), "r");
        if (!tiff) {
            std::fprintf(stderr, "cannot open %s\n", qPrintable(path));
            std::exit(1);
        }
        uint32_t width = 0, height = 0;
        TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width);
        TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height);
        std::vector<unsigned short> pixels(std::size_t(width) * height * 3);
        for (uint32_t y = 0; y < height; ++y)
            TIFFReadScanline(tiff, pixels.data() + std::size_t(y) * width * 3, y, 0);
        TIFFClose(tiff);
        if (!thumbnails)
            continue;
        VipsImage* image = vips_image_new_from_memory(pixels.data(), pixels.size() * 2, int(width), int(height), 3,
                                                      VIPS_FORMAT_USHORT);
        VipsImage* thumb = nullptr;
        if (!image || vips_thumbnail_image(image, &thumb, 86, nullptr) != 0 || vips_image_wio_input(thumb) != 0) {
            std::fprintf(stderr, "vips: %s\n", vips_error_buffer());
            std::exit(1);
        }
        g_object_unref(thumb);
        g_object_unref(image);
    }
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

int runTray(QString const& folder, int reps)
{
    QTemporaryDir settings;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settings.path());
    const QStringList paths = trayPaths(folder);
    std::vector<double> importWall, importCpu, reloadWall, reloadCpu, readWall, readCpu, anchorWall, anchorCpu;
    for (int rep = 0; rep < reps; ++rep) {
        // Alternate which side runs first, so neither always gets a warm cache.
        auto ours = [&] {
            MergeNavigateItem step;
            step.itemWidget()->resize(1200, 800);
            step.itemWidget()->show();
            const Times import = timed([&] {
                QCoreApplication::postEvent(step.slideWidget(), new AppEntryEvent(paths));
                QCoreApplication::sendPostedEvents(step.slideWidget());
                QCoreApplication::processEvents();
            });
            SlideView* tray = step.slideWidget()->slideView();
            if (int(tray->slideScene()->slides().size()) != TrayFrames) {
                std::fprintf(stderr, "the tray holds %d slides\n", int(tray->slideScene()->slides().size()));
                std::exit(1);
            }
            tray->collectSourceImages();
            const Times reload = timed([&] {
                tray->reloadCollectedImages();
                QCoreApplication::processEvents();
            });
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            importWall.push_back(import.wall);
            importCpu.push_back(import.cpu);
            reloadWall.push_back(reload.wall);
            reloadCpu.push_back(reload.cpu);
        };
        auto anchor = [&] {
            const Times read = timed([&] { anchorRead(paths, false); });
            const Times both = timed([&] { anchorRead(paths, true); });
            readWall.push_back(read.wall);
            readCpu.push_back(read.cpu);
            anchorWall.push_back(both.wall);
            anchorCpu.push_back(both.cpu);
        };
        if (rep % 2 == 0) {
            ours();
            anchor();
        } else {
            anchor();
            ours();
        }
    }
    const double anchorMs = median(anchorWall) * 1000;
    std::printf("%d frames %d x %d 16-bit TIFF, %d interleaved reps, medians (wall / CPU ms)\n", TrayFrames,
                TrayWidth, TrayHeight, reps);
    std::printf("tray import       %8.0f / %8.0f\n", median(importWall) * 1000, median(importCpu) * 1000);
    std::printf("tray reload       %8.0f / %8.0f\n", median(reloadWall) * 1000, median(reloadCpu) * 1000);
    std::printf("libtiff read      %8.0f / %8.0f\n", median(readWall) * 1000, median(readCpu) * 1000);
    std::printf("anchor read+vips  %8.0f / %8.0f\n", anchorMs, median(anchorCpu) * 1000);
    std::printf("ratio import / anchor %.2f, reload / anchor %.2f; per slide beyond the read: %.0f ms\n",
                median(importWall) * 1000 / anchorMs, median(reloadWall) * 1000 / anchorMs,
                (median(importWall) - median(readWall)) * 1000 / TrayFrames);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (VIPS_INIT(argv[0]) != 0)
        return 2;
    registerHDRTypes();
    initHDRResources();
    initHDRUIResources();
    Globals::setSourceSupportFolder(QStringLiteral(ZANDREL_BENCH_RESOURCES));
    const QStringList args = app.arguments();
    if (args.size() >= 3 && args[1] == "make") {
        QDir().mkpath(args[2]);
        makeTrayFrames(args[2]);
        return 0;
    }
    if (args.size() >= 4 && args[1] == "run")
        return runTray(args[2], args[3].toInt());
    std::fprintf(stderr, "usage: bench_hdr_tray make <folder> | run <folder> <reps>\n");
    return 2;
}
