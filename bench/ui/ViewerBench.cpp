// The image view's figures, each against a floor taken in the same run:
//
// - the first frame of a catalogued 6000 × 4000 version whose cached preview
//   (1500 × 1000 JPEG, quality 80, rendered by the program's own version
//   writer) is on disk and nothing of which is in memory (its catalog rows,
//   master, reader and settings loaded; no frame, tile or preview read or
//   decoded), from setImage to the end of the first paint of a 1600 × 1000
//   view, against libjpeg-turbo decoding the same preview file's bytes
//   alone; the counters give the part spent in setImage and the time to the
//   rendered frame;
// - six such versions side by side in the multi view, until all six first
//   frames are painted, against libjpeg-turbo decoding their six preview
//   files on six threads;
// - the floor of either under colour management: the same decode followed by
//   Little CMS converting every decoded pixel from the preview's space to the
//   monitor's, on one thread and on six, with its ratio to the decode alone;
// - a pan step of 64 pixels at 1:1 with the tiles ready and one step of the
//   zoom animation from fit to 1:1, each ending with the view painted,
//   against painting a 1600 × 1000 RGB32 image onto a widget of the same
//   size; the goals are set on the median frame, so these three also give
//   each frame's own median and 95th percentile (p50_ms, p95_ms), where the
//   library's time is the mean of the frames. The whole animation on its
//   clock gives the frames painted in its 500 ms.
//
// The masters are DNGs with lossless JPEG tiles, as cameras write them.
// BM_FirstFrameEmbeddedPreview keeps the figure of earlier rounds: a
// 3000 × 2000 uncompressed DNG without a cached preview, so the view falls
// back to the JPEG preview embedded in the file.
//
// Every paint, the anchor's too, goes into one image kept for the whole run,
// as a window paints into a backing store that lives on. A fresh pixmap per
// paint (QWidget::grab) costs a page fault for every page it touches first;
// with the workers faulting in tile memory at the same time, the first
// stroke of the six images' first paint took 19 ms for that alone.
// VIEWER_BENCH_GRAB=1 paints into a fresh pixmap each time instead.
#include "BenchCamera.h"
#include "DngTestWriter.h"
#include "ViewerFixture.h"

#include "BenchAnchor.h"
#include "color/CLabbyConversion.h"
#include "color/ICCManager.h"
#include "color/ICCProfile.h"
#include "ToolBenchCatalog.h"
#include "commands/selection/Commander.h"
#include "commands/selection/SelectionList.h"
#include "core/base/BString.h"
#include "core/state/Globals.h"
#include "library/versions/VersionAsset.h"
#include "library/thumbs/VersionThumbAsset.h"
#include "pipe/view/ViewFrame.h"
#include "pipe/view/ViewImage.h"
#include "pipe/view/ViewTileList.h"
#include "ui/viewer/scene/ImageItem.h"
#include "ui/viewer/scene/ImageViewportItem.h"
#include "ui/viewer/scene/MultiImageView.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QImage>
#include <QSharedPointer>
#include <QPainter>
#include <QThread>
#include <QTimeLine>
#include <QWidget>

#include <benchmark/benchmark.h>
#include <immintrin.h>
#include <lcms2.h>
#ifdef ZANDREL_HAVE_TURBOJPEG
#include <turbojpeg.h>
#endif

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// The masters of the first-frame figures, and those of the embedded-preview
// row and of the pan and zoom figures, which stay as in earlier rounds.
const QSize kMasterSize(6000, 4000);
const QSize kEmbeddedMasterSize(3000, 2000);
constexpr int kPreviewWidth = 1500;
constexpr int kPreviewHeight = 1000;
const QSize kViewSize(1600, 1000);

QByteArray viewerBenchDng(int shade, QSize size, bool losslessTiles)
{
    dngtest::DngOptions options = dngtest::srgbCameraOptions(size.width(), size.height());
    useBenchCamera(options);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x) {
            const double v = 0.1 + 0.5 * ((x / 97 + y / 61 + shade) % 7) / 7.0;
            options.samples[size_t(y) * size_t(size.width()) + size_t(x)] = quint16(v * 65535);
        }
    if (losslessTiles) {
        options.compression = 7;
        options.tileSide = 256;
    }
    options.previewWidth = kPreviewWidth;
    options.previewHeight = kPreviewHeight;
    return dngtest::dngBytes(options);
}

QByteArray viewerBenchFileBytes(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("Viewer bench: cannot read %s", qPrintable(path));
    return file.readAll();
}

// The catalog the figures share, set up once: a new catalogued copy of a
// generated DNG is a version with nothing decoded yet. Each 6000 × 4000
// shade's preview is rendered once by the version writer, as the program
// caches it; every new version of that shade gets a copy of the file under
// its own name, so no two versions share anything in memory.
class ViewerBenchCatalog : public ViewerFixture
{
public:
    ViewerBenchCatalog()
    {
        toolBenchScheduler();
        ViewerFixture::SetUp();
        globals->settings.setValue(QStringLiteral("/Preferences/Display/doImageViewZoomAnimation"), true);
        for (int shade = 0; shade < 6; ++shade) {
            m_files << viewerBenchDng(shade, kMasterSize, true);
            const Version written = catalogued(QStringLiteral("written%1.dng").arg(shade), m_files.last());
            if (!written)
                qFatal("Viewer bench: cannot catalogue shade %d", shade);
            written->setModified(true);
            if (wait(written->versionWriterAsset()) != 0)
                qFatal("Viewer bench: the version writer failed for shade %d", shade);
            m_previews << viewerBenchFileBytes(previewFile(written));
        }
        for (int shade = 0; shade < 2; ++shade)
            m_embeddedFiles << viewerBenchDng(shade, kEmbeddedMasterSize, false);
    }
    void TestBody() override {}
    QString folder() const { return m_dir.path(); }

