#include "TileStackSupport.h"

#include "TaskTestSupport.h"

#include "pipe/view/ViewFrame.h"
#include "pipe/view/ViewFrameSpec.h"
#include "pipe/view/ViewTile.h"
#include "pipe/view/ViewTileList.h"
#include "tasks/memory/MemoryManager.h"
#include "tasks/threads/TMMangler.h"

#include <gtest/gtest.h>

#include <QList>
#include <QPoint>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <memory>
#include <random>

using namespace pipetest;

namespace {

// The gradient, with pads that hold values of their own when asked: a
// sample fetched from the neighbouring stack tile instead of the pad shows.
class MarkedPadSource : public GradientSource
{
public:
    using GradientSource::GradientSource;
    void run(ProcessingSettings const& settings, PipeSettings const& pipe, StackTile& tile) override
    {
        GradientSource::run(settings, pipe, tile);
        BImage* image = tile.image();
        if (!markPads || !image)
            return;
        const int p = pipe.pad;
        for (int k = 0; k < 3; ++k)
            for (int y = -p; y < image->height + p; ++y)
                for (int x = -p; x < image->width + p; ++x)
                    if (x < 0 || y < 0 || x >= image->width || y >= image->height) {
                        auto* sample = reinterpret_cast<quint16*>(image->origin8 + qint64(y) * image->rowBytes
                                                                  + qint64(k) * image->planeBytes + qint64(x) * 2);
                        *sample = quint16(~*sample);
                    }
    }
    bool markPads = false;
};

// The gradient, each stack tile held back until the gate opens.
class GatedSource : public GradientSource
{
public:
    using GradientSource::GradientSource;
    void run(ProcessingSettings const& settings, PipeSettings const& pipe, StackTile& tile) override
    {
        entered.open();
        gate.wait();
        GradientSource::run(settings, pipe, tile);
    }
    tasktest::Gate entered;
    tasktest::Gate gate;
};

// A stack over the gradient source and a list rendering it at a zoom and
// turn, its tiles asked for by a requestor as urgent as a viewer's.
struct ViewRig
{
    explicit ViewRig(QSize size) : source(size)
    {
        MemoryManager::instance();
        pipeline.addFilter(&source, ImagePipeline::eEnd, QString());
        pipeline.numberSteps();
        stack = AssetPtr<TileStack>(new TileStack(pipeline, nullptr, nullptr, 0, false));
        requestor.setBasePriority(120000);
    }
    void show(double zoom, int orientation)
    {
        ViewFrameSpec spec;
        spec.zoom = zoom;
        spec.orientation = orientation;
        list.setSpec(spec);
        const QSize full = stack->size();
        list.setOutputSize(QSize(std::max(1, int(full.width() * zoom)), std::max(1, int(full.height() * zoom))), 1.0,
                           orientation);
        list.setSrcImage(stack);
    }
    MarkedPadSource source;
    ImagePipeline pipeline;
    AssetPtr<TileStack> stack;
    TMRequestor requestor;
    ViewTileList list{requestor};
};

// Runs the tile and waits for it to end; its completion code.
int runTile(ViewTile* tile)
{
    TMMangler::instance()->run(tile);
    TMWaitList* list = tile->waitList();
    list->lock();
    while (tile->state() != ViewTile::eDone && tile->state() != ViewTile::eFailed)
        TMMangler::instance()->block(list);
    const int error = list->error();
    list->unlock();
    return error;
}

// Renders the whole output of the list, tile by tile.
QImage renderAll(ViewRig& rig)
{
    const QSize size = rig.list.outputSize();
    QImage all(size, QImage::Format_RGB32);
    for (int index = 0; index < rig.list.columns() * rig.list.rows(); ++index) {
        ViewTile* tile = rig.list.grabTile(index);
        EXPECT_EQ(runTile(tile), 0) << index;
        const QPoint at = tile->position();
        for (int y = 0; y < 256 && at.y() + y < size.height(); ++y)
            for (int x = 0; x < 256 && at.x() + x < size.width(); ++x)
                all.setPixel(at.x() + x, at.y() + y, tile->image().pixel(x, y));
        rig.list.returnTile(index);
    }
    return all;
}

QRgb stackPixel(int x, int y)
{
    return qRgb(GradientSource::valueAt(x, y, 0) >> 8, GradientSource::valueAt(x, y, 1) >> 8,
                GradientSource::valueAt(x, y, 2) >> 8);
}

// Largest difference of any channel between two images of one size.
int largestDifference(const QImage& a, const QImage& b)
{
    int worst = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            worst = std::max({worst, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                              std::abs(qBlue(p) - qBlue(q))});
        }
    return worst;
}

