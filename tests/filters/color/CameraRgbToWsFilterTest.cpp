#include "filters/color/CMRgbToLabFilter.h"
#include "filters/color/CameraRgbToWsFilter.h"

#include "cameras/readers/JpegReader.h"
#include "cameras/readers/TiffReader.h"
#include "color/CameraToneCurve.h"
#include "color/ICCProfile.h"
#include "color/SLabbyParam.h"
#include "core/base/BError.h"
#include "options/FactoryOptionTable.h"
#include "options/OptionList.h"

#include "FilterTestSupport.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <cmath>

using namespace filtertest;

namespace {

const cmsCIExyYTRIPLE kCameraRgbToWsFilterCameraPrimaries = {{0.68, 0.31, 1.0}, {0.24, 0.70, 1.0}, {0.14, 0.05, 1.0}};

// The camera→working conversion of Little CMS, unoptimised, on a planar tile
// (pad included).
std::unique_ptr<BImage> lcmsConverted(const BImage& source, const QString& from, const QString& to, int scale)
{
    auto out = std::make_unique<BImage>(1, 16, 16, 3, 2, true, 2);
    cmsHPROFILE in = cmsOpenProfileFromFile(from.toLocal8Bit().constData(), "r");
    cmsHPROFILE working = cmsOpenProfileFromFile(to.toLocal8Bit().constData(), "r");
    cmsHTRANSFORM t = cmsCreateTransform(in, TYPE_RGB_16, working, TYPE_RGB_16, INTENT_PERCEPTUAL, cmsFLAGS_NOOPTIMIZE);
    for (int y = -2; y < 18; ++y) {
        for (int x = -2; x < 18; ++x) {
            quint16 px[3];
            quint16 result[3];
            for (int c = 0; c < 3; ++c)
                px[c] = quint16(std::min(65535, int(sample(const_cast<BImage&>(source), x, y, c)) * scale));
            cmsDoTransform(t, px, result, 1);
            for (int c = 0; c < 3; ++c)
                sample(*out, x, y, c) = result[c];
        }
    }
    cmsDeleteTransform(t);
    cmsCloseProfile(in);
    cmsCloseProfile(working);
    return out;
}

} // namespace

TEST(CameraRgbToWs, NamesAndWhenEachInstanceRuns)
{
    CameraRgbToWsFilter raw(CameraRgbToWsFilter::eRaw);
    CameraRgbToWsFilter rendered(CameraRgbToWsFilter::eRendered);
    EXPECT_EQ(raw.name(), QStringLiteral("CameraRgbToWorkingspace_Raw"));
    EXPECT_EQ(rendered.name(), QStringLiteral("CameraRgbToWorkingspace_Rendered"));
    struct Case {
        int fileType;
        int colormode;
        bool raw;
        bool rendered;
    };
    const Case cases[] = {
        {PipeSettings::eJpegFile, -1, false, true}, {PipeSettings::eTiffFile, 1, false, true},
        {PipeSettings::eRawFile, -1, true, false},  {PipeSettings::eRawFile, 0, false, false},
        {PipeSettings::eJpegFile, 0, false, false}, {PipeSettings::eOtherFile, 1, false, false},
    };
    for (const Case& c : cases) {
        PipeFor p(c.fileType, nullptr);
        auto settings = developSettings(c.colormode);
        EXPECT_EQ(raw.needsToRun(*settings, p.pipe), c.raw) << c.fileType << " " << c.colormode;
        EXPECT_EQ(rendered.needsToRun(*settings, p.pipe), c.rendered) << c.fileType << " " << c.colormode;
    }
    PipeFor p(PipeSettings::eRawFile, nullptr);
    ProcessingSettings noLayers;
    try {
        raw.needsToRun(noLayers, p.pipe);
        ADD_FAILURE() << "no BError";
    } catch (const BError& e) {
        EXPECT_EQ(int(e.type()), 1001);
    }
}

