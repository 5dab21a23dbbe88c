// The look a RAW file gets from default settings, measured on the chart:
// outside the measuring (profiling) mode the camera's tone curve is applied
// to each channel after the camera matrix, as the colour stage is designed,
// which lifts contrast and moves saturated hues. The figures below are that
// look as it is today; a change of the tone curve, of the way it is applied
// or of the colour stages shows here.
#include "ChartFixture.h"

#include "core/state/Globals.h"
#include "pipe/engine/Pipe.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <cmath>

using namespace charttest;

namespace {

class DefaultLook : public ChartFixture
{
protected:
    void SetUp() override
    {
        ChartFixture::SetUp();
        // The pipes are built for the mode they are made in.
        globals->profilerMode = false;
        Pipe::discardInstances();
    }
    void TearDown() override
    {
        globals->profilerMode = true;
        Pipe::discardInstances();
        ChartFixture::TearDown();
    }
};

double hueDegrees(const Lab& lab)
{
    return std::atan2(lab.b, lab.a) * 180.0 / M_PI;
}

double chroma(const Lab& lab)
{
    return std::hypot(lab.a, lab.b);
}

// The hue of `got` minus that of `truth`, in (-180, 180].
double hueShift(const Lab& got, const Lab& truth)
{
    double d = hueDegrees(got) - hueDegrees(truth);
    while (d > 180.0)
        d -= 360.0;
    while (d <= -180.0)
        d += 360.0;
    return d;
}

} // namespace

TEST_F(DefaultLook, ChartHuesAndGreyRowOfTheDefaultRendering)
{
    const Version v = chartVersion(QStringLiteral("look.dng"), {1200, 800, false, false});
    ASSERT_TRUE(v);
    Job job;
    job.path = QDir(outputFolder()).filePath(QStringLiteral("look.jpg"));
    job.profile = profile(QStringLiteral("srgb.icm"));
    job.metadata = false;
    job.quality = 100;
    // The embedded profile is what the patches are measured through.
    ASSERT_EQ(render(v, job), 0);
    Decoded decoded = readJpegFile(job.path);
    QFile srgb(job.profile);
    ASSERT_TRUE(srgb.open(QIODevice::ReadOnly));
    decoded.icc = srgb.readAll();
    const QVector<Lab> measured = patchLab(decoded);
    ASSERT_EQ(measured.size(), kColumns * kRows);

    // The grey row (truth L* 96, 81, 66, 51, 36, 21): the curve's contrast,
    // lighter mid-tones and deeper shadows; neutrals stay neutral.
    const double greyL[kColumns] = {92.00, 83.48, 72.58, 57.86, 36.15, 14.68};
    for (int p = 0; p < kColumns; ++p) {
        SCOPED_TRACE(p);
        EXPECT_NEAR(measured[p].L, greyL[p], 0.5) << "grey L* " << measured[p].L;
        EXPECT_LT(chroma(measured[p]), 1.5) << "a " << measured[p].a << " b " << measured[p].b;
    }
    // The coloured patches: hue shift in degrees (got minus truth) and
    // chroma ratio; no hue moves more than 6 degrees, saturated patches gain
    // chroma and pale ones lose it as the curve stretches each channel.
    const struct {
        double hue, chroma;
    } colours[kColumns * (kRows - 1)] = {
        {+5.84, 1.107}, {-1.81, 1.084}, {+2.42, 1.093}, {+2.77, 1.134}, {-4.06, 0.829}, {-0.08, 1.409},
        {-0.09, 1.222}, {+3.52, 0.707}, {-1.40, 1.455}, {-1.51, 0.852}, {-2.51, 1.327}, {+4.93, 1.124},
        {-1.04, 0.674}, {-0.26, 1.477}, {+0.06, 0.772}, {+1.14, 1.506}, {-3.48, 0.646}, {+5.81, 1.298},
    };
    double ratios = 0.0;
    for (int p = kColumns; p < kColumns * kRows; ++p) {
        const Lab& truth = chart()[size_t(p)];
        const double shift = hueShift(measured[p], truth);
        const double ratio = chroma(measured[p]) / chroma(truth);
        ratios += ratio;
        EXPECT_NEAR(shift, colours[p - kColumns].hue, 1.0)
            << "patch " << p << ": Lab " << measured[p].L << " " << measured[p].a << " " << measured[p].b;
        EXPECT_NEAR(ratio, colours[p - kColumns].chroma, 0.02)
            << "patch " << p << ": Lab " << measured[p].L << " " << measured[p].a << " " << measured[p].b;
    }
    EXPECT_NEAR(ratios / (kColumns * (kRows - 1)), 1.095, 0.01) << "mean chroma ratio";
}