// One pixel of the tile at `at`, evaluated alone: positions advance from the
// tile's corner by repeated float addition, along the stack's rows across a
// pass line and down them from line to line (a line is an output row, or an
// output column for odd turns). The pixel bilinearly blends, with 7-bit
// weights of the position's fractions (none when the output is not smaller),
// the samples of the stack tile under the position; its right and lower
// neighbours come from that tile, from its pad past the tile's edge, and
// repeat the sample at the image's edge. Black past the image.
class PerPixelTile
{
public:
    PerPixelTile(ViewRig& rig, QPoint at) : stack(rig.stack)
    {
        const QTransform& a = rig.list.association();
        const QPointF du(a.m11(), a.m12()), dv(a.m21(), a.m22());
        const QPointF s0 = a.map(QPointF(at));
        rowPass = du.x() != 0.0;
        const float outerStep = float(rowPass ? dv.y() : du.y());
        const float innerStep = float(rowPass ? du.x() : dv.x());
        interpolate = std::fabs(innerStep) > 1.0f || std::fabs(outerStep) > 1.0f;
        float sx = float(s0.x()), sy = float(s0.y());
        for (int i = 0; i < 256; ++i, sx += innerStep, sy += outerStep) {
            xs.push_back(sx);
            ys.push_back(sy);
        }
    }
    QRgb pixel(int x, int y) const
    {
        const float sx = xs[size_t(rowPass ? x : y)], sy = ys[size_t(rowPass ? y : x)];
        const QSize size = stack->size();
        if (sx < 0.0f || sy < 0.0f || sx >= float(size.width()) || sy >= float(size.height()))
            return qRgb(0, 0, 0);
        const int ix = int(sx), iy = int(sy);
        const AssetPtr<StackTile> tile = stack->tileAtXY(ix, iy);
        BImage* image = tile->image();
        const int cx = ix - tile->x(), cy = iy - tile->y();
        const int nx = ix + 1 < size.width() ? cx + 1 : cx, ny = iy + 1 < size.height() ? cy + 1 : cy;
        const quint32 wx1 = interpolate ? quint32(std::floor((sx - std::trunc(sx)) * 128.0f)) : 0;
        const quint32 wy1 = interpolate ? quint32(std::floor((sy - std::trunc(sy)) * 128.0f)) : 0;
        int channel[3];
        for (int k = 0; k < 3; ++k) {
            const auto sample = [image, k](int px, int py) {
                return quint32(*reinterpret_cast<const quint16*>(image->origin8 + qint64(py) * image->rowBytes
                                                                 + qint64(k) * image->planeBytes + qint64(px) * 2));
            };
            const quint32 top = (128 - wx1) * sample(cx, cy) + wx1 * sample(nx, cy);
            const quint32 bottom = (128 - wx1) * sample(cx, ny) + wx1 * sample(nx, ny);
            channel[k] = int((top * (128 - wy1) + bottom * wy1) >> 22);
        }
        return qRgb(channel[0], channel[1], channel[2]);
    }

private:
    AssetPtr<TileStack> stack;
    bool rowPass = true;
    bool interpolate = false;
    std::vector<float> xs, ys;
};

