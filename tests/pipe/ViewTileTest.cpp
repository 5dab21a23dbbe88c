#include "TileStackSupport.h"

#include "pipe/ViewTile.h"
#include "pipe/ViewTileList.h"
#include "tasks/MemoryManager.h"
#include "tasks/TMMangler.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace pipetest;

namespace {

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
    GradientSource source;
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

} // namespace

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
