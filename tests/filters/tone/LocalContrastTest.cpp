// The local contrast stage: its radius rule, the reflection, the running
// tent against direct sums, and whole images through real tile stacks of
// several tile sizes against a direct evaluation of the blur and gain, so
// every tile edge, image border and prerequisite reach is covered.
#include "filters/tone/ToneStages.h"
#include "filters/detail/USMFilter.h"

#include "image/TileSize.h"
#include "options/FactoryOptionTable.h"
#include "options/OptionList.h"
#include "pipe/engine/ImagePipeline.h"
#include "pipe/engine/TileStack.h"
#include "settings/SettingsLayer.h"
#include "tasks/memory/MemoryManager.h"

#include "FilterTestSupport.h"
#include "../ToneTestSupport.h"

#include <gtest/gtest.h>

#include <QRandomGenerator>

#include <cmath>
#include <functional>
#include <memory>
#include <vector>

using namespace filtertest;
using namespace tonetest;

namespace {

// Smooth gradients, a bright square and some texture: samples from their
// place in the image, pad included.
int scene(int x, int y, int c)
{
    const int square = (x > 60 && x < 110 && y > 30 && y < 80) ? 30000 : 0;
    const int texture = ((x * 7 + y * 13 + c * 5) % 11) * 150;
    return std::clamp(4000 + x * 40 + y * 25 + c * 1500 + square + texture, 0, 65535);
}

class ContrastVersion : public PipeVersion
{
public:
    QString cameraName() const override { return QStringLiteral("Other"); }
    BaseAssetPtr cameraReader() const override { return BaseAssetPtr(); }
    ProcessingSettings* processingSettingsAcquire() override
    {
        auto settings = developSettings();
        OptionList* options = settings->layerByID(0)->options;
        options->setBool(FactoryOption::lc_enabled, 0, true, false);
        options->setInt(FactoryOption::lc_radius, 0, radius, false);
        options->setInt(FactoryOption::lc_strength, 0, strength, false);
        return settings.release();
    }
    void processingSettingsRelease(ProcessingSettings* settings) override { delete settings; }
    int radius = 20;
    int strength = 30;
};

struct TileGeometry
{
    TileGeometry(int width, int height) : m_width(TileSize::s_width), m_height(TileSize::s_height)
    {
        TileSize::s_width = width;
        TileSize::s_height = height;
    }
    ~TileGeometry()
    {
        TileSize::s_width = m_width;
        TileSize::s_height = m_height;
    }
    int m_width, m_height;
};

using Pixels = std::function<int(int, int, int)>;

// The luminance 0.2126 R + 0.7152 G + 0.0722 B in units of 1/256.
qint64 lumaUnits(const Pixels& pixels, int x, int y)
{
    const double l = (13933.0 * pixels(x, y, 0) + 46871.0 * pixels(x, y, 1) + 4732.0 * pixels(x, y, 2)) / 65536.0;
    return qint64(std::floor(l * 256.0 + 0.5));
}

// The expected image, pad included (from −pad to extent + pad; the extent
// is the image size unless tiles reach past it), straight from the
// definition: a separable tent of the reflected luminance.
struct Expected
{
    Expected(const Pixels& pixels, QSize size, int r, double strength, int pad, QSize extent = QSize())
        : m_extent(extent.isValid() ? extent : size), m_pad(pad)
    {
        const int w = m_extent.width() + 2 * pad, h = m_extent.height() + 2 * pad;
        std::vector<qint64> luma(size_t(size.width()) * size_t(size.height()));
        for (int y = 0; y < size.height(); ++y)
            for (int x = 0; x < size.width(); ++x)
                luma[size_t(y) * size_t(size.width()) + size_t(x)] = lumaUnits(pixels, x, y);
        auto at = [&](int x, int y) {
            return luma[size_t(USMFilter::reflect(y, size.height())) * size_t(size.width())
                        + size_t(USMFilter::reflect(x, size.width()))];
        };
        // Horizontal sums for every row the vertical pass reaches.
        const int rows = h + 2 * r;
        std::vector<qint64> horizontal(size_t(rows) * size_t(w));
        for (int i = 0; i < rows; ++i)
            for (int k = 0; k < w; ++k) {
                qint64 s = 0;
                for (int j = -r; j <= r; ++j)
                    s += qint64(r + 1 - std::abs(j)) * at(k - pad + j, i - pad - r);
                horizontal[size_t(i) * size_t(w) + size_t(k)] = s;
            }
        values.resize(size_t(w) * size_t(h) * 3);
        const double scale = 1.0 / (std::pow(double(r + 1), 4) * 256.0);
        for (int k = 0; k < h; ++k)
            for (int c = 0; c < w; ++c) {
                qint64 s = 0;
                for (int j = -r; j <= r; ++j)
                    s += qint64(r + 1 - std::abs(j)) * horizontal[size_t(k + r + j) * size_t(w) + size_t(c)];
                const double blur = double(s) * scale;
                const double l = double(lumaUnits(pixels, c - pad, k - pad)) / 256.0;
                const double f = ((l - blur) * strength + l) / l;
                for (int p = 0; p < 3; ++p) {
                    const double v = pixels(c - pad, k - pad, p) * f;
                    values[(size_t(k) * size_t(w) + size_t(c)) * 3 + size_t(p)] =
                        !(v > 0) ? 0 : v > 65535 ? 65535 : int(v);
                }
            }
    }
    int operator()(int x, int y, int p) const
    {
        const int w = m_extent.width() + 2 * m_pad;
        return values[(size_t(y + m_pad) * size_t(w) + size_t(x + m_pad)) * 3 + size_t(p)];
    }
    QSize m_extent;
    int m_pad;
    std::vector<int> values;
};

} // namespace

