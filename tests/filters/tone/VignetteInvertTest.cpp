// The vignette's radial gain against its formula, which instance acts, and
// the invert over whole and edge tiles of a real tile stack.
#include "filters/tone/InvertFilter.h"
#include "filters/tone/ToneStages.h"
#include "filters/tone/VignetteFilter.h"

#include "core/base/BError.h"
#include "image/TileSize.h"
#include "options/FactoryOptionTable.h"
#include "options/OptionList.h"
#include "pipe/engine/ImagePipeline.h"
#include "pipe/engine/PipeStages.h"
#include "pipe/engine/TileStack.h"
#include "settings/SettingsLayer.h"
#include "tasks/memory/MemoryManager.h"
#include "tasks/threads/TMRequestor.h"

#include "FilterTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace filtertest;

namespace {

int expectedVignette(int v, int px, int py, QSize size, int radius, float a)
{
    const double w = size.width(), h = size.height();
    const float m = float(std::sqrt(w * w + h * h) * 0.5);
    const float inv = 1.0f / (m * m);
    const float p = float(((100 - radius) * 2 - 50) * 0.01);
    const float dx = float(px - size.width() / 2), dy = float(py - size.height() / 2);
    const float d = (dx * dx + dy * dy) * inv;
    double g = 1;
    if (d != 0) {
        const float e = d * d;
        g = std::pow(double(e), double(p)) * double(e * a) + 1;
        g = g < 0 ? 0 : g * g;
    }
    const float out = float(v * g);
    return out > 65535 ? 65535 : out < 0 ? 0 : int(out);
}

// Settings with the invert on for the base layer.
class InvertVersion : public PipeVersion
{
public:
    QString cameraName() const override { return QStringLiteral("Other"); }
    BaseAssetPtr cameraReader() const override { return BaseAssetPtr(); }
    ProcessingSettings* processingSettingsAcquire() override
    {
        auto settings = developSettings();
        settings->layerByID(0)->options->setBool(FactoryOption::bInvertOn, 0, true, false);
        return settings.release();
    }
    void processingSettingsRelease(ProcessingSettings* settings) override { delete settings; }
};

} // namespace

TEST(Vignette, GainFollowsTheRadialFormula)
{
    const QSize size(40, 30);
    struct Case
    {
        int radius;
        float amount;
    };
    for (const Case c : {Case{50, 0.5f}, Case{0, -0.5f}, Case{100, -1.0f}, Case{30, -2.0f}, Case{70, 0.8f}}) {
        // A 16×16 tile (pad 2) at (16, 0) and one at (0, 16) reaching the
        // bottom-left corner and the centre.
        for (const QPoint origin : {QPoint(16, 0), QPoint(0, 16)}) {
            auto input = randomTile(quint32(c.radius + origin.x()), 40000);
            auto tile = copyOf(*input);
            VignetteFilter::apply(tile.get(), origin, size, c.radius, c.amount);
            for (int k = 0; k < 3; ++k)
                for (int y = -2; y < 18; ++y)
                    for (int x = -2; x < 18; ++x)
                        ASSERT_EQ(sample(*tile, x, y, k),
                                  expectedVignette(sample(*input, x, y, k), origin.x() + x, origin.y() + y, size,
                                                   c.radius, c.amount))
                            << c.radius << " " << c.amount << " at " << x << "," << y;
        }
    }
    // The centre keeps its value; a corner gets (1 + a)².
    auto tile = std::make_unique<BImage>(1, 16, 16, 3, 2, true, 2);
    tile->clear(1000, 1000, 1000);
    VignetteFilter::apply(tile.get(), QPoint(0, 0), QSize(32, 32), 50, 0.5f);
    EXPECT_EQ(sample(*tile, 16, 16, 0), 1000);
    EXPECT_NEAR(sample(*tile, 0, 0, 1), 2250, 1);
    VignetteFilter::apply(tile.get(), QPoint(0, 0), QSize(32, 32), 50, -1.0f);
    EXPECT_EQ(sample(*tile, 0, 0, 2), 0);
}

