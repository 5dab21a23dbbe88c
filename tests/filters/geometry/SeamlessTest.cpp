// The geometry chain and the output stage must give the same pixels whatever
// the tile size, the tiles' origins or the number of workers: each output is
// rendered with tiles of 256, 512 and one tile covering the image, on all
// workers at once and one tile after the other, and compared bit for bit.
// ctest runs this suite again with one, two and eight workers.
#include "FilterTestSupport.h"
#include "../GeometryRig.h"

#include "filters/tone/AutoLevelFilter.h"
#include "filters/geometry/CropMirrorFilters.h"
#include "filters/base/HistogramAsset.h"
#include "filters/geometry/PostImageFilter.h"
#include "filters/geometry/PreScalingFilter.h"
#include "filters/geometry/SpatialDistortionFilter.h"
#include "options/FactoryOptionTable.h"
#include "options/OptionList.h"
#include "settings/Settings.h"
#include "settings/SettingsLayer.h"
#include "tasks/memory/MemoryManager.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QMap>

using filtertest::Planes;
using filtertest::firstDifference;

namespace {

const QSize kInput(600, 400);

class ChainVersion : public filtertest::RawVersion
{
public:
    explicit ChainVersion(CameraReader* reader) : m_reader(new filtertest::ReaderAsset(reader)) {}
    BaseAssetPtr cameraReader() const override { return m_reader; }
    BaseAssetPtr exifAsset() const override { return m_exif; }
    BaseAssetPtr tileStack(int mip, bool) override { return stacks.value(mip); }
    BaseAssetPtr autoLevelHistogram() override { return histogram; }
    QMap<int, BaseAssetPtr> stacks;
    BaseAssetPtr histogram;

private:
    BaseAssetPtr m_reader;
    BaseAssetPtr m_exif{new filtertest::ReadyAsset};
};

void seamlessRender(const QList<AssetPtr<StackTile>>& tiles, bool oneByOne)
{
    if (!oneByOne) {
        filtertest::renderTiles(tiles);
        return;
    }
    for (const AssetPtr<StackTile>& tile : tiles)
        filtertest::renderTiles({tile});
}

// The tilings each output is rendered with: side, and one by one.
struct Tiling
{
    int side;
    bool oneByOne;
};
const Tiling kTilings[] = {{256, false}, {512, false}, {1024, false}, {256, true}};

struct GeometryChain
{
    GeometryChain() : version(*new ChainVersion(&reader))
    {
        MemoryManager::instance();
        reader.xScale = 0.75;
        reader.yScale = 1.5;
        reader.cameraType = 1;
        for (PipeFilter* stage : std::initializer_list<PipeFilter*>{&source, &preScaling, &warp, &mirror, &crop,
                                                                    &autoLevel})
            pipeline.addFilter(stage, ImagePipeline::eEnd, QString());
        pipeline.numberSteps();
        version.configure = [](Settings& s) {
            OptionList* o = s.layerByID(0)->options;
            o->setDouble(FactoryOption::rotateangle, 0, 3.0, false);
            o->setBool(FactoryOption::warpon, 0, true, false);
            o->setDouble(FactoryOption::warpa, 0, 0.01, false);
            o->setDouble(FactoryOption::warpb, 0, -0.03, false);
            o->setDouble(FactoryOption::warpc, 0, 0.02, false);
            o->setBool(FactoryOption::warpresize, 0, true, false);
            o->setBool(FactoryOption::warpcaon, 0, true, false);
            o->setDouble(FactoryOption::warpcarc, 0, 3.0, false);
            o->setDouble(FactoryOption::warpcaby, 0, -2.0, false);
            o->setBool(FactoryOption::bMirrorOn, 0, true, false);
            o->setBool(FactoryOption::cropon, 0, true, false);
            o->setInt(FactoryOption::cropstyle, 0, 1, false);
            o->setDouble(FactoryOption::cropwidth, 0, 380, false);
            o->setDouble(FactoryOption::cropheight, 0, 520, false);
            o->setDouble(FactoryOption::cropleft, 0, 0.1, false);
            o->setDouble(FactoryOption::croptop, 0, 0.05, false);
            o->setBool(FactoryOption::autolevel, 0, true, false);
            o->setDouble(FactoryOption::shadowval, 0, 0.5, false);
            o->setDouble(FactoryOption::highlightval, 0, 0.5, false);
        };
    }
    ~GeometryChain()
    {
        version.histogram = BaseAssetPtr();
        version.stacks.clear();
    }

