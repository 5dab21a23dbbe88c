// The colour filters of the older stage layout: 14 to 16 bits in both forms,
// RGB to Lab16 and back, the matrix Lab conversion, the built-in camera
// matrices and their numeric routines; and tiles outside the pipe contract.
#include "filters/color/CMColorFilters.h"
#include "filters/color/CMRgbToLabFilter.h"
#include "filters/color/CameraRgbToWsFilter.h"
#include "filters/color/RgbLabFilters.h"
#include "filters/color/WorkingToMonitor.h"

#include "color/ICCManager.h"
#include "color/ICCProfile.h"
#include "color/SLabbyParam.h"
#include "core/base/BError.h"
#include "options/FactoryOptionTable.h"
#include "options/OptionList.h"
#include "pipe/engine/StackTile.h"

#include "FilterTestSupport.h"
#include "TaskTestSupport.h"

#include <gtest/gtest.h>

#include <QRandomGenerator>
#include <QTemporaryDir>

#include <functional>
#include <memory>

using namespace filtertest;

namespace {

// The published linear sRGB (D65) to XYZ matrix.
const double kXyzRgb[3][3] = {
    {0.412453, 0.357580, 0.180423}, {0.212671, 0.715160, 0.072169}, {0.019334, 0.119193, 0.950227}};

int errorOf(const std::function<void()>& call)
{
    try {
        call();
    } catch (const BError& e) {
        return int(e.type());
    }
    return 0;
}

AssetPtr<StackTile> standaloneTile(BImage* image)
{
    AssetPtr<StackTile> tile(new StackTile(nullptr, tasktest::plainAllocator(), 0, 0, 0));
    if (image)
        tile->setImage(image, true);
    return tile;
}

void invert3(const double m[3][3], double out[3][3])
{
    const double det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
                       m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                       m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            const int r0 = (j + 1) % 3, r1 = (j + 2) % 3, c0 = (i + 1) % 3, c1 = (i + 2) % 3;
            out[i][j] = (m[r0][c0] * m[r1][c1] - m[r0][c1] * m[r1][c0]) / det;
        }
}

} // namespace

TEST(OlderColorFilters, FourteenToSixteenBitsInBothForms)
{
    CM14To16BitFilter filter;
    EXPECT_EQ(filter.name(), QStringLiteral("CM14To16BitFilter"));
    auto settings = developSettings();
    for (int type : {PipeSettings::eJpegFile, PipeSettings::eTiffFile, PipeSettings::eRawFile, PipeSettings::eOtherFile}) {
        PipeFor p(type, nullptr);
        EXPECT_EQ(filter.needsToRun(*settings, p.pipe), type == PipeSettings::eRawFile) << type;
    }
    // An odd padded width leaves a tail after the eight-sample steps.
    BImage scalar(1, 13, 5, 3, 2, true, 2);
    QRandomGenerator random(5);
    const quint16 edges[] = {0, 1, 16383, 16384, 32768, 65535};
    for (int c = 0; c < 3; ++c)
        for (int y = -2; y < 7; ++y)
            for (int x = -2; x < 15; ++x)
                sample(scalar, x, y, c) = (x + y) % 3 == 0 ? edges[quint32(x + 2 + c) % 6] : quint16(random.bounded(65536));
    BImage vector(1, 13, 5, 3, 2, true, 2);
    memcpy(vector.data8, scalar.data8, size_t(scalar.planeBytes * 3));
    BImage original(1, 13, 5, 3, 2, true, 2);
    memcpy(original.data8, scalar.data8, size_t(scalar.planeBytes * 3));
    filter.run14to16Bit(&scalar);
    filter.run14to16BitSIMD(&vector);
    for (int c = 0; c < 3; ++c)
        for (int y = -2; y < 7; ++y)
            for (int x = -2; x < 15; ++x) {
                const int v = sample(original, x, y, c);
                const int expected = v < 16384 ? 4 * v : 65535;
                ASSERT_EQ(sample(scalar, x, y, c), expected) << v;
                ASSERT_EQ(sample(vector, x, y, c), expected) << v;
            }
}