TEST(Vignette, TheAmountsSignPicksTheInstance)
{
    VignetteFilter positive(true), negative(false);
    EXPECT_EQ(positive.name(), QStringLiteral("Positive Vignette"));
    EXPECT_EQ(negative.name(), QStringLiteral("Negative Vignette"));
    struct Case
    {
        bool on;
        double amount;
        bool crop;
        bool positiveRuns;
        bool negativeRuns;
    };
    const Case cases[] = {
        {true, 0.5, false, true, false},  {true, 0.5, true, true, false},   {true, -0.5, false, false, false},
        {true, -0.5, true, false, true},  {false, 0.5, true, false, false}, {false, -0.5, true, false, false},
        {true, 0.0, true, false, false},
    };
    for (const Case& c : cases) {
        auto settings = developSettings();
        OptionList* options = settings->layerByID(0)->options;
        options->setBool(FactoryOption::vignetteon, 0, c.on, false);
        options->setDouble(FactoryOption::vignetteamt, 0, c.amount, false);
        PipeFor p(PipeSettings::eJpegFile, nullptr);
        p.pipe.crop = c.crop;
        EXPECT_EQ(positive.needsToRun(*settings, p.pipe), c.positiveRuns) << c.amount << " crop " << c.crop;
        EXPECT_EQ(negative.needsToRun(*settings, p.pipe), c.negativeRuns) << c.amount << " crop " << c.crop;
    }
}

TEST(Invert, LayersRunOnTheirOptionAndEdgeTilesStopAtTheirBorder)
{
    InvertFilter filter;
    EXPECT_EQ(filter.name(), QStringLiteral("Invert"));
    auto settings = developSettings();
    PipeFor p(PipeSettings::eJpegFile, nullptr);
    SettingsLayer* base = settings->layerByID(0);
    EXPECT_FALSE(filter.needsToRunLayer(*settings, p.pipe, base));
    base->options->setBool(FactoryOption::bInvertOn, 0, true, false);
    EXPECT_TRUE(filter.needsToRunLayer(*settings, p.pipe, base));
    EXPECT_FALSE(filter.needsToRunLayer(*settings, p.pipe, nullptr));
    SettingsLayer bare;
    EXPECT_THROW(filter.needsToRunLayer(*settings, p.pipe, &bare), BError);

    // Through a stack: the second column of tiles is 40 pixels wide.
    MemoryManager::instance();
    registerToneStages();
    static std::unique_ptr<PipeFilter> stage(PipeStages::global().create(QStringLiteral("Invert"), false));
    static InvertVersion version;
    const int tile = TileSize::s_width;
    const int pad = TileSize::s_pad;
    static RampSource source(QSize(tile + 40, 50));
    static ImagePipeline pipeline;
    pipeline.addFilter(&source, ImagePipeline::eEnd, QString());
    pipeline.addFilter(stage.get(), ImagePipeline::eEnd, QString());
    pipeline.numberSteps();
    AssetPtr<TileStack> stack(new TileStack(pipeline, nullptr, &version, 0, false));
    for (int column : {0, 1}) {
        AssetPtr<StackTile> t = stack->tileAt(column, 0);
        const int error = filtertest::waitComputed(t);
        ASSERT_EQ(error, 0);
        const int width = column ? 40 : tile;
        for (int k = 0; k < 3; ++k)
            for (int y = -pad; y < tile + pad; y += 7)
                for (int x = -pad; x < tile + pad; ++x) {
                    const int v = rampSample(t->x() + x, y, k);
                    const bool inside = x < width + pad && y < 50 + pad;
                    ASSERT_EQ(sample(*t->image(), x, y, k), inside ? 65535 - v : v)
                        << "column " << column << " at " << x << "," << y;
                }
    }
}
