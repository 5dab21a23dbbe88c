#include "image/BImage.h"
#include "image/BImageTileAsset.h"
#include "image/BSimpleImageAsset.h"
#include "image/BTiledImageAsset.h"
#include "tasks/assets/Allocator.h"
#include "tasks/threads/AutoUser.h"
#include "tasks/memory/MemoryManager.h"

#include "ImageTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>

namespace {

quint16 patternAt(int x, int y, int k)
{
    return quint16(x * 3 + y * 1000 + k * 20011);
}

std::atomic<int> s_tilesAlive{0};

// Tiles that count themselves.
class CountedTile : public BImageTileAsset
{
public:
    CountedTile(BaseTiledImageAsset* owner, Allocator* allocator, int x, int y, int w, int h, int c, int b, bool p,
                int pad)
        : BImageTileAsset(owner, allocator, x, y, w, h, c, b, p, pad)
    {
        ++s_tilesAlive;
    }
    ~CountedTile() override { --s_tilesAlive; }
};

// The bottom of a chain: a tiled image whose tiles compute a fixed pattern of
// their global position, pad included (clipped to the image, as a source
// tile's pad holds its neighbours' pixels). It can be told to fail, and to
// leave out the tile at one grid position.
class PatternImage : public BTiledImageAsset
{
public:
    PatternImage(int width, int height, int error = 0, QPoint missing = QPoint(-1, -1))
        : BTiledImageAsset(BaseAssetPtr(), nullptr), m_error(error), m_missing(missing)
    {
        newImage(width, height, 3, 2, true, 256, 4);
    }
    ~PatternImage() override { ++destroyed; }

    bool valid() override { return true; }
    TMReturnStatus run() override { return TMReturnStatus(TMReturnStatus::Done, nullptr); }

    BaseTileAsset* newTile(BaseTiledImageAsset* owner, Allocator* allocator, int x, int y, int w, int h, int c, int b,
                           bool p, int pad) const override
    {
        if (QPoint(x, y) == m_missing)
            return nullptr;
        return new CountedTile(owner, allocator, x, y, w, h, c, b, p, pad);
    }

    TMReturnStatus runTile(BaseTileAsset* const& tile) override
    {
        ++runs;
        TMWaitList* list = tile->waitList();
        if (m_error) {
            list->lock();
            list->setError(m_error);
            return TMReturnStatus(TMReturnStatus::Done, list);
        }
        BImage* image = static_cast<BImageTileAsset*>(tile)->image();
        for (int y = -tile->pad; y < tile->height + tile->pad; ++y) {
            for (int x = -tile->pad; x < tile->width + tile->pad; ++x) {
                const int gx = qBound(0, tile->x + x, width - 1);
                const int gy = qBound(0, tile->y + y, height - 1);
                for (int k = 0; k < 3; ++k)
                    imagetest::setSample(*image, x, y, k, patternAt(gx, gy, k));
            }
        }
        tile->tileValid.store(true);
        list->lock();
        list->setError(0);
        return TMReturnStatus(TMReturnStatus::Done, list);
    }

