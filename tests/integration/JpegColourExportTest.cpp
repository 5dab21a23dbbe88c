// A photo that is already sRGB, developed with default settings and written
// to an sRGB JPEG or TIFF, must come out as it went in: flat saturated and
// neutral patches, with and without an embedded sRGB profile, catalogued,
// run through the develop and output pipes and read back with libjpeg and
// libtiff.
#include "CameraTestSupport.h"
#include "ChartFixture.h"

#include "core/state/Globals.h"
#include "library/versions/SettingsAsset.h"
#include "library/versions/VersionAsset.h"
#include "options/FactoryOptionTable.h"
#include "options/OptionList.h"
#include "pipe/engine/Pipe.h"
#include "settings/Settings.h"
#include "settings/SettingsLayer.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>

#include <gtest/gtest.h>

#include <array>

using namespace charttest;

namespace {

constexpr int kFlatWidth = 96;
constexpr int kFlatHeight = 64;

class JpegColourExport : public ChartFixture
{
protected:
    void SetUp() override
    {
        ChartFixture::SetUp();
        // Default settings as a user has them: not the chart-measuring mode.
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

} // namespace

TEST_F(JpegColourExport, DefaultSettingsKeepAnSrgbJpegsColoursInJpegAndTiffOutput)
{
    const std::array<int, 3> colours[] = {{220, 40, 40}, {40, 40, 220}, {40, 180, 60}, {128, 128, 128}, {235, 235, 235}};
    const QByteArray srgb = srgbProfileBytes();
    int file = 0;
    for (const std::array<int, 3>& colour : colours) {
        for (const bool tagged : {false, true}) {
            const QString name = QStringLiteral("flat-%1.jpg").arg(file++);
            const QByteArray bytes = flatJpeg(kFlatWidth, kFlatHeight, colour, tagged ? srgb : QByteArray());
            // What libjpeg itself decodes from the master: the reference.
            const QString masterCopy = QDir(outputFolder()).filePath(name + QStringLiteral(".master.jpg"));
            {
                QFile copy(masterCopy);
                ASSERT_TRUE(copy.open(QIODevice::WriteOnly));
                copy.write(bytes);
            }
            const std::array<double, 3> source = centreMean(readJpegFile(masterCopy));
            const Version v = catalogued(name, bytes);
            ASSERT_TRUE(v);
            for (const bool jpeg : {true, false}) {
                SCOPED_TRACE(QStringLiteral("(%1,%2,%3) %4 to %5")
                                 .arg(colour[0])
                                 .arg(colour[1])
                                 .arg(colour[2])
                                 .arg(tagged ? "tagged sRGB" : "untagged")
                                 .arg(jpeg ? "JPEG" : "16-bit TIFF")
                                 .toStdString());
                Job job;
                job.jpeg = jpeg;
                job.path = QDir(outputFolder()).filePath(name + (jpeg ? QStringLiteral(".out.jpg") : QStringLiteral(".out.tif")));
                job.profile = profile(QStringLiteral("srgb.icm"));
                job.quality = 100;
                ASSERT_EQ(render(v, job), 0);
                const Decoded written = jpeg ? readJpegFile(job.path) : readTiffFile(job.path);
                ASSERT_EQ(written.errors, 0);
                ASSERT_EQ(written.width, kFlatWidth);
                ASSERT_EQ(written.height, kFlatHeight);
                const std::array<double, 3> out = centreMean(written);
                for (int k = 0; k < 3; ++k)
                    EXPECT_NEAR(out[size_t(k)], source[size_t(k)], 3.0)
                        << "channel " << k << ": source " << source[0] << "," << source[1] << "," << source[2]
                        << " written " << out[0] << "," << out[1] << "," << out[2];
            }
        }
    }
}

// The preference naming the space of untagged files may be empty or name a
// profile that is gone: sRGB serves, with one log line for the file, rather
// than the samples passing the colour stages unconverted.
TEST_F(JpegColourExport, AnUnusableDefaultProfileGivesWayToSrgb)
{
    const std::array<int, 3> red = {220, 40, 40};
    const BString saved = globals->defaultJPEGProfile;
    const auto restore = qScopeGuard([&] { globals->defaultJPEGProfile = saved; });
    int file = 0;
    for (const QString& preference : {QString(), QStringLiteral("removed-profile.icm")}) {
        SCOPED_TRACE(preference.toStdString());
        globals->defaultJPEGProfile = BString(preference);
        const QString name = QStringLiteral("untagged-%1.jpg").arg(file++);
        const QByteArray bytes = flatJpeg(kFlatWidth, kFlatHeight, red, QByteArray());
        const QString reference = writeFile(name + QStringLiteral(".reference.jpg"), bytes);
        const std::array<double, 3> source = centreMean(readJpegFile(reference));
        cameratest::DebugLines log;
        const Version v = catalogued(name, bytes);
        ASSERT_TRUE(v);
        Job job;
        job.path = QDir(outputFolder()).filePath(name + QStringLiteral(".out.jpg"));
        job.profile = profile(QStringLiteral("srgb.icm"));
        job.quality = 100;
        ASSERT_EQ(render(v, job), 0);
        const std::array<double, 3> out = centreMean(readJpegFile(job.path));
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(out[size_t(k)], source[size_t(k)], 3.0) << "channel " << k << " written " << out[0] << ","
                                                                << out[1] << "," << out[2];
        int reports = 0;
        for (const QString& line : log.lines())
            reports += line.contains(QLatin1String("srgb.icm serves instead")) && line.contains(name);
        EXPECT_EQ(reports, 1) << log.lines().join(QLatin1Char('\n')).toStdString();
    }
}

// A colour temperature set on an untagged JPEG finds its light in the same
// space the colour stage converts the samples from: with the preference
// empty or naming a profile that is gone, sRGB, as when it names sRGB. The
// temperature moves the colour, and the file renders the same in each case.
TEST_F(JpegColourExport, ATemperatureOnAnUntaggedJpegTakesTheSameSpaceAsItsColourStage)
{
    const std::array<int, 3> grey = {128, 128, 128};
    const BString saved = globals->defaultJPEGProfile;
    const auto restore = qScopeGuard([&] { globals->defaultJPEGProfile = saved; });
    const QByteArray bytes = flatJpeg(kFlatWidth, kFlatHeight, grey, QByteArray());
    int file = 0;
    std::array<double, 3> withSrgb = {0, 0, 0};
    for (const QString& preference : {QStringLiteral("srgb.icm"), QString(), QStringLiteral("removed-profile.icm")}) {
        SCOPED_TRACE(preference.toStdString());
        globals->defaultJPEGProfile = BString(preference);
        const QString name = QStringLiteral("warm-%1.jpg").arg(file++);
        const Version v = catalogued(name, bytes);
        ASSERT_TRUE(v);
        OptionList* options = v->settingsAsset()->settings.layerByID(0)->options;
        options->setBool(FactoryOption::whiteauto, 0, true, false);
        options->setInt(FactoryOption::whitetype, 0, 6, false);
        options->setInt(FactoryOption::kelvin, 0, 3000, false);
        options->setInt(FactoryOption::tint, 0, 0, false);
        Job job;
        job.path = QDir(outputFolder()).filePath(name + QStringLiteral(".out.jpg"));
        job.profile = profile(QStringLiteral("srgb.icm"));
        job.quality = 100;
        ASSERT_EQ(render(v, job), 0);
        const std::array<double, 3> out = centreMean(readJpegFile(job.path));
        if (file == 1) {
            withSrgb = out;
            // 3000 K is far from the grey's white: it comes out warm.
            EXPECT_GT(out[0], out[2] + 20) << out[0] << "," << out[1] << "," << out[2];
            continue;
        }
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(out[size_t(k)], withSrgb[size_t(k)], 1.0) << "channel " << k;
    }
}
