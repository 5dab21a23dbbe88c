// Highlight rebuilding on the processor.
#include "filters/raw/HighlightFilter.h"
#include "options/OptionList.h"
#include "pipe/engine/PipeSettings.h"
#include "settings/ProcessingSettings.h"
#include "settings/Settings.h"
#include "settings/SettingsLayer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <mutex>

TEST(Highlights, PixelsAtAndAboveWhite)
{
    const double k = HighlightFilter::strength(0);
    const struct {
        quint16 in[3];
        quint16 expected[3];
    } cases[] = {
        {{16383, 16383, 16383}, {16383, 16383, 16383}}, // at white: unchanged
        {{1000, 2000, 3000}, {1000, 2000, 3000}},
        {{16384, 16383, 16383}, {16383, 16383, 16383}}, // A = 1: 1/4000 of the way, truncated
    };
    for (const auto& c : cases) {
        quint16 out[3];
        HighlightFilter::rebuild(c.in, k, out);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(out[i], c.expected[i]) << c.in[0] << "," << c.in[1] << "," << c.in[2] << " channel " << i;
    }

    // All three far above white: clipped to (1, 1, 1), S = 0, grey with the
    // value V = (k (mean - 1))^2 + 1, fully rebuilt (excess above 3999).
    const quint16 bright[3] = {40000, 40000, 40000};
    quint16 out[3];
    const double kMax = HighlightFilter::strength(100);
    HighlightFilter::rebuild(bright, kMax, out);
    const double lift = kMax * (40000.0 / 16383.0 - 1.0);
    const quint16 grey = quint16(std::min(std::floor((lift * lift + 1.0) * 16383.0), 65535.0));
    EXPECT_EQ(out[0], grey);
    EXPECT_EQ(out[1], grey);
    EXPECT_EQ(out[2], grey);
    EXPECT_GT(grey, 16383);

    // A saturated red above white keeps its hue: red stays the largest.
    const quint16 red[3] = {30000, 8000, 4000};
    HighlightFilter::rebuild(red, k, out);
    EXPECT_GT(out[0], out[1]);
    EXPECT_GT(out[1], out[2]);
}

TEST(Highlights, StrengthAndWhenItRuns)
{
    EXPECT_DOUBLE_EQ(HighlightFilter::strength(0), 0.6);
    EXPECT_DOUBLE_EQ(HighlightFilter::strength(-5), 0.6);
    EXPECT_DOUBLE_EQ(HighlightFilter::strength(100), 3.0);
    EXPECT_DOUBLE_EQ(HighlightFilter::strength(250), 3.0);
    EXPECT_DOUBLE_EQ(HighlightFilter::strength(50), 1.8);

    static std::once_flag once;
    std::call_once(once, [] {
        if (!OptionList::s_table)
            OptionList::buildFactoryDefaults(true);
    });
    Settings source(true);
    ProcessingSettings settings(&source);
    SettingsLayer* base = settings.layerByID(0);
    ASSERT_TRUE(base);
    HighlightFilter filter;
    PipeSettings pipe(0, false, nullptr, nullptr);
    const struct {
        int fileType;
        int layerId;
        bool runs;
    } cases[] = {{PipeSettings::eRawFile, 0, true},
                 {PipeSettings::eJpegFile, 0, false},
                 {PipeSettings::eTiffFile, 0, false},
                 {PipeSettings::eRawFile, 1, false}};
    const int baseId = base->layerId;
    for (const auto& c : cases) {
        pipe.fileType = c.fileType;
        base->layerId = c.layerId;
        EXPECT_EQ(filter.needsToRunLayer(settings, pipe, base), c.runs) << c.fileType << " layer " << c.layerId;
    }
    base->layerId = baseId;
    EXPECT_FALSE(filter.needsToRunLayer(settings, pipe, nullptr));
}