// The pixels of a rendered tile that differ from the per-pixel evaluation,
// the first few reported with `where`.
int tileMismatches(ViewRig& rig, ViewTile* tile, const QString& where)
{
    const PerPixelTile expected(rig, tile->position());
    int bad = 0;
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x)
            if (tile->image().pixel(x, y) != expected.pixel(x, y) && ++bad < 5)
                ADD_FAILURE() << qPrintable(where) << " at " << x << "," << y;
    return bad;
}

// Renders every tile of the rig's list and counts the pixels that differ
// from the per-pixel evaluation.
int perPixelMismatches(ViewRig& rig, double zoom, int orientation)
{
    int bad = 0;
    for (int index = 0; index < rig.list.columns() * rig.list.rows(); ++index) {
        ViewTile* tile = rig.list.grabTile(index);
        EXPECT_EQ(runTile(tile), 0) << index;
        const QString where = QStringLiteral("zoom %1 turn %2 tile %3").arg(zoom).arg(orientation).arg(index);
        bad += tileMismatches(rig, tile, where);
        rig.list.returnTile(index);
    }
    return bad;
}

} // namespace

TEST(ViewTile, EveryZoomAndTurnEqualsAPerPixelEvaluation)
{
    // 700 x 530: three by three stack tiles, the last ones partly filled.
    ViewRig rig(QSize(700, 530));
    rig.source.markPads = true;
    for (double zoom : {0.27, 0.43, 0.7, 1.0, 1.5})
        for (int orientation = 0; orientation < 4; ++orientation) {
            rig.show(zoom, orientation);
            EXPECT_EQ(perPixelMismatches(rig, zoom, orientation), 0) << "zoom " << zoom << " turn " << orientation;
        }
}

// Renditions not smaller than the stack take the nearest sample, sixteen
// positions at a time where they lie close enough: at seeded sizes, zooms
// and turns every pixel still equals the per-pixel evaluation.
TEST(ViewTile, NearestRenditionsEqualAPerPixelEvaluation)
{
    std::mt19937 random(20261220);
    for (int round = 0; round < 6; ++round) {
        ViewRig rig(QSize(200 + int(random() % 500), 150 + int(random() % 400)));
        rig.source.markPads = true;
        const double zoom = 1.0 + double(random() % 1500) / 1000.0;
        const int orientation = int(random() % 4);
        rig.show(zoom, orientation);
        EXPECT_EQ(perPixelMismatches(rig, zoom, orientation), 0)
            << rig.stack->size().width() << "x" << rig.stack->size().height() << " zoom " << zoom << " turn "
            << orientation;
    }
}

// A tile renders from the stack tiles under the positions it samples and
// waits for no others: rendered alone on a fresh stack, at seeded sizes,
// zooms, offsets and turns, each tile still equals the per-pixel evaluation
// (a sample from a stack tile it did not wait for would have no image), and
// at zoom 1 upright each waits for the one stack tile it copies.
TEST(ViewTile, ATileWaitsOnlyForTheStackTilesItSamples)
{
    std::mt19937 random(20261221);
    for (int round = 0; round < 8; ++round) {
        const QSize size(300 + int(random() % 500), 260 + int(random() % 400));
        const double zoom = round == 0 ? 1.0 : 0.2 + double(random() % 2300) / 1000.0;
        const int orientation = round == 0 ? 0 : int(random() % 4);
        int tiles = 0;
        {
            ViewRig probe(size);
            probe.show(zoom, orientation);
            tiles = probe.list.columns() * probe.list.rows();
        }
        for (int index = 0; index < tiles; ++index) {
            ViewRig rig(size);
            rig.source.markPads = true;
            rig.show(zoom, orientation);
            ViewTile* tile = rig.list.grabTile(index);
            const QString where = QStringLiteral("%1x%2 zoom %3 turn %4 tile %5")
                                      .arg(size.width())
                                      .arg(size.height())
                                      .arg(zoom)
                                      .arg(orientation)
                                      .arg(index);
            const int error = runTile(tile);
            EXPECT_EQ(error, 0) << qPrintable(where);
            if (error == 0) {
                EXPECT_EQ(tileMismatches(rig, tile, where), 0) << qPrintable(where);
            }
            if (round == 0) {
                int rendered = 0;
                for (const AssetPtr<StackTile>& source : rig.stack->tilesIn(QRect(QPoint(0, 0), size)))
                    rendered += source->image() != nullptr;
                EXPECT_EQ(rendered, 1) << qPrintable(where);
            }
            rig.list.returnTile(index);
        }
    }
}

