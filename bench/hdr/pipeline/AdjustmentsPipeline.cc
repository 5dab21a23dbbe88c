// The adjustments step's background work as a process of its own, timed
// beside enfuse and OpenCV by compare-adjust.sh:
//   bench_hdr_adjust run <folder> <radiance.hdr>
// reads b1.tif ... b3.tif (bench_hdr_merge make), then times, wall and
// processor, what Process sets off: step 1's quick preview compose, the
// first compose pass on the grid of a 1400 x 900 viewer, and the second at
// full size; then one preview render as a slider release asks for it, and
// the six provided presets' thumbnails. The step's radiance is written to
// <radiance.hdr> for the anchors.
#include "app/adjust/ImageOptimizeEngine.h"
#include "app/adjust/ImageVibrancyEngine.h"
#include "app/adjust/ImageWhiteBalanceEngine.h"
#include "app/controllers/adjust/AdjustmentsComposeControllers.h"
#include "app/controllers/adjust/AdjustmentsEngineController.h"
#include "app/controllers/merge/ComposeEngineController.h"
#include "app/images/CancellableFile.h"
#include "app/images/HDRImageReader.h"
#include "app/merge/HDRFileEngine.h"
#include "app/merge/ImageComposeEngine.h"
#include "app/options/ComposeOptions.h"
#include "app/options/ExternalOptimizationParams.h"
#include "app/scene/phases/AdjustmentsHDRImageScenePivot.h"
#include "app/scene/phases/AdjustmentsInitializedPhaseImage.h"
#include "app/tasks/ProgressDelegate.h"
#include "app/HDRTypes.h"
#include "core/state/Globals.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>

#include <cstdio>
#include <ctime>
#include <memory>

namespace {

double cpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1000.0 + double(now.tv_nsec) / 1e6;
}

// Wall and processor milliseconds of `work`.
template <typename Work>
std::pair<double, double> timed(Work&& work)
{
    QElapsedTimer wall;
    const double cpu = cpuMs();
    wall.start();
    work();
    return {double(wall.nsecsElapsed()) / 1e6, cpuMs() - cpu};
}

int run(QString const& folder, QString const& radiancePath)
{
    QList<HDRImage> images;
    for (int k = 1; k <= 3; ++k) {
        CancellableFile file(QStringLiteral("%1/b%2.tif").arg(folder).arg(k));
        HDRImageReader reader;
        images.append(reader.read(&file));
    }
    ComposeOptions options;
    options.setDefaultCCFFile();
    const QScopedPointer<ProgressDelegate> none;

    std::unique_ptr<ComposedPhaseImages> quick;
    ImageComposeEngine composer;
    const auto quickTime = timed([&] {
        Private::ComposeRunningTask task(&composer, images, options, QList<ImageMasks>());
        quick.reset(task.onRunning(none).value<ComposedPhaseImages*>());
    });
    Private::ComposeAsyncTask passes(images, options, QList<ImageMasks>(), QRect(0, 0, 1400, 900));
    std::unique_ptr<ComposedPhaseImages> first, second;
    passes.next();
    const auto firstTime = timed([&] { first.reset(passes.onRunning(none).value<ComposedPhaseImages*>()); });
    passes.next();
    const auto secondTime = timed([&] { second.reset(passes.onRunning(none).value<ComposedPhaseImages*>()); });
    if (!quick || !first || !second)
        return 1;
    const ComposedDataSet data = second->m_initialized->dataSet();
    const QSize size(images.first().width(), images.first().height());

    OptimizationOptions changed;
    changed.setBlockSize(8);
    changed.setStrength(20);
    changed.setCoarseContrast(30);
    ImageOptimizeEngine optimizer;
    HDRImage preview;
    const auto previewTime = timed([&] { preview = optimizer.optimize(data, size, changed, nullptr, false); });

    AdjustmentsHDRImageScenePivot pivot;
    pivot.setImage(new AdjustmentsInitializedPhaseImage(data, second->m_initialized->image(), size));
    ImageWhiteBalanceEngine whiteBalance;
    ImageVibrancyEngine vibrancy;
    DefaultAdjustmentsEngineController thumbnails(&optimizer, &whiteBalance, &vibrancy);
    thumbnails.setScenePivot(&pivot);
    const QDir provided(QStringLiteral(ZANDREL_BENCH_RESOURCES "/KDMPProvidePreset"));
    const QStringList presets = provided.entryList({QStringLiteral("*.hdrParams")}, QDir::Files);
    const auto thumbnailsTime = timed([&] {
        for (QString const& preset : presets)
            thumbnails.apply(ExternalOptimizationParams::readFrom(provided.filePath(preset)), QSize(100, 70));
    });
    HDRFileEngine().writeToFile(radiancePath, data, nullptr);

    delete quick->m_initialized;
    delete quick->m_optimized;
    delete first->m_initialized;
    delete first->m_optimized;
    delete second->m_initialized;
    delete second->m_optimized;
    std::printf("quick %.0f %.0f first %.0f %.0f second %.0f %.0f preview %.0f %.0f thumbnail %.1f %.1f\n",
                quickTime.first, quickTime.second, firstTime.first, firstTime.second, secondTime.first,
                secondTime.second, previewTime.first, previewTime.second,
                thumbnailsTime.first / presets.size(), thumbnailsTime.second / presets.size());
    return preview.isNull() ? 1 : 0;
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    registerHDRTypes();
    Globals::setSourceSupportFolder(QStringLiteral(ZANDREL_BENCH_RESOURCES));
    const QStringList args = app.arguments();
    if (args.size() == 4 && args[1] == QLatin1String("run"))
        return run(args[2], args[3]);
    std::fprintf(stderr, "usage: bench_hdr_adjust run <folder> <radiance.hdr>\n");
    return 2;
}
