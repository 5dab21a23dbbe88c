// A 6000 × 4000 picture in a 1200 × 800 viewer, repainted fitted and at
// 100 %, next to a widget of the viewport's size that only draws the same
// preview with QPainter::drawImage and the same transform (the floor); and a
// full 16-bit image set into a scene next to the preview conversion alone.
#include "app/images/HDRImage.h"
#include "app/scene/view/HDRImageScene.h"
#include "app/scene/view/HDRImageViewerBase.h"
#include "app/images/HDRPreviewImage.h"
#include "app/HDRTypes.h"
#include "app/scene/phases/PhaseHDRImageScenePivot.h"

#include <QApplication>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>

namespace {

constexpr int Width = 6000;
constexpr int Height = 4000;

HDRImage makeImage(HDRImageFormat format)
{
    HDRImage image(Width, Height, format);
    const int rowBytes = image.imageRawSize().width();
    for (int r = 0; r < Height; ++r) {
        unsigned char* row = image.scanLine(r);
        for (int x = 0; x < rowBytes; ++x)
            row[x] = (unsigned char)((x * 7 + r * 3) & 0xFF);
    }
    return image;
}

struct ViewerSetup
{
    DefaultPhaseHDRImageScenePivot pivot{new HDRImageScene};
    HDRImageViewer viewer;
    ViewerSetup()
    {
        pivot.setImage(new PhaseImage(makeImage(Format8Bit), PhaseHDRImageScenePivot::Initialized));
        viewer.resize(1200, 800);
        viewer.show();
        viewer.setHDRImageScenePivot(&pivot);
        QCoreApplication::processEvents();
    }
};

// Made on first use and ended by main() before the application: widgets
// must not outlive it (a function-static one crashed the exit and lost the
// figures).
std::unique_ptr<ViewerSetup>& viewerSetupSlot()
{
    static std::unique_ptr<ViewerSetup> slot;
    return slot;
}

ViewerSetup& setup()
{
    std::unique_ptr<ViewerSetup>& slot = viewerSetupSlot();
    if (!slot)
        slot.reset(new ViewerSetup);
    return *slot;
}

void BM_ViewerRepaint(benchmark::State& state)
{
    ViewerSetup& s = setup();
    if (state.range(0) == 100)
        s.viewer.zoomView(100);
    else
        s.viewer.fitWindow();
    QWidget* port = s.viewer.viewport();
    for (auto _ : state)
        port->repaint();
}

// The floor: a plain widget of the viewport's size whose paint event draws
// the preview's QImage with the viewer's transform, repainted the same way.
class DrawImageWidget : public QWidget
{
public:
    QImage const* picture = nullptr;
    QTransform transform;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setTransform(transform);
        painter.drawImage(QPointF(0, 0), *picture);
    }
};

void BM_DrawImageFloor(benchmark::State& state)
{
    ViewerSetup& s = setup();
    if (state.range(0) == 100)
        s.viewer.zoomView(100);
    else
        s.viewer.fitWindow();
    HDRPreviewImage preview;
    preview << s.pivot.current();
    DrawImageWidget floor;
    floor.picture = preview.pointQImage();
    floor.transform = s.viewer.viewportTransform();
    floor.resize(s.viewer.viewport()->size());
    floor.show();
    QCoreApplication::processEvents();
    for (auto _ : state)
        floor.repaint();
}

void BM_SetSceneImage16(benchmark::State& state)
{
    static const HDRImage image = makeImage(Format16Bit);
    HDRImageScene scene;
    for (auto _ : state)
        scene.setSceneImage(image);
}

void BM_PreviewConversion16(benchmark::State& state)
{
    static const HDRImage image = makeImage(Format16Bit);
    for (auto _ : state) {
        HDRPreviewImage preview;
        preview << image;
        benchmark::DoNotOptimize(preview.pointQImage());
    }
}

BENCHMARK(BM_ViewerRepaint)->Arg(0)->Arg(100)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_DrawImageFloor)->Arg(0)->Arg(100)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_SetSceneImage16)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_PreviewConversion16)->Unit(benchmark::kMillisecond)->Iterations(10);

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
    viewerSetupSlot().reset();
    return ran > 0 ? 0 : 1;
}