    // A 6000 × 4000 version with its cached preview on disk.
    Version fresh(int shade)
    {
        const int file = shade % m_files.size();
        const Version v = catalogued(QStringLiteral("bench%1.dng").arg(m_made++), m_files.at(file));
        QFile preview(previewFile(v));
        if (!preview.open(QIODevice::WriteOnly) || preview.write(m_previews.at(file)) != m_previews.at(file).size())
            qFatal("Viewer bench: cannot store the preview of %s", qPrintable(preview.fileName()));
        return v;
    }
    // A 3000 × 2000 version without a cached preview.
    Version freshEmbedded(int shade)
    {
        return catalogued(QStringLiteral("bench%1.dng").arg(m_made++),
                          m_embeddedFiles.at(shade % m_embeddedFiles.size()));
    }
    // The cached preview file's bytes of a shade.
    const QByteArray& preview(int shade) const { return m_previews.at(shade % m_previews.size()); }

private:
    // Where the version writer stores a version's cached preview.
    QString previewFile(const Version& v) const
    {
        QString uuid = v->versionRow().uuid.toQString();
        uuid = uuid.mid(uuid.lastIndexOf(QLatin1Char('/')) + 1);
        return m_images + QStringLiteral("/.cache.noindex/") + uuid + QStringLiteral(".prv.noindex");
    }

    QList<QByteArray> m_files;
    QList<QByteArray> m_previews;
    QList<QByteArray> m_embeddedFiles;
    int m_made = 0;
};

ViewerBenchCatalog& viewerCatalog()
{
    // Lives until the process ends: the program's singletons point into it.
    // Only its folder goes at exit, since every new version leaves a master
    // file in it.
    static auto* catalog = new ViewerBenchCatalog;
    static const struct ViewerBenchFolderRemover
    {
        QString path;
        ~ViewerBenchFolderRemover() { QDir(path).removeRecursively(); }
    } remover{catalog->folder()};
    return *catalog;
}

// Whether the newest frame of an item is the rendered image, not the
// preview standing in for it.
bool refined(ImageItem* item)
{
    ViewImage* image = item->viewImage();
    if (!image)
        return false;
    const AssetPtr<ViewFrame>& last = image->frame((image->nextSlot() + ViewImage::kFrames - 1) % ViewImage::kFrames);
    return last && last->valid() && last->tileList() && last->tileList()->spec().mip < 4;
}

// Each frame's own time, for the per-frame median and 95th percentile.
class ViewerFrameTimes
{
public:
    void start() { m_clock.start(); }
    void stop() { m_ms.push_back(double(m_clock.nsecsElapsed()) / 1e6); }
    void report(benchmark::State& state)
    {
        if (m_ms.empty())
            return;
        state.counters["p50_ms"] = toolBenchPercentile(m_ms, 0.50);
        state.counters["p95_ms"] = toolBenchPercentile(m_ms, 0.95);
    }

private:
    QElapsedTimer m_clock;
    std::vector<double> m_ms;
};

// One paint of the widget and its children into the run's image.
void viewerBenchPaint(QWidget& widget)
{
    static const bool fresh = qEnvironmentVariableIntValue("VIEWER_BENCH_GRAB") != 0;
    if (fresh) {
        widget.grab();
        return;
    }
    static QImage store;
    if (store.size() != widget.size())
        store = QImage(widget.size(), QImage::Format_RGB32);
    widget.render(&store);
}

void selectVersions(SelectionList& list, const QList<Version>& shown)
{
    list.beginChange();
    for (const SelectionRecord& record : list.selected())
        list.removeItem(record.hid);
    for (const Version& v : shown) {
        SelectionRecord record(HID(1, v->id().row() + 1000), DbID(1, 1), v->id());
        record.flags = SelectionRecord::Visible;
        list.addItem(record);
    }
    list.setHot(HID(1, shown.first()->id().row() + 1000), true);
    list.endChange();
    Commander::instance()->setHotness(shown.first());
}

// Events and paints until `done` holds, at most a minute from `clock`'s
// start: the refined frames that follow a figure's first ones.
void paintUntil(QWidget& view, const QElapsedTimer& clock, const std::function<bool()>& done)
{
    while (!done() && clock.elapsed() < 60000) {
        tasktest::drainNotifications();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(2);
        viewerBenchPaint(view);
    }
}

void viewerBenchFirstFrame(benchmark::State& state, bool storedPreview)
{
    ViewerBenchCatalog& catalog = viewerCatalog();
    double setImageMs = 0, refinedMs = 0, cpuMs = 0, waitMs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const Version v = storedPreview ? catalog.fresh(0) : catalog.freshEmbedded(0);
        QGraphicsScene scene(0, 0, kViewSize.width(), kViewSize.height());
        QGraphicsView view(&scene);
        view.setFrameShape(QFrame::NoFrame);
        view.resize(kViewSize);
        view.show();
        auto* viewport = new ImageViewportItem;
        scene.addItem(viewport);
        QCoreApplication::processEvents();
        // The run-queue waits are read from a file for each thread, a tenth
        // of a millisecond and more: outside the timed span.
        const std::map<int, qint64> waitsBefore = toolBenchRunQueueWaits();
        state.ResumeTiming();

        // As the view adds an image: the item, then the viewport's size.
        const double cpuStart = toolBenchCpuMs();
        QElapsedTimer clock;
        clock.start();
        auto* item = new ImageItem;
        item->setImage(v);
        setImageMs += clock.nsecsElapsed() / 1e6;
        viewport->setImageItem(item);
        viewport->setSize(QSizeF(kViewSize));
        viewerBenchPaint(view);
        cpuMs += toolBenchCpuMs() - cpuStart;

        state.PauseTiming();
        waitMs += toolBenchRunQueueWaitMs(waitsBefore);
        // A figure of the wrong road would be no figure. The preview lets its
        // source go once the rendered frame replaces it.
        const auto shown = AssetPtr<VersionPreviewAsset>(v->preview())->state();
        const auto meant = storedPreview ? VersionThumbAsset::SourceStored : VersionThumbAsset::SourceEmbedded;
        paintUntil(view, clock, [item] { return refined(item); });
        refinedMs += clock.nsecsElapsed() / 1e6;
        delete viewport;
        QCoreApplication::processEvents();
        state.ResumeTiming();
        if (shown != meant) {
            state.SkipWithError("the preview came from another source than the figure's");
            break;
        }
    }
    state.counters["setImage_ms"] = setImageMs / double(state.iterations());
    state.counters["refined_ms"] = refinedMs / double(state.iterations());
    state.counters["process_cpu_ms"] = cpuMs / double(state.iterations());
    state.counters["run_queue_wait_ms"] = waitMs / double(state.iterations());
}

