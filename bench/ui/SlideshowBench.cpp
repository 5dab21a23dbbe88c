// The slideshow's next slide: three catalogued 24 MP (6000 x 4000) DNG
// versions in a 1600 x 1000 slideshow view, slide B preloaded, timed from
// nextImage() to the end of the paint that shows the new slide; against
// painting that same frame's tiles with QPainter directly into the same
// image, the floor of any paint of that frame. Goal: 1.5x. The cold first
// slide (setVersionList on versions nothing of which is rendered, to the
// end of the first paint) is given beside it.
//
// A slide also has to cover the view around the image, which the anchor
// leaves alone; the "floor" sample adds to the anchor the least of that
// work (one solid fill of the view outside the image), so floor_ratio_p50
// says how much of the goal that fill alone takes.
//
// Ours, the anchor and the floor run interleaved, 30 repetitions, each
// repetition preloading the next slide. The first paint after a preload
// meets the tiles the workers have just rendered, and the view's image, on
// cold caches; the ones after it find them warm. So the three take turns at
// going first, and the headline figures (ms_p50, anchor_ms_p50, ratio_p50,
// floor_*) are the medians of each one's first paints, as a slide shown
// after its preload is painted; the warm_* counters are the medians of the
// others. Wall and process CPU time are reported with the load average.
// The Loaded variant runs beside stress-ng on every core.
#include "BenchCamera.h"
#include "BenchLoad.h"
#include "DngTestWriter.h"
#include "ViewerFixture.h"

#include "ToolBenchCatalog.h"
#include "library/versions/VersionAsset.h"
#include "pipe/view/ViewFrame.h"
#include "pipe/view/ViewImage.h"
#include "pipe/view/ViewTile.h"
#include "pipe/view/ViewTileList.h"
#include "ui/slideshow/CSlideshowController.h"
#include "ui/slideshow/CSlideshowSettings.h"
#include "ui/slideshow/CBasicImageView.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QRegion>
#include <QThread>

#include <benchmark/benchmark.h>

#include <functional>
#include <memory>
#include <vector>

namespace {

const QSize kSlideshowBenchMaster(6000, 4000);
const QSize kSlideshowBenchView(1600, 1000);
constexpr int kSlideshowBenchRepetitions = 30;

QByteArray slideshowBenchDng(int shade)
{
    dngtest::DngOptions options =
        dngtest::srgbCameraOptions(kSlideshowBenchMaster.width(), kSlideshowBenchMaster.height());
    useBenchCamera(options);
    for (int y = 0; y < kSlideshowBenchMaster.height(); ++y)
        for (int x = 0; x < kSlideshowBenchMaster.width(); ++x) {
            const double v = 0.1 + 0.5 * ((x / 89 + y / 53 + shade) % 7) / 7.0;
            options.samples[size_t(y) * size_t(kSlideshowBenchMaster.width()) + size_t(x)] = quint16(v * 65535);
        }
    options.compression = 7;
    options.tileSide = 256;
    return dngtest::dngBytes(options);
}

class SlideshowBenchCatalog : public ViewerFixture
{
public:
    SlideshowBenchCatalog()
    {
        toolBenchScheduler();
        ViewerFixture::SetUp();
        globals->userHome = m_dir.path();
        for (int shade = 0; shade < 3; ++shade) {
            const Version v = catalogued(QStringLiteral("slide%1.dng").arg(shade), slideshowBenchDng(shade));
            if (!v)
                qFatal("Slideshow bench: cannot catalogue shade %d", shade);
            versions << v;
        }
    }
    void TestBody() override {}

    QList<Version> versions;
};

SlideshowBenchCatalog& slideshowBenchCatalog()
{
    // Lives until the process ends: the program's singletons point into it.
    static auto* catalog = new SlideshowBenchCatalog;
    return *catalog;
}

// Events until the slide's frame at its display size is complete.
bool slideshowBenchPreloaded(CSlideshowController& show, const CSlideshowImgData& slide)
{
    auto& loaded = const_cast<CSlideshowImgData&>(slide);
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 120000) {
        if (loaded.viewImage()->prepareFrame(show.scaledImageRect(loaded), show.zoom(loaded), false))
            return true;
        tasktest::drainNotifications();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(2);
    }
    return false;
}