TEST(OlderColorFilters, NamesRunConditionsAndFailures)
{
    ColorEnvironment env;
    CMRgbToLabFilter toLab;
    CMLabToRgbFilter toRgb;
    EXPECT_EQ(toLab.name(), QStringLiteral("RgbToLab"));
    EXPECT_EQ(toRgb.name(), QStringLiteral("LabToRgb"));
    PipeFor p(PipeSettings::eRawFile, nullptr);
    struct Case {
        int colormode; // -1 unset, -2 no layers
        bool runs;
    };
    for (const Case& c : {Case{-1, true}, Case{1, true}, Case{0, false}, Case{-2, false}}) {
        std::unique_ptr<ProcessingSettings> settings =
            c.colormode == -2 ? std::make_unique<ProcessingSettings>() : developSettings(c.colormode);
        EXPECT_EQ(toLab.needsToRun(*settings, p.pipe), c.runs) << c.colormode;
        EXPECT_EQ(toRgb.needsToRun(*settings, p.pipe), c.runs) << c.colormode;
    }
    EXPECT_FALSE(toRgb.isSlow(*developSettings(), p.pipe));
    EXPECT_FALSE(toRgb.isPixelSource(*developSettings(), p.pipe));
    EXPECT_EQ(toRgb.size(*developSettings(), p.pipe, QSize(7, 9)), QSize(7, 9));

    ProcessingSettings noLayers;
    auto settings = developSettings();
    PipeFor jpeg(PipeSettings::eJpegFile, nullptr);
    AssetPtr<StackTile> empty = standaloneTile(nullptr);
    AssetPtr<StackTile> filled = standaloneTile(new BImage(1, 16, 16, 3, 2, true, 2));
    struct Failure {
        const char* what;
        std::function<void()> call;
        int type;
    };
    const Failure failures[] = {
        {"rgb without layers", [&] { toLab.doRgbToLab(noLayers, jpeg.pipe, *filled); }, 1002},
        {"raw without layers", [&] { toLab.doRawRgbToLab(noLayers, p.pipe, *filled); }, 1001},
        {"no image", [&] { toLab.doRgbToLab(*settings, jpeg.pipe, *empty); }, 1003},
        {"no file profile", [&] { toLab.doRgbToLab(*settings, jpeg.pipe, *filled); }, 1006},
        {"no reader", [&] { toLab.doRawRgbToLabGhetto(*settings, p.pipe, *filled); }, 1004},
        {"lab without layers", [&] { CMLabToRgbFilter::convert(noLayers, jpeg.pipe, filled->image()); }, 1001},
    };
    for (const Failure& f : failures)
        EXPECT_EQ(errorOf(f.call), f.type) << f.what;
}

TEST(OlderColorFilters, FileRgbToLabAndLabToTheWorkingSpace)
{
    ColorEnvironment env;
    FakeReader reader; // no embedded profile: the default, "srgb.icm"
    PipeFor p(PipeSettings::eJpegFile, &reader);
    auto settings = developSettings();
    auto source = randomTile(31, 65536);

    // The file's profile to Lab16 as Little CMS converts it.
    AssetPtr<StackTile> tile = standaloneTile(copyOf(*source).release());
    CMRgbToLabFilter toLab;
    toLab.run(*settings, p.pipe, *tile);
    cmsHPROFILE srgb = cmsOpenProfileFromFile(env.path(QStringLiteral("Profiles/srgb.icm")).toLocal8Bit().constData(), "r");
    cmsHPROFILE lab = cmsOpenProfileFromFile(env.path(QStringLiteral("Profiles/nklab.icm")).toLocal8Bit().constData(), "r");
    cmsHTRANSFORM t = cmsCreateTransform(srgb, TYPE_RGB_16, lab, TYPE_LabV2_16, INTENT_PERCEPTUAL, cmsFLAGS_NOOPTIMIZE);
    int worst = 0;
    for (int y = -2; y < 18; ++y)
        for (int x = -2; x < 18; ++x) {
            quint16 in[3];
            quint16 out[3];
            for (int c = 0; c < 3; ++c)
                in[c] = sample(*source, x, y, c);
            cmsDoTransform(t, in, out, 1);
            for (int c = 0; c < 3; ++c)
                worst = std::max(worst, std::abs(int(out[c]) - int(sample(*tile->image(), x, y, c))));
        }
    EXPECT_LE(worst, 2);
    cmsDeleteTransform(t);
    cmsCloseProfile(srgb);
    cmsCloseProfile(lab);

    // Lab16 made from linear working RGB goes back to it when the option
    // names no table entry (the linear working space).
    settings->layerByID(0)->options->setInt(FactoryOption::workingspace, 0, 99, false);
    auto linear = randomTile(32, 30000);
    auto roundTrip = copyOf(*linear);
    ASSERT_TRUE(RgbToLabFilter::convert(roundTrip.get(), QSize(16, 16)));
    CMLabToRgbFilter::convert(*settings, p.pipe, roundTrip.get());
    EXPECT_LE(maxDifference(*roundTrip, *linear), 2);
}