    Planes run(const Tiling& tiling)
    {
        filtertest::TileSizeScope scope(tiling.side, tiling.side);
        version.histogram = BaseAssetPtr();
        version.stacks.clear();
        AssetPtr<TileStack> stack(new TileStack(pipeline, nullptr, &version, 0, true));
        version.stacks[0] = stack;
        version.stacks[4] = BaseAssetPtr(new TileStack(pipeline, nullptr, &version, 4, true));
        version.histogram = BaseAssetPtr(new HistogramAsset(&version, pipeline.step(QStringLiteral("AutoLevel")) - 1, 4));
        const QList<AssetPtr<StackTile>> tiles = stack->tilesIn(QRect(QPoint(0, 0), stack->size()));
        seamlessRender(tiles, tiling.oneByOne);
        return filtertest::gather(tiles, stack->size());
    }

    filtertest::MosaicReader reader;
    filtertest::HashedSource source{kInput, 5};
    PreScalingFilter preScaling;
    SpatialDistortionFilter warp;
    MirrorFilter mirror;
    CropFilter crop;
    AutoLevelFilter autoLevel;
    ImagePipeline pipeline;
    ChainVersion& version; // outlives stacks kept by the allocator
};

} // namespace

TEST(Seamless, GeometryChainIgnoresTiling)
{
    GeometryChain chain;
    const Planes first = chain.run(kTilings[0]);
    ASSERT_EQ(first.failedTiles, 0);
    // The chain did something: pre-scaled, rotated, cropped and levelled.
    EXPECT_EQ(first.size, QSize(380, 520));
    for (const Tiling& tiling : kTilings) {
        const Planes other = chain.run(tiling);
        ASSERT_EQ(other.failedTiles, 0) << tiling.side;
        EXPECT_EQ(firstDifference(other, first), "") << "tiles of " << tiling.side << (tiling.oneByOne ? " one by one" : "");
    }
}

TEST(Seamless, OutputStageIgnoresTiling)
{
    const bool profiles = QFile::exists(QStringLiteral("/usr/share/color/icc/colord/sRGB.icc"));
    for (double scale : {0.37, 1.7}) {
        SCOPED_TRACE(scale);
        filtertest::GeometryRig rig(kInput, 9);
        PostImageFilter post;
        rig.add(&post);
        auto extra = [&] {
            auto* e = new PostImageExtraPipeSettings;
            e->scale = scale;
            e->top = 21, e->left = 37, e->bottom = 380, e->right = 570;
            e->sharpenOn = true;
            e->sharpenRadius = 3;
            e->sharpenThreshold = 1;
            e->sharpenAmount = 120;
            if (profiles) {
                e->sourceProfile = BString(QStringLiteral("/usr/share/color/icc/colord/AdobeRGB1998.icc"));
                e->outputProfile = BString(QStringLiteral("/usr/share/color/icc/colord/sRGB.icc"));
            }
            return e;
        };
        Planes first;
        for (const Tiling& tiling : kTilings) {
            filtertest::TileSizeScope scope(tiling.side, tiling.side);
            rig.tiles.clear();
            rig.stack = AssetPtr<TileStack>(new TileStack(rig.pipeline, extra(), &rig.version, 0, false));
            const QList<AssetPtr<StackTile>> tiles = rig.stack->tilesIn(QRect(QPoint(0, 0), rig.stack->size()));
            seamlessRender(tiles, tiling.oneByOne);
            const Planes got = filtertest::gather(tiles, rig.stack->size());
            ASSERT_EQ(got.failedTiles, 0);
            if (first.samples.empty())
                first = got;
            EXPECT_EQ(firstDifference(got, first), "") << "tiles of " << tiling.side;
        }
        EXPECT_EQ(first.size, QSize(int(534 * scale + 0.5), int(360 * scale + 0.5)));
    }
}
