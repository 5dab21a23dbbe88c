// The lens profiles the build converts from the lens database package:
// every block passes the storing checks, and cameras named by the EXIF name
// table are found with their lenses and real coefficients.
#include "LensTestSupport.h"

#include <gtest/gtest.h>

#include <memory>

using lenstest::LogCapture;

TEST(LensShippedProfilesTest, ConvertedProfilesServeRealCameras)
{
    LogCapture log;
    const auto db = lenstest::load(QStringLiteral(ZANDREL_LENS_PROFILES));
    if (db->cameras().empty())
        GTEST_SKIP() << "liblensfun-data-v1 is not installed: the shipped index names no file";
    for (const QString& line : log.lines())
        EXPECT_FALSE(line.contains(QLatin1String("failed")) || line.contains(QLatin1String("Problems")))
            << line.toStdString();
    EXPECT_GT(db->lenses().size(), 1000u);

    const struct {
        const char* make;
        const char* model;
    } cameras[] = {{"Canon", "Canon EOS 400D DIGITAL"}, {"NIKON CORPORATION", "NIKON D70"},
                   {"OLYMPUS IMAGING CORP.", "E-P1"},    {"PENTAX Corporation", "PENTAX K10D"},
                   {"SONY", "NEX-5"},                    {"Panasonic", "DMC-G1"}};
    for (const auto& camera : cameras) {
        SCOPED_TRACE(std::string(camera.make) + " " + camera.model);
        BString make, model;
        ASSERT_TRUE(db->getMenuMakeModel(QString::fromUtf8(camera.make), QString::fromUtf8(camera.model), make, model));
        QStringList lenses;
        db->getLensesForCamera(lenses, make, model);
        EXPECT_FALSE(lenses.isEmpty()) << make.toQString().toStdString() << "/" << model.toQString().toStdString();
    }

    // A measured calibration comes through unchanged (same crop class).
    Coefficients_tag out;
    bool calibrated = false;
    ASSERT_EQ(db->getCoefficients(QStringLiteral("Canon SLR"), QStringLiteral("EOS 400D"),
                                  QStringLiteral("Canon EF-S 10-22mm f/3.5-4.5 USM"), 10.0f, out, calibrated),
              0);
    EXPECT_TRUE(calibrated);
    EXPECT_EQ(out.focal, 10.0f);
    EXPECT_FLOAT_EQ(out.a, 0.01986f);
    EXPECT_FLOAT_EQ(out.b, -0.06874f);
    EXPECT_FLOAT_EQ(out.c, 0.05166f);
}
