#include "TileStackSupport.h"

#include "pipe/engine/MipFilter.h"
#include "tasks/memory/MemoryManager.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <utility>

using namespace pipetest;

namespace {

// A TIFF-like source: 16-bit tiles whose red and green samples are the full
// resolution column and row, or 8-bit tiles of one value.
class MipGradientSource : public PipeFilter
{
public:
    QString name() override { return QStringLiteral("TiffSrc"); }
    bool needsToRun(ProcessingSettings const&, PipeSettings const&) override { return true; }
    bool isPixelSource(ProcessingSettings const&, PipeSettings const&) override { return true; }
    QSize size(ProcessingSettings const&, PipeSettings const&, QSize) override { return full; }
    void run(ProcessingSettings const&, PipeSettings const& pipe, StackTile& tile) override
    {
        const int w = pipe.tileSize.width(), h = pipe.tileSize.height();
        if (eightBit) {
            auto* image = new BImage(1, w, h, 3, 1, true, pipe.pad);
            image->clear(value8, value8, value8);
            if (seeded) {
                // Every byte of the planes, pads included, from the tile's
                // own seed; a copy stays behind for the comparison.
                std::mt19937 random(quint32(tile.column() * 131 + tile.row()));
                for (qint64 i = 0; i < image->totalBytes; ++i)
                    image->data8[i] = quint8(random());
                std::lock_guard<std::mutex> locker(keptLock);
                kept8[{tile.column(), tile.row()}] = std::shared_ptr<BImage>(BImage::createCopy(image));
            }
            tile.setImage(image, true);
            return;
        }
        auto* image = new BImage(1, w, h, 3, 2, true, pipe.pad);
        image->clear(0, 0, 7);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                auto at = [&](int k) {
                    return reinterpret_cast<quint16*>(image->origin8 + qint64(y) * image->rowBytes
                                                      + qint64(k) * image->planeBytes + qint64(x) * 2);
                };
                *at(0) = quint16(tile.x() + x);
                *at(1) = quint16(tile.y() + y);
            }
        tile.setImage(image, true);
        kept.store(image);
    }
    QSize full{1000, 700};
    bool eightBit = false;
    quint16 value8 = 255;
    std::atomic<BImage*> kept{nullptr}; // the last 16-bit tile made (tiles run concurrently)
    bool seeded = false;
    std::mutex keptLock;
    std::map<std::pair<int, int>, std::shared_ptr<BImage>> kept8; // seeded 8-bit tiles as made
};

class TiffVersion : public FakeVersion
{
public:
    TiffVersion() : FakeVersion(false) {}
    QString cameraName() const override { return QStringLiteral("GenericTiff"); }
    ProcessingSettings* processingSettingsAcquire() override { return nullptr; }
    BaseAssetPtr tileStack(int mip, bool) override { return mip == 0 ? level0 : BaseAssetPtr(); }
    BaseAssetPtr level0;
};

struct MipRig
{
    MipRig()
    {
        pipeline.addFilter(&source, ImagePipeline::eEnd, QString());
        pipeline.addFilter(&mip, ImagePipeline::eEnd, QString());
        pipeline.numberSteps();
        MemoryManager::instance();
        version = new TiffVersion; // outlives the stacks the allocator keeps
    }
    AssetPtr<TileStack> level(int m)
    {
        AssetPtr<TileStack> stack(new TileStack(pipeline, nullptr, version, m, false));
        if (m == 0)
            version->level0 = stack;
        return stack;
    }
    MipGradientSource source;
    MipFilter mip;
    ImagePipeline pipeline;
    TiffVersion* version;
};

} // namespace

