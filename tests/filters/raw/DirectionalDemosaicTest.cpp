// The row-streaming directional demosaic: flat colours in every phase and
// window position, a vertical edge interpolated along the edge, and the
// tile entry filling a stack tile's padded image.
#include "DemosaicReference.h"
#include "RawPipeSupport.h"

#include "filters/raw/CDirectionalDemosaic.h"
#include "filters/raw/RawExtraction.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

using filtertest::RawPipe;
using filtertest::sample;

namespace {

// A sensor of width x height in memory and a demosaic of one window of it.
struct Frame
{
    Frame(int w, int h, const std::function<quint16(int x, int y)>& value) : width(w), height(h), samples(size_t(w) * h)
    {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                samples[size_t(y) * w + x] = value(x, y);
    }
    // Output planes of the window, pad 0.
    std::vector<quint16> demosaic(int grx, int gry, int x0, int y0, int w, int h, CDirectionalDemosaic* used = nullptr)
    {
        std::vector<quint16> out =
            demosaicref::directionalDemosaic(samples, width, height, grx, gry, x0, y0, w, h, used);
        ok = !out.empty();
        return out;
    }
    int width, height;
    std::vector<quint16> samples;
    bool ok = false;
};

int directionalDemosaicColourAt(int x, int y, int grx, int gry)
{
    if (((x + y + grx + gry) & 1) == 0)
        return 1;
    return (y & 1) == gry ? 0 : 2;
}

} // namespace

TEST(DirectionalDemosaic, FlatColourInEveryPhaseAndWindow)
{
    const quint16 rgb[3] = {3000, 7000, 1500};
    struct Case
    {
        int grx, gry, x0, y0;
    } cases[] = {{0, 0, 0, 0}, {1, 0, 3, 0}, {0, 1, 0, 5}, {1, 1, 7, 2}, {0, 1, -4, -4}, {1, 0, 30, 20}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "phase " << c.grx << c.gry << " window at " << c.x0 << "," << c.y0);
        Frame f(48, 36, [&c, &rgb](int x, int y) { return rgb[directionalDemosaicColourAt(x, y, c.grx, c.gry)]; });
        const int w = 22, h = 18;
        const std::vector<quint16> out = f.demosaic(c.grx, c.gry, c.x0, c.y0, w, h);
        ASSERT_TRUE(f.ok);
        for (int k = 0; k < 3; ++k)
            for (int i = 0; i < w * h; ++i)
                ASSERT_EQ(out[size_t(k * w * h + i)], rgb[k]) << "channel " << k << " pixel " << i;
    }
}

// Left of column 20 dark grey, right of it bright: green is taken along the
// edge, so no pixel takes a value between the two sides; the classifier saw
// row activity beside the edge and column activity nowhere.
TEST(DirectionalDemosaic, VerticalEdgeIsInterpolatedAlongIt)
{
    Frame f(40, 30, [](int x, int) { return quint16(x < 20 ? 2000 : 12000); });
    CDirectionalDemosaic d;
    const int w = 40, h = 30;
    const std::vector<quint16> out = f.demosaic(0, 1, 0, 0, w, h, &d);
    ASSERT_TRUE(f.ok);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            ASSERT_EQ(out[size_t(w * h + y * w + x)], x < 20 ? 2000 : 12000) << "green at " << x << "," << y;
    EXPECT_LT(d.classifierMin(), 0);
    EXPECT_EQ(d.classifierMax(), 0);
}

TEST(DirectionalDemosaic, RefusesUnsetPhaseAndEmptyFrames)
{
    Frame f(8, 8, [](int, int) { return quint16(100); });
    f.demosaic(-1, 0, 0, 0, 8, 8);
    EXPECT_FALSE(f.ok);
    Frame empty(0, 0, [](int, int) { return quint16(0); });
    empty.demosaic(0, 0, 0, 0, 8, 8);
    EXPECT_FALSE(empty.ok);
}

namespace {

// Demosaics the tile with the directional demosaic into a new image.
class DirectionalStage : public PipeFilter
{
public:
    QString name() override { return QStringLiteral("Directional"); }
    bool needsToRun(ProcessingSettings const&, PipeSettings const&) override { return true; }
    void run(ProcessingSettings const&, PipeSettings const& pipe, StackTile& tile) override
    {
        delete tile.image();
        tile.setImage(new BImage(1, pipe.tileSize.width(), pipe.tileSize.height(), 3, 2, true, pipe.pad), true);
        CDirectionalDemosaic demosaic;
        ran = demosaic.runDemosaic(data, reader, &tile);
    }
    AssetPtr<UnCompressedRawDataAsset> data;
    CameraReader* reader = nullptr;
    bool ran = false;
};

} // namespace

TEST(DirectionalDemosaic, TileEntryFillsThePaddedTile)
{
    RawPipe f(0, 50, 40, 50);
    f.reader.cropRight = 49;
    f.reader.cropBottom = 39;
    f.reader.grx = 1;
    f.reader.gry = 0;
    const quint16 rgb[3] = {900, 4000, 2500};
    std::vector<quint16> samples(50 * 40);
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 50; ++x)
            samples[size_t(y * 50 + x)] = rgb[directionalDemosaicColourAt(x, y, 1, 0)];
    f.fill(samples);
    DirectionalStage stage;
    stage.data = f.data;
    stage.reader = &f.reader;
    f.add(&stage);
    AssetPtr<StackTile> tile = f.run(0);
    ASSERT_EQ(tile->status(), 0);
    ASSERT_TRUE(stage.ran);
    const int pad = tile->image()->padRows;
    for (int k = 0; k < 3; ++k)
        for (int y = -pad; y < 40 + pad; ++y)
            for (int x = -pad; x < 50 + pad; ++x)
                ASSERT_EQ(sample(tile->image(), k, x, y), rgb[k]) << "channel " << k << " at " << x << "," << y;
}