TEST(LocalContrast, RadiusAndReflection)
{
    struct RadiusCase
    {
        int r0, width, expected;
    };
    const RadiusCase radii[] = {{20, 4000, 80}, {20, 1000, 20}, {0, 4000, 0},   {1, 4000, 4},
                                {20, 2000, 40}, {50, 100000, 504}, {100, 6000, 504}};
    for (const RadiusCase& c : radii)
        EXPECT_EQ(USMFilter::radiusFor(c.r0, c.width), c.expected) << c.r0 << " " << c.width;

    struct ReflectCase
    {
        int v, size, expected;
    };
    const ReflectCase reflections[] = {{-1, 10, 1}, {-3, 10, 3}, {-30, 10, 9}, {0, 10, 0},
                                       {9, 10, 9},  {10, 10, 9}, {12, 10, 7}, {40, 10, 0}};
    for (const ReflectCase& c : reflections)
        EXPECT_EQ(USMFilter::reflect(c.v, c.size), c.expected) << c.v << " in " << c.size;
}

TEST(LocalContrast, WholeImagesMatchTheBlurAtEveryTileSize)
{
    MemoryManager::instance();
    const QSize size(150, 100);
    struct Case
    {
        int tile, radius, strength;
    };
    // Radii at this width: 20 → 4, 200 → 28, 700 → 100 (beyond a 64-pixel
    // tile: its prerequisites reach two tiles away), 0 → 0 (unchanged).
    const Case cases[] = {{64, 20, 30}, {32, 200, 60}, {64, 700, 30}, {160, 700, 30}, {64, 0, 30}};
    for (const Case& c : cases) {
        TileGeometry geometry(c.tile, c.tile);
        USMFilter stage;
        ToneFunctionSource source(size, scene);
        // The allocator may keep a case's stack, which points at the
        // version, beyond the case.
        static ContrastVersion& version = *new ContrastVersion;
        version.radius = c.radius;
        version.strength = c.strength;
        ImagePipeline pipeline;
        pipeline.addFilter(&source, ImagePipeline::eEnd, QString());
        pipeline.addFilter(&stage, ImagePipeline::eEnd, QString());
        pipeline.numberSteps();
        AssetPtr<TileStack> stack(new TileStack(pipeline, nullptr, &version, 0, false));
        const int pad = TileSize::s_pad;
        const int r = USMFilter::radiusFor(c.radius, size.width());
        const Expected expected(scene, size, r, c.strength * 0.003, pad);
        for (const AssetPtr<StackTile>& t : stack->tilesIn(QRect(QPoint(0, 0), size))) {
            const int error = filtertest::waitComputed(t);
            ASSERT_EQ(error, 0);
            for (int p = 0; p < 3; ++p)
                for (int y = -pad; y < c.tile + pad; ++y)
                    for (int x = -pad; x < c.tile + pad; ++x) {
                        const int X = t->x() + x, Y = t->y() + y;
                        if (X >= size.width() + pad || Y >= size.height() + pad)
                            continue;
                        ASSERT_EQ(sample(*t->image(), x, y, p), expected(X, Y, p))
                            << "tile " << c.tile << " radius " << r << " at " << X << "," << Y << " plane " << p;
                        // Radius 0 leaves the image (not the pad beyond it,
                        // which blurs the mirrored image) as it was.
                        if (r == 0 && X >= 0 && Y >= 0 && X < size.width() && Y < size.height()) {
                            ASSERT_EQ(sample(*t->image(), x, y, p), scene(X, Y, p)) << X << "," << Y;
                        }
                    }
        }
        stack.reset();
    }
}

