// The built-in plug-in data "TarvelBuiltin:histogram_<last stage>" of a
// 24-megapixel raw version whose level-4 stack is rendered: from the request
// of the data to its completion notice on the GUI thread. Beside it the
// histogram asset the data reads, made directly, and the anchor: OpenCV's
// cv::calcHist over the same level-4 image (three channels, 256 bins).
#include "BenchAnchor.h"
#include "LibraryBench.h"

#include "filters/base/BuiltinPlugin.h"
#include "filters/base/HistogramAsset.h"
#include "image/BImage.h"
#include "library/versions/VersionAsset.h"
#include "pipe/engine/ImagePipeline.h"
#include "pipe/engine/Pipe.h"
#include "pipe/engine/PluginDataAsset.h"
#include "pipe/engine/StackTile.h"
#include "pipe/engine/TileStack.h"
#include "tasks/threads/AutoUser.h"

#include <QEventLoop>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <vector>

#ifdef ZANDREL_HAVE_OPENCV
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#endif

namespace {

// The version, its level-4 stack rendered, and the built-in plug-in that
// the data names resolve to.
struct RenderedVersion
{
    RenderedVersion()
    {
        PluginDataAsset::installLookup([this](QString const& library) {
            PluginDataAsset::Source source;
            if (library == builtin.name())
                source = {&builtin, true};
            return source;
        });
        version = catalogedRawVersion();
        if (!version)
            return;
        const ImagePipeline* pipeline = Pipe::instance()->pipeline();
        lastStep = pipeline->count() - 1;
        dataName = QStringLiteral("TarvelBuiltin:histogram_") + pipeline->name(lastStep);
        stack = AssetPtr<TileStack>(version->tileStack(4, true));
        tiles = stack->tilesIn(QRect(QPoint(0, 0), stack->size()), -1);
        for (const AssetPtr<StackTile>& tile : tiles) {
            AutoUser user;
            if (tile->waitBlock(user) != 0)
                return;
        }
        data = AssetPtr<PluginDataAsset>(version->pluginData());
        ready = bool(data);
    }

    BuiltinPlugin builtin;
    AssetPtr<VersionAsset> version;
    AssetPtr<TileStack> stack;
    QList<AssetPtr<StackTile>> tiles;
    AssetPtr<PluginDataAsset> data;
    QString dataName;
    int lastStep = 0;
    bool ready = false;
};

RenderedVersion& rendered()
{
    static RenderedVersion shared;
    return shared;
}

void BM_PluginHistogramData(benchmark::State& state)
{
    RenderedVersion& r = rendered();
    if (!r.ready) {
        state.SkipWithError("the version's level-4 stack could not be rendered");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        // Forgets the data, as a settings change of the last step does.
        r.data->invalidate(r.lastStep);
        state.ResumeTiming();
        QEventLoop loop;
        bool done = false;
        const QMetaObject::Connection completed =
            QObject::connect(r.data.get(), &PluginDataAsset::pluginDataCompleted, &loop, [&](QString const& name) {
                if (name == r.dataName) {
                    done = true;
                    loop.quit();
                }
            });
        const AssetPtr<PluginDataWrapperAsset> wrapper = r.data->wrapper(r.dataName);
        QTimer::singleShot(10000, &loop, &QEventLoop::quit);
        if (wrapper && !done)
            loop.exec();
        QObject::disconnect(completed);
        if (!done || !wrapper->valid()) {
            state.SkipWithError("the histogram data did not complete");
            return;
        }
    }
}
BENCHMARK(BM_PluginHistogramData)->UseRealTime()->MeasureProcessCPUTime()->Unit(benchmark::kMicrosecond);

void BM_HistogramAssetDirect(benchmark::State& state)
{
    RenderedVersion& r = rendered();
    if (!r.ready) {
        state.SkipWithError("the version's level-4 stack could not be rendered");
        return;
    }
    for (auto _ : state) {
        AssetPtr<HistogramAsset> histogram(new HistogramAsset(r.version.get(), r.lastStep, 4));
        AutoUser user;
        if (histogram->waitBlock(user) != 0) {
            state.SkipWithError("the histogram failed");
            return;
        }
    }
}
BENCHMARK(BM_HistogramAssetDirect)->UseRealTime()->MeasureProcessCPUTime()->Unit(benchmark::kMicrosecond);

#ifdef ZANDREL_HAVE_OPENCV
void BM_OpenCVCalcHist(benchmark::State& state)
{
    RenderedVersion& r = rendered();
    if (!r.ready) {
        state.SkipWithError("the version's level-4 stack could not be rendered");
        return;
    }
    // The level-4 image gathered from its tiles, interleaved.
    const QSize size = r.stack->size();
    cv::Mat image(size.height(), size.width(), CV_16UC3);
    const int tileW = r.stack->pipeSettings().tileSize.width(), tileH = r.stack->pipeSettings().tileSize.height();
    for (const AssetPtr<StackTile>& tile : r.tiles) {
        BImage* from = tile->image();
        const QSize active = r.stack->activeSize(tile->column(), tile->row(), tile->step());
        for (int y = 0; y < active.height(); ++y)
            for (int k = 0; k < 3; ++k) {
                const auto* row = reinterpret_cast<const quint16*>(from->origin8 + qint64(y) * from->rowBytes
                                                                   + qint64(k) * from->planeBytes);
                auto* out = image.ptr<quint16>(tile->row() * tileH + y) + qint64(tile->column()) * tileW * 3 + k;
                for (int x = 0; x < active.width(); ++x)
                    out[x * 3] = row[x * from->nextPixel];
            }
    }
    const int bins = 256;
    const float range[] = {0.0f, 65536.0f};
    const float* ranges[] = {range};
    cv::Mat histogram;
    for (auto _ : state) {
        for (int channel = 0; channel < 3; ++channel)
            cv::calcHist(&image, 1, &channel, cv::Mat(), histogram, 1, &bins, ranges);
        benchmark::DoNotOptimize(histogram.data);
    }
}
BENCHMARK(BM_OpenCVCalcHist)->UseRealTime()->MeasureProcessCPUTime()->Unit(benchmark::kMicrosecond);
#else
ZANDREL_MISSING_ANCHOR(BM_OpenCVCalcHist, "OpenCV imgproc");
#endif

} // namespace