void BM_FirstFrame(benchmark::State& state)
{
    viewerBenchFirstFrame(state, true);
}
BENCHMARK(BM_FirstFrame)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_FirstFrameEmbeddedPreview(benchmark::State& state)
{
    viewerBenchFirstFrame(state, false);
}
BENCHMARK(BM_FirstFrameEmbeddedPreview)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_SixFirstFrames(benchmark::State& state)
{
    ViewerBenchCatalog& catalog = viewerCatalog();
    // The workers' share: the timing thread only waits for them.
    double cpuMs = 0, waitMs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        QList<Version> six;
        for (int shade = 0; shade < 6; ++shade)
            six << catalog.fresh(shade);
        SelectionList list;
        MultiImageView view(nullptr, nullptr);
        view.doMulti(true);
        view.setSelectionList(&list);
        view.resize(kViewSize);
        view.show();
        QCoreApplication::processEvents();
        const std::map<int, qint64> waitsBefore = toolBenchRunQueueWaits();
        state.ResumeTiming();

        const double cpuStart = toolBenchCpuMs();
        selectVersions(list, six);
        viewerBenchPaint(view);
        cpuMs += toolBenchCpuMs() - cpuStart;

        state.PauseTiming();
        waitMs += toolBenchRunQueueWaitMs(waitsBefore);
        // A figure of the wrong road would be no figure. The preview lets its
        // source go once the rendered frame replaces it.
        bool stored = true;
        for (const Version& v : six)
            stored = stored
                     && AssetPtr<VersionPreviewAsset>(v->preview())->state() == VersionThumbAsset::SourceStored;
        // The refined frames render after the figure's span: let them end
        // here, as the first frame's benchmark does, or their passes would
        // run on into whatever is timed next.
        QElapsedTimer clock;
        clock.start();
        paintUntil(view, clock, [&view] {
            for (ImageViewportItem* viewport : view.viewports())
                if (!viewport->imageItem() || !refined(viewport->imageItem()))
                    return false;
            return true;
        });
        view.setSelectionList(nullptr);
        QCoreApplication::processEvents();
        state.ResumeTiming();
        if (!stored) {
            state.SkipWithError("a preview did not come from its cached file");
            break;
        }
    }
    state.counters["process_cpu_ms"] = cpuMs / double(state.iterations());
    state.counters["run_queue_wait_ms"] = waitMs / double(state.iterations());
}
BENCHMARK(BM_SixFirstFrames)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

// The same with the monitor conversion in its SSE2 form, so the eight-lane
// one's share shows in one run.
void BM_SixFirstFramesSse2Matrix(benchmark::State& state)
{
    const bool saved = CLabbyConversion::s_bWideMatrix;
    CLabbyConversion::s_bWideMatrix = false;
    BM_SixFirstFrames(state);
    CLabbyConversion::s_bWideMatrix = saved;
}
BENCHMARK(BM_SixFirstFramesSse2Matrix)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

// The same painted in one pass: each image waits for its frame before the
// next one asks for its own.
void BM_SixFirstFramesOnePass(benchmark::State& state)
{
    MultiImageView::setTwoPassPaint(false);
    BM_SixFirstFrames(state);
    MultiImageView::setTwoPassPaint(true);
}
BENCHMARK(BM_SixFirstFramesOnePass)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

#ifdef ZANDREL_HAVE_TURBOJPEG
// A shade's cached preview file, checked once to be what the figures claim.
const QByteArray& viewerPreviewJpeg(int shade)
{
    static const bool checked = [] {
        for (int s = 0; s < 6; ++s) {
            const QByteArray& jpeg = viewerCatalog().preview(s);
            tjhandle decoder = tjInitDecompress();
            int width = 0, height = 0, subsampling = 0, colorspace = 0;
            const int failed = tjDecompressHeader3(decoder, reinterpret_cast<const unsigned char*>(jpeg.constData()),
                                                   (unsigned long)jpeg.size(), &width, &height, &subsampling,
                                                   &colorspace);
            tjDestroy(decoder);
            if (failed || width != kPreviewWidth || height != kPreviewHeight)
                qFatal("Viewer bench: the cached preview of shade %d is %d x %d, not %d x %d", s, width, height,
                       kPreviewWidth, kPreviewHeight);
        }
        return true;
    }();
    Q_UNUSED(checked);
    return viewerCatalog().preview(shade);
}