void runSlideshowNextSlide(benchmark::State& state, bool loaded)
{
    SlideshowBenchCatalog& catalog = slideshowBenchCatalog();
    std::unique_ptr<zandrelbench::CoreLoad> load;
    if (!toolBenchLoad(state, loaded, load))
        return;
    CSlideshowController show;
    std::unique_ptr<CBasicImageView> view(show.createImageView(nullptr));
    view->resize(kSlideshowBenchView);
    QImage store(kSlideshowBenchView, QImage::Format_RGB32);
    // Indexed by contender (ours, anchor, floor) and by whether it was the
    // first paint after the preload (0, caches cold) or not (1, warm).
    std::vector<ToolBenchSample> samples[3][2];
    double coldMs = 0;
    // The share of the step that changes the slides, before the paint.
    std::vector<double> nextMs;
    const QColor background = show.settings()->backgroundColor();
    for (auto _ : state) {
        const ToolBenchSample cold = toolBenchTimed([&] {
            QList<Version> list = catalog.versions;
            show.setVersionList(list);
            view->render(&store);
        });
        coldMs = cold.wall;
        for (int rep = 0; rep < kSlideshowBenchRepetitions; ++rep) {
            CSlideshowImgData& next = const_cast<CSlideshowImgData&>(show.slideB());
            if (!slideshowBenchPreloaded(show, next)) {
                state.SkipWithError("the next slide was not rendered within two minutes");
                return;
            }
            // The slides are all of one size, so the next one takes the
            // place of the current one and the same rects serve both.
            const QRect scaled = show.scaledImageRect(next);
            if (scaled.size() != show.scaledImageRect().size()) {
                state.SkipWithError("the slides differ in size");
                return;
            }
            const QPoint at = show.imageViewRect().topLeft();
            const QRegion around =
                QRegion(QRect(QPoint(0, 0), kSlideshowBenchView)).subtracted(QRect(at, scaled.size()));
            // The next slide's tiles, painted with nothing else around them;
            // before the step they are slide B's, after it the shown slide's.
            bool stepped = false;
            const auto paintTiles = [&](QPainter& painter) {
                ViewImage* image = stepped ? show.viewImage() : next.viewImage();
                const double zoom = stepped ? show.zoom() : show.zoom(next);
                const AssetPtr<ViewFrame>& frame = image->blockOnFrame(QRect(QPoint(0, 0), scaled.size()), zoom, false);
                const int edge = frame->tileList()->tileSize();
                for (ViewTile* tile : frame->coreTiles() + frame->borderTiles())
                    if (!tile->image().isNull())
                        painter.drawImage(at + tile->position(), tile->image(), QRect(0, 0, edge, edge));
            };
            const std::function<void()> contenders[3] = {
                [&] {
                    QElapsedTimer step;
                    step.start();
                    show.nextImage();
                    nextMs.push_back(step.nsecsElapsed() / 1e6);
                    view->render(&store);
                    stepped = true;
                },
                [&] {
                    QPainter painter(&store);
                    paintTiles(painter);
                },
                [&] {
                    QPainter painter(&store);
                    for (const QRect& part : around)
                        painter.fillRect(part, background);
                    paintTiles(painter);
                },
            };
            // Each in turn paints first after the preload, on caches the
            // workers that rendered the tiles left cold; the others follow
            // on what it warmed.
            const int first = rep % 3;
            for (int k = 0; k < 3; ++k) {
                const int which = (first + k) % 3;
                samples[which][k == 0 ? 0 : 1].push_back(toolBenchTimed(contenders[which]));
                if (which == 0 && !show.isFramePainted()) {
                    state.SkipWithError("the paint did not draw the slide");
                    return;
                }
            }
        }
    }
    state.counters["cold_first_ms"] = coldMs;
    state.counters["next_image_ms_p50"] = toolBenchMedian(nextMs);
    // The headline pairs each contender's first paints after the preload,
    // as a shown slide meets the next one.
    toolBenchReport(state, loaded ? QStringLiteral("SlideshowNextSlideLoaded") : QStringLiteral("SlideshowNextSlide"),
                    samples[0][0], samples[1][0]);
    const auto medians = [](const std::vector<ToolBenchSample>& of) {
        std::vector<double> wall, cpu;
        for (const ToolBenchSample& each : of) {
            wall.push_back(each.wall);
            cpu.push_back(each.cpu);
        }
        return ToolBenchSample{toolBenchMedian(wall), toolBenchMedian(cpu)};
    };
    const ToolBenchSample floorCold = medians(samples[2][0]);
    state.counters["floor_ms_p50"] = floorCold.wall;
    state.counters["floor_cpu_ms_p50"] = floorCold.cpu;
    state.counters["floor_ratio_p50"] = floorCold.wall > 0 ? state.counters["ms_p50"] / floorCold.wall : 0;
    state.counters["floor_over_anchor_p50"] =
        state.counters["anchor_ms_p50"] > 0 ? floorCold.wall / state.counters["anchor_ms_p50"] : 0;
    // The same three on warm caches, behind another paint of the slide.
    const ToolBenchSample oursWarm = medians(samples[0][1]), anchorWarm = medians(samples[1][1]),
                          floorWarm = medians(samples[2][1]);
    state.counters["warm_ms_p50"] = oursWarm.wall;
    state.counters["warm_cpu_ms_p50"] = oursWarm.cpu;
    state.counters["warm_anchor_ms_p50"] = anchorWarm.wall;
    state.counters["warm_anchor_cpu_ms_p50"] = anchorWarm.cpu;
    state.counters["warm_floor_ms_p50"] = floorWarm.wall;
    state.counters["warm_ratio_p50"] = anchorWarm.wall > 0 ? oursWarm.wall / anchorWarm.wall : 0;
}

void BM_SlideshowNextSlide(benchmark::State& state)
{
    runSlideshowNextSlide(state, false);
}
BENCHMARK(BM_SlideshowNextSlide)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

void BM_SlideshowNextSlideLoaded(benchmark::State& state)
{
    runSlideshowNextSlide(state, true);
}
BENCHMARK(BM_SlideshowNextSlideLoaded)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

} // namespace
