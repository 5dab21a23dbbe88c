// A clone stroke of 100 moves as real mouse events on a 6000 × 4000 picture
// (16 and 8 bit) in a 1600 × 1000 fine-tune viewer at 25 %, tips 32 and 200:
// tool, controller, queue, running trait, pivot and scene, each dab measured
// on the GUI thread until the scene shows it (wall and thread CPU time,
// median and 95th percentile); the press, which stores the whole picture for
// the stroke's undo, apart. Anchor, same run: libvips doing one dab's pixel
// work and its preview: vips_extract_area of the source box, vips_composite2
// over the destination box with the tip mask as alpha, and the box cast to
// 8 bits. Run interleaved, with the machine's load printed:
//   TMPDIR=<a roomy folder> bench_hdr_clone --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true
// glib names a member "signals", which Qt's keyword would rewrite: first.
#ifdef ZANDREL_HAVE_VIPS
#include <vips/vips.h>
#endif

#include "../../BenchLoad.h"

#include "app/HDRTypes.h"
#include "app/adjust/ImageCloneBrushEngine.h"
#include "app/scene/history/FineTuneHDRImageScenePivot.h"
#include "app/scene/view/HDRImageViewerBase.h"
#include "app/tasks/PreprocessingTaskQueue.h"
#include "app/base/UndoCommand.h"
#include "ui/steps/FineTuneCore.h"
#include "ui/tools/CloneBrushEngineController.h"
#include "ui/widgets/views/AreaChartView.h"
#include "ui/widgets/controls/StatusBar.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QMouseEvent>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <map>
#include <memory>
#include <vector>

namespace {

constexpr int CloneWidth = 6000;
constexpr int CloneHeight = 4000;
constexpr int MovesPerStroke = 100;

double threadSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + t.tv_nsec * 1e-9;
}

double wallSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return double(t.tv_sec) + t.tv_nsec * 1e-9;
}

HDRImage clonePicture(HDRImageFormat format)
{
    HDRImage image(CloneWidth, CloneHeight, format);
    for (int y = 0; y < CloneHeight; ++y) {
        if (format == Format16Bit) {
            auto* row = reinterpret_cast<unsigned short*>(image.scanLine(y));
            for (int i = 0; i < CloneWidth * 3; ++i)
                row[i] = static_cast<unsigned short>((9000 + 7 * i + 11 * y) & 0xFFFF);
        } else {
            unsigned char* row = image.scanLine(y);
            for (int i = 0; i < CloneWidth * 3; ++i)
                row[i] = static_cast<unsigned char>((7 * i + 11 * y) & 0xFF);
        }
    }
    return image;
}

struct CloneSetup
{
    StatusBar bar;
    AreaChartView chart;
    FineTuneCore core{&bar, &chart};
    HDRImageViewer viewer;
    CloneBrushEngineControllerImpl controller{core.pivot().data()};

    explicit CloneSetup(HDRImageFormat format)
    {
        core.pivot()->setProperty("ColorFormat", "RGB");
        core.pivot()->setImageUndoCommand(new UndoCommand(UndoCommand::InitType), clonePicture(format));
        core.queue()->start();
        controller.setDoToolsController(core.controller());
        viewer.resize(1600, 1000);
        viewer.show();
        viewer.setHDRImageScenePivot(core.pivot().data());
        QCoreApplication::processEvents();
        viewer.zoomView(25);
        QCoreApplication::processEvents();
        controller.enableTool();
        // The source a right click picks, 600 pixels left of the strokes.
        mouse(QEvent::MouseButtonPress, QPointF(2400, 2000), Qt::RightButton, Qt::RightButton);
        mouse(QEvent::MouseButtonRelease, QPointF(2400, 2000), Qt::RightButton, Qt::NoButton);
    }
    ~CloneSetup()
    {
        controller.disableTool();
        core.queue()->waitTillFinish();
    }