TEST(CameraRgbToWs, MatrixPathMatchesLittleCmsAndFoldsBiasAndCurve)
{
    ColorEnvironment env;
    const QString camera = env.path(QStringLiteral("camera.icc"));
    ASSERT_TRUE(writeMatrixProfile(camera, 1.0, kCameraRgbToWsFilterCameraPrimaries));
    QFile file(camera);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    FakeReader reader;
    reader.profileName = BString(QStringLiteral("camera.icc"));
    reader.profileData() = file.readAll();
    PipeFor p(PipeSettings::eTiffFile, &reader);
    auto settings = developSettings();
    CameraRgbToWsFilter filter(CameraRgbToWsFilter::eRendered);
    const QString linear = env.profilesFolder() + QStringLiteral("/Zandrel Linear RGB.icc");

    auto source = randomTile(7, 65536);
    auto plain = copyOf(*source);
    filter.convert(*settings, p.pipe, plain.get(), QSize(16, 16));
    auto oracle = lcmsConverted(*source, camera, linear, 1);
    EXPECT_LE(maxDifference(*plain, *oracle), 2);

    // -0.3 EV scales the matrix: dark samples (never clipped) scale by 2^-0.3.
    auto dark = randomTile(8, 20000);
    auto darkPlain = copyOf(*dark);
    filter.convert(*settings, p.pipe, darkPlain.get(), QSize(16, 16));
    reader.bias = -0.3;
    auto biased = copyOf(*dark);
    filter.convert(*settings, p.pipe, biased.get(), QSize(16, 16));
    const double gain = std::pow(2.0, -0.3);
    for (int c = 0; c < 3; ++c)
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x)
                EXPECT_NEAR(sample(*biased, x, y, c), sample(*darkPlain, x, y, c) * gain, 1.5);

    // The tone curve follows the matrix: exactly its entry for the plain result.
    reader.bias = 0.0;
    reader.curve = 5;
    auto curved = copyOf(*source);
    filter.convert(*settings, p.pipe, curved.get(), QSize(16, 16));
    const unsigned short* lut = CameraToneCurve::instance()->curve(5)->lut();
    for (int c = 0; c < 3; ++c)
        for (int y = -2; y < 18; ++y)
            for (int x = -2; x < 18; ++x)
                ASSERT_EQ(sample(*curved, x, y, c), lut[sample(*plain, x, y, c)]);

    // Profiler mode: the matrix alone.
    reader.bias = -0.3;
    globals->profilerMode = true;
    auto profiled = copyOf(*source);
    filter.convert(*settings, p.pipe, profiled.get(), QSize(16, 16));
    EXPECT_EQ(maxDifference(*profiled, *plain), 0);
}

TEST(CameraRgbToWs, RawWhiteAndLegacyPath)
{
    ColorEnvironment env;
    FakeReader reader;
    PipeFor p(PipeSettings::eRawFile, &reader);
    auto settings = developSettings(1);
    CameraRgbToWsFilter filter(CameraRgbToWsFilter::eRaw);
    globals->profilerMode = true;

    // The working space itself as camera profile: the identity, input white 16383.
    const QString linear = env.profilesFolder() + QStringLiteral("/Zandrel Linear RGB.icc");
    reader.cameraProfile = BString(linear);
    auto tile = randomTile(3, 16384);
    sample(*tile, 0, 0, 0) = 16383;
    sample(*tile, 1, 0, 0) = 20000;
    sample(*tile, -2, -2, 1) = 8000;
    filter.convert(*settings, p.pipe, tile.get(), QSize(16, 16));
    EXPECT_NEAR(sample(*tile, 0, 0, 0), 65535, 1);
    EXPECT_NEAR(sample(*tile, 1, 0, 0), 65535, 1);
    EXPECT_NEAR(sample(*tile, -2, -2, 1), std::lround(8000.0 / 16383 * 65535), 2); // pad converted too

    // A gamma of 1.8 leaves the matrix path: 14-bit data scaled by 4 (16383
    // to 65532, above to 65535), then the ICC transform.
    const QString camera = env.path(QStringLiteral("gamma18.icc"));
    ASSERT_TRUE(writeMatrixProfile(camera, 1.8, kCameraRgbToWsFilterCameraPrimaries));
    reader.cameraProfile = BString(camera);
    auto source = randomTile(4, 18000);
    auto legacy = copyOf(*source);
    filter.convert(*settings, p.pipe, legacy.get(), QSize(16, 16));
    for (int c = 0; c < 3; ++c)
        for (int y = -2; y < 18; ++y)
            for (int x = -2; x < 18; ++x)
                if (sample(*source, x, y, c) >= 16384)
                    sample(*source, x, y, c) = 16384; // ×4 saturates like the stage's 65535
    auto oracle = lcmsConverted(*source, camera, linear, 4);
    EXPECT_LE(maxDifference(*legacy, *oracle), 2);

    // colormode 0 and a missing profile leave the tile alone.
    auto untouched = randomTile(5, 16384);
    auto before = copyOf(*untouched);
    filter.convert(*developSettings(0), p.pipe, untouched.get(), QSize(16, 16));
    EXPECT_EQ(maxDifference(*untouched, *before), 0);
    reader.cameraProfile = BString(env.path(QStringLiteral("missing.icc")));
    filter.convert(*settings, p.pipe, untouched.get(), QSize(16, 16));
    EXPECT_EQ(maxDifference(*untouched, *before), 0);
}

