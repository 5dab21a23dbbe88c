#include "RawPipeSupport.h"
#include "RegionTestSupport.h"
#include "TaskTestSupport.h"

#include "filters/geometry/CropMirrorFilters.h"
#include "filters/geometry/GeometryTiles.h"
#include "options/FactoryOptionTable.h"
#include "options/OptionList.h"
#include "settings/Settings.h"
#include "settings/SettingsLayer.h"
#include "tasks/threads/AutoUser.h"
#include "tasks/requests/BackgroundRequestor.h"
#include "tasks/memory/MemoryManager.h"
#include "tasks/threads/TMRequestor.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <vector>

using filtertest::sample;

namespace {

// A pixel value that names its absolute position, pad positions included.
quint16 code(int k, int x, int y)
{
    switch (k) {
    case 0:
        return quint16(x + 1000);
    case 1:
        return quint16(y + 1000);
    default:
        return quint16(x * 7 + y * 13 + 5000);
    }
}

class GeometryVersion : public filtertest::RawVersion
{
public:
    BaseAssetPtr tileStack(int mip, bool) override { return mip == level ? stack : BaseAssetPtr(); }
    BaseAssetPtr stack;
    int level = 0;
};

struct CropOptions
{
    bool on = true;
    int style = 0;
    double width = 3, height = 2, left = -1, top = -1, dpi = -1;
};

void setCrop(Settings& s, const CropOptions& c)
{
    OptionList* options = s.layerByID(0)->options;
    options->setBool(FactoryOption::cropon, 0, c.on, false);
    options->setInt(FactoryOption::cropstyle, 0, c.style, false);
    options->setDouble(FactoryOption::cropwidth, 0, c.width, false);
    options->setDouble(FactoryOption::cropheight, 0, c.height, false);
    options->setDouble(FactoryOption::cropleft, 0, c.left, false);
    options->setDouble(FactoryOption::croptop, 0, c.top, false);
    options->setDouble(FactoryOption::cropdpi, 0, c.dpi, false);
}

// The position source, optionally the mirror, and the crop, in one pipe
// whose stacks show the cropped image.
struct GeometryPipe
{
    GeometryPipe(QSize full, bool withMirror)
    {
        MemoryManager::instance();
        source.full = full;
        source.value = code;
        pipeline.addFilter(&source, ImagePipeline::eEnd, QString());
        if (withMirror)
            pipeline.addFilter(&mirror, ImagePipeline::eEnd, QString());
        pipeline.addFilter(&crop, ImagePipeline::eEnd, QString());
        pipeline.numberSteps();
    }
    ~GeometryPipe()
    {
        version.stack = BaseAssetPtr();
        stack = AssetPtr<TileStack>();
    }
    QList<AssetPtr<StackTile>> runAll(int mip)
    {
        version.level = mip;
        stack = AssetPtr<TileStack>(new TileStack(pipeline, nullptr, &version, mip, true));
        version.stack = stack;
        QList<AssetPtr<StackTile>> tiles = stack->tilesIn(QRect(QPoint(0, 0), stack->size()));
        filtertest::renderTiles(tiles);
        return tiles;
    }