    void mouse(QEvent::Type type, QPointF scenePoint, Qt::MouseButton button, Qt::MouseButtons buttons)
    {
        QWidget* port = viewer.viewport();
        const QPoint p = viewer.mapFromScene(scenePoint);
        QMouseEvent event(type, p, port->mapToGlobal(p), button, buttons, Qt::NoModifier);
        QCoreApplication::sendEvent(port, &event);
        QCoreApplication::processEvents();
    }

    // One stroke: the press's wall time, and each move's wall and CPU time.
    void stroke(int tip, double& press, std::vector<double>& wall, std::vector<double>& cpu)
    {
        controller.setSize(tip);
        const QPointF start(3000, 1700);
        mouse(QEvent::MouseMove, start, Qt::NoButton, Qt::NoButton);
        const double pressStart = wallSeconds();
        mouse(QEvent::MouseButtonPress, start, Qt::LeftButton, Qt::LeftButton);
        press = wallSeconds() - pressStart;
        // 4 view pixels a move at 25 %: 16 picture pixels.
        for (int i = 1; i <= MovesPerStroke; ++i) {
            const QPointF at(start.x() + 16 * (i % 50), start.y() + 4 * i);
            const double w = wallSeconds(), c = threadSeconds();
            mouse(QEvent::MouseMove, at, Qt::NoButton, Qt::LeftButton);
            wall.push_back(wallSeconds() - w);
            cpu.push_back(threadSeconds() - c);
        }
        mouse(QEvent::MouseButtonRelease, QPointF(start.x(), start.y() + 4 * MovesPerStroke), Qt::LeftButton,
              Qt::NoButton);
        // Undo is not needed: each stroke paints over the last one's place.
        core.pivot()->clear();
        core.pivot()->setImageUndoCommand(new UndoCommand(UndoCommand::InitType), current);
    }

    HDRImage current;
};

std::map<int, std::unique_ptr<CloneSetup> >& cloneSetups()
{
    static std::map<int, std::unique_ptr<CloneSetup> > setups;
    return setups;
}

CloneSetup& cloneSetup(int bits)
{
    std::unique_ptr<CloneSetup>& slot = cloneSetups()[bits];
    if (!slot) {
        slot.reset(new CloneSetup(bits == 16 ? Format16Bit : Format8Bit));
        slot->current = slot->core.pivot()->current();
    }
    return *slot;
}

double percentile(std::vector<double> v, double p)
{
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(p * double(v.size() - 1) + 0.5))];
}

// Range 0: bits; range 1: tip size.
void BM_CloneStrokeDab(benchmark::State& state)
{
    CloneSetup& s = cloneSetup(int(state.range(0)));
    std::vector<double> wall, cpu, presses;
    for (auto _ : state) {
        double press = 0;
        s.stroke(int(state.range(1)), press, wall, cpu);
        presses.push_back(press);
    }
    state.counters["dab_ms_median"] = percentile(wall, 0.5) * 1e3;
    state.counters["dab_ms_p95"] = percentile(wall, 0.95) * 1e3;
    state.counters["dab_cpu_ms_median"] = percentile(cpu, 0.5) * 1e3;
    state.counters["press_ms_median"] = percentile(presses, 0.5) * 1e3;
}