TEST(CameraRgbToWs, RawWithoutBuiltInProfileUsesItsOwnMatrix)
{
    ColorEnvironment env;
    FakeReader reader; // names no camera profile
    reader.uniqueCameraModel = BString(QStringLiteral("Matrix Camera"));
    PipeFor p(PipeSettings::eRawFile, &reader);
    auto settings = developSettings(1);
    // Without a matrix raw data enters the working space unconverted.
    EXPECT_FALSE(CMRgbToLabFilter::getInputProfile(*settings, p.pipe));
    CameraRgbToWsFilter filter(CameraRgbToWsFilter::eRaw);
    auto tile = randomTile(6, 16384);
    auto before = copyOf(*tile);
    filter.convert(*settings, p.pipe, tile.get(), QSize(16, 16));
    EXPECT_EQ(maxDifference(*tile, *before), 0);

    const float xyzToCamera[9] = {0.6844f, -0.0996f, -0.0856f, -0.3876f, 1.1761f, 0.2396f, -0.0593f, 0.1772f, 0.6198f};
    reader.colorMatrix1Rows = reader.colorMatrix1Cols = 3;
    reader.colorMatrix1 = QVector<float>(xyzToCamera, xyzToCamera + 9);
    QSharedPointer<ICCProfile> profile = CMRgbToLabFilter::getInputProfile(*settings, p.pipe);
    ASSERT_TRUE(profile);
    EXPECT_TRUE(profile->isMatrixOnly());
    ASSERT_TRUE(profile->rgbToXyzParam());
    EXPECT_EQ(profile->rgbToXyzParam()->fGamma, 1.0f); // the device path serves it
    // Camera white at the raw white point becomes working-space white.
    globals->profilerMode = true;
    for (int c = 0; c < 3; ++c)
        sample(*tile, 3, 3, c) = 16383;
    filter.convert(*settings, p.pipe, tile.get(), QSize(16, 16));
    for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(sample(*tile, 3, 3, c), 65535, 2) << c;
}