TEST(LocalContrast, RunsWhenEnabledAndAlwaysOnTheProcessor)
{
    USMFilter stage;
    USMFilterCL twin;
    EXPECT_EQ(stage.name(), QStringLiteral("USM"));
    PipeFor p(PipeSettings::eRawFile, nullptr);
    auto settings = developSettings();
    EXPECT_FALSE(stage.needsToRun(*settings, p.pipe));
    settings->layerByID(0)->options->setBool(FactoryOption::lc_enabled, 0, true, false);
    EXPECT_TRUE(stage.needsToRun(*settings, p.pipe));
    EXPECT_TRUE(stage.isPixelSource(*settings, p.pipe));
    EXPECT_FALSE(twin.isOpenCL(*settings, p.pipe));
    EXPECT_EQ(twin.pixelFormat(*settings, p.pipe), StackTile::e16BitFormat);
    ProcessingSettings empty;
    EXPECT_FALSE(stage.needsToRun(empty, p.pipe));
}

// Random images in random tile grids, each tile rendered straight from its
// neighbours on every instruction set the processor has, against the direct
// blur: radii from 0 to past the image, tiles at every image edge and past
// it, black and saturated pixels, negative and strong strengths.
TEST(LocalContrast, RandomTilesMatchTheDirectBlurOnEveryInstructionSet)
{
    std::vector<USMFilter::Lanes> lanes{USMFilter::Lanes::Sse2};
    if (USMFilter::widestLanes() == USMFilter::Lanes::Avx2)
        lanes.push_back(USMFilter::Lanes::Avx2);
    QRandomGenerator random(4711);
    for (int round = 0; round < 14; ++round) {
        const int tile = 8 + int(random.bounded(57));
        const int pad = int(random.bounded(5));
        const QSize size(1 + int(random.bounded(150)), 1 + int(random.bounded(110)));
        const int r = random.bounded(4) == 0 ? int(random.bounded(3)) : int(random.bounded(3 * tile + 40));
        const double strength = (int(random.bounded(401)) - 100) * 0.003;
        std::vector<quint16> image(size_t(size.width()) * size_t(size.height()) * 3);
        for (size_t i = 0; i < image.size(); i += 3) {
            const int kind = int(random.bounded(10));
            for (size_t p = 0; p < 3; ++p)
                image[i + p] = kind == 0 ? 0 : kind == 1 ? 65535 : quint16(random.bounded(65536));
        }
        // Past the image the pads hold the mirrored image, as the pipe's do.
        const Pixels pixels = [&](int x, int y, int p) {
            return int(image[(size_t(USMFilter::reflect(y, size.height())) * size_t(size.width())
                              + size_t(USMFilter::reflect(x, size.width())))
                                 * 3
                             + size_t(p)]);
        };
        const int columns = (size.width() + tile - 1) / tile, rows = (size.height() + tile - 1) / tile;
        std::vector<std::unique_ptr<BImage>> tiles;
        for (int ty = 0; ty < rows; ++ty)
            for (int tx = 0; tx < columns; ++tx) {
                tiles.push_back(std::make_unique<BImage>(1, tile, tile, 3, 2, true, pad));
                for (int p = 0; p < 3; ++p)
                    for (int y = -pad; y < tile + pad; ++y)
                        for (int x = -pad; x < tile + pad; ++x)
                            sample(*tiles.back(), x, y, p) = quint16(pixels(tx * tile + x, ty * tile + y, p));
            }
        const auto source = [&](int column, int row) {
            EXPECT_TRUE(column >= 0 && column < columns && row >= 0 && row < rows) << column << "," << row;
            return tiles.at(size_t(row * columns + column)).get();
        };
        const Expected expected(pixels, size, r, strength, pad, QSize(columns * tile, rows * tile));
        BImage out(1, tile, tile, 3, 2, true, pad);
        for (USMFilter::Lanes set : lanes)
            for (int ty = 0; ty < rows; ++ty)
                for (int tx = 0; tx < columns; ++tx) {
                    for (int p = 0; p < 3; ++p)
                        for (int y = -pad; y < tile + pad; ++y)
                            for (int x = -pad; x < tile + pad; ++x)
                                sample(out, x, y, p) = 0x5a5a;
                    USMFilter::render(source, size, QPoint(tx * tile, ty * tile), r, strength, &out, set);
                    for (int p = 0; p < 3; ++p)
                        for (int y = -pad; y < tile + pad; ++y)
                            for (int x = -pad; x < tile + pad; ++x) {
                                const int X = tx * tile + x, Y = ty * tile + y;
                                ASSERT_EQ(sample(out, x, y, p), expected(X, Y, p))
                                    << "round " << round << " lanes " << int(set) << " size " << size.width() << "x"
                                    << size.height() << " tile " << tile << " pad " << pad << " r " << r
                                    << " strength " << strength << " at " << X << "," << Y << " plane " << p;
                            }
                }
    }
}