TEST(ViewTile, ZoomOneCopiesEveryPixelAndZoomTwoRepeatsThem)
{
    // 600 × 300: two view tiles across, the second partly past the image.
    ViewRig rig(QSize(600, 300));
    for (double zoom : {1.0, 2.0}) {
        rig.show(zoom, 0);
        const QImage all = renderAll(rig);
        int bad = 0;
        for (int y = 0; y < all.height(); ++y)
            for (int x = 0; x < all.width(); ++x)
                if (all.pixel(x, y) != stackPixel(int(x / zoom), int(y / zoom)) && ++bad < 5)
                    ADD_FAILURE() << "zoom " << zoom << " at " << x << "," << y;
        EXPECT_EQ(bad, 0) << zoom; // the last row and column included
    }
    // Past the image's right and bottom edges the tile is black: the last
    // tile (column 2, row 1) covers x 512..767 and y 256..511.
    rig.show(1.0, 0);
    ViewTile* corner = rig.list.grabTile(5);
    ASSERT_EQ(runTile(corner), 0);
    EXPECT_EQ(corner->image().pixel(87, 43), stackPixel(599, 299));
    EXPECT_EQ(corner->image().pixel(88, 10), qRgb(0, 0, 0));
    EXPECT_EQ(corner->image().pixel(10, 44), qRgb(0, 0, 0));
    rig.list.returnTile(5);
}

TEST(ViewTile, ReducedZoomInterpolatesAsTheFormulaSays)
{
    ViewRig rig(QSize(700, 500));
    const double zoom = 0.7;
    rig.show(zoom, 0);
    const QImage all = renderAll(rig);
    const QTransform a = rig.list.association();
    const QSize size = rig.stack->size();
    // Each output pixel evaluated alone: bilinear with 7-bit weights of the
    // position's fraction, one 14-bit shift. (The tile advances positions by
    // repeated float addition, so the weights may differ by one step.)
    int worst = 0;
    for (int y = 0; y < all.height(); ++y)
        for (int x = 0; x < all.width(); ++x) {
            const QPointF s = a.map(QPointF(x, y));
            const int ix = int(s.x()), iy = int(s.y());
            const quint32 wx1 = quint32((s.x() - ix) * 128), wy1 = quint32((s.y() - iy) * 128);
            const quint32 wx0 = 128 - wx1, wy0 = 128 - wy1;
            const int nx = std::min(ix + 1, size.width() - 1), ny = std::min(iy + 1, size.height() - 1);
            int want[3];
            for (int k = 0; k < 3; ++k) {
                const quint32 top = wx0 * GradientSource::valueAt(ix, iy, k) + wx1 * GradientSource::valueAt(nx, iy, k);
                const quint32 bottom =
                    wx0 * GradientSource::valueAt(ix, ny, k) + wx1 * GradientSource::valueAt(nx, ny, k);
                want[k] = int(((top * wy0 + bottom * wy1) >> 14) >> 8);
            }
            const QRgb got = all.pixel(x, y);
            worst = std::max({worst, std::abs(qRed(got) - want[0]), std::abs(qGreen(got) - want[1]),
                              std::abs(qBlue(got) - want[2])});
        }
    // One weight step of a sample range of 251 × 256 moves the high byte by
    // at most 2; a wrong neighbour or row moves it by tens.
    EXPECT_LE(worst, 3);
}

