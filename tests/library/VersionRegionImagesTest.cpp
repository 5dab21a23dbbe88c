// The mask images a version keeps for the drawn regions: one hard and one
// feathered image per shape identifier, shared by every caller, and let go
// with the version's other children.
#include "RegionTestSupport.h"
#include "VersionFixture.h"

#include "filters/base/RegionImageAssets.h"
#include "image/BImage.h"
#include "image/BImageTileAsset.h"
#include "image/BaseTiledImageAsset.h"

#include <QMap>
#include <QPainterPath>

#include <memory>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

using filtertest::FakeShape;

namespace {

using Source = AssetPtr<CRegionSourceImgAsset>;
using Alpha = AssetPtr<CRegionAlphaImgAsset>;

QPainterPath disc(const QRectF& box)
{
    QPainterPath path;
    path.addEllipse(box);
    return path;
}

using VersionRegionImagesTest = VersionFixture;

TEST_F(VersionRegionImagesTest, OnePairPerShapeIdentifierMadeTogether)
{
    const Version v = jpegVersion();
    const int before = v->childRefs();
    EXPECT_FALSE(v->regionSourceImgAsset(nullptr));
    EXPECT_FALSE(v->regionAlphaImgAsset(nullptr));
    EXPECT_EQ(v->childRefs(), before) << "nothing is kept for no shape";

    FakeShape shape(disc(QRectF(2, 2, 12, 8)), 3);
    const Alpha alpha(v->regionAlphaImgAsset(&shape));
    ASSERT_TRUE(alpha);
    EXPECT_EQ(v->childRefs(), before + 2) << "asking for the feathered image makes the hard one too";
    EXPECT_EQ(v->regionSourceImgAsset(&shape), BaseAssetPtr(alpha->sourceImage()));
    EXPECT_EQ(alpha->parentAsset(), v.get());
    EXPECT_EQ(alpha->sourceImage()->parentAsset(), v.get());
    EXPECT_EQ(alpha->allocator(), BaseTiledImageAsset::s_allocator);

    // Another object with the same identifier finds the same pair.
    const std::unique_ptr<CShapeRegion> copy(shape.createMipShape(0));
    EXPECT_EQ(v->regionAlphaImgAsset(copy.get()), BaseAssetPtr(alpha));

    // Another level or another shape has its own identifier and images; the
    // hard image asked first is the one the feathered image is made from.
    const std::unique_ptr<CShapeRegion> level1(shape.createMipShape(1));
    FakeShape other(disc(QRectF(2, 2, 12, 8)), 3);
    QList<BaseAssetPtr> held;
    for (CShapeRegion* region : {level1.get(), static_cast<CShapeRegion*>(&other)}) {
        const Source source(v->regionSourceImgAsset(region));
        ASSERT_TRUE(source);
        EXPECT_NE(source, alpha->sourceImage());
        const Alpha made(v->regionAlphaImgAsset(region));
        ASSERT_TRUE(made);
        EXPECT_NE(made, alpha);
        EXPECT_EQ(made->sourceImage(), source);
        held << source << made;
    }
    EXPECT_EQ(v->childRefs(), before + 6);
    EXPECT_EQ(v->regionAlphaImgAsset(&shape), BaseAssetPtr(alpha)) << "the first pair stays";
}

TEST_F(VersionRegionImagesTest, TheImagesComputeAsChildrenOfTheVersion)
{
    const Version v = jpegVersion();
    ASSERT_EQ(wait(v), 0);
    FakeShape shape(disc(QRectF(0, 0, 20, 20)), 2);
    const Alpha alpha(v->regionAlphaImgAsset(&shape));
    ASSERT_TRUE(alpha);
    const Source source = alpha->sourceImage();
    ASSERT_EQ(wait(source), 0);
    ASSERT_EQ(wait(alpha), 0);
    EXPECT_TRUE(alpha->valid());

    // The centre of the disc is inside the hard mask, a corner outside.
    const auto sample = [&](int x, int y) {
        BImageTileAsset* tile = source->tileAt(x, y);
        EXPECT_EQ(wait(BaseAssetPtr(tile)), 0);
        return int(tile->image()->rowTable[y - tile->y][x - tile->x]);
    };
    const int centre = source->width / 2;
    EXPECT_EQ(sample(centre, centre), 255);
    EXPECT_EQ(sample(0, 0), 0);
}

TEST_F(VersionRegionImagesTest, ThePairIsLetGoOnceNobodyHoldsItAndMadeAgain)
{
    const Version v = jpegVersion();
    FakeShape shape(disc(QRectF(0, 0, 10, 10)), 1);
    {
        const Alpha alpha(v->regionAlphaImgAsset(&shape));
        ASSERT_TRUE(alpha);
        v->purge();
        EXPECT_EQ(v->childRefs(), 2) << "a purge keeps a pair held from outside";
        EXPECT_EQ(v->regionAlphaImgAsset(&shape), BaseAssetPtr(alpha));
    }
    // Full-size images are not kept for later: the feathered image goes, then
    // the hard image it held.
    EXPECT_EQ(v->childRefs(), 0);

    const Alpha again(v->regionAlphaImgAsset(&shape));
    ASSERT_TRUE(again);
    EXPECT_TRUE(again->sourceImage());
    EXPECT_EQ(v->childRefs(), 2);
}

// Tiles of many threads ask for the images of a few shapes, copies and
// levels in random order: each identifier ends with exactly one pair, and
// each feathered image is made from its own identifier's hard image.
TEST_F(VersionRegionImagesTest, ConcurrentRequestsShareOnePairPerIdentifier)
{
    const Version v = jpegVersion();
    const int before = v->childRefs();
    std::vector<std::unique_ptr<FakeShape>> shapes;
    for (int i = 0; i < 3; ++i)
        shapes.emplace_back(new FakeShape(disc(QRectF(i, i, 10 + i, 8)), i));

    constexpr int kThreads = 8;
    const unsigned seed = std::random_device{}();
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    std::mutex seenLock;
    QMap<QString, QList<Source>> sources;
    QMap<QString, QList<Alpha>> alphas;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            std::mt19937 random(seed + unsigned(t));
            // Each thread works on its own copies of the shapes, at level 0 or 1.
            std::vector<std::unique_ptr<CShapeRegion>> own;
            for (const auto& shape : shapes)
                for (int mip : {0, 1})
                    own.emplace_back(shape->createMipShape(mip));
            for (int i = 0; i < 100; ++i) {
                CShapeRegion* region = own[random() % own.size()].get();
                const bool feathered = random() % 2 == 0;
                const Source source = feathered ? Alpha(v->regionAlphaImgAsset(region))->sourceImage()
                                                : Source(v->regionSourceImgAsset(region));
                const Alpha alpha = feathered ? Alpha(v->regionAlphaImgAsset(region)) : Alpha();
                std::lock_guard<std::mutex> locker(seenLock);
                sources[region->getCacheID()].append(source);
                if (alpha)
                    alphas[region->getCacheID()].append(alpha);
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();

    EXPECT_EQ(sources.size(), 6);
    for (auto it = sources.cbegin(); it != sources.cend(); ++it) {
        for (const Source& source : it.value())
            ASSERT_EQ(source, it.value().first()) << it.key().toStdString();
        const QList<Alpha> feathered = alphas.value(it.key());
        for (const Alpha& alpha : feathered) {
            ASSERT_EQ(alpha, feathered.first()) << it.key().toStdString();
            ASSERT_EQ(alpha->sourceImage(), it.value().first()) << it.key().toStdString();
        }
    }
    // Every identifier asked at least once for its hard image has one; the
    // feathered ones exist only where asked.
    EXPECT_EQ(v->childRefs(), before + sources.size() + alphas.size());
}

} // namespace