#ifdef ZANDREL_HAVE_VIPS
// One dab's pixels with libvips: the source box, the tip as its alpha,
// composited over the destination box, and the box cast to 8 bits as the
// preview of it would be.
void BM_VipsDabAnchor(benchmark::State& state)
{
    static const bool started = vips_init("bench_hdr_clone") == 0;
    (void)started;
    vips_concurrency_set(1);
    const int bits = int(state.range(0));
    const int tip = int(state.range(1));
    const HDRImage picture = clonePicture(bits == 16 ? Format16Bit : Format8Bit);
    const VipsBandFormat format = bits == 16 ? VIPS_FORMAT_USHORT : VIPS_FORMAT_UCHAR;
    VipsImage* whole = vips_image_new_from_memory(picture.constScanLine(0),
                                                  size_t(picture.imageData().stride()) * CloneHeight, CloneWidth,
                                                  CloneHeight, 3, format);
    const QSize maskSize = ImageCloneBrushEngine::getMaskSize(0, tip, 100, 50, 0);
    QImage maskImage(maskSize, QImage::Format_ARGB32);
    ImageCloneBrushEngine::createMask(0, tip, 100, 50, 0, maskImage);
    std::vector<unsigned short> alpha(size_t(maskSize.width()) * maskSize.height());
    for (int y = 0; y < maskSize.height(); ++y)
        for (int x = 0; x < maskSize.width(); ++x)
            alpha[size_t(y) * maskSize.width() + x] =
                static_cast<unsigned short>(qAlpha(maskImage.pixel(x, y)) * (bits == 16 ? 257 : 1));
    VipsImage* mask = vips_image_new_from_memory(alpha.data(), alpha.size() * 2, maskSize.width(),
                                                 maskSize.height(), 1, VIPS_FORMAT_USHORT);
    VipsImage* maskCast = nullptr;
    vips_cast(mask, &maskCast, format, nullptr);
    int i = 0;
    for (auto _ : state) {
        const int dx = 3000 + 16 * (i % 50), dy = 1700 + 4 * (i % 100);
        ++i;
        VipsImage *source = nullptr, *dest = nullptr, *withAlpha = nullptr, *over = nullptr, *flat = nullptr,
                  *box8 = nullptr;
        bool ok = vips_extract_area(whole, &source, dx - 600, dy, maskSize.width(), maskSize.height(), nullptr) == 0
                  && vips_extract_area(whole, &dest, dx, dy, maskSize.width(), maskSize.height(), nullptr) == 0
                  && vips_bandjoin2(source, maskCast, &withAlpha, nullptr) == 0
                  && vips_composite2(dest, withAlpha, &over, VIPS_BLEND_MODE_OVER, nullptr) == 0
                  && vips_extract_band(over, &flat, 0, "n", 3, nullptr) == 0
                  && vips_cast(flat, &box8, VIPS_FORMAT_UCHAR, "shift", bits == 16 ? TRUE : FALSE, nullptr) == 0;
        if (!ok) {
            state.SkipWithError(vips_error_buffer());
            break;
        }
        size_t length = 0;
        void* memory = vips_image_write_to_memory(box8, &length);
        benchmark::DoNotOptimize(memory);
        g_free(memory);
        for (VipsImage* v : {source, dest, withAlpha, over, flat, box8})
            g_object_unref(v);
    }
    g_object_unref(maskCast);
    g_object_unref(mask);
    g_object_unref(whole);
}
#else
void BM_VipsDabAnchor(benchmark::State& state)
{
    state.SkipWithError("anchor missing: libvips was not found when this build was configured");
}
#endif

void cloneArgs(benchmark::internal::Benchmark* b)
{
    for (int bits : {16, 8})
        for (int tip : {32, 200})
            b->Args({bits, tip});
}

BENCHMARK(BM_CloneStrokeDab)->Apply(cloneArgs)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_VipsDabAnchor)->Apply(cloneArgs)->Unit(benchmark::kMillisecond)->MinTime(0.5)->UseRealTime()
    ->MeasureProcessCPUTime();

} // namespace

int main(int argc, char** argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    registerHDRTypes();
    benchmark::Initialize(&argc, argv);
    std::fprintf(stderr, "load averages before: %s\n", zandrelbench::loadAverages().constData());
    const size_t ran = benchmark::RunSpecifiedBenchmarks();
    std::fprintf(stderr, "load averages after: %s\n", zandrelbench::loadAverages().constData());
    benchmark::Shutdown();
    cloneSetups().clear();
    return ran > 0 ? 0 : 1;
}