// Decoded at the image's size: the decoder scales by its transform to the
// largest of its factors that fits, so a half-size image takes half-size
// transforms.
void viewerDecodePreview(QImage& into, int shade)
{
    const QByteArray& jpeg = viewerPreviewJpeg(shade);
    tjhandle decoder = tjInitDecompress();
    tjDecompress2(decoder, reinterpret_cast<const unsigned char*>(jpeg.constData()), (unsigned long)jpeg.size(),
                  into.bits(), into.width(), into.bytesPerLine(), into.height(), TJPF_BGRX, 0);
    tjDestroy(decoder);
}

void BM_AnchorPreviewDecode(benchmark::State& state)
{
    QImage image(kPreviewWidth, kPreviewHeight, QImage::Format_RGB32);
    viewerPreviewJpeg(0);
    const double cpuStart = toolBenchCpuMs();
    for (auto _ : state) {
        viewerDecodePreview(image, 0);
        benchmark::DoNotOptimize(image.constBits());
    }
    // The figures' own process_cpu_ms is set against this.
    state.counters["process_cpu_ms"] = (toolBenchCpuMs() - cpuStart) / double(state.iterations());
}
BENCHMARK(BM_AnchorPreviewDecode)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_AnchorSixPreviewDecodes(benchmark::State& state)
{
    std::vector<QImage> images(6, QImage(kPreviewWidth, kPreviewHeight, QImage::Format_RGB32));
    viewerPreviewJpeg(0);
    // Each thread's wait for a processor, read as it ends.
    std::atomic<qint64> waitNs{0};
    // All six decodes' processor time: the timing thread's own (the CPU
    // column) only starts and joins them.
    const double cpuStart = toolBenchCpuMs();
    for (auto _ : state) {
        std::vector<std::thread> threads;
        for (int shade = 0; shade < 6; ++shade)
            threads.emplace_back([&images, &waitNs, shade] {
                viewerDecodePreview(images[size_t(shade)], shade);
                waitNs += toolBenchOwnRunQueueWaitNs();
            });
        for (std::thread& thread : threads)
            thread.join();
    }
    state.counters["process_cpu_ms"] = (toolBenchCpuMs() - cpuStart) / double(state.iterations());
    state.counters["run_queue_wait_ms"] = waitNs.load() / 1e6 / double(state.iterations());
}
BENCHMARK(BM_AnchorSixPreviewDecodes)->Unit(benchmark::kMillisecond)->UseRealTime();
// The floors of the two first-frame figures: what a view must do at the
// least to show a preview, each step by a library or the plainest loop.
// Decode (libjpeg-turbo), the monitor conversion of an 8-bit preview at its
// cheapest (one 256-entry table per channel, as the conversion of a pair of
// one set of primaries comes down to) and the paint onto the view at the
// frame's size (QPainter, its cheapest scaling).
struct ViewerFloorTables
{
    // Blue, green, red: the decoded pixels' byte order.
    alignas(64) quint8 channel[3][256];
};

const ViewerFloorTables& viewerFloorTables()
{
    static const ViewerFloorTables tables = [] {
        ViewerFloorTables t;
        for (int c = 0; c < 3; ++c)
            for (int v = 0; v < 256; ++v)
                t.channel[c][v] = quint8(255 - v / (2 + c));
        return t;
    }();
    return tables;
}

// The look-up in words, each pixel read and written once.
void viewerFloorLookUpWords(quint32* pixels, qsizetype count)
{
    const ViewerFloorTables& t = viewerFloorTables();
    for (qsizetype i = 0; i < count; ++i) {
        const quint32 p = pixels[i];
        pixels[i] = (p & 0xff000000u) | quint32(t.channel[2][(p >> 16) & 0xff]) << 16
                    | quint32(t.channel[1][(p >> 8) & 0xff]) << 8 | t.channel[0][p & 0xff];
    }
}

// The same with byte permutes: a 256-entry table is two 128-byte halves,
// each looked up for 64 samples by one instruction, the sample's top bit
// choosing the half; lane masks pick each channel's result.
__attribute__((target("avx512f,avx512bw,avx512vbmi"))) void viewerFloorLookUpVbmi(quint32* pixels,
                                                                                  qsizetype count)
{
    const ViewerFloorTables& t = viewerFloorTables();
    __m512i quarter[3][4];
    for (int c = 0; c < 3; ++c)
        for (int q = 0; q < 4; ++q)
            quarter[c][q] = _mm512_load_si512(t.channel[c] + 64 * q);
    constexpr __mmask64 kBlue = 0x1111111111111111ull, kGreen = kBlue << 1, kRed = kBlue << 2;
    qsizetype i = 0;
    for (; i + 16 <= count; i += 16) {
        const __m512i v = _mm512_loadu_si512(pixels + i);
        const __mmask64 high = _mm512_movepi8_mask(v);
        __m512i out = v;
        const __mmask64 lanes[3] = {kBlue, kGreen, kRed};
        for (int c = 0; c < 3; ++c) {
            const __m512i low = _mm512_permutex2var_epi8(quarter[c][0], v, quarter[c][1]);
            const __m512i top = _mm512_permutex2var_epi8(quarter[c][2], v, quarter[c][3]);
            out = _mm512_mask_mov_epi8(out, lanes[c], _mm512_mask_blend_epi8(high, low, top));
        }
        _mm512_storeu_si512(pixels + i, out);
    }
    viewerFloorLookUpWords(pixels + i, count - i);
}

// Whether the permute form gives the word form's pixels for every value of
// every channel (and an odd tail); a floor that computed something else
// would be no floor.
bool viewerFloorFormsAgree()
{
    std::vector<quint32> words(16 * 64 + 5), permuted;
    // Odd steps run through every byte value in each channel.
    for (size_t i = 0; i < words.size(); ++i)
        words[i] = quint32(i & 255) | quint32((i * 7 + 3) & 255) << 8 | quint32((i * 13 + 5) & 255) << 16
                   | quint32(i * 31) << 24;
    permuted = words;
    viewerFloorLookUpWords(words.data(), qsizetype(words.size()));
    viewerFloorLookUpVbmi(permuted.data(), qsizetype(permuted.size()));
    return words == permuted;
}