    // Every tile, pad included, holds code() of its absolute positions.
    filtertest::FunctionSource source;
    MirrorFilter mirror;
    CropFilter crop;
    ImagePipeline pipeline;
    GeometryVersion& version = *new GeometryVersion; // outlives stacks kept by the allocator
    AssetPtr<TileStack> stack;
};

std::unique_ptr<ProcessingSettings> settingsWith(const std::function<void(Settings&)>& configure)
{
    filtertest::RawVersion version;
    version.configure = configure;
    return std::unique_ptr<ProcessingSettings>(version.processingSettingsAcquire());
}

// The mirror's output at absolute (x, y) of a W-wide image, pad reflection
// included (only positions the mirror writes).
quint16 mirrored(int k, int x, int y, int w)
{
    if (x < 0)
        return code(k, w + x, y); // column -1 - i reflects column i
    if (x >= w)
        return code(k, x - w, y); // column W + i reflects column W - 1 - i
    return code(k, w - 1 - x, y);
}

// Compares every sample of every tile, pad included, with what the crop of
// `rect` over an input of width `w` gives; returns the first mismatch.
QString checkCrop(const QList<AssetPtr<StackTile>>& tiles, const QRect& rect, QSize in, bool mirrorOn, int p)
{
    const int right = rect.x() + rect.width() - 1, bottom = rect.y() + rect.height() - 1;
    if (tiles.isEmpty())
        return QStringLiteral("no tiles");
    for (const AssetPtr<StackTile>& tile : tiles) {
        if (tile->status() != 0 || !tile->image())
            return QStringLiteral("tile %1,%2 failed").arg(tile->x()).arg(tile->y());
        BImage* image = tile->image();
        for (int y = -p; y < image->height + p; ++y)
            for (int x = -p; x < image->width + p; ++x) {
                const int sx = tile->x() + x + rect.x(), sy = tile->y() + y + rect.y();
                const bool outside = sx < -p || sx > right + p || sy < -p || sy > bottom + p;
                for (int k = 0; k < 3; ++k) {
                    const quint16 want = outside ? 0 : mirrorOn ? mirrored(k, sx, sy, in.width()) : code(k, sx, sy);
                    const quint16 got = filtertest::sample(image, k, x, y);
                    if (got != want)
                        return QStringLiteral("tile %1,%2 at %3,%4 channel %5: %6, want %7")
                            .arg(tile->x()).arg(tile->y()).arg(x).arg(y).arg(k).arg(got).arg(want);
                }
            }
    }
    return QString();
}

} // namespace

TEST(Crop, RectangleFollowsTheOptions)
{
    struct Case
    {
        const char* what;
        CropOptions options;
        QSize in;
        int mip;
        bool cropSwitch;
        QRect want;
    };
    const Case cases[] = {
        // Default aspect 3:2 covering the whole frame: centred at (0, 0), then
        // kept inside one pixel before the right and bottom edges.
        {"full frame", {}, {3000, 2000}, 0, true, {-1, -1, 3000, 2000}},
        {"touches right edge", {true, 1, 1000, 800, 2000.0 / 3000, 0.1}, {3000, 2000}, 0, true, {1999, 200, 1000, 800}},
        {"left only", {true, 1, 1000, 800, 0.25, -1}, {3000, 2000}, 0, true, {750, 0, 1000, 800}},
        {"pixels at mip 1", {true, 1, 1000, 800}, {1500, 1000}, 1, true, {500, 300, 500, 400}},
        {"halves round up", {true, 1, 1001, 801, 0.125, 0.0625}, {1500, 1000}, 1, true, {188, 63, 501, 401}},
        {"fit into the image", {true, 1, 6000, 1000}, {3000, 2000}, 0, true, {-1, 500, 3000, 500}},
        {"resolution set", {true, 0, 4, 2, 0.5, 0.5, 100}, {3000, 2000}, 0, true, {1500, 1000, 400, 200}},
        {"percent of the height", {true, 0, 2, 4, 0, 0}, {3000, 2000}, 0, true, {0, -1, 1000, 2000}},
        {"crop switch off", {true, 1, 1000, 800}, {3000, 2000}, 0, false, {0, 0, 3000, 2000}},
        {"cropon off", {false, 1, 1000, 800}, {3000, 2000}, 0, true, {0, 0, 3000, 2000}},
        {"zero width", {true, 1, 0, 800}, {3000, 2000}, 0, true, {0, 0, 3000, 2000}},
        {"zero width, no resolution", {true, 0, 0, 2}, {3000, 2000}, 0, true, {0, 0, 3000, 2000}},
        {"not a number", {true, 1, std::nan(""), 800}, {3000, 2000}, 0, true, {0, 0, 3000, 2000}},
    };
    CropFilter crop;
    for (const Case& c : cases) {
        auto settings = settingsWith([&c](Settings& s) { setCrop(s, c.options); });
        PipeSettings pipe(c.mip, c.cropSwitch, nullptr, nullptr);
        EXPECT_EQ(CropFilter::cropRect(*settings, pipe, c.in), QRectF(c.want)) << c.what;
        EXPECT_EQ(crop.size(*settings, pipe, c.in), c.want.size()) << c.what;
        EXPECT_EQ(crop.transform(*settings, pipe, c.in).map(QPointF(c.want.topLeft())), QPointF(0, 0)) << c.what;
        EXPECT_EQ(crop.needsToRun(*settings, pipe), c.cropSwitch && c.options.on) << c.what;
    }
    auto empty = settingsWith([](Settings& s) { s.layerByID(0)->options->setBool(FactoryOption::cropon, 0, true, false); });
    PipeSettings pipe(0, true, nullptr, nullptr);
    EXPECT_EQ(CropFilter::cropRect(*empty, pipe, QSize(300, 200)), QRectF(-1, -1, 300, 200)) << "defaults";
}