    static std::atomic<int> destroyed;
    std::atomic<int> runs{0};

private:
    int m_error;
    QPoint m_missing;
};
std::atomic<int> PatternImage::destroyed{0};

// A derived image over `source` showing the transposed rectangle `area`.
AssetPtr<BSimpleImageAsset> derive(const ImageAssetPtr& source, int width, int height, const QRect& area)
{
    AssetPtr<BSimpleImageAsset> image(new BSimpleImageAsset(BaseAssetPtr(), nullptr));
    image->setSourceImage(source);
    image->setSize(width, height);
    image->setSourceRect(area);
    EXPECT_TRUE(image->allocate());
    return image;
}

// Computes every tile and checks each visible pixel against expected(x, y, k).
void expectTiles(BTiledImageAsset& image, const std::function<quint16(int, int, int)>& expected, int padToCheck = 0)
{
    for (BaseTileAsset* tile : image.tileList()) {
        AutoUser user;
        ASSERT_EQ(tile->waitBlock(user), 0) << tile->x << "," << tile->y;
        BImage* pixels = static_cast<BImageTileAsset*>(tile)->image();
        for (int y = -padToCheck; y < tile->height + padToCheck; ++y) {
            for (int x = -padToCheck; x < tile->width + padToCheck; ++x) {
                const int gx = tile->x + x;
                const int gy = tile->y + y;
                if (gx < 0 || gy < 0 || gx >= image.width || gy >= image.height)
                    continue;
                for (int k = 0; k < 3; ++k) {
                    ASSERT_EQ(imagetest::sample(*pixels, x, y, k), expected(gx, gy, k))
                        << "tile " << tile->x << "," << tile->y << " pixel " << gx << "," << gy << "," << k;
                }
            }
        }
    }
}

TEST(TiledImage, GridOfTilesAndCellLookup)
{
    MemoryManager::instance();
    ASSERT_NE(BaseTiledImageAsset::s_tileAllocator, nullptr);
    EXPECT_EQ(BaseTiledImageAsset::s_tileAllocator->caption(), QStringLiteral("BImageTile"));
    EXPECT_EQ(BaseTiledImageAsset::s_allocator->caption(), QStringLiteral("BTiledImage"));
    EXPECT_NE(MemoryManager::instance()->getAllocatorByName(QStringLiteral("RegionImageTile")), nullptr);

    ImageAssetPtr image(new PatternImage(600, 300));
    const QList<BaseTileAsset*> tiles = image->tileList();
    ASSERT_EQ(tiles.size(), 6);
    EXPECT_EQ(image->tileRows(), (QVector<int>{0, 3}));
    const int widths[] = {256, 256, 88};
    const int heights[] = {256, 44};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(tiles[i]->x, 256 * (i % 3));
        EXPECT_EQ(tiles[i]->y, 256 * (i / 3));
        EXPECT_EQ(tiles[i]->width, widths[i % 3]);
        EXPECT_EQ(tiles[i]->height, heights[i / 3]);
        BImage* buffer = static_cast<BImageTileAsset*>(tiles[i])->image();
        ASSERT_NE(buffer, nullptr);
        EXPECT_TRUE(buffer->isFormat(1, 256, 256, 3, 2, true, 4)) << "every tile buffer has 256 x 256 pixels";
    }
    // Rows 0..10, columns 300..599: cells (0, 1) and (0, 2).
    EXPECT_EQ(image->tilesIn(QRect(QPoint(0, 300), QPoint(10, 599))), (QList<BaseTileAsset*>{tiles[1], tiles[2]}));
    EXPECT_EQ(image->tilesIn(QRect(QPoint(200, 0), QPoint(1000, 10))), (QList<BaseTileAsset*>{tiles[0], tiles[3]}));
    EXPECT_FALSE(image->setSize(10, 10)) << "the grid exists";
    EXPECT_EQ(image->width, 600);
    EXPECT_TRUE(tiles[4]->caption().endsWith(QStringLiteral("(tile @ 256, 256)")));
}

TEST(TiledImage, UnreferencedImageGoesWithItsTiles)
{
    const int alive = s_tilesAlive.load();
    const int destroyed = PatternImage::destroyed.load();
    {
        ImageAssetPtr image(new PatternImage(700, 500));
        EXPECT_EQ(s_tilesAlive.load(), alive + 6);
        AssetPtr<BaseTileAsset> held(image->tileList().first());
        image.reset();
        EXPECT_EQ(PatternImage::destroyed.load(), destroyed) << "a tile held from outside keeps the image";
        EXPECT_EQ(s_tilesAlive.load(), alive + 1);
    }
    EXPECT_EQ(s_tilesAlive.load(), alive);
    EXPECT_EQ(PatternImage::destroyed.load(), destroyed + 1);

    // Rebuilding the grid drops the old tiles.
    ImageAssetPtr image(new PatternImage(300, 300));
    EXPECT_EQ(s_tilesAlive.load(), alive + 4);
    image->newImage(100, 100, 3, 2, true, 256, 4);
    EXPECT_EQ(s_tilesAlive.load(), alive + 1);
}

TEST(TiledImage, OneToOneCopiesAndShiftedCropsResample)
{
    ImageAssetPtr source(new PatternImage(600, 520));
    // The whole source: every tile is a copy of the source tile, pad included.
    auto whole = derive(source, 600, 520, QRect(QPoint(0, 0), QPoint(519, 599)));
    expectTiles(*whole, patternAt, 4);

    // A crop by 100 columns and 30 rows: the tiles no longer line up with the
    // source grid and are sampled pixel by pixel, edge tiles too.
    auto crop = derive(source, 500, 490, QRect(QPoint(30, 100), QPoint(519, 599)));
    ASSERT_EQ(crop->tileList().size(), 4);
    expectTiles(*crop, [](int x, int y, int k) { return patternAt(x + 100, y + 30, k); }, 4);
}