TEST(MipFilter, LevelZeroHandsOnSixteenBitData)
{
    {
        MipRig rig;
        AssetPtr<TileStack> stack = rig.level(0);
        EXPECT_TRUE(stack->steps().stepRuns[1]);
        AssetPtr<StackTile> tile = stack->tileAt(0, 0);
        ASSERT_EQ(waitTile(tile), 0);
        EXPECT_EQ(tile->image(), rig.source.kept.load()); // already 16-bit: kept as it is
    }
    for (quint16 value : {quint16(255), quint16(1)}) {
        MipRig rig;
        rig.source.eightBit = true;
        rig.source.value8 = value;
        AssetPtr<TileStack> stack = rig.level(0);
        AssetPtr<StackTile> tile = stack->tileAt(1, 1);
        ASSERT_EQ(waitTile(tile), 0);
        EXPECT_EQ(tile->image()->bytesPerChannel, 2);
        EXPECT_TRUE(allSamples(tile->image(), quint16(value << 8))) << value;
    }
}

// Level 0 widens 8-bit tiles by its own loop: every padded sample must be
// what the general image copy gives, over seeded samples on whole and cut
// edge tiles (the image's width leaves a last column that is not a multiple
// of the loop's step).
TEST(MipFilter, LevelZeroWideningMatchesTheImageCopy)
{
    MipRig rig;
    rig.source.eightBit = true;
    rig.source.seeded = true;
    AssetPtr<TileStack> stack = rig.level(0);
    for (const QPoint& at : {QPoint(0, 0), QPoint(3, 2), QPoint(1, 1)}) {
        AssetPtr<StackTile> tile = stack->tileAt(at.x(), at.y());
        ASSERT_EQ(waitTile(tile), 0);
        BImage* widened = tile->image();
        std::shared_ptr<BImage> source;
        {
            std::lock_guard<std::mutex> locker(rig.source.keptLock);
            source = rig.source.kept8[{at.x(), at.y()}];
        }
        ASSERT_TRUE(source);
        std::unique_ptr<BImage> expected(new BImage(1, widened->width, widened->height, 3, 2, true,
                                                    widened->padColumns));
        ASSERT_TRUE(expected->copy(source.get()));
        ASSERT_EQ(widened->bytesPerChannel, 2);
        int differing = 0;
        for (int k = 0; k < 3; ++k)
            for (int y = -widened->padRows; y < widened->height + widened->padRows; ++y)
                for (int x = -widened->padColumns; x < widened->width + widened->padColumns; ++x)
                    differing += sampleAt(widened, k, x, y) != sampleAt(expected.get(), k, x, y);
        EXPECT_EQ(differing, 0) << at.x() << "," << at.y();
    }
}

TEST(MipFilter, ReducedLevelsPointSampleTheFullResolutionTiles)
{
    MipRig rig;
    AssetPtr<TileStack> level0 = rig.level(0);
    AssetPtr<TileStack> level2 = rig.level(2);
    EXPECT_EQ(level2->size(), QSize(250, 175));
    EXPECT_TRUE(level2->steps().stepCached[1]);
    EXPECT_FALSE(level2->steps().stepRuns[0] && level2->steps().stepCached[0]);
    AssetPtr<StackTile> tile = level2->tileAt(0, 0);
    ASSERT_EQ(waitTile(tile), 0);
    BImage* image = tile->image();
    struct Case
    {
        int x, y;    // output pixel (visible coordinates, pad allowed)
        int sx, sy;  // expected full-resolution source pixel
    };
    for (const Case& c : {Case{249, 174, 996, 696}, Case{0, 0, 0, 0}, Case{10, 3, 40, 12}, Case{-1, -1, 0, 0},
                          Case{-4, 5, 0, 20}, Case{255, 255, 999, 699}}) {
        EXPECT_EQ(sampleAt(image, 0, c.x, c.y), c.sx) << c.x << "," << c.y;
        EXPECT_EQ(sampleAt(image, 1, c.x, c.y), c.sy) << c.x << "," << c.y;
        EXPECT_EQ(sampleAt(image, 2, c.x, c.y), 7);
    }

    rig.source.full = QSize(1001, 701);
    level0->versionSettingsChanged(0);
    AssetPtr<TileStack> level1 = rig.level(1);
    EXPECT_EQ(level1->size(), QSize(500, 350));
}