TEST(OlderColorFilters, MatrixRgbToLabMatchesCieLab)
{
    CMRgbToLabFilter filter;
    // sRGB to XYZ relative to its own white: white maps to the white.
    const cmsCIEXYZ white{0.950456, 1.0, 1.088754};
    BImage image(1, 16, 16, 3, 2, true, 2);
    QRandomGenerator random(9);
    for (int c = 0; c < 3; ++c)
        for (int y = -2; y < 18; ++y)
            for (int x = -2; x < 18; ++x)
                sample(image, x, y, c) = quint16(random.bounded(65536));
    for (int c = 0; c < 3; ++c) {
        sample(image, 0, 0, c) = 65535;
        sample(image, 1, 0, c) = 0;
    }
    auto source = copyOf(image);
    filter.matrixRgbToLab(white, kXyzRgb, &image, QSize(16, 16));
    EXPECT_EQ(sample(image, 0, 0, 0), 65280);
    EXPECT_NEAR(sample(image, 0, 0, 1), 32768, 1);
    EXPECT_NEAR(sample(image, 0, 0, 2), 32768, 1);
    EXPECT_EQ(sample(image, 1, 0, 0), 0);
    EXPECT_EQ(sample(image, 1, 0, 1), 32768);
    for (int y = -2; y < 18; ++y)
        for (int x = -2; x < 18; ++x) {
            double rgb[3];
            for (int c = 0; c < 3; ++c)
                rgb[c] = sample(*source, x, y, c) / 65535.0;
            cmsCIEXYZ xyz{0, 0, 0};
            double* out[3] = {&xyz.X, &xyz.Y, &xyz.Z};
            for (int i = 0; i < 3; ++i)
                *out[i] = kXyzRgb[i][0] * rgb[0] + kXyzRgb[i][1] * rgb[1] + kXyzRgb[i][2] * rgb[2];
            cmsCIELab lab;
            cmsXYZ2Lab(&white, &lab, &xyz);
            // The f() table is read at the nearest 1/65535: near black L
            // moves by a few 16-bit steps, a and b by some more.
            ASSERT_NEAR(sample(image, x, y, 0), lab.L * 652.8, 6) << x << "," << y;
            ASSERT_NEAR(sample(image, x, y, 1), std::clamp((lab.a + 128) * 256, 0.0, 65535.0), 12) << x << "," << y;
            ASSERT_NEAR(sample(image, x, y, 2), std::clamp((lab.b + 128) * 256, 0.0, 65535.0), 12) << x << "," << y;
        }
}