TEST(Mirror, RunsOnlyWhenTheListHoldsTheSwitch)
{
    MirrorFilter mirror;
    PipeSettings pipe(0, false, nullptr, nullptr);
    struct Case
    {
        bool set, value, runs;
    };
    for (const Case& c : {Case{false, false, false}, Case{true, false, false}, Case{true, true, true}}) {
        auto settings = settingsWith([&c](Settings& s) {
            if (c.set)
                s.layerByID(0)->options->setBool(FactoryOption::bMirrorOn, 0, c.value, false);
        });
        EXPECT_EQ(mirror.needsToRun(*settings, pipe), c.runs) << c.set << c.value;
        const QTransform t = mirror.transform(*settings, pipe, QSize(600, 400));
        EXPECT_EQ(t.map(QPointF(10, 7)), c.runs ? QPointF(590, 7) : QPointF(10, 7));
        EXPECT_EQ(mirror.size(*settings, pipe, QSize(600, 400)), QSize(600, 400));
    }
}

TEST(Crop, TilesCopyTheRectangleWithItsPadding)
{
    struct Case
    {
        const char* what;
        CropOptions options;
        QSize full;
        int mip;
    };
    const Case cases[] = {
        {"inside", {true, 1, 300, 200, 0.25, 0.125}, {600, 400}, 0},
        // The pinned (-1, -1): the first row and column come from the pad.
        {"full frame", {}, {600, 400}, 0},
        {"mip 1 spanning tiles", {true, 1, 700, 300, 0.1, 0.2}, {1200, 800}, 1},
        {"right and bottom edge", {true, 1, 300, 200, 0.5, 0.5}, {600, 400}, 0},
    };
    for (const Case& c : cases) {
        GeometryPipe rig(c.full, false);
        rig.version.configure = [&c](Settings& s) { setCrop(s, c.options); };
        const QList<AssetPtr<StackTile>> tiles = rig.runAll(c.mip);
        auto settings = settingsWith(rig.version.configure);
        PipeSettings pipe(c.mip, true, nullptr, nullptr);
        const QSize in(c.full.width() >> c.mip, c.full.height() >> c.mip);
        const QRect rect = CropFilter::cropRect(*settings, pipe, in).toRect();
        EXPECT_EQ(rig.stack->size(), rect.size()) << c.what;
        EXPECT_EQ(checkCrop(tiles, rect, in, false, pipe.pad), QString()) << c.what;
    }
}