TEST(ViewTile, TurnedRenditionsEqualTheTurnedUprightOne)
{
    ViewRig rig(QSize(200, 150)); // one view tile in every turn
    rig.show(1.0, 0);
    const QImage upright = renderAll(rig);
    struct Case
    {
        int orientation;
        qreal degrees;
    };
    for (const Case& c : {Case{1, -90}, Case{2, 180}, Case{3, 90}}) {
        rig.show(1.0, c.orientation);
        const QImage turned = renderAll(rig);
        const QImage expected = upright.transformed(QTransform().rotate(c.degrees));
        ASSERT_EQ(turned.size(), expected.size()) << c.orientation;
        EXPECT_EQ(largestDifference(turned, expected), 0) << c.orientation;
    }
}

TEST(ViewTile, FailuresAndARestartThatGathersAnew)
{
    ViewRig rig(QSize(300, 300));
    // No tile stack yet: nothing lies under the tile.
    ViewFrameSpec spec;
    rig.list.setSpec(spec);
    rig.list.setOutputSize(QSize(300, 300), 1.0, 0);
    ViewTile* tile = rig.list.grabTile(0);
    EXPECT_EQ(runTile(tile), int(ViewTile::eNoSources));
    EXPECT_EQ(tile->state(), int(ViewTile::eFailed));
    // Started again once the stack is there, the tile looks for its sources
    // again instead of failing with the emptied list.
    rig.list.setSrcImage(rig.stack);
    EXPECT_EQ(runTile(tile), 0);
    EXPECT_EQ(tile->image().pixel(7, 9), stackPixel(7, 9));
    // Below priority 0 (its view being deleted) or stopped, a tile ends with
    // 1042 and renders nothing.
    tile->image().fill(Qt::red);
    rig.requestor.setBasePriority(-100000);
    EXPECT_EQ(runTile(tile), int(ViewTile::eStopped));
    rig.requestor.setBasePriority(120000);
    tile->setDeadWalking();
    EXPECT_EQ(runTile(tile), int(ViewTile::eStopped));
    EXPECT_EQ(tile->image().pixel(7, 9), QColor(Qt::red).rgb());
    rig.list.returnTile(0);
}

