#include "FilterTestSupport.h"
#include "RawPipeSupport.h"
#include "RegionTestSupport.h"

#include "filters/geometry/PreScalingFilter.h"
#include "tasks/threads/AutoUser.h"
#include "tasks/requests/BackgroundRequestor.h"
#include "tasks/memory/MemoryManager.h"
#include "tasks/threads/TMRequestor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

namespace {

// Smooth planes, pad included, so that the bilinear reads are easy to follow.
quint16 preScalingCode(int k, int x, int y)
{
    switch (k) {
    case 0:
        return quint16(40 * x + 1000);
    case 1:
        return quint16(30 * y + 1000);
    default:
        return quint16((x * 7 + y * 13) & 0xffff);
    }
}

// A RAW version whose reader asset holds `reader`; parsing the maker data
// is counted.
class ScalingVersion : public filtertest::RawVersion
{
public:
    explicit ScalingVersion(CameraReader* reader) : m_reader(new filtertest::ReaderAsset(reader)) {}
    BaseAssetPtr cameraReader() const override { return withReader ? m_reader : BaseAssetPtr(); }
    BaseAssetPtr exifAsset() const override { return withExif ? m_exif : BaseAssetPtr(); }
    void parseMakerAndSetupFromExif() override { parses.fetch_add(1); }
    bool withReader = true;
    bool withExif = true;
    std::atomic<int> parses{0};

private:
    BaseAssetPtr m_reader;
    BaseAssetPtr m_exif{new filtertest::ReadyAsset};
};

} // namespace

TEST(PreScaling, MappingAndSizeFollowTheReadersFactors)
{
    struct Case
    {
        double sx, sy;
        QSize in, out;
        QPointF output, input; // an output position and the input position it samples
        bool runs;
    };
    const Case cases[] = {
        {0.75, 1.5, {4028, 1324}, {3021, 1986}, {3, 3}, {4, 2}, true},
        // An odd width shifts by (sx - 1) / 2: X = (x + 0.125) / 0.75.
        {0.75, 1.0, {301, 200}, {226, 200}, {7.375, 5}, {10, 5}, true},
        {1.0, 1.0, {301, 200}, {301, 200}, {10, 5}, {10, 5}, false},
        {1.0, 2.0, {10, 7}, {10, 14}, {3, 6.5}, {3, 3}, true}, // odd height: 2 Y + 0.5
    };
    for (const Case& c : cases) {
        filtertest::FakeReader reader;
        reader.xScale = c.sx;
        reader.yScale = c.sy;
        reader.cameraType = 3;
        ScalingVersion version(&reader);
        PipeSettings pipe(0, false, &version, nullptr);
        auto settings = filtertest::developSettings();
        PreScalingFilter filter;
        EXPECT_EQ(filter.needsToRun(*settings, pipe), c.runs) << c.sx << " " << c.sy;
        EXPECT_EQ(filter.size(*settings, pipe, c.in), c.out) << c.sx << " " << c.sy;
        EXPECT_TRUE(filter.transform(*settings, pipe, c.in).isIdentity());
        const QPointF back = filter.createTransform(*settings, pipe, c.in).inverted().map(c.output);
        EXPECT_NEAR(back.x(), c.input.x(), 1e-9) << c.sx;
        EXPECT_NEAR(back.y(), c.input.y(), 1e-9) << c.sy;
        EXPECT_EQ(version.parses.load(), 0); // a matched camera is not parsed again
    }
}

TEST(PreScaling, WithoutReaderOrExifTheStageDoesNotRun)
{
    filtertest::FakeReader reader;
    reader.xScale = 0.75;
    auto settings = filtertest::developSettings();
    PreScalingFilter filter;
    for (bool withReader : {false, true}) {
        ScalingVersion version(&reader);
        version.withReader = withReader;
        version.withExif = false;
        PipeSettings pipe(0, false, &version, nullptr);
        EXPECT_FALSE(filter.needsToRun(*settings, pipe)) << withReader;
        EXPECT_EQ(version.parses.load(), 0);
    }
}

TEST(PreScaling, ConcurrentValidationsParseTheMakerDataOnce)
{
    filtertest::FakeReader reader; // camera type -1: never matched
    ScalingVersion version(&reader);
    PipeSettings pipe(0, false, &version, nullptr);
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([&pipe] {
            for (int round = 0; round < 20; ++round)
                PreScalingFilter::validateCameraReader(pipe);
        });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(version.parses.load(), 1);
}

TEST(PreScaling, TilesInterpolateBilinearlyAndMarkOutsideSamples)
{
    MemoryManager::instance();
    struct Case
    {
        double sx, sy;
        QSize full;
    };
    for (const Case& c : {Case{0.75, 1.5, {301, 200}}, Case{1.5, 0.75, {300, 301}}}) {
        filtertest::FakeReader reader;
        reader.xScale = c.sx;
        reader.yScale = c.sy;
        reader.cameraType = 3;
        filtertest::FunctionSource source;
        source.full = c.full;
        source.value = preScalingCode;
        PreScalingFilter filter;
        ImagePipeline pipeline;
        pipeline.addFilter(&source, ImagePipeline::eEnd, QString());
        pipeline.addFilter(&filter, ImagePipeline::eEnd, QString());
        pipeline.numberSteps();
        auto& version = *new ScalingVersion(&reader); // outlives stacks kept by the allocator
        AssetPtr<TileStack> stack(new TileStack(pipeline, nullptr, &version, 0, false));
        const QSize out(qRound(c.sx * c.full.width()), qRound(c.sy * c.full.height()));
        ASSERT_EQ(stack->size(), out);
        const QList<AssetPtr<StackTile>> tiles = stack->tilesIn(QRect(QPoint(0, 0), out));
        filtertest::renderTiles(tiles);
        const int w = c.full.width(), h = c.full.height(), p = stack->pipeSettings().pad;
        const double cx = w / 2, cy = h / 2;
        int outside = 0;
        for (const AssetPtr<StackTile>& tile : tiles) {
            ASSERT_EQ(tile->status(), 0);
            BImage* image = tile->image();
            for (int y = -p; y < image->height + p; ++y)
                for (int x = -p; x < image->width + p; ++x) {
                    const double X = tile->x() + x, Y = tile->y() + y;
                    const double u = (X - cx - (c.sx - 1) * w / 2) / c.sx + cx;
                    const double v = (Y - cy - (c.sy - 1) * h / 2) / c.sy + cy;
                    const int U = int(u), V = int(v);
                    const bool inside = U >= 0 && V >= 0 && U < w && V < h;
                    outside += inside ? 0 : 1;
                    for (int k = 0; k < 3; ++k) {
                        quint16 want = 32767;
                        if (inside) {
                            const double fx = u - U, fy = v - V;
                            want = quint16((preScalingCode(k, U, V) * (1 - fx) + preScalingCode(k, U + 1, V) * fx) * (1 - fy)
                                           + (preScalingCode(k, U, V + 1) * (1 - fx) + preScalingCode(k, U + 1, V + 1) * fx) * fy);
                        }
                        ASSERT_NEAR(filtertest::sample(image, k, x, y), want, 1)
                            << c.sx << " at " << X << "," << Y << " channel " << k;
                    }
                }
        }
        EXPECT_GT(outside, 0); // the pad beyond the image maps outside the input
    }
}