TEST(Mirror, TilesReverseRowsAndReflectThePad)
{
    // Widths: a tile multiple, a last tile column narrower than the pad, and
    // one in between; heights span two tile rows.
    for (int width : {512, 514, 600}) {
        GeometryPipe rig(QSize(width, 300), true);
        rig.version.configure = [](Settings& s) {
            s.layerByID(0)->options->setBool(FactoryOption::bMirrorOn, 0, true, false);
        };
        const QList<AssetPtr<StackTile>> tiles = rig.runAll(0);
        PipeSettings pipe(0, true, nullptr, nullptr);
        const int p = pipe.pad;
        ASSERT_EQ(rig.stack->size(), QSize(width, 300));
        for (const AssetPtr<StackTile>& tile : tiles) {
            ASSERT_EQ(tile->status(), 0) << width;
            BImage* image = tile->image();
            const int last = std::min(image->width + p, width + p - tile->x()); // columns written
            for (int k = 0; k < 3; ++k)
                for (int y = -p; y < image->height + p; ++y)
                    for (int x = -p; x < last; ++x) {
                        const int ax = tile->x() + x, ay = tile->y() + y;
                        ASSERT_EQ(sample(image, k, x, y), mirrored(k, ax, ay, width))
                            << width << " tile " << tile->x() << " at " << x << "," << y << " channel " << k;
                    }
        }
    }
}

// Both forms of the reversal, at lengths around their vector widths, leave
// the samples either side of the target untouched.
TEST(Mirror, ReversalFormsAgreeAtEveryLength)
{
    using Reverse = void (*)(quint16*, const quint16*, int);
    for (Reverse reverse : {Reverse(geometry::reverseSamples), Reverse(geometry::reverseSamplesBaseline)})
        for (int n : {0, 1, 7, 8, 9, 15, 16, 17, 24, 31, 33, 600, 1023, 1024, 1025, 2048, 2071, 3000}) {
            std::vector<quint16> source(size_t(n) + 1), target(size_t(n) + 2, 0xbeef);
            for (int i = 0; i < n; ++i)
                source[size_t(i)] = quint16(i * 257 + 3);
            reverse(target.data() + 1, source.data(), n);
            EXPECT_EQ(target.front(), 0xbeef) << n;
            EXPECT_EQ(target.back(), 0xbeef) << n;
            for (int i = 0; i < n; ++i)
                ASSERT_EQ(target[size_t(n - i)], source[size_t(i)]) << n << " at " << i;
        }
}

TEST(CropMirror, RandomChainsMatchTheMappedPositions)
{
    std::mt19937 random(20261217);
    for (int round = 0; round < 12; ++round) {
        const QSize full(300 + int(random() % 500), 200 + int(random() % 400));
        const bool mirrorOn = random() % 2;
        const int mip = int(random() % 2);
        std::uniform_real_distribution<double> fraction(-0.2, 1.0);
        CropOptions options{true, 1, double(1 + random() % full.width()), double(1 + random() % full.height()),
                            fraction(random), fraction(random)};
        if (random() % 4 == 0)
            options.left = options.top = -1;
        GeometryPipe rig(full, true);
        rig.version.configure = [options, mirrorOn](Settings& s) {
            setCrop(s, options);
            if (mirrorOn)
                s.layerByID(0)->options->setBool(FactoryOption::bMirrorOn, 0, true, false);
        };
        const QList<AssetPtr<StackTile>> tiles = rig.runAll(mip);
        auto settings = settingsWith(rig.version.configure);
        PipeSettings pipe(mip, true, nullptr, nullptr);
        const QSize in(full.width() >> mip, full.height() >> mip);
        const QRect rect = CropFilter::cropRect(*settings, pipe, in).toRect();
        EXPECT_EQ(rig.stack->size(), rect.size()) << "round " << round;
        EXPECT_EQ(checkCrop(tiles, rect, in, mirrorOn, pipe.pad), QString())
            << "round " << round << " " << full.width() << "x" << full.height() << " mip " << mip << " mirror "
            << mirrorOn;
    }
}
