// The hard and feathered masks of drawn regions and the band passes that
// feather them.
#include "filters/base/RegionBlurAssets.h"
#include "filters/base/RegionImageAssets.h"
#include "image/BImage.h"
#include "image/BImageTileAsset.h"
#include "tasks/threads/AutoUser.h"

#include "RegionTestSupport.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <vector>

using filtertest::FakeShape;

namespace {

using Grid = std::vector<std::vector<int>>;

struct Images
{
    explicit Images(FakeShape& shape)
        : source(new CRegionSourceImgAsset(&shape, BaseAssetPtr(), nullptr)),
          alpha(new CRegionAlphaImgAsset(&shape, source, BaseAssetPtr(), nullptr))
    {
    }
    AssetPtr<CRegionSourceImgAsset> source;
    AssetPtr<CRegionAlphaImgAsset> alpha;
};

int sampleAt(BTiledImageAsset& image, int x, int y)
{
    BImageTileAsset* tile = image.tileAt(x, y);
    const quint8* row = tile->image()->rowTable[y - tile->y];
    return image.bytesPerChannel == 2 ? reinterpret_cast<const quint16*>(row)[x - tile->x] : row[x - tile->x];
}

// Every sample, each tile asked for on its own (a tile waits for its image).
Grid contents(BTiledImageAsset& image)
{
    for (BaseTileAsset* tile : image.tileList()) {
        AutoUser user;
        EXPECT_EQ(tile->waitBlock(user), 0);
    }
    Grid grid(static_cast<size_t>(image.height), std::vector<int>(static_cast<size_t>(image.width)));
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x)
            grid[size_t(y)][size_t(x)] = sampleAt(image, x, y);
    return grid;
}

QImage indexedRaster(const Grid& rows)
{
    QImage raster(int(rows[0].size()), int(rows.size()), QImage::Format_Indexed8);
    for (int y = 0; y < raster.height(); ++y)
        for (int x = 0; x < raster.width(); ++x)
            raster.scanLine(y)[x] = uchar(rows[size_t(y)][size_t(x)]);
    return raster;
}

// The feathered mask straight from its definition: each row, then each
// column, filtered forward and backward in the fixed-point form, then the
// range from the smallest value to 95 % of the largest stretched to full
// scale.
Grid expectedAlpha(const Grid& hard, int feather)
{
    const bool sixteen = feather > 100;
    const int shift = sixteen ? 12 : 16;
    const int k = int(std::pow(2.0, shift) * (1.0 - std::exp(-2.3 / ((feather + 1) / 2 + 1.0))));
    const int scale = sixteen ? 1 : 128;
    const int h = int(hard.size());
    const int w = int(hard[0].size());
    auto filter = [&](std::vector<long long>& v, bool track, long long& lo, long long& hi) {
        // v holds accumulator values; returns stored values in v.
        long long acc = v[0];
        for (size_t i = 1; i < v.size(); ++i) {
            acc += ((v[i] - acc) * k) >> shift;
            v[i] = acc / scale * scale;
        }
        for (int i = int(v.size()) - 2; i >= 0; --i) {
            acc += ((v[size_t(i)] - acc) * k) >> shift;
            v[size_t(i)] = acc / scale * scale;
            if (track) {
                lo = std::min(lo, v[size_t(i)] / scale);
                hi = std::max(hi, v[size_t(i)] / scale);
            }
        }
    };
    std::vector<std::vector<long long>> a(static_cast<size_t>(h), std::vector<long long>(static_cast<size_t>(w)));
    long long lo = INT_MAX, hi = INT_MIN;
    for (int y = 0; y < h; ++y) {
        std::vector<long long> row(static_cast<size_t>(w));
        for (int x = 0; x < w; ++x)
            row[size_t(x)] = hard[size_t(y)][size_t(x)] * (sixteen ? 256 : 128);
        filter(row, false, lo, hi);
        a[size_t(y)] = row;
    }
    for (int x = 0; x < w; ++x) {
        std::vector<long long> column(static_cast<size_t>(h));
        for (int y = 0; y < h; ++y)
            column[size_t(y)] = a[size_t(y)][size_t(x)];
        filter(column, true, lo, hi);
        for (int y = 0; y < h; ++y)
            a[size_t(y)][size_t(x)] = column[size_t(y)];
    }
    const long long full = sixteen ? 65535 : 255;
    const long long top = (long long)(double(hi) * 0.95);
    Grid out(static_cast<size_t>(h), std::vector<int>(static_cast<size_t>(w)));
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const long long v = a[size_t(y)][size_t(x)] / scale;
            long long r;
            if (lo == INT_MAX)
                r = 0;
            else if (top <= lo)
                r = v >= lo ? full : 0;
            else
                r = std::min(full, std::max(0LL, v - lo) * (long long)(double(full) / double(top - lo) * 32768.0 + 0.5) >> 15);
            out[size_t(y)][size_t(x)] = int(r);
        }
    }
    return out;
}