// The last grab of a tile that waits for its stack tile waits in turn for
// the tile to end, and the tile, once its source is there, renders and
// takes the list's sink on the way: the wait must leave that free.
TEST(ViewTile, ReturningATileThatRendersMeanwhileEnds)
{
    // On the heap: a thread checker tells mutexes apart by address, and
    // another test's mutexes lay at these stack addresses before.
    struct Rig
    {
        GatedSource source{QSize(300, 300)};
        ImagePipeline pipeline;
        AssetPtr<TileStack> stack;
        TMRequestor requestor;
        ViewTileList list{requestor};
    };
    MemoryManager::instance();
    auto rig = std::make_unique<Rig>();
    GatedSource& source = rig->source;
    rig->pipeline.addFilter(&source, ImagePipeline::eEnd, QString());
    rig->pipeline.numberSteps();
    AssetPtr<TileStack>& stack = rig->stack;
    stack = AssetPtr<TileStack>(new TileStack(rig->pipeline, nullptr, nullptr, 0, false));
    rig->requestor.setBasePriority(120000);
    ViewTileList& list = rig->list;
    ViewFrameSpec spec;
    spec.zoom = 0.5;
    list.setSpec(spec);
    list.setOutputSize(QSize(150, 150), 1.0, 0);
    list.setSrcImage(stack);

    ViewTile* tile = list.grabTile(0);
    TMMangler::instance()->run(tile);
    if (!source.entered.wait()) {
        source.gate.open();
        FAIL() << "the tile never asked for its stack tile";
    }
    std::future<void> returned = std::async(std::launch::async, [&list] { list.returnTile(0); });
    // Long enough for the return to be waiting for the tile.
    EXPECT_EQ(returned.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
    source.gate.open();
    if (returned.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
        // Nothing can end the threads now: say so instead of hanging.
        std::fprintf(stderr, "ReturningATileThatRendersMeanwhileEnds: the return and the tile wait for each other\n");
        std::fflush(stderr);
        std::_Exit(1);
    }
    EXPECT_FALSE(list.hasTiles());
}

// A level's cost counts its stack tiles not rendered yet under the frame,
// and a limit stops the count as soon as it is passed: the walk over the
// stack's tiles ends at the first visit that says so.
TEST(ViewTile, FrameCostCountsUnrenderedTilesUpToItsLimit)
{
    ViewRig rig(QSize(1000, 700)); // 4 x 3 stack tiles
    rig.show(1.0, 0);
    const QRect all(0, 0, 1000, 700);
    EXPECT_EQ(ViewFrame::cost(all, &rig.list), 12 * 1.5);
    const double bounded = ViewFrame::cost(all, &rig.list, 4.0);
    EXPECT_GT(bounded, 4.0);
    EXPECT_LT(bounded, 12 * 1.5);
    EXPECT_EQ(ViewFrame::cost(all, &rig.list, 18.0), 12 * 1.5); // a limit not passed gives the whole cost
    ASSERT_EQ(waitTile(rig.stack->tileAt(1, 0)), 0);
    EXPECT_EQ(ViewFrame::cost(all, &rig.list), 11 * 1.5);
    EXPECT_EQ(ViewFrame::cost(QRect(300, 10, 100, 100), &rig.list, 0.0), 0.0); // only the rendered tile

    QList<QPoint> visited;
    rig.stack->visitTilesIn(QRect(300, 10, 300, 300), [&visited](const AssetPtr<StackTile>& tile) {
        visited.append(QPoint(tile->column(), tile->row()));
        return visited.size() < 3;
    });
    EXPECT_EQ(visited, (QList<QPoint>{{1, 0}, {2, 0}, {1, 1}}));
}

// Whether a frame waits for stack work or for its own resampling alone, at
// every level: the preview's cost is 0 by design, yet its tiles still decode.
TEST(ViewTile, SourcesAreReadyOnlyWhereEveryStackTileUnderTheFrameIsRendered)
{
    ViewRig rig(QSize(1000, 700)); // 4 x 3 stack tiles
    rig.show(0.5, 0);
    ViewTileList bare(rig.requestor);
    EXPECT_TRUE(ViewFrame::sourcesReady(QRect(0, 0, 100, 100), &bare)); // no stack
    EXPECT_TRUE(ViewFrame::sourcesReady(QRect(0, 0, 100, 100), nullptr));
    ASSERT_EQ(waitTile(rig.stack->tileAt(1, 0)), 0);
    ASSERT_EQ(waitTile(rig.stack->tileAt(2, 0)), 0);
    const struct
    {
        QRect roi; // in the list's output, half the stack's size
        int mip;
        bool ready;
    } cases[] = {
        {QRect(130, 5, 50, 50), 0, true},    // stack (260..360, 10..110): tile (1, 0)
        {QRect(130, 5, 250, 100), 0, true},  // tiles (1, 0) and (2, 0)
        {QRect(130, 5, 250, 130), 0, false}, // reaches row 1
        {QRect(100, 5, 50, 50), 0, false},   // starts in tile (0, 0)
        {QRect(383, 5, 50, 50), 0, false},   // ends in tile (3, 0)
        {QRect(600, 400, 50, 50), 0, true},  // past the image: nothing under it
        {QRect(0, 0, 500, 350), 0, false},
        {QRect(130, 5, 50, 50), ViewFrameSpec::kPreviewMip, true},
        {QRect(0, 0, 500, 350), ViewFrameSpec::kPreviewMip, false},
    };
    for (const auto& c : cases) {
        ViewFrameSpec spec = rig.list.spec();
        spec.mip = c.mip;
        rig.list.setSpec(spec);
        EXPECT_EQ(ViewFrame::sourcesReady(c.roi, &rig.list), c.ready) << c.roi.x() << "," << c.roi.y() << " "
                                                                      << c.roi.width() << "x" << c.roi.height()
                                                                      << " mip " << c.mip;
    }
}
