// One ghost-brush stroke segment end to end (size 600, five sources, a
// 20-pixel move) on a 6000 × 4000 merge shown in a 1600 × 1000 merge viewer
// at 25 %: mapping, painting the masks, restoring, tinting and resampling the
// touched region. Anchor: QPainter filling the same area with a radial
// gradient on an RGB888 image of the preview's size. Run interleaved:
//   bench_hdr_brush --benchmark_repetitions=9 --benchmark_enable_random_interleaving=true
#include "app/HDRTypes.h"
#include "app/scene/view/HDRImageViewerBase.h"
#include "app/scene/sources/MergeEnhancementManager.h"
#include "app/controllers/merge/PreviewBrushEngineCallableWrapper.h"
#include "app/merge/PreviewImageMasksVisualizeEngine.h"
#include "app/tools/BrushTool.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QPainter>
#include <QRadialGradient>

#include <cstring>
#include <memory>

namespace {

constexpr int StrokeWidth = 6000;
constexpr int StrokeHeight = 4000;

struct StrokeSetup
{
    MergeEnhancementManager manager;
    MergeHDRImageViewer viewer;
    PreviewImageMasksVisualizeEngine visualizer;
    PreviewBrushEngineCallableWrapper brush{new PreviewImageBrushEngine, &visualizer};

    StrokeSetup()
    {
        viewer.resize(1600, 1000);
        viewer.show();
        manager.setImageViewer(&viewer);
        brush.setScenePivot(&manager);
        for (int k = 0; k < 5; ++k) {
            HDRImage image(StrokeWidth, StrokeHeight, Format16Bit);
            for (int y = 0; y < StrokeHeight; ++y) {
                auto* row = reinterpret_cast<unsigned short*>(image.scanLine(y));
                for (int i = 0; i < StrokeWidth * 3; ++i)
                    row[i] = static_cast<unsigned short>((8000 + 10000 * k + 3 * i + 5 * y) & 0xFFFF);
            }
            image.sharedAttributes()->m_exif.m_brightnessMean = 0.1 + 0.2 * k;
            manager.insertSource(image);
        }
        manager.switchSource(-1, 2);
        QCoreApplication::processEvents();
        viewer.zoomView(25);
        QCoreApplication::processEvents();
        brush.setBrushInColor(QColor(0, 0, 255));
        brush.setBrushOutColor(QColor(255, 0, 0));
        brush.setBrushState(PreviewBrushEngineController::NoBrush);
        brush.setBrushState(PreviewBrushEngineController::BrushOut);
        brush.setBrushSize(600);
        segment(0);  // the first stroke makes the records and the brushed phase
    }

    // A 20-image-pixel move (5 view pixels at 25 %), back and forth.
    void segment(int i)
    {
        const int x = 800 + ((i & 1) ? 5 : 0);
        emit brush.brushTool()->moved(QVector<QPoint>{QPoint(x, 500), QPoint(x + ((i & 1) ? -5 : 5), 500)});
    }
};

// Made on first use and ended by main() before the application.
std::unique_ptr<StrokeSetup>& strokeSetupSlot()
{
    static std::unique_ptr<StrokeSetup> slot;
    return slot;
}

StrokeSetup& strokeSetup()
{
    std::unique_ptr<StrokeSetup>& slot = strokeSetupSlot();
    if (!slot)
        slot.reset(new StrokeSetup);
    return *slot;
}

void BM_BrushStrokeSegment(benchmark::State& state)
{
    StrokeSetup& s = strokeSetup();
    int i = 1;
    for (auto _ : state)
        s.segment(i++);
    state.counters["zoom"] = s.viewer.zoomFactor();
}

void BM_RadialGradientFillAnchor(benchmark::State& state)
{
    QImage preview(StrokeWidth, StrokeHeight, QImage::Format_RGB888);
    preview.fill(Qt::gray);
    // The region one segment touches: two 600-pixel squares 20 pixels apart.
    const QRect area(3200 - 300, 2000 - 300, 620, 600);
    QRadialGradient gradient(area.center(), 300);
    gradient.setColorAt(0.0, QColor(255, 0, 0, 178));
    gradient.setColorAt(0.7, QColor(255, 0, 0, 178));
    gradient.setColorAt(1.0, QColor(255, 0, 0, 0));
    for (auto _ : state) {
        QPainter painter(&preview);
        painter.fillRect(area, QBrush(gradient));
        painter.end();
        benchmark::DoNotOptimize(preview.constBits());
    }
}

BENCHMARK(BM_BrushStrokeSegment)->Unit(benchmark::kMillisecond)->MinTime(1.0)->UseRealTime()->MeasureProcessCPUTime();
BENCHMARK(BM_RadialGradientFillAnchor)->Unit(benchmark::kMillisecond)->MinTime(1.0)->UseRealTime()->MeasureProcessCPUTime();

} // namespace

int main(int argc, char** argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    registerHDRTypes();
    benchmark::Initialize(&argc, argv);
    const size_t ran = benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    strokeSetupSlot().reset();
    return ran > 0 ? 0 : 1;
}