QPainterPath ellipse(QRectF rect)
{
    QPainterPath path;
    path.addEllipse(rect);
    return path;
}

} // namespace

TEST(RegionBlur, CoefficientsFollowTheFeatherRadius)
{
    const struct
    {
        int radius;
        bool sixteen;
        int shift;
    } cases[] = {{0, false, 16}, {10, false, 16}, {101, true, 12}, {400, true, 12}};
    for (const auto& c : cases) {
        const RegionBlurCoefficients coefficients(c.radius, c.sixteen);
        const double a = std::exp(-2.3 / ((c.radius + 1) / 2 + 1.0));
        EXPECT_EQ(coefficients.shift, c.shift);
        EXPECT_EQ(coefficients.k, int(std::ldexp(1.0 - a, c.shift))) << c.radius;
    }
    // Two of them as plain numbers, so a changed formula shows at once.
    EXPECT_EQ(RegionBlurCoefficients(0, false).k, 58965);
    EXPECT_EQ(RegionBlurCoefficients(101, true).k, 177);
}

TEST(RegionBlur, RowPassFiltersForwardThenBackward)
{
    const struct
    {
        std::vector<int> row;
        int feather;
        std::vector<int> expected;
    } cases[] = {
        {{0, 255, 0}, 0, {20, 208, 23}},
        {{0, 0, 255, 255, 0, 0}, 10, {41, 60, 89, 92, 72, 63}},
        {{77}, 10, {77}}, // one pixel wide: the first sample only
    };
    for (const auto& c : cases) {
        FakeShape shape(indexedRaster({c.row}));
        shape.setFeather(c.feather);
        Images images(shape);
        AutoUser user;
        ASSERT_EQ(images.source->waitBlock(user), 0);
        ASSERT_TRUE(images.alpha->allocate());
        AssetPtr<CBlurRowAsset> pass(new CBlurRowAsset(0, images.alpha, Asset::s_allocator));
        ASSERT_EQ(pass->waitBlock(user), 0);
        std::vector<int> got;
        for (int x = 0; x < int(c.row.size()); ++x)
            got.push_back(sampleAt(*images.alpha, x, 0));
        EXPECT_EQ(got, c.expected);
    }
}

TEST(RegionMask, SourceRasterFormats)
{
    QImage mono(10, 2, QImage::Format_Mono);
    mono.fill(0);
    mono.scanLine(0)[0] = 0xA0;
    mono.scanLine(1)[1] = 0x40;
    QImage rgb(4, 1, QImage::Format_RGB32);
    rgb.fill(Qt::white);
    const struct
    {
        QImage raster;
        Grid expected;
    } cases[] = {
        {mono, {{255, 0, 255, 0, 0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0, 0, 0, 0, 255}}},
        {indexedRaster({{0, 7, 255}, {9, 0, 1}}), {{0, 7, 255}, {9, 0, 1}}},
        // A format the mask does not read: valid, and empty.
        {rgb, {{0, 0, 0, 0}}},
    };
    for (const auto& c : cases) {
        FakeShape shape(c.raster);
        AssetPtr<CRegionSourceImgAsset> source(new CRegionSourceImgAsset(&shape, BaseAssetPtr(), nullptr));
        AutoUser user;
        ASSERT_EQ(source->waitBlock(user), 0);
        EXPECT_EQ(contents(*source), c.expected);
    }
}

TEST(RegionMask, FeatheredMaskMatchesItsDefinition)
{
    const struct
    {
        QRectF ellipse;
        int feather;
        int rowBands;
        int columnBands;
    } cases[] = {
        // 257 x 256: two column bands, one row band.
        {QRectF(0, 0, 227, 226), 10, 1, 2},
        // 16-bit samples, 313 x 343.
        {QRectF(10, 10, 10, 40), 101, 2, 2},
        {QRectF(0, 0, 40, 300), 4, 2, 1},
        // 256 wide: one band whose width is a multiple of eight.
        {QRectF(0, 0, 226, 60), 2, 1, 1},
    };
    for (const auto& c : cases) {
        FakeShape shape(ellipse(c.ellipse), c.feather);
        Images images(shape);
        AutoUser user;
        ASSERT_EQ(images.alpha->waitBlock(user), 0);
        EXPECT_EQ(images.alpha->bytesPerChannel, c.feather > 100 ? 2 : 1);
        EXPECT_EQ((images.alpha->height + 255) / 256, c.rowBands);
        EXPECT_EQ((images.alpha->width + 255) / 256, c.columnBands);
        const Grid hard = contents(*images.source);
        const Grid alpha = contents(*images.alpha);
        EXPECT_EQ(alpha, expectedAlpha(hard, c.feather)) << c.feather;
        // The centre is inside, the corner outside.
        const int full = c.feather > 100 ? 65535 : 255;
        EXPECT_EQ(alpha[hard.size() / 2][hard[0].size() / 2], full);
        EXPECT_EQ(alpha[0][0], 0);
    }
}

