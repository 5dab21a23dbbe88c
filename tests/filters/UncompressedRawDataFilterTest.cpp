// The raw source stage run through a real tile stack: image form, layout
// properties, window contents at full size, binning at reduced levels and
// three-value data.
#include "TaskTestSupport.h"

#include "cameras/CameraReader.h"
#include "cameras/UnCompressedRawDataAsset.h"
#include "filters/DemosaicFilter.h"
#include "filters/RawStageSource.h"
#include "filters/RawStages.h"
#include "filters/UncompressedRawDataFilter.h"
#include "image/BImage.h"
#include "image/TileSize.h"
#include "pipe/ImagePipeline.h"
#include "pipe/PipeSettings.h"
#include "pipe/StackTile.h"
#include "pipe/TileStack.h"
#include "options/OptionList.h"
#include "settings/ProcessingSettings.h"
#include "settings/Settings.h"
#include "tasks/AutoUser.h"
#include "tasks/MemoryManager.h"

#include <gtest/gtest.h>

#include <memory>
#include <mutex>

namespace {

class MosaicReader : public CameraReader
{
public:
    MosaicReader() : CameraReader(BString("")) {}
    const CameraEntry* cameras() override { return nullptr; }
};

class RawVersion : public PipeVersion
{
public:
    QString cameraName() const override { return QStringLiteral("Other"); }
    BaseAssetPtr cameraReader() const override { return BaseAssetPtr(); }
    ProcessingSettings* processingSettingsAcquire() override
    {
        // A base layer (whose option list needs the factory tables) makes the
        // stack render.
        static std::once_flag once;
        std::call_once(once, [] {
            if (!OptionList::s_table)
                OptionList::buildFactoryDefaults();
        });
        Settings source(true);
        return new ProcessingSettings(&source);
    }
    void processingSettingsRelease(ProcessingSettings* settings) override { delete settings; }
};

quint16 sample(BImage* image, int k, int x, int y)
{
    return *reinterpret_cast<quint16*>(image->origin8 + qint64(y) * image->rowBytes + qint64(k) * image->planeBytes
                                       + qint64(x) * 2 * image->nextPixel);
}

struct Fixture
{
    Fixture(int dataFormat, int width, int height, int runLength, bool withDemosaic = false)
    {
        MemoryManager::instance();
        registerRawStages();
        reader.rawWidth = width;
        reader.rawHeight = height;
        reader.dataFormat = dataFormat;
        data = AssetPtr<UnCompressedRawDataAsset>(
            new UnCompressedRawDataAsset(BaseAssetPtr(), tasktest::plainAllocator()));
        data->rowLength = runLength;
        const int rows = height;
        std::vector<quint16> samples(size_t(runLength) * rows);
        for (size_t i = 0; i < samples.size(); ++i)
            samples[i] = quint16(i);
        data->buffer.allocate(samples.size(), runLength);
        data->buffer.copy(samples.data(), samples.size());
        data->filled = true;
        RawStageSources::setProvider([this](PipeSettings const&, RawStageSource& out) {
            out.reader = &reader;
            out.data = data;
            out.fullSize = QSize(reader.rawWidth, reader.rawHeight);
            return true;
        });
        pipeline.addFilter(&filter, ImagePipeline::eEnd, QString());
        if (withDemosaic)
            pipeline.addFilter(&demosaic, ImagePipeline::eEnd, QString());
        pipeline.numberSteps();
    }
    ~Fixture() { RawStageSources::setProvider({}); }

    AssetPtr<StackTile> run(int mip)
    {
        stack = AssetPtr<TileStack>(new TileStack(pipeline, nullptr, &version, mip, false));
        AssetPtr<StackTile> tile = stack->tileAt(0, 0);
        for (int round = 0; round < 20; ++round) {
            AutoUser user;
            if (tile->waitBlock(user) != StackTile::eStale)
                break;
        }
        return tile;
    }

    MosaicReader reader;
    AssetPtr<UnCompressedRawDataAsset> data;
    UncompressedRawDataFilter filter;
    DemosaicFilter demosaic;
    ImagePipeline pipeline;
    RawVersion version;
    AssetPtr<TileStack> stack;
};

} // namespace

