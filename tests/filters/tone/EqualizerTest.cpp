// The profiling exposure stage: when it runs, and its power-of-two gain
// with rounding and white limit over the whole padded tile.
#include "filters/tone/EqualizerFilter.h"

#include "options/FactoryOptionTable.h"
#include "pipe/engine/Darodere.h"
#include "options/OptionList.h"
#include "settings/SettingsLayer.h"

#include "../ToneTestSupport.h"

#include <gtest/gtest.h>

#include <QRandomGenerator>

#include <cmath>
#include <limits>

using namespace filtertest;
using namespace tonetest;

TEST(Equalizer, RunsOnlyWhenEnabledWithACompensation)
{
    EqualizerFilter stage;
    EXPECT_EQ(stage.name(), QStringLiteral("Equalizer"));
    PipeFor p(PipeSettings::eRawFile, nullptr);
    struct Case
    {
        bool enable;
        double ev;
        bool runs;
    };
    const Case cases[] = {{true, 1.0, true},   {true, 0.0, false}, {false, 2.0, false},
                          {true, -0.5, true},  {true, std::numeric_limits<double>::quiet_NaN(), false}};
    for (const Case& c : cases) {
        auto settings = developSettings();
        OptionList* options = settings->layerByID(0)->options;
        options->setBool(FactoryOption::enableRawExposure, 0, c.enable, false);
        options->setDouble(FactoryOption::rawExposure, 0, c.ev, false);
        EXPECT_EQ(stage.needsToRun(*settings, p.pipe), c.runs) << c.enable << " " << c.ev;
    }
    ProcessingSettings empty;
    EXPECT_FALSE(stage.needsToRun(empty, p.pipe));
    auto tile = tileOf(*randomTile(1, 65536));
    EXPECT_TRUE(stage.prerequisites(empty, p.pipe, *tile).isEmpty());
}

TEST(Equalizer, ScalesEverySampleByAPowerOfTwo)
{
    EqualizerFilter stage;
    PipeFor p(PipeSettings::eRawFile, nullptr);
    for (double ev : {1.0, -1.0, 0.25, -3.0}) {
        auto settings = developSettings();
        OptionList* options = settings->layerByID(0)->options;
        options->setBool(FactoryOption::enableRawExposure, 0, true, false);
        options->setDouble(FactoryOption::rawExposure, 0, ev, false);
        auto input = randomTile(quint32(ev * 8 + 40), 65536);
        sample(*input, 0, 0, 0) = 3;
        sample(*input, 1, 0, 0) = 1;
        sample(*input, 2, 0, 0) = 32768;
        AssetPtr<StackTile> tile = tileOf(*input);
        stage.run(*settings, p.pipe, *tile);
        for (int k = 0; k < 3; ++k)
            for (int y = -2; y < 18; ++y)
                for (int x = -2; x < 18; ++x) {
                    const double v = std::floor(sample(*input, x, y, k) * std::exp2(ev) + 0.5);
                    ASSERT_EQ(sample(*tile->image(), x, y, k), std::min(v, 65535.0)) << ev << " at " << x << "," << y;
                }
        if (ev == 1.0) {
            EXPECT_EQ(sample(*tile->image(), 2, 0, 0), 65535);
        }
        if (ev == -1.0) {
            EXPECT_EQ(sample(*tile->image(), 0, 0, 0), 2);
            EXPECT_EQ(sample(*tile->image(), 1, 0, 0), 1);
        }
    }
}

TEST(Equalizer, GainRoundsAlikeInGroupsAndRowTails)
{
    // An odd-sized image: its planes end in a partial group of eight.
    QRandomGenerator random(17);
    for (double ev : {1.3, -0.7, 20.0, -16.0}) {
        BImage image(1, 7, 3, 3, 2, true, 1);
        const qint64 samples = image.planeBytes / 2 * 3;
        std::vector<quint16> before(static_cast<size_t>(samples));
        for (qint64 i = 0; i < samples; ++i)
            before[size_t(i)] = image.data16[i] = quint16(random.bounded(65536));
        Darodere::applyExposure(&image, ev);
        for (qint64 i = 0; i < samples; ++i)
            ASSERT_EQ(image.data16[i], std::min(std::floor(before[size_t(i)] * std::exp2(ev) + 0.5), 65535.0))
                << ev << " at " << i;
    }
}