TEST(RegionMask, FlatAndOneRowMasks)
{
    // A shape filling its whole box has no range to stretch: all inside.
    // One row: the column passes see no values and everything is 0.
    const struct
    {
        Grid raster;
        int expected;
    } cases[] = {{Grid(5, std::vector<int>(7, 255)), 255}, {{{0, 255, 255, 0}}, 0}};
    for (const auto& c : cases) {
        FakeShape shape(indexedRaster(c.raster));
        Images images(shape);
        AutoUser user;
        ASSERT_EQ(images.alpha->waitBlock(user), 0);
        for (const auto& row : contents(*images.alpha))
            for (int v : row)
                EXPECT_EQ(v, c.expected);
    }
}

TEST(RegionMask, SixteenBitFromFeatherAbove100)
{
    for (int feather : {100, 101}) {
        FakeShape shape(ellipse(QRectF(0, 0, 20, 20)), feather);
        Images images(shape);
        EXPECT_EQ(images.alpha->is16Bit(), feather > 100);
        shape.setFeather(feather == 100 ? 101 : 100);
        images.alpha->updateRegion(&shape);
        EXPECT_EQ(images.alpha->is16Bit(), feather == 100);
    }
}

TEST(RegionMask, ChangedShapeRecomputesAndUnchangedDoesNot)
{
    FakeShape shape(ellipse(QRectF(0, 0, 30, 20)), 6);
    Images images(shape);
    AutoUser user;
    ASSERT_EQ(images.alpha->waitBlock(user), 0);
    const Grid first = contents(*images.alpha);
    EXPECT_EQ(*shape.rasters, 1);

    images.alpha->updateRegion(&shape);
    EXPECT_TRUE(images.alpha->valid());
    EXPECT_TRUE(images.source->valid());

    shape.setPath(ellipse(QRectF(5, 0, 30, 20)).united(ellipse(QRectF(0, 0, 8, 8))));
    images.alpha->updateRegion(&shape);
    EXPECT_FALSE(images.alpha->valid());
    EXPECT_FALSE(images.source->valid());
    EXPECT_EQ(images.alpha->phase(), 0);
    ASSERT_EQ(images.alpha->waitBlock(user), 0);
    EXPECT_EQ(*shape.rasters, 2);
    const Grid moved = contents(*images.alpha);
    EXPECT_NE(moved, first);
    EXPECT_EQ(moved, expectedAlpha(contents(*images.source), 6));
}

TEST(RegionMask, PurgedTileRecomputesTheWholeImage)
{
    FakeShape shape(ellipse(QRectF(0, 0, 300, 60)), 3);
    Images images(shape);
    AutoUser user;
    ASSERT_EQ(images.alpha->waitBlock(user), 0);
    const Grid before = contents(*images.alpha);
    images.alpha->tileList().last()->purge();
    EXPECT_FALSE(images.alpha->valid());
    EXPECT_EQ(images.alpha->phase(), 0);
    ASSERT_EQ(images.alpha->waitBlock(user), 0);
    EXPECT_EQ(contents(*images.alpha), before);
}

TEST(RegionMask, MissingRasterFailsBothImages)
{
    FakeShape shape(QPainterPath(), 5);
    Images images(shape);
    AutoUser user;
    EXPECT_EQ(images.source->waitBlock(user), 1);
    EXPECT_EQ(images.alpha->waitBlock(user), 1);
    EXPECT_FALSE(images.alpha->valid());

    AssetPtr<CRegionAlphaImgAsset> orphan(
        new CRegionAlphaImgAsset(&shape, AssetPtr<CRegionSourceImgAsset>(), BaseAssetPtr(), nullptr));
    EXPECT_FALSE(orphan->valid());
    EXPECT_EQ(orphan->waitBlock(user), 1);
}