TEST(TiledImage, DownscaleTakesEveryOtherRowAndColumn)
{
    ImageAssetPtr source(new PatternImage(1000, 600));
    auto half = derive(source, 500, 300, QRect(QPoint(0, 0), QPoint(599, 999)));
    // All tiles at once: they run in parallel and share source tiles.
    for (BaseTileAsset* tile : half->tileList())
        tile->validate();
    expectTiles(*half, [](int x, int y, int k) { return patternAt(2 * x, 2 * y, k); });
}

TEST(TiledImage, SourceFailuresPassOn)
{
    ImageAssetPtr failing(new PatternImage(300, 200, 1019));
    auto derived = derive(failing, 300, 200, QRect(QPoint(0, 0), QPoint(199, 299)));
    AutoUser user;
    EXPECT_EQ(derived->tileList().first()->waitBlock(user), 1019);

    // A derived image over a derived image: the chain is computed on demand.
    ImageAssetPtr source(new PatternImage(400, 300));
    AssetPtr<BSimpleImageAsset> middle(new BSimpleImageAsset(BaseAssetPtr(), nullptr));
    middle->setSourceImage(source);
    AssetPtr<BSimpleImageAsset> top(new BSimpleImageAsset(BaseAssetPtr(), nullptr));
    EXPECT_FALSE(top->setSourceImage(BaseAssetPtr()));
    top->setSourceImage(BaseAssetPtr(middle.get()));
    ASSERT_EQ(top->waitBlock(user), 0);
    EXPECT_EQ(top->width, 400);
    expectTiles(*top, patternAt);
}

TEST(TiledImage, PixelLookup)
{
    ImageAssetPtr image(new PatternImage(600, 300, 0, QPoint(256, 0)));
    auto* tiled = static_cast<BTiledImageAsset*>(image.get());
    AutoUser user;
    for (BaseTileAsset* tile : image->tileList()) {
        if (tile) {
            ASSERT_EQ(tile->waitBlock(user), 0);
        }
    }
    int pixelStep = 0, channelStep = 0, rowStep = 0;
    auto* corner = static_cast<quint16*>(tiled->getPixel(-5, -5, pixelStep, channelStep, rowStep));
    EXPECT_EQ(corner[0], patternAt(0, 0, 0));
    EXPECT_EQ(corner[2 * channelStep], patternAt(0, 0, 2));
    EXPECT_EQ(corner[pixelStep], patternAt(1, 0, 0));
    EXPECT_EQ(corner[rowStep], patternAt(0, 1, 0));

    auto* last = static_cast<quint16*>(tiled->getPixel(599, 299, pixelStep, channelStep, rowStep));
    EXPECT_EQ(last[channelStep], patternAt(599, 299, 1));

    auto* missing = static_cast<quint16*>(tiled->getPixel(300, 10, pixelStep, channelStep, rowStep));
    EXPECT_EQ(channelStep, 1);
    EXPECT_EQ(missing, BTiledImageAsset::fallbackPixel());
    EXPECT_EQ(missing[0], 0xFF00);
    EXPECT_EQ(missing[1], 0);
}

TEST(TiledImage, TileScalingFromPlainImagesAndMethods)
{
    ImageAssetPtr image(new PatternImage(300, 100));
    auto* tile = static_cast<BImageTileAsset*>(image->tileList().first());
    BImage plain(1, 600, 300, 3, 2, false, 0);
    imagetest::fillVisible16(plain, patternAt);
    // Twice the tile's size: every other row and column from the image's
    // pixel (0, 0), whatever the rectangle's position.
    QRect rect(QPoint(40, 40), QPoint(40 + 2 * 100 - 1, 40 + 2 * 256 - 1));
    ASSERT_TRUE(tile->scale(&plain, rect, BNearest));
    BImage* pixels = tile->image();
    for (int y = 0; y < 100; y += 7)
        for (int x = 0; x < 256; x += 5)
            ASSERT_EQ(imagetest::visible16(*pixels, x, y, 2), patternAt(2 * x, 2 * y, 2));
    EXPECT_FALSE(tile->scale(nullptr, rect, BNearest));
    EXPECT_TRUE(tile->scale(&plain, rect, BInterpMethod(1))) << "other methods do nothing";

    auto derived = derive(image, 150, 50, QRect(QPoint(0, 0), QPoint(99, 299)));
    auto* derivedTile = static_cast<BImageTileAsset*>(derived->tileList().first());
    QRect area(QPoint(0, 0), QPoint(99, 299));
    EXPECT_FALSE(derivedTile->scale(area, BInterpMethod(1), true));
}

} // namespace
