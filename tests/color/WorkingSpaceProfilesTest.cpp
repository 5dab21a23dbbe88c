#include "color/SLabbyParam.h"
#include "color/WorkingSpaceProfiles.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cmath>

namespace {
struct Pair
{
    const char* ours;
    const char* package; // under /usr/share/color/icc/
};
} // namespace

// Each generated profile against a packaged profile of the same space:
// colorants (D50-adapted primaries), white and tone curve.
TEST(WorkingSpaceProfiles, MatchThePackagedProfilesOfTheirSpaces)
{
    QTemporaryDir dir;
    ASSERT_TRUE(WorkingSpaceProfiles::write(dir.path()));
    for (const QString& name : WorkingSpaceProfiles::fileNames())
        EXPECT_TRUE(QFile::exists(dir.filePath(name))) << qPrintable(name);

    const Pair pairs[] = {
        {"Adobe.icm", "colord/AdobeRGB1998.icc"},   {"srgb.icm", "colord/sRGB.icc"},
        {"ProPhotoRGB.icm", "colord/ProPhotoRGB.icc"}, {"LStar-RGB.icc", "LStar-RGB.icc"},
        {"Apple.icm", "colord/AppleRGB.icc"},       {"CIE.icm", "colord/CIE-RGB.icc"},
        {"ColorMatch.icm", "colord/ColorMatchRGB.icc"}, {"NTSC.icm", "colord/NTSC-RGB.icc"},
        {"PAL.icm", "colord/PAL-RGB.icc"},          {"SMPTE-C.icm", "colord/SMPTE-C-RGB.icc"},
        {"WideGamut.icm", "colord/WideGamutRGB.icc"}, {"bruce.icm", "colord/BruceRGB.icc"},
        {"Ekta Space PS 5, Vorrel.icc", "colord/EktaSpacePS5.icc"}, {"DefaultMonitor.icm", "colord/sRGB.icc"},
    };
    int compared = 0;
    for (const Pair& pair : pairs) {
        const QString package = QStringLiteral("/usr/share/color/icc/") + QLatin1String(pair.package);
        if (!QFile::exists(package))
            continue;
        SLabbyParam ours, theirs;
        ASSERT_TRUE(ours.Init(dir.filePath(QLatin1String(pair.ours)))) << pair.ours;
        ASSERT_TRUE(theirs.Init(package)) << pair.package;
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                EXPECT_NEAR(ours.rgbToXyz[r][c], theirs.rgbToXyz[r][c], 3e-3) << pair.ours << " " << r << c;
        // Tone curves: the encoding tables agree to within a fraction of a percent.
        int worst = 0;
        for (int i = 0; i < 65536; i += 257)
            worst = std::max(worst, std::abs(int(ours.pGammaLut[i]) - int(theirs.pGammaLut[i])));
        EXPECT_LE(worst, 400) << pair.ours;
        ++compared;
    }
    EXPECT_GE(compared, 10);

    // The pipe's working space is linear ROMM, the Lab profile Lab v2 D50.
    SLabbyParam linear;
    ASSERT_TRUE(linear.Init(dir.filePath(QStringLiteral("Zandrel Linear RGB.icc"))));
    EXPECT_FLOAT_EQ(linear.fGamma, 1.0f);
    EXPECT_EQ(linear.pGammaLut[12345], 12345);
    cmsHPROFILE lab = cmsOpenProfileFromFile(dir.filePath(QStringLiteral("nklab.icm")).toLocal8Bit().constData(), "r");
    ASSERT_NE(lab, nullptr);
    EXPECT_EQ(cmsGetColorSpace(lab), cmsSigLabData);
    EXPECT_LT(cmsGetProfileVersion(lab), 3.0);
    cmsCloseProfile(lab);
}
