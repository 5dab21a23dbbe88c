#include "filters/color/RgbLabFilters.h"

#include "pipe/engine/ImagePipeline.h"

#include "FilterTestSupport.h"

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

using namespace filtertest;

TEST(RgbLabFilters, RunOnlyWithAStageBetweenThem)
{
    for (bool inserted : {false, true}) {
        ImagePipeline main;
        PassThroughFilter selective(QStringLiteral("SelectiveColor"));
        PassThroughFilter probe(QStringLiteral("LabProbe"));
        PassThroughFilter curves(QStringLiteral("Curves"));
        RgbToLabFilter toLab(&main);
        LabToRgbFilter toRgb(&main);
        main.addFilter(&selective, ImagePipeline::eEnd, QString());
        main.addFilter(&toLab, ImagePipeline::eEnd, QString());
        main.addFilter(&toRgb, ImagePipeline::eEnd, QString());
        main.addFilter(&curves, ImagePipeline::eEnd, QString());
        if (inserted)
            main.addFilter(&probe, ImagePipeline::eAfter, QStringLiteral("RgbToLab"));
        main.numberSteps();
        PipeFor p(PipeSettings::eRawFile, nullptr);
        auto settings = developSettings();
        EXPECT_EQ(toLab.needsToRun(*settings, p.pipe), inserted);
        EXPECT_EQ(toRgb.needsToRun(*settings, p.pipe), inserted);
    }
    ImagePipeline without;
    LabToRgbFilter alone(&without);
    without.addFilter(&alone, ImagePipeline::eEnd, QString());
    without.numberSteps();
    PipeFor p(PipeSettings::eRawFile, nullptr);
    EXPECT_FALSE(alone.needsToRun(*developSettings(), p.pipe));
}

TEST(RgbLabFilters, RgbToLabAndBackWithinTwo)
{
    ColorEnvironment env;
    // Colours Lab16 can hold: the working space's saturated corners lie
    // outside its a/b range.
    auto source = randomTile(21, 32768);
    for (int c = 0; c < 3; ++c)
        for (int y = -2; y < 18; ++y)
            for (int x = -2; x < 18; ++x)
                sample(*source, x, y, c) += 16384;
    auto tile = copyOf(*source);
    ASSERT_TRUE(RgbToLabFilter::convert(tile.get(), QSize(16, 16)));
    int changed = 0;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            changed += sample(*tile, x, y, 0) != sample(*source, x, y, 0);
    EXPECT_GT(changed, 200); // the middle really held Lab16
    LabToRgbFilter::convert(tile.get());
    int worst = 0;
    for (int c = 0; c < 3; ++c)
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x)
                worst = std::max(worst, std::abs(int(sample(*tile, x, y, c)) - int(sample(*source, x, y, c))));
    EXPECT_LE(worst, 2);
}

TEST(RgbLabFilters, ApplyLut)
{
    auto tile = randomTile(22, 65536);
    auto before = randomTile(22, 65536);
    EXPECT_FALSE(LutFilter::applyLut(tile.get(), nullptr));
    EXPECT_FALSE(LutFilter::applyLut(nullptr, nullptr));
    std::vector<quint16> identity(65536);
    std::iota(identity.begin(), identity.end(), 0);
    ASSERT_TRUE(LutFilter::applyLut(tile.get(), identity.data()));
    std::vector<quint16> inverse(65536);
    for (int i = 0; i < 65536; ++i)
        inverse[i] = quint16(65535 - i);
    ASSERT_TRUE(LutFilter::applyLut(tile.get(), inverse.data()));
    for (int c = 0; c < 3; ++c)
        for (int y = -2; y < 18; ++y)
            for (int x = -2; x < 18; ++x)
                ASSERT_EQ(sample(*tile, x, y, c), 65535 - sample(*before, x, y, c)) << x << "," << y; // pad too
}
