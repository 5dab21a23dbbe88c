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
// Ours, the anchor and the floor run interleaved, 15 repetitions each;
// medians of wall and process CPU time are reported with their ratio and
// the load average. The Loaded variant runs beside stress-ng on every core.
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
#include "ui/viewer/CBasicImageView.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QRegion>
#include <QThread>

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

const QSize kSlideshowBenchMaster(6000, 4000);
const QSize kSlideshowBenchView(1600, 1000);
constexpr int kSlideshowBenchRepetitions = 15;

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
    std::vector<ToolBenchSample> ours, anchor, floor;
    double coldMs = 0;
    // The share of the step that changes the slides, before the paint.
    std::vector<double> nextMs;
    for (auto _ : state) {
        const ToolBenchSample cold = toolBenchTimed([&] {
            QList<Version> list = catalog.versions;
            show.setVersionList(list);
            view->render(&store);
        });
        coldMs = cold.wall;
        for (int rep = 0; rep < kSlideshowBenchRepetitions; ++rep) {
            if (!slideshowBenchPreloaded(show, show.slideB())) {
                state.SkipWithError("the next slide was not rendered within two minutes");
                return;
            }
            QElapsedTimer step;
            ours.push_back(toolBenchTimed([&] {
                step.start();
                show.nextImage();
                nextMs.push_back(step.nsecsElapsed() / 1e6);
                view->render(&store);
            }));
            if (!show.isFramePainted()) {
                state.SkipWithError("the paint did not draw the slide");
                return;
            }
            // The same frame's tiles, painted with nothing else around them.
            const QRect scaled = show.scaledImageRect();
            const AssetPtr<ViewFrame>& frame =
                show.viewImage()->blockOnFrame(QRect(QPoint(0, 0), scaled.size()), show.zoom(), false);
            const QPoint at = show.imageViewRect().topLeft();
            const auto paintTiles = [&](QPainter& painter) {
                const int edge = frame->tileList()->tileSize();
                for (ViewTile* tile : frame->coreTiles() + frame->borderTiles())
                    if (!tile->image().isNull())
                        painter.drawImage(at + tile->position(), tile->image(), QRect(0, 0, edge, edge));
            };
            const QRegion around = QRegion(QRect(QPoint(0, 0), kSlideshowBenchView)).subtracted(QRect(at, scaled.size()));
            const QColor background = show.settings()->backgroundColor();
            // Alternate which of the two goes first, so neither always
            // finds the caches the other warmed.
            const auto runAnchor = [&] {
                anchor.push_back(toolBenchTimed([&] {
                    QPainter painter(&store);
                    paintTiles(painter);
                }));
            };
            const auto runFloor = [&] {
                floor.push_back(toolBenchTimed([&] {
                    QPainter painter(&store);
                    for (const QRect& part : around)
                        painter.fillRect(part, background);
                    paintTiles(painter);
                }));
            };
            if (rep % 2) {
                runAnchor();
                runFloor();
            } else {
                runFloor();
                runAnchor();
            }
        }
    }
    state.counters["cold_first_ms"] = coldMs;
    state.counters["next_image_ms_p50"] = toolBenchMedian(nextMs);
    toolBenchReport(state, loaded ? QStringLiteral("SlideshowNextSlideLoaded") : QStringLiteral("SlideshowNextSlide"), ours,
                    anchor);
    std::vector<double> floorWall, floorCpu;
    for (const ToolBenchSample& each : floor) {
        floorWall.push_back(each.wall);
        floorCpu.push_back(each.cpu);
    }
    const double floorMedian = toolBenchMedian(floorWall);
    state.counters["floor_ms_p50"] = floorMedian;
    state.counters["floor_cpu_ms_p50"] = toolBenchMedian(floorCpu);
    state.counters["floor_ratio_p50"] = floorMedian > 0 ? state.counters["ms_p50"] / floorMedian : 0;
    state.counters["floor_over_anchor_p50"] =
        state.counters["anchor_ms_p50"] > 0 ? floorMedian / state.counters["anchor_ms_p50"] : 0;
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
