// The slideshow's next slide: three catalogued 24 MP (6000 x 4000) DNG
// versions in a 1600 x 1000 slideshow view, slide B preloaded, timed from
// nextImage() to the end of the paint that shows the new slide; against
// painting that same frame's tiles with QPainter directly into the same
// image, the floor of any paint of that frame. Goal: 1.5x. The cold first
// slide (setVersionList on versions nothing of which is rendered, to the
// end of the first paint) is given beside it.
//
// Ours and the anchor run interleaved, 15 repetitions each; medians of wall
// and process CPU time are reported with their ratio and the load average.
#include "BenchCamera.h"
#include "DngTestWriter.h"
#include "ViewerFixture.h"

#include "ToolBenchCatalog.h"
#include "library/versions/VersionAsset.h"
#include "pipe/view/ViewFrame.h"
#include "pipe/view/ViewImage.h"
#include "pipe/view/ViewTile.h"
#include "pipe/view/ViewTileList.h"
#include "ui/slideshow/CSlideshowController.h"
#include "ui/viewer/CBasicImageView.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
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

void BM_SlideshowNextSlide(benchmark::State& state)
{
    SlideshowBenchCatalog& catalog = slideshowBenchCatalog();
    CSlideshowController show;
    std::unique_ptr<CBasicImageView> view(show.createImageView(nullptr));
    view->resize(kSlideshowBenchView);
    QImage store(kSlideshowBenchView, QImage::Format_RGB32);
    std::vector<ToolBenchSample> ours, anchor;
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
            anchor.push_back(toolBenchTimed([&] {
                QPainter painter(&store);
                const int edge = frame->tileList()->tileSize();
                for (ViewTile* tile : frame->coreTiles() + frame->borderTiles())
                    if (!tile->image().isNull())
                        painter.drawImage(at + tile->position(), tile->image(), QRect(0, 0, edge, edge));
            }));
        }
    }
    state.counters["cold_first_ms"] = coldMs;
    state.counters["next_image_ms_p50"] = toolBenchMedian(nextMs);
    toolBenchReport(state, QStringLiteral("SlideshowNextSlide"), ours, anchor);
}
BENCHMARK(BM_SlideshowNextSlide)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

} // namespace