QImage viewerFloorFrame(int shade, int shrink = 1)
{
    static const bool vbmi = [] {
        if (!__builtin_cpu_supports("avx512vbmi") || !__builtin_cpu_supports("avx512bw"))
            return false;
        if (!viewerFloorFormsAgree())
            qFatal("Viewer floor: the permute look-up differs from the word look-up");
        return true;
    }();
    QImage image(kPreviewWidth / shrink, kPreviewHeight / shrink, QImage::Format_RGB32);
    viewerDecodePreview(image, shade);
    auto* pixels = reinterpret_cast<quint32*>(image.bits());
    const qsizetype count = qsizetype(image.bytesPerLine() / 4) * image.height();
    if (vbmi)
        viewerFloorLookUpVbmi(pixels, count);
    else
        viewerFloorLookUpWords(pixels, count);
    return image;
}

// One 1600 x 1000 view showing the preview at fit.
void BM_FloorFirstFrame(benchmark::State& state)
{
    QImage store(kViewSize, QImage::Format_RGB32);
    viewerPreviewJpeg(0);
    for (auto _ : state) {
        const QImage frame = viewerFloorFrame(0);
        QPainter painter(&store);
        painter.drawImage(QRect(50, 0, kPreviewWidth, kPreviewHeight), frame);
    }
}
BENCHMARK(BM_FloorFirstFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

// Six previews made and brought to the multi view's cell size on six
// threads (as the view's workers make its tiles), then painted. The second
// form decodes each at half its size, which still covers a cell (529 of
// 750 columns): the least decoding a six-image view could do.
void BM_FloorSixFirstFrames(benchmark::State& state)
{
    const int shrink = int(state.range(0));
    QImage store(kViewSize, QImage::Format_RGB32);
    std::vector<QImage> frames(6);
    viewerPreviewJpeg(0);
    std::atomic<qint64> waitNs{0};
    for (auto _ : state) {
        std::vector<std::thread> threads;
        for (int shade = 0; shade < 6; ++shade)
            threads.emplace_back([&frames, &waitNs, shade, shrink] {
                frames[size_t(shade)] = viewerFloorFrame(shade, shrink).scaled(529, 353);
                waitNs += toolBenchOwnRunQueueWaitNs();
            });
        for (std::thread& thread : threads)
            thread.join();
        QPainter painter(&store);
        for (int i = 0; i < 6; ++i)
            painter.drawImage(QPoint(2 + i % 3 * 533, 2 + i / 3 * 497), frames[size_t(i)]);
    }
    state.counters["run_queue_wait_ms"] = waitNs.load() / 1e6 / double(state.iterations());
}
BENCHMARK(BM_FloorSixFirstFrames)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

// The floor of a colour-managed first frame: one decode of the preview and
// one conversion of every decoded pixel from the space the preview was
// written in to the monitor's, which the view must do before it can show
// the photo (the frame shows the preview at its own size, so no smaller
// decode applies). The conversion is Little CMS's, from the same two
// profiles the view's monitor stage loads (through the program's profile
// manager), with the intent that stage's chain asks for (perceptual) and
// the library's default flags, on 8-bit pixels in the byte order the view
// paints (RGB32: blue, green, red, pad; the stage itself converts planar
// 16-bit tiles). Decode and conversion each take their own thread CPU, so
// the floor's ratio to the decode alone comes from the same iterations.
cmsHTRANSFORM viewerColourFloorTransform()
{
    static const cmsHTRANSFORM transform = [] {
        BString sourceName = ICCManager::workingSpace(0);
        BString monitorName;
        const QSharedPointer<ICCProfile> source =
            ICCManager::instance()->getProfile(sourceName, nullptr, eDefaultEngine);
        const QSharedPointer<ICCProfile> monitor = ICCManager::instance()->getMonitorProfile(monitorName, 0);
        if (!source || !monitor)
            qFatal("Viewer colour floor: the view's source or monitor profile does not load");
        const QByteArray sourceBytes = source->data();
        const QByteArray monitorBytes = monitor->data();
        if (sourceBytes == monitorBytes)
            qFatal("Viewer colour floor: the source and monitor profiles are the same; no conversion to measure");
        // Profiles of their own: the manager's handles are shared and locked
        // by the program's threads.
        cmsHPROFILE in = cmsOpenProfileFromMem(sourceBytes.constData(), cmsUInt32Number(sourceBytes.size()));
        cmsHPROFILE out = cmsOpenProfileFromMem(monitorBytes.constData(), cmsUInt32Number(monitorBytes.size()));
        if (!in || !out)
            qFatal("Viewer colour floor: Little CMS cannot open %s or %s", qPrintable(sourceName.toQString()),
                   qPrintable(monitorName.toQString()));
        cmsHTRANSFORM made = cmsCreateTransform(in, TYPE_BGRA_8, out, TYPE_BGRA_8, INTENT_PERCEPTUAL, 0);
        cmsCloseProfile(in);
        cmsCloseProfile(out);
        if (!made)
            qFatal("Viewer colour floor: cmsCreateTransform failed");
        std::fprintf(stderr, "Viewer colour floor: %s to %s\n", qPrintable(sourceName.toQString()),
                     qPrintable(monitorName.toQString()));
        return made;
    }();
    return transform;
}

// One preview decoded into `scratch` and converted into `frame` (both of the
// size to decode at, kept by the caller across iterations, as the anchor
// keeps its image), adding each step's thread CPU.
struct ViewerColourFloorCpu
{
    double decodeMs = 0;
    double convertMs = 0;
};

ViewerColourFloorCpu viewerColourFloorFrame(QImage& scratch, QImage& frame, int shade)
{
    ViewerColourFloorCpu cpu;
    const double start = toolBenchThreadCpuMs();
    viewerDecodePreview(scratch, shade);
    const double decoded = toolBenchThreadCpuMs();
    cmsDoTransformLineStride(viewerColourFloorTransform(), scratch.constBits(), frame.bits(),
                             cmsUInt32Number(scratch.width()), cmsUInt32Number(scratch.height()),
                             cmsUInt32Number(scratch.bytesPerLine()), cmsUInt32Number(frame.bytesPerLine()), 0, 0);
    cpu.decodeMs = decoded - start;
    cpu.convertMs = toolBenchThreadCpuMs() - decoded;
    return cpu;
}

void viewerColourFloorCounters(benchmark::State& state, const ViewerColourFloorCpu& total, double processCpuMs)
{
    const double n = double(state.iterations());
    state.counters["decode_cpu_ms"] = total.decodeMs / n;
    state.counters["convert_cpu_ms"] = total.convertMs / n;
    state.counters["process_cpu_ms"] = processCpuMs / n;
    state.counters["floor_over_decode"] = total.decodeMs > 0 ? (total.decodeMs + total.convertMs) / total.decodeMs : 0;
}

void BM_FloorColourManagedFrame(benchmark::State& state)
{
    QImage scratch(kPreviewWidth, kPreviewHeight, QImage::Format_RGB32);
    QImage frame(kPreviewWidth, kPreviewHeight, QImage::Format_RGB32);
    viewerPreviewJpeg(0);
    viewerColourFloorTransform();
    ViewerColourFloorCpu total;
    const double cpuStart = toolBenchCpuMs();
    for (auto _ : state) {
        const ViewerColourFloorCpu cpu = viewerColourFloorFrame(scratch, frame, 0);
        total.decodeMs += cpu.decodeMs;
        total.convertMs += cpu.convertMs;
        benchmark::DoNotOptimize(frame.constBits());
    }
    viewerColourFloorCounters(state, total, toolBenchCpuMs() - cpuStart);
}
BENCHMARK(BM_FloorColourManagedFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

// Six such on six threads, as the six-decode anchor: at the preview's size
// (1), and at the half the six view decodes at (2).
void BM_FloorColourManagedSixFrames(benchmark::State& state)
{
    const int shrink = int(state.range(0));
    const QSize size(kPreviewWidth / shrink, kPreviewHeight / shrink);
    std::vector<QImage> scratch(6, QImage(size, QImage::Format_RGB32));
    std::vector<QImage> frames(6, QImage(size, QImage::Format_RGB32));
    viewerPreviewJpeg(0);
    viewerColourFloorTransform();
    std::mutex totalLock;
    ViewerColourFloorCpu total;
    std::atomic<qint64> waitNs{0};
    const double cpuStart = toolBenchCpuMs();
    for (auto _ : state) {
        std::vector<std::thread> threads;
        for (int shade = 0; shade < 6; ++shade)
            threads.emplace_back([&, shade] {
                const ViewerColourFloorCpu cpu =
                    viewerColourFloorFrame(scratch[size_t(shade)], frames[size_t(shade)], shade);
                waitNs += toolBenchOwnRunQueueWaitNs();
                std::lock_guard<std::mutex> locker(totalLock);
                total.decodeMs += cpu.decodeMs;
                total.convertMs += cpu.convertMs;
            });
        for (std::thread& thread : threads)
            thread.join();
    }
    viewerColourFloorCounters(state, total, toolBenchCpuMs() - cpuStart);
    state.counters["run_queue_wait_ms"] = waitNs.load() / 1e6 / double(state.iterations());
}
BENCHMARK(BM_FloorColourManagedSixFrames)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();
#else
ZANDREL_MISSING_ANCHOR(BM_AnchorPreviewDecode, "libturbojpeg");
ZANDREL_MISSING_ANCHOR(BM_AnchorSixPreviewDecodes, "libturbojpeg");
ZANDREL_MISSING_ANCHOR(BM_FloorColourManagedFrame, "libturbojpeg");
ZANDREL_MISSING_ANCHOR(BM_FloorColourManagedSixFrames, "libturbojpeg");
#endif

// One version shown alone in a view of the figures' size, its first frames
// done.
struct ShownVersion
{
    ShownVersion() : view(nullptr, nullptr)
    {
        version = viewerCatalog().freshEmbedded(1);
        view.setSelectionList(&list);
        view.resize(kViewSize);
        view.show();
        selectVersions(list, {version});
        settle();
    }
    ~ShownVersion()
    {
        view.setSelectionList(nullptr);
        QCoreApplication::processEvents();
    }
    ImageViewportItem* viewport() const { return view.viewports().value(0); }
    // Rounds of events and paints, so that the frames in view are done.
    void settle()
    {
        for (int round = 0; round < 40; ++round) {
            tasktest::drainNotifications();
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            viewerBenchPaint(view);
        }
    }

    Version version;
    SelectionList list;
    MultiImageView view;
};

void BM_PanAtOneToOne(benchmark::State& state)
{
    ShownVersion shown;
    ImageViewportItem* viewport = shown.viewport();
    const QString animation = QStringLiteral("/Preferences/Display/doImageViewZoomAnimation");
    globals->settings.setValue(animation, false);
    viewport->setZoomOneToOne();
    globals->settings.setValue(animation, true);
    // Twenty steps right and back over ground rendered once beforehand.
    const QPointF start(1000, 1000);
    for (int step = 0; step <= 20; ++step) {
        viewport->centerOn(start + QPointF(64 * step, 0));
        shown.settle();
    }
    int step = 0;
    ViewerFrameTimes frames;
    const double cpuStart = toolBenchCpuMs();
    for (auto _ : state) {
        frames.start();
        const int at = step % 40 < 20 ? step % 20 : 20 - step % 20;
        viewport->centerOn(start + QPointF(64 * at, 0));
        viewerBenchPaint(shown.view);
        frames.stop();
        ++step;
    }
    state.counters["process_cpu_ms"] = (toolBenchCpuMs() - cpuStart) / double(state.iterations());
    frames.report(state);
}
BENCHMARK(BM_PanAtOneToOne)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ZoomAnimationStep(benchmark::State& state)
{
    const QString kAnimationKey = QStringLiteral("/Preferences/Display/doImageViewZoomAnimation");
    ShownVersion shown;
    ImageViewportItem* viewport = shown.viewport();
    QTimeLine* timeLine = viewport->timeLine();
    int step = 0;
    // The workers' share too: on a busy machine the wall time mostly says
    // how soon they got a processor.
    double cpuMs = 0;
    ViewerFrameTimes frames;
    for (auto _ : state) {
        const double cpuBefore = toolBenchCpuMs();
        if (step % 25 == 0) {
            // Back to fit at once, then the animation to 1:1, its steps
            // driven here instead of by the clock.
            state.PauseTiming();
            globals->settings.setValue(kAnimationKey, false);
            viewport->setZoomFit();
            globals->settings.setValue(kAnimationKey, true);
            viewport->setZoomOneToOne();
            timeLine->stop();
            state.ResumeTiming();
        }
        const double cpuStart = step % 25 == 0 ? toolBenchCpuMs() : cpuBefore;
        frames.start();
        // One of the animation's 20-ms steps, painted.
        timeLine->setCurrentTime(20 * (step % 25 + 1));
        viewerBenchPaint(shown.view);
        frames.stop();
        cpuMs += toolBenchCpuMs() - cpuStart;
        ++step;
    }
    state.counters["process_cpu_ms"] = cpuMs / double(state.iterations());
    frames.report(state);
    timeLine->stop();
}
BENCHMARK(BM_ZoomAnimationStep)->Unit(benchmark::kMillisecond)->UseRealTime();

// Counts the paints that reach the widget.
class PaintCounter : public QObject
{
public:
    int count = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++count;
        return QObject::eventFilter(watched, event);
    }
};

// The zoom animation from fit to 1:1 as the program runs it: its time line
// on the clock (500 ms), the view painted whenever the event loop comes to
// it. The figure is the frames painted before the animation ends.
void BM_ZoomAnimationFrames(benchmark::State& state)
{
    const QString kAnimationKey = QStringLiteral("/Preferences/Display/doImageViewZoomAnimation");
    ShownVersion shown;
    ImageViewportItem* viewport = shown.viewport();
    QTimeLine* timeLine = viewport->timeLine();
    PaintCounter paints;
    shown.view.viewport()->installEventFilter(&paints);
    double frames = 0;
    for (auto _ : state) {
        state.PauseTiming();
        globals->settings.setValue(kAnimationKey, false);
        viewport->setZoomFit();
        globals->settings.setValue(kAnimationKey, true);
        shown.settle();
        const int before = paints.count;
        state.ResumeTiming();
        viewport->setZoomOneToOne();
        if (timeLine->state() != QTimeLine::Running) {
            state.SkipWithError("the zoom did not animate");
            break;
        }
        while (timeLine->state() == QTimeLine::Running)
            QCoreApplication::processEvents(QEventLoop::AllEvents);
        frames += paints.count - before;
    }
    shown.view.viewport()->removeEventFilter(&paints);
    state.counters["frames"] = frames / double(std::max<benchmark::IterationCount>(1, state.iterations()));
}
BENCHMARK(BM_ZoomAnimationFrames)->Unit(benchmark::kMillisecond)->UseRealTime();

// The floor of a view's frame: a widget of the same size that paints one
// 1600 × 1000 RGB32 image.
class ViewerAnchorWidget : public QWidget
{
public:
    ViewerAnchorWidget() : m_image(kViewSize, QImage::Format_RGB32)
    {
        for (int y = 0; y < m_image.height(); ++y)
            for (int x = 0; x < m_image.width(); ++x)
                m_image.setPixel(x, y, qRgb(x % 256, y % 256, (x + y) % 256));
        resize(kViewSize);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.drawImage(0, 0, m_image);
    }

private:
    QImage m_image;
};

// The floor of a zoom step: the new frame resampled from an image already at
// hand, one level finer, as it is painted (QPainter, its cheapest scaling).
void BM_FloorZoomStep(benchmark::State& state)
{
    QImage level(3000 / 2, 2000 / 2, QImage::Format_RGB32);
    for (int y = 0; y < level.height(); ++y)
        for (int x = 0; x < level.width(); ++x)
            level.setPixel(x, y, qRgb(x % 256, y % 256, (x + y) % 256));
    QImage store(kViewSize, QImage::Format_RGB32);
    int step = 0;
    for (auto _ : state) {
        // From fit (0.5 of 3000 x 2000) towards 1:1, centred.
        const double zoom = 0.5 + 0.02 * (step++ % 25 + 1);
        const QSizeF shown(3000 * zoom, 2000 * zoom);
        QPainter painter(&store);
        painter.drawImage(QRectF(QPointF(800 - shown.width() / 2, 500 - shown.height() / 2), shown), level);
    }
}
BENCHMARK(BM_FloorZoomStep)->Unit(benchmark::kMillisecond)->UseRealTime();

// Threads that together read every sample of a rectangle of a planar 16-bit
// image once (three planes a row, as the stack tiles hold them), each a band
// of rows, started together and waited for as the view's workers are.
class ViewerFloorReaders
{
public:
    explicit ViewerFloorReaders(int count)
    {
        for (int i = 0; i < count; ++i)
            m_threads.emplace_back([this, i] { work(i); });
    }
    ~ViewerFloorReaders()
    {
        {
            std::lock_guard<std::mutex> locker(m_mutex);
            m_quit = true;
        }
        m_start.notify_all();
        for (std::thread& thread : m_threads)
            thread.join();
    }

    quint64 read(const quint16* image, qint64 rowSamples, qint64 planeSamples, QRect area)
    {
        std::unique_lock<std::mutex> locker(m_mutex);
        m_image = image;
        m_rowSamples = rowSamples;
        m_planeSamples = planeSamples;
        m_area = area;
        m_pending = int(m_threads.size());
        ++m_generation;
        m_start.notify_all();
        m_done.wait(locker, [this] { return m_pending == 0; });
        return m_sum;
    }

private:
    void work(int index)
    {
        int seen = 0;
        while (true) {
            std::unique_lock<std::mutex> locker(m_mutex);
            m_start.wait(locker, [&] { return m_quit || m_generation != seen; });
            if (m_quit)
                return;
            seen = m_generation;
            const QRect area = m_area;
            const int count = int(m_threads.size());
            const int top = area.top() + area.height() * index / count;
            const int bottom = area.top() + area.height() * (index + 1) / count;
            const quint16* image = m_image;
            const qint64 rowSamples = m_rowSamples, planeSamples = m_planeSamples;
            locker.unlock();

            // 16 bytes a load, whole loads only: the floor must not be
            // slowed by its own arithmetic.
            __m128i sum = _mm_setzero_si128();
            const int vectors = area.width() / 8;
            for (int y = top; y < bottom; ++y)
                for (int k = 0; k < 3; ++k) {
                    const auto* from = reinterpret_cast<const __m128i*>(image + y * rowSamples + k * planeSamples
                                                                         + area.left());
                    for (int v = 0; v < vectors; ++v)
                        sum = _mm_add_epi64(sum, _mm_loadu_si128(from + v));
                }
            alignas(16) quint64 lanes[2];
            _mm_store_si128(reinterpret_cast<__m128i*>(lanes), sum);

            locker.lock();
            m_sum += lanes[0] + lanes[1];
            if (--m_pending == 0)
                m_done.notify_one();
        }
    }

    std::vector<std::thread> m_threads;
    std::mutex m_mutex;
    std::condition_variable m_start, m_done;
    int m_generation = 0;
    int m_pending = 0;
    bool m_quit = false;
    const quint16* m_image = nullptr;
    qint64 m_rowSamples = 0, m_planeSamples = 0;
    QRect m_area;
    quint64 m_sum = 0;
};

// The floor of a zoom step made as the view makes it, from the finest level
// that is rendered (here the full size): the samples under the view read
// once from memory on the given number of threads, then one 1600 x 1000
// frame painted. The zooms are the scaled-blit floor's; they average
// slightly less to read than the animation's eased steps.
void BM_FloorZoomStepRead(benchmark::State& state)
{
    // The pan and zoom figures show the smaller masters.
    const int kWidth = kEmbeddedMasterSize.width(), kHeight = kEmbeddedMasterSize.height();
    // Row y: plane 0, then plane 1, then plane 2; each sample touched once so
    // that every page exists.
    std::vector<quint16> level(size_t(kWidth) * kHeight * 3);
    for (size_t i = 0; i < level.size(); ++i)
        level[i] = quint16(i * 2654435761u >> 16);
    QImage frame(kViewSize, QImage::Format_RGB32);
    frame.fill(qRgb(40, 80, 120));
    QImage store(kViewSize, QImage::Format_RGB32);
    ViewerFloorReaders readers(int(state.range(0)));
    int step = 0;
    quint64 sum = 0;
    for (auto _ : state) {
        const double zoom = 0.5 + 0.02 * (step++ % 25 + 1);
        // The stack pixels under the view, centred as the animation keeps them.
        const QSize under(std::min(kWidth, int(std::ceil(kViewSize.width() / zoom))),
                          std::min(kHeight, int(std::ceil(kViewSize.height() / zoom))));
        const QRect area(QPoint((kWidth - under.width()) / 2, (kHeight - under.height()) / 2), under);
        sum += readers.read(level.data(), qint64(kWidth) * 3, kWidth, area);
        QPainter painter(&store);
        painter.drawImage(0, 0, frame);
    }
    benchmark::DoNotOptimize(sum);
    state.counters["read_mb"] = 0.0;
    for (int k = 0; k < 25; ++k) {
        const double zoom = 0.5 + 0.02 * (k + 1);
        state.counters["read_mb"] += std::min(double(kWidth), kViewSize.width() / zoom)
                                     * std::min(double(kHeight), kViewSize.height() / zoom) * 6 / 1e6 / 25;
    }
}
// The view has eight workers; on a machine whose memory serves fewer
// readers faster, the floor is the fastest of the counts.
BENCHMARK(BM_FloorZoomStepRead)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_AnchorDrawImage(benchmark::State& state)
{
    ViewerAnchorWidget widget;
    widget.show();
    QCoreApplication::processEvents();
    ViewerFrameTimes frames;
    for (auto _ : state) {
        frames.start();
        viewerBenchPaint(widget);
        frames.stop();
    }
    frames.report(state);
}
BENCHMARK(BM_AnchorDrawImage)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
