// The pixel readout over a rendered photo: from a pointer move reported by
// the hub until the position, the values and the swatch are set, with the
// tile under the pointer computed (the readout reads it, renders nothing).
// The anchor, in the same run and interleaved: Little CMS taking one pixel
// from sRGB to sRGB plus the four QLabel::setText calls of the values. The
// figures are for batches of 100 moves.
#include "ToolBenchCatalog.h"

#include "commands/selection/Commander.h"
#include "tasks/threads/TMMangler.h"
#include "ui/color/CRGBStatusWidget.h"

#include <QCoreApplication>
#include <QImage>
#include <QLabel>
#include <QThread>

#include <benchmark/benchmark.h>
#include <lcms2.h>

#include <memory>
#include <vector>

namespace {

// Timed in batches, each far above the clocks' own cost.
constexpr int kReadoutBatches = 50;
constexpr int kReadoutMovesPerBatch = 100;

struct ReadoutBenchState
{
    ReadoutBenchState()
    {
        QImage scene(800, 600, QImage::Format_RGB32);
        for (int y = 0; y < scene.height(); ++y)
            for (int x = 0; x < scene.width(); ++x)
                scene.setPixel(x, y, qRgb(30 + x * 200 / 800, 30 + y * 200 / 600, 90));
        version = catalog.addJpegVersion(QStringLiteral("readout.jpg"), scene);
    }
    ToolBenchCatalog catalog{"readout"};
    AssetPtr<VersionAsset> version;
};

ReadoutBenchState& readoutBenchState()
{
    return toolBenchStateOnce<ReadoutBenchState>();
}

void BM_PixelReadoutHover(benchmark::State& state)
{
    ReadoutBenchState& bench = readoutBenchState();
    const ToolBenchGlobals own(&bench.catalog.state);
    if (!bench.version) {
        state.SkipWithError("the version could not be made");
        return;
    }
    Commander* hub = Commander::instance();
    hub->setHotness(bench.version);
    CRGBStatusWidget readout;
    readout.hotnessChangedAWhileAgo(bench.version);
    int samples = 0;
    QObject::connect(&readout, &CRGBStatusWidget::rgbHover, [&samples](int, int, int, int) { ++samples; });
    // The tile under the moves is computed once, as the viewer's paint
    // would have done.
    hub->sendMouseHover(bench.version->id(), QPointF(100, 100));
    for (int i = 0; i < 2000 && samples == 0; ++i) {
        toolBenchDrain();
        QCoreApplication::processEvents();
        QThread::msleep(1);
    }
    if (samples == 0) {
        state.SkipWithError("the readout read no sample");
        return;
    }

    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    cmsHTRANSFORM transform = cmsCreateTransform(srgb, TYPE_RGB_16, srgb, TYPE_RGB_16, INTENT_PERCEPTUAL, 0);
    QLabel labels[4];
    std::vector<ToolBenchSample> ours, anchor;
    for (auto _ : state) {
        for (int batch = 0; batch < kReadoutBatches; ++batch) {
            const int before = samples;
            ours.push_back(toolBenchTimed([&] {
                for (int move = 0; move < kReadoutMovesPerBatch; ++move)
                    hub->sendMouseHover(bench.version->id(), QPointF(90 + move % 20, 90 + move / 20));
            }));
            if (samples != before + kReadoutMovesPerBatch) {
                state.SkipWithError("a move did not read its sample at once");
                break;
            }
            anchor.push_back(toolBenchTimed([&] {
                for (int move = 0; move < kReadoutMovesPerBatch; ++move) {
                    quint16 in[3] = {quint16(move * 100), 30000, 12000};
                    quint16 out[3];
                    cmsDoTransform(transform, in, out, 1);
                    for (int k = 0; k < 4; ++k)
                        labels[k].setText(QString::asprintf("%3d", (k < 3 ? out[k] : out[0]) >> 8));
                }
            }));
        }
    }
    cmsDeleteTransform(transform);
    cmsCloseProfile(srgb);
    toolBenchReport(state, QStringLiteral("PixelReadoutHover"), ours, anchor);
    hub->setHotness(AssetPtr<VersionAsset>());
    toolBenchDrain();
}
BENCHMARK(BM_PixelReadoutHover)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
