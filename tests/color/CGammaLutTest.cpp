#include "color/CGammaLut.h"

#include <QTemporaryDir>
#include "ColorTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace {

using colortest::Curve;
using colortest::Profile;
using colortest::rgbProfile;




Profile profileWithCurves(const std::initializer_list<std::pair<cmsTagSignature, cmsToneCurve*>>& tags)
{
    Profile profile(cmsCreateProfilePlaceholder(nullptr));
    cmsSetColorSpace(profile.get(), cmsSigRgbData);
    cmsSetPCS(profile.get(), cmsSigXYZData);
    cmsSetDeviceClass(profile.get(), cmsSigDisplayClass);
    for (const auto& tag : tags)
        cmsWriteTag(profile.get(), tag.first, tag.second);
    return profile;
}

} // namespace

TEST(CGammaLut, BuiltInSrgbMatchesItsOwnCurveEverywhere)
{
    Profile srgb(cmsCreate_sRGBProfile());
    CGammaLut lut;
    ASSERT_TRUE(lut.init(srgb.get()));
    auto* red = static_cast<cmsToneCurve*>(cmsReadTag(srgb.get(), cmsSigRedTRCTag));
    Curve reversed(cmsReverseToneCurve(red));
    for (int i = 0; i < 65536; ++i) {
        ASSERT_EQ(lut.linearisingTable()[i], cmsEvalToneCurve16(red, cmsUInt16Number(i))) << i;
        ASSERT_EQ(lut.encodingTable()[i], cmsEvalToneCurve16(reversed.get(), cmsUInt16Number(i))) << i;
    }
}

TEST(CGammaLut, ProfileWithoutCurvesGivesTheSrgbFormulas)
{
    Profile lab(cmsCreateLab4Profile(nullptr));
    CGammaLut lut;
    ASSERT_TRUE(lut.init(lab.get()));
    EXPECT_EQ(lut.encodingTable()[0], 0);
    EXPECT_EQ(lut.linearisingTable()[0], 0);
    EXPECT_EQ(lut.linearisingTable()[65535], 65533);
    std::unique_ptr<quint16[]> encode(CGammaLut::create_sRGBLut());
    std::unique_ptr<quint16[]> linear(CGammaLut::create_sRGBInverseLut());
    for (int i : {1, 100, 203, 204, 1000, 32768, 65535}) {
        EXPECT_EQ(lut.encodingTable()[i], encode[i]) << i;
        EXPECT_EQ(lut.linearisingTable()[i], linear[i]) << i;
    }
    // Mid-grey: encoding x = 0.5 gives 1.055 * 0.5^(1/2.4) - 0.055 = 0.735357.
    EXPECT_NEAR(encode[32768], 0.735357 * 65535, 1);
    // The linear segment near black: 0.001 * 12.92.
    const int i = 66; // x = 66 / 65536, about 0.001007
    EXPECT_EQ(encode[i], quint16(std::floor(12.92f * (66.0f / 65536.0f) * 65535.0 + 0.5)));
}

TEST(CGammaLut, CurvesThatDisagreeOrAreMissingGiveNoTables)
{
    Curve gamma22(cmsBuildGamma(nullptr, 2.2));
    Curve gamma18(cmsBuildGamma(nullptr, 1.8));

    Profile equal = rgbProfile(gamma22.get(), gamma22.get(), gamma22.get());
    Profile differing = rgbProfile(gamma22.get(), gamma18.get(), gamma22.get());
    Profile redOnly = profileWithCurves({{cmsSigRedTRCTag, gamma22.get()}});

    CGammaLut lut;
    ASSERT_TRUE(lut.init(equal.get()));
    ASSERT_TRUE(lut.isBuilt());
    // A failed build frees what the object held: never one table alone.
    EXPECT_FALSE(lut.init(differing.get()));
    EXPECT_EQ(lut.linearisingTable(), nullptr);
    EXPECT_EQ(lut.encodingTable(), nullptr);
    ASSERT_TRUE(lut.init(equal.get()));
    EXPECT_FALSE(lut.init(redOnly.get()));
    EXPECT_FALSE(lut.isBuilt());

    EXPECT_EQ(CGammaLut::createLut(gamma22.get(), nullptr, gamma22.get()), nullptr);
}

TEST(CGammaLut, PowerLawAndZero)
{
    CGammaLut lut;
    ASSERT_TRUE(lut.init(0.4545));
    EXPECT_EQ(lut.encodingTable()[16384], quint16(std::floor(std::pow(0.25, 0.4545) * 65535 + 0.5)));
    EXPECT_EQ(lut.linearisingTable()[16384], quint16(std::floor(std::pow(0.25, 1 / 0.4545) * 65535 + 0.5)));
    const quint16* before = lut.encodingTable();
    EXPECT_FALSE(lut.init(0.0));
    EXPECT_EQ(lut.encodingTable(), before);
    EXPECT_TRUE(lut.isBuilt());
}

TEST(CGammaLut, ProfilesFromFilesAndBytes)
{
    Curve gamma18(cmsBuildGamma(nullptr, 1.8));
    Profile profile = rgbProfile(gamma18.get(), gamma18.get(), gamma18.get());
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("gamma18.icc"));
    ASSERT_TRUE(cmsSaveProfileToFile(profile.get(), path.toLocal8Bit().constData()));

    CGammaLut fromFile;
    ASSERT_TRUE(fromFile.init(BString(path)));
    EXPECT_EQ(fromFile.linearisingTable()[32768], cmsEvalToneCurve16(gamma18.get(), 32768));

    cmsUInt32Number size = 0;
    ASSERT_TRUE(cmsSaveProfileToMem(profile.get(), nullptr, &size));
    QByteArray bytes(int(size), '\0');
    ASSERT_TRUE(cmsSaveProfileToMem(profile.get(), bytes.data(), &size));
    CGammaLut fromBytes;
    ASSERT_TRUE(fromBytes.init(bytes));
    EXPECT_EQ(fromBytes.linearisingTable()[32768], fromFile.linearisingTable()[32768]);

    // Unreadable input fails and keeps what was built.
    QByteArray garbage("not a profile");
    EXPECT_FALSE(fromBytes.init(garbage));
    EXPECT_FALSE(fromFile.init(BString(dir.filePath(QStringLiteral("missing.icc")))));
    EXPECT_TRUE(fromFile.isBuilt());
}