TEST(UncompressedRawDataFilter, FullSizeMosaicWindowAndLayout)
{
    Fixture f(0, 40, 30, 40);
    f.reader.cropLeft = 1;
    f.reader.cropTop = 2;
    f.reader.cropRight = 38;
    f.reader.cropBottom = 29;
    f.reader.grx = 0;
    f.reader.gry = 1;
    AssetPtr<StackTile> tile = f.run(0);
    ASSERT_EQ(tile->status(), 0);
    BImage* image = tile->image();
    ASSERT_TRUE(image);
    EXPECT_EQ(image->numChannels, 1);
    EXPECT_EQ(image->padRows, 2 * TileSize::s_pad);
    EXPECT_EQ(tile->property(QStringLiteral("dataFormat")).toInt(), 0);
    EXPECT_EQ(tile->property(QStringLiteral("grx")).toInt(), 1); // odd left flips
    EXPECT_EQ(tile->property(QStringLiteral("gry")).toInt(), 1); // even top keeps
    EXPECT_EQ(f.stack->size(), QSize(38, 28));
    EXPECT_EQ(sample(image, 0, 0, 0), 2 * 40 + 1);
    EXPECT_EQ(sample(image, 0, 37, 27), 29 * 40 + 38);
    EXPECT_EQ(sample(image, 0, -2, 0), 2 * 40 + 1);  // frame column -1 mirrors column 1
    EXPECT_EQ(sample(image, 0, 39, 0), 2 * 40 + 38); // frame column 40 mirrors column 38
    EXPECT_EQ(sample(image, 0, 0, 28), 28 * 40 + 1); // frame row 30 mirrors row 28
}

TEST(UncompressedRawDataFilter, ReducedLevelIsBinnedToThreeChannels)
{
    Fixture f(0, 64, 48, 64);
    f.reader.cropRight = 63;
    f.reader.cropBottom = 47;
    f.reader.grx = 1;
    f.reader.gry = 0;
    AssetPtr<StackTile> tile = f.run(1);
    ASSERT_EQ(tile->status(), 0);
    BImage* image = tile->image();
    ASSERT_TRUE(image);
    EXPECT_EQ(image->numChannels, 3);
    EXPECT_EQ(image->padRows, TileSize::s_pad);
    EXPECT_EQ(f.stack->size(), QSize(32, 24));
    // Samples are their element index: red at (row 2, column 2) of the full
    // kernel is exact on such a ramp.
    EXPECT_EQ(sample(image, 0, 1, 1), 2 * 64 + 2);
}

TEST(UncompressedRawDataFilter, ThreeValueDataKeepsPlainPadAndNoPhase)
{
    Fixture f(1, 10, 6, 3 * 10);
    f.reader.cropRight = 9;
    f.reader.cropBottom = 5;
    AssetPtr<StackTile> tile = f.run(0);
    ASSERT_EQ(tile->status(), 0);
    BImage* image = tile->image();
    ASSERT_TRUE(image);
    EXPECT_EQ(image->numChannels, 3);
    EXPECT_EQ(image->padRows, TileSize::s_pad);
    EXPECT_FALSE(tile->property(QStringLiteral("grx")).isValid());
    for (int ch = 0; ch < 3; ++ch) {
        EXPECT_EQ(sample(image, ch, 3, 2), 2 * 30 + ch * 10 + 3);
        EXPECT_EQ(sample(image, ch, 10, 2), 2 * 30 + ch * 10 + 9); // right of the area repeats the last column
    }
}

// Source and demosaic in one pipe: a flat-coloured mosaic with an odd active
// area origin comes out as three flat planes with the plain pad, the pad
// included (the mosaic's mirrored border keeps every photosite's colour).
TEST(UncompressedRawDataFilter, DemosaicOfTheSourceTileGivesFlatColour)
{
    Fixture f(0, 48, 40, 48, true);
    f.reader.cropLeft = 1;
    f.reader.cropTop = 1;
    f.reader.cropRight = 46;
    f.reader.cropBottom = 38;
    f.reader.grx = 1;
    f.reader.gry = 0;
    // Red at even columns of even rows, blue at odd columns of odd rows.
    std::vector<quint16> samples(48 * 40);
    for (int r = 0; r < 40; ++r)
        for (int c = 0; c < 48; ++c)
            samples[size_t(r * 48 + c)] = ((r + c) & 1) ? 2000 : ((r & 1) ? 3000 : 1000);
    f.data->buffer.copy(samples.data(), samples.size());
    AssetPtr<StackTile> tile = f.run(0);
    ASSERT_EQ(tile->status(), 0);
    BImage* image = tile->image();
    ASSERT_TRUE(image);
    ASSERT_EQ(image->numChannels, 3);
    EXPECT_EQ(image->padRows, TileSize::s_pad);
    const int pad = TileSize::s_pad;
    for (int c = 0; c < 3; ++c)
        for (int y = -pad; y < 38 + pad; ++y)
            for (int x = -pad; x < 46 + pad; ++x)
                ASSERT_EQ(sample(image, c, x, y), 1000 * (c + 1)) << c << " at " << x << "," << y;
}