TEST(CameraRgbToWs, InputProfileSourcesAndFileSuppliedNames)
{
    ColorEnvironment env;
    const QString user = env.path(QStringLiteral("User Profiles"));
    QDir().mkpath(user);
    ASSERT_TRUE(writeMatrixProfile(user + QStringLiteral("/mine.icc"), 1.0, kCameraRgbToWsFilterCameraPrimaries));
    const QString outside = env.path(QStringLiteral("outside.icc"));
    ASSERT_TRUE(writeMatrixProfile(outside, 1.0, kCameraRgbToWsFilterCameraPrimaries));
    QFile(outside).copy(env.path(QStringLiteral("notaprofile.icc")));
    QFile junk(env.path(QStringLiteral("junk.icc")));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("not a profile");
    junk.close();

    struct PathCase {
        QString path;
        QString expected;
    };
    const PathCase paths[] = {
        {QString(), QString()},
        {QStringLiteral("mine.icc"), user + QStringLiteral("/mine.icc")},
        {QStringLiteral("../outside.icc"), QString()},
        {QStringLiteral("sub/../../outside.icc"), QString()},
        {outside, outside},
        {env.path(QStringLiteral("absent.icc")), QString()},
        {env.path(QStringLiteral("junk.icc")), QString()},
    };
    for (const PathCase& c : paths)
        EXPECT_EQ(CMRgbToLabFilter::customProfilePath(c.path, user), c.expected) << c.path.toStdString();

    // The custom profile wins when enabled; a refused path falls back.
    FakeReader reader;
    reader.cameraProfile = BString(outside);
    PipeFor p(PipeSettings::eRawFile, &reader);
    developSettings(); // builds the option table first
    Settings base(true);
    OptionList* options = base.layerByID(0)->options;
    options->setBool(FactoryOption::enableInputProfile, 0, true, false);
    options->setString(FactoryOption::inputProfile, 0, QStringLiteral("mine.icc"), false);
    auto profile = CMRgbToLabFilter::getInputProfile(ProcessingSettings(&base), p.pipe);
    ASSERT_TRUE(profile);
    EXPECT_TRUE(profile->name.toQString().endsWith(QStringLiteral("User Profiles/mine.icc")));
    options->setString(FactoryOption::inputProfile, 0, QStringLiteral("../outside.icc"), false);
    profile = CMRgbToLabFilter::getInputProfile(ProcessingSettings(&base), p.pipe);
    ASSERT_TRUE(profile);
    EXPECT_EQ(profile->name.toQString(), outside); // the camera profile

    // A file naming a path without bytes is looked up only as a bare name;
    // failing that, the reader's default.
    PipeFor jpeg(PipeSettings::eJpegFile, &reader);
    reader.profileName = BString(outside);
    profile = CMRgbToLabFilter::getEmbeddedProfile(jpeg.pipe);
    ASSERT_TRUE(profile);
    EXPECT_TRUE(profile->name.toQString().endsWith(QStringLiteral("srgb.icm")));
    reader.profileName = BString(QStringLiteral("../../srgb.icm"));
    profile = CMRgbToLabFilter::getEmbeddedProfile(jpeg.pipe);
    ASSERT_TRUE(profile);
    EXPECT_TRUE(profile->name.toQString().endsWith(QStringLiteral("srgb.icm")));

    bool out = false;
    EXPECT_EQ(CMRgbToLabFilter::lookProfile(4, out).toQString(), QStringLiteral("DCSProductLookRed.icm"));
    EXPECT_TRUE(out);
    EXPECT_EQ(CMRgbToLabFilter::lookProfile(42, out).toQString(), QStringLiteral("DCSProductLookRed.icm"));
    EXPECT_EQ(CMRgbToLabFilter::lookProfile(9, out).toQString(), QStringLiteral("nklab.icm"));
    EXPECT_FALSE(out);
}

TEST(CameraRgbToWs, ReadersNameTheirDefaultProfile)
{
    FakeReader base;
    EXPECT_EQ(base.defaultProfile().toQString(), QStringLiteral("srgb.icm"));
    ColorEnvironment env;
    globals->defaultJPEGProfile = BString(QStringLiteral("AdobeRGB1998.icc"));
    globals->defaultTIFFProfile = BString(QStringLiteral("ProPhoto.icm"));
    JpegReader jpeg(BString(QStringLiteral("x.jpg")));
    TiffReader tiff(BString(QStringLiteral("x.tif")));
    EXPECT_EQ(jpeg.defaultProfile().toQString(), QStringLiteral("AdobeRGB1998.icc"));
    EXPECT_EQ(tiff.defaultProfile().toQString(), QStringLiteral("ProPhoto.icm"));
}