TEST(OlderColorFilters, DcrawMatricesAndTheirInverses)
{
    ColorEnvironment env;
    BString name(QStringLiteral("Zandrel Linear RGB.icc"));
    SLabbyParam* working = ICCManager::instance()->getProfile(name, nullptr, eDefaultEngine)->rgbToXyzParam();
    ASSERT_TRUE(working);
    CameraRgbToWsFilter filter(CameraRgbToWsFilter::eRaw);
    FMatrixType unknown;
    filter.createDcrawMatrix(unknown, BString(QStringLiteral("No Such Camera")), working);
    FMatrixType known;
    filter.createDcrawMatrix(known, BString(QStringLiteral("Canon EOS 7D")), working);
    const double xyzToCamera[3][3] = {{0.6844, -0.0996, -0.0856}, {-0.3876, 1.1761, 0.2396}, {-0.0593, 0.1772, 0.6198}};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            EXPECT_NEAR(unknown[i][j], working->xyzToRgb[i][j], 1e-6);
            // Back through the camera's own matrix: the working set's.
            double product = 0;
            for (int k = 0; k < 3; ++k)
                product += known[i][k] * xyzToCamera[k][j];
            EXPECT_NEAR(product, working->xyzToRgb[i][j], 1e-4);
        }

    // The pseudo-inverse is a left inverse: outᵀ · in = I, for any rows.
    QRandomGenerator random(3);
    for (int round = 0; round < 50; ++round) {
        const int n = 3 + int(random.bounded(4));
        double in[6][3];
        double out[6][3];
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < 3; ++j)
                in[i][j] = (i == j ? 2.0 : 0.0) + random.generateDouble() - 0.5;
        pseudoinverse(in, out, n);
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) {
                double sum = 0;
                for (int k = 0; k < n; ++k)
                    sum += out[k][i] * in[k][j];
                ASSERT_NEAR(sum, i == j ? 1.0 : 0.0, 1e-9) << round;
            }
    }

    // A camera that sees sRGB's XYZ as sRGB: the identity. Any camera keeps
    // white (its rows normalised to 1) white.
    double cam_xyz[3][3];
    invert3(kXyzRgb, cam_xyz);
    double rgb_cam[3][4];
    cam_xyz_coeff(cam_xyz, rgb_cam);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            EXPECT_NEAR(rgb_cam[i][j], i == j ? 1.0 : 0.0, 1e-9);
    const double camera7D[3][3] = {{0.6844, -0.0996, -0.0856}, {-0.3876, 1.1761, 0.2396}, {-0.0593, 0.1772, 0.6198}};
    cam_xyz_coeff(camera7D, rgb_cam);
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(rgb_cam[i][0] + rgb_cam[i][1] + rgb_cam[i][2], 1.0, 1e-9);
}

TEST(OlderColorFiltersDeathTest, TilesOutsideThePipeContractStopTheProgram)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Each check runs this test again in a child that dies before removing its folders; the
    // children make them in one folder the parent removes (a child finds the marker set).
    std::unique_ptr<QTemporaryDir> childTemp;
    const QByteArray oldTemp = qgetenv("TMPDIR");
    if (!qEnvironmentVariableIsSet("ZANDREL_DEATH_TEMP")) {
        childTemp = std::make_unique<QTemporaryDir>();
        ASSERT_TRUE(childTemp->isValid());
        qputenv("ZANDREL_DEATH_TEMP", "1");
        qputenv("TMPDIR", childTemp->path().toLocal8Bit());
    }
    ColorEnvironment env;
    PipeFor p(PipeSettings::eJpegFile, nullptr);
    auto settings = developSettings();
    WorkingToMonitor monitor;
    CMLabToRgbFilter toRgb;
    struct Case {
        PipeFilter* filter;
        const char* message;
    };
    for (const Case& c : {Case{&monitor, "Bad tile format!"}, Case{&toRgb, "Bad tile format"}}) {
        // A 16x16 tile where the pipe's tiles are larger.
        AssetPtr<StackTile> tile = standaloneTile(new BImage(1, 16, 16, 3, 2, true, 2));
        EXPECT_DEATH(c.filter->run(*settings, p.pipe, *tile), c.message) << c.message;
    }
    if (childTemp) {
        qunsetenv("ZANDREL_DEATH_TEMP");
        if (oldTemp.isNull())
            qunsetenv("TMPDIR");
        else
            qputenv("TMPDIR", oldTemp);
    }
}
