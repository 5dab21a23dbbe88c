// Camera profiles made from a raw file's own camera matrix: the file name a
// model gets, the profile's colorimetry, and writing it once per model.
#include "color/CameraMatrixProfile.h"

#include "cameras/base/CameraReader.h"
#include "core/state/Globals.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include <lcms2.h>

#include <memory>

namespace {

// XYZ (D65) to camera RGB of a real camera's published matrix.
const float kXyzToCamera[9] = {0.6844f, -0.0996f, -0.0856f, -0.3876f, 1.1761f, 0.2396f, -0.0593f, 0.1772f, 0.6198f};
const cmsCIEXYZ kD65{0.95047, 1.0, 1.08883};

class MatrixReader : public CameraReader
{
public:
    MatrixReader() : CameraReader(BString("test.raw")) {}
    const CameraEntry* cameras() override { return nullptr; }
    void setMatrix(const float* m)
    {
        colorMatrix1Rows = colorMatrix1Cols = 3;
        colorMatrix1 = QVector<float>(m, m + 9);
    }
};

class CameraMatrixProfileTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_dir.filePath(QStringLiteral("config")));
        m_globals = std::make_unique<Globals>();
        globals = m_globals.get();
        globals->userHome = BString(m_dir.filePath(QStringLiteral("user")));
    }
    void TearDown() override
    {
        globals = nullptr;
        m_globals.reset();
    }

    QTemporaryDir m_dir;
    std::unique_ptr<Globals> m_globals;
};

// Camera RGB through the profile to the connection space (D50 XYZ).
cmsCIEXYZ toPcs(const QString& path, const double rgb[3])
{
    cmsHPROFILE camera = cmsOpenProfileFromFile(path.toLocal8Bit().constData(), "r");
    cmsHPROFILE xyz = cmsCreateXYZProfile();
    cmsHTRANSFORM t = cmsCreateTransform(camera, TYPE_RGB_DBL, xyz, TYPE_XYZ_DBL, INTENT_RELATIVE_COLORIMETRIC,
                                         cmsFLAGS_NOOPTIMIZE);
    cmsCIEXYZ out{0, 0, 0};
    if (t)
        cmsDoTransform(t, rgb, &out, 1);
    if (t)
        cmsDeleteTransform(t);
    cmsCloseProfile(xyz);
    if (camera)
        cmsCloseProfile(camera);
    return out;
}

} // namespace

TEST(CameraMatrixProfileNames, ModelsBecomePlainFileNames)
{
    struct Case {
        const char* model;
        const char* file;
    };
    const Case cases[] = {
        {"Canon EOS 7D", "Canon EOS 7D.icc"},
        {"  Maker   X-1_a.b ", "Maker X-1_a.b.icc"},
        {"../../etc/passwd", "_._.._etc_passwd.icc"},
        {"a/b\\c:d", "a_b_c_d.icc"},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CameraMatrixProfile::fileNameFor(QString::fromUtf8(c.model)), QString::fromUtf8(c.file)) << c.model;
}

TEST_F(CameraMatrixProfileTest, WhiteStaysWhiteAndColoursKeepTheirXyz)
{
    MatrixReader reader;
    reader.uniqueCameraModel = BString(QStringLiteral("Test Camera"));
    reader.setMatrix(kXyzToCamera);
    const QString path = CameraMatrixProfile::pathFor(&reader);
    ASSERT_EQ(path, globals->generatedProfilesFolder() + QStringLiteral("/Test Camera.icc"));

    const double white[3] = {1.0, 1.0, 1.0};
    const cmsCIEXYZ w = toPcs(path, white);
    EXPECT_NEAR(w.X, cmsD50_XYZ()->X, 1e-3);
    EXPECT_NEAR(w.Y, 1.0, 1e-3);
    EXPECT_NEAR(w.Z, cmsD50_XYZ()->Z, 1e-3);

    // A colour's camera RGB (rows scaled so that D65 is (1, 1, 1)) comes
    // back as its XYZ adapted to D50.
    const cmsCIEXYZ colour{0.30, 0.25, 0.12};
    double rgb[3];
    for (int r = 0; r < 3; ++r) {
        const double* xyz = &colour.X;
        const double d65[3] = {kD65.X, kD65.Y, kD65.Z};
        double row = 0, scale = 0;
        for (int c = 0; c < 3; ++c) {
            row += kXyzToCamera[r * 3 + c] * xyz[c];
            scale += kXyzToCamera[r * 3 + c] * d65[c];
        }
        rgb[r] = row / scale;
    }
    cmsCIEXYZ expected;
    cmsAdaptToIlluminant(&expected, &kD65, cmsD50_XYZ(), &colour);
    const cmsCIEXYZ got = toPcs(path, rgb);
    EXPECT_NEAR(got.X, expected.X, 2e-3);
    EXPECT_NEAR(got.Y, expected.Y, 2e-3);
    EXPECT_NEAR(got.Z, expected.Z, 2e-3);
}

TEST_F(CameraMatrixProfileTest, WrittenOncePerModelAndOnlyForUsableMatrices)
{
    MatrixReader reader;
    reader.uniqueCameraModel = BString(QStringLiteral("Once"));
    reader.setMatrix(kXyzToCamera);
    const QString path = CameraMatrixProfile::pathFor(&reader);
    ASSERT_FALSE(path.isEmpty());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray first = file.readAll();
    file.close();
    // Another matrix for the same model: the written profile stays.
    const float other[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    reader.setMatrix(other);
    EXPECT_EQ(CameraMatrixProfile::pathFor(&reader), path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), first);

    const float singular[9] = {1, 2, 3, 2, 4, 6, 0, 0, 1};
    struct Case {
        const char* model;
        const float* matrix;
    };
    for (const Case& c : {Case{"No Matrix", nullptr}, Case{"Singular", singular}, Case{"", kXyzToCamera}}) {
        MatrixReader bad;
        bad.uniqueCameraModel = BString(QString::fromLatin1(c.model));
        if (c.matrix)
            bad.setMatrix(c.matrix);
        EXPECT_TRUE(CameraMatrixProfile::pathFor(&bad).isEmpty()) << c.model;
    }
    EXPECT_FALSE(QFile::exists(globals->generatedProfilesFolder() + QStringLiteral("/Singular.icc")));
}
