// Camera profiles from a catalogued DNG rendered through the real pipe in
// profiler mode: the profile image read back with libtiff against the
// pipe's own tiles, and the two ArgyllCMS tools played by scripts that
// record what they were given (arguments, working folder), exit as told and
// sleep as told. One run of the real colprof checks that a maker text
// starting with "-" stays the maker (read back with Little CMS).
#include "DngTestWriter.h"
#include "ProgramPipes.h"
#include "TaskTestSupport.h"
#include "common/TestSupport.h"
#include "VersionFixture.h"

#include "cameras/base/CameraReader.h"
#include "core/base/BError.h"
#include "core/state/Globals.h"
#include "image/BImage.h"
#include "library/output/CameraProfiler.h"
#include "library/versions/CameraReaderAsset.h"
#include "library/versions/ImageMasterAsset.h"
#include "library/versions/SettingsAsset.h"
#include "options/OptionList.h"
#include "pipe/engine/ImagePipeline.h"
#include "pipe/engine/Pipe.h"
#include "pipe/engine/StackTile.h"
#include "pipe/engine/TileStack.h"
#include "settings/Settings.h"
#include "settings/SettingsLayer.h"
#include "tasks/requests/SettingsRequestor.h"

#include <lcms2.h>
#include <tiffio.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTextStream>

#include <cmath>
#include <memory>

namespace {

// A script standing in for one tool: it records its working folder and its
// arguments (one a line) beside itself, sleeps for "<tool>.sleep" seconds
// and exits with "<tool>.exit" when those files exist; colprof also writes
// the file named after "-O".
void writeFakeTool(const QString& folder, const QString& tool)
{
    const QString script = QStringLiteral(
                               "#!/bin/sh\n"
                               "d=$(dirname \"$0\")\n"
                               "pwd > \"$d/%1.cwd\"\n"
                               ": > \"$d/%1.args\"\n"
                               "out=\n"
                               "prev=\n"
                               "for a in \"$@\"; do printf '%s\\n' \"$a\" >> \"$d/%1.args\"; "
                               "[ \"$prev\" = \"-O\" ] && out=\"$a\"; prev=\"$a\"; done\n"
                               "[ -f \"$d/%1.sleep\" ] && exec sleep \"$(cat \"$d/%1.sleep\")\"\n"
                               "code=0\n"
                               "[ -f \"$d/%1.exit\" ] && code=$(cat \"$d/%1.exit\")\n"
                               "[ \"%1\" = colprof ] && [ \"$code\" = 0 ] && [ -n \"$out\" ] && echo profile > \"$out\"\n"
                               "echo \"%1 ran\"\n"
                               "exit $code\n")
                               .arg(tool);
    QFile file(QDir(folder).filePath(tool));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(script.toUtf8());
    file.close();
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

void writeText(const QString& path, const QString& text)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text.toUtf8());
}

QStringList readLines(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {QStringLiteral("<missing>")};
    QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// A DNG whose samples climb across the frame to the top of the 16-bit
// range, so that the step's values cross every saturation point.
QByteArray rampDng(int width, int height, const QByteArray& make, const QByteArray& model)
{
    dngtest::DngOptions options = dngtest::srgbCameraOptions(width, height);
    options.make = make;
    options.model = model;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            options.samples[size_t(y) * size_t(width) + size_t(x)] =
                quint16(std::min(65535.0, 65535.0 * (x + y) / double(width + height - 2) * 1.2));
    return dngtest::dngBytes(options);
}

class CameraProfilerTest : public VersionFixture
{
protected:
    void SetUp() override
    {
        tasktest::drainNotifications();
        SettingsRequestor::instance()->timer()->stop();
        VersionFixture::SetUp();
        QStandardPaths::setTestModeEnabled(true);
        m_globals = std::make_unique<Globals>();
        globals = m_globals.get();
        m_homes = programpipes::prepare(m_dir.path());
        // The "Equalizer" step exists only in a pipe built in profiler mode.
        globals->profilerMode = true;
        Pipe::discardInstances();
        m_bin = QDir(m_dir.path()).filePath(QStringLiteral("argyll/bin"));
        m_ref = QDir(m_dir.path()).filePath(QStringLiteral("argyll/ref"));
        ASSERT_TRUE(QDir().mkpath(m_bin));
        ASSERT_TRUE(QDir().mkpath(m_ref));
        writeFakeTool(m_bin, QStringLiteral("scanin"));
        writeFakeTool(m_bin, QStringLiteral("colprof"));
    }
    void TearDown() override
    {
        tasktest::drainNotifications();
        Pipe::discardInstances();
        programpipes::restore(m_homes);
        globals = nullptr;
        m_globals.reset();
        QStandardPaths::setTestModeEnabled(false);
        VersionFixture::TearDown();
    }
    Version chart(const QByteArray& make = "Canon", const QByteArray& model = "Canon EOS 5D")
    {
        return catalogued(QStringLiteral("chart.dng"), rampDng(96, 64, make, model));
    }
    void setRawExposure(const Version& v, bool on, double value)
    {
        const AssetPtr<SettingsAsset> settingsAsset = v->settingsAsset();
        ASSERT_EQ(wait(settingsAsset), 0);
        SettingsDataLocker locker(settingsAsset.get());
        OptionList* options = settingsAsset->settings.layerByID(0)->options;
        options->setBool(QStringLiteral("enableRawExposure"), 0, on);
        options->setDouble(QStringLiteral("rawExposure"), 0, value);
    }
    QString argsPath(const char* tool) const { return QDir(m_bin).filePath(QLatin1String(tool) + QStringLiteral(".args")); }
    QString userFolder(const QString& name) const
    {
        return QDir(globals->userHome.toQString()).absoluteFilePath(name);
    }
    QString cameraName(const Version& v)
    {
        const AssetPtr<ImageMasterAsset> master(v->imageMaster());
        const AssetPtr<CameraReaderAsset> reader = master->cameraReaderAsset();
        EXPECT_EQ(wait(reader), 0);
        return CameraProfiler::safeCameraName(reader->reader->ninjaName().toQString());
    }

    std::unique_ptr<Globals> m_globals;
    QPair<BString, BString> m_homes;
    QString m_bin;
    QString m_ref;
};

} // namespace

// Folders and tools are checked in order, each failure naming what failed.
TEST_F(CameraProfilerTest, ConstructorChecksBinToolsThenRefInThatOrder)
{
    const QString noTools = QDir(m_dir.path()).filePath(QStringLiteral("empty"));
    ASSERT_TRUE(QDir().mkpath(noTools));
    const QString onlyScanin = QDir(m_dir.path()).filePath(QStringLiteral("only-scanin"));
    ASSERT_TRUE(QDir().mkpath(onlyScanin));
    writeFakeTool(onlyScanin, QStringLiteral("scanin"));
    writeText(QDir(onlyScanin).filePath(QStringLiteral("colprof")), QStringLiteral("not executable"));
    const QString missing = QDir(m_dir.path()).filePath(QStringLiteral("missing"));
    struct Case
    {
        QString bin;
        QString ref;
        QString message;
    };
    const Case cases[] = {
        {missing, missing, QStringLiteral("Invalid Argyll bin folder: ") + missing},
        {noTools, missing, QStringLiteral("Argyll 'scanin' not found or not executable.")},
        {onlyScanin, missing, QStringLiteral("Argyll 'colprof' not found or not executable.")},
        {m_bin, missing, QStringLiteral("Invalid Argyll ref folder: ") + missing},
    };
    for (const Case& c : cases) {
        try {
            ArgyllCameraProfiler profiler(c.bin, c.ref);
            ADD_FAILURE() << "no error for " << c.message.toStdString();
        } catch (const BError& error) {
            EXPECT_EQ(error.message(), c.message);
            EXPECT_EQ(error.type(), BError::eProfilerError);
        }
    }
    EXPECT_NO_THROW(ArgyllCameraProfiler(m_bin, m_ref));
}

// File names from EXIF text stay inside their folder and read as no option.
TEST_F(CameraProfilerTest, CameraNamesAreReducedToSafeFileNames)
{
    const struct
    {
        const char* name;
        const char* safe;
    } cases[] = {
        {"../../x", ".._.._x"}, {"a/b", "a_b"},       {"..", "camera"},          {"", "camera"},
        {"\xc3\x9cn\xc3\xaf", "_n_"}, {"-q l", "_q l"}, {"canon eos 5d", "canon eos 5d"}, {"Nikon_D3", "nikon_d3"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CameraProfiler::safeCameraName(QString::fromUtf8(c.name)), QString::fromUtf8(c.safe)) << c.name;
}

// Maker, model and description as colprof gets them.
TEST_F(CameraProfilerTest, MakerModelAndDescriptionTexts)
{
    const double none = std::nan("");
    const struct
    {
        const char* make;
        const char* model;
        double exposure;
        const char* maker;
        const char* fullModel;
        const char* description;
    } cases[] = {
        {"Canon", "Canon EOS 5D", 0.5, "Canon", "Canon EOS 5D", "Canon EOS 5D Linear (Version 1, +0.5, ColorChecker SG)"},
        {"Canon", "canon  EOS   5D ", none, "Canon", "Canon EOS 5D", "Canon EOS 5D Linear (Version 1, ColorChecker SG)"},
        {" Leica  Camera AG", "M9 Digital Camera", -0.25, "Leica Camera AG", "Leica Camera AG M9 Digital Camera",
         "Leica Camera AG M9 Digital Camera Linear (Version 1, -0.25, ColorChecker SG)"},
        {"NIKON", "D3 NIKON", 1e-5, "NIKON", "NIKON D3", "NIKON D3 Linear (Version 1, +1e-05, ColorChecker SG)"},
        {"-q l", "-q l X1", none, " -q l", " -q l X1", " -q l X1 Linear (Version 1, ColorChecker SG)"},
    };
    for (const auto& c : cases) {
        const ArgyllCameraProfiler::CameraTexts texts = ArgyllCameraProfiler::cameraTexts(
            QLatin1String(c.make), QLatin1String(c.model), QStringLiteral("Version 1"), c.exposure,
            QStringLiteral("ColorChecker SG"));
        EXPECT_EQ(texts.maker, QLatin1String(c.maker)) << c.model;
        EXPECT_EQ(texts.model, QLatin1String(c.fullModel)) << c.model;
        EXPECT_EQ(texts.description, QLatin1String(c.description)) << c.model;
    }
}

// The whole road with the stand-in tools: the profile image is saved, both
// tools run in "Profile Images" with their documented arguments, and the
// profile path in "Generated Profiles" comes back.
TEST_F(CameraProfilerTest, RunsBothToolsWithTheirArgumentsInTheProfileImageFolder)
{
    const Version v = chart();
    ASSERT_TRUE(v);
    const QString camera = cameraName(v);
    const struct
    {
        bool on;
        double value;
        QString bracketValue;
    } exposures[] = {{true, 0.5, QStringLiteral("+0.5, ")}, {true, -0.5, QStringLiteral("-0.5, ")},
                     {true, 0.0, QString()}, {false, 0.5, QString()}};
    for (const auto& e : exposures) {
        setRawExposure(v, e.on, e.value);
        ArgyllCameraProfiler profiler(m_bin, m_ref);
        profiler.chartType = ArgyllCameraProfiler::eColorChecker;
        const QString profile = profiler.createProfile(v);
        ASSERT_FALSE(profile.isEmpty());
        EXPECT_TRUE(QFileInfo(profile).isFile());
        EXPECT_EQ(QFileInfo(profile).absolutePath(), userFolder(QStringLiteral("Generated Profiles")));
        const QString base = QFileInfo(profile).completeBaseName();
        EXPECT_TRUE(base.startsWith(camera + QLatin1Char('.'))) << base.toStdString();
        const QString images = userFolder(QStringLiteral("Profile Images"));
        const QString image = QDir(images).filePath(base + QStringLiteral(".tiff"));
        EXPECT_TRUE(QFileInfo(image).isFile());

        EXPECT_EQ(readLines(QDir(m_bin).filePath(QStringLiteral("scanin.cwd"))), QStringList{images});
        EXPECT_EQ(readLines(QDir(m_bin).filePath(QStringLiteral("colprof.cwd"))), QStringList{images});
        const QStringList scanin{QStringLiteral("-p"), QStringLiteral("-dipn"), QStringLiteral("-G"),
                                 QStringLiteral("1.0"), QStringLiteral("-O"),
                                 QDir(images).filePath(base + QStringLiteral(".ti3")), image,
                                 QDir(m_ref).filePath(QStringLiteral("ColorChecker.cht")),
                                 QDir(m_ref).filePath(QStringLiteral("ColorChecker.cie"))};
        EXPECT_EQ(readLines(argsPath("scanin")), scanin);
        const QStringList colprof = readLines(argsPath("colprof"));
        ASSERT_EQ(colprof.size(), 18) << colprof.join(QLatin1Char('|')).toStdString();
        const QString description = QStringLiteral("Canon EOS 5D Linear (%1, %2ColorChecker)")
                                        .arg(v->versionName(), e.bracketValue);
        const QStringList head{QStringLiteral("-v"), QStringLiteral("-A"), QStringLiteral("Canon"),
                               QStringLiteral("-M"), QStringLiteral("Canon EOS 5D"), QStringLiteral("-D"),
                               description, QStringLiteral("-C")};
        EXPECT_EQ(colprof.mid(0, 8), head);
        EXPECT_FALSE(colprof.at(8).isEmpty());
        const QStringList tail{QStringLiteral("-U"), QStringLiteral("1.3"), QStringLiteral("-q"), QStringLiteral("h"),
                               QStringLiteral("-a"), QStringLiteral("m"), QStringLiteral("-O"), profile, base};
        EXPECT_EQ(colprof.mid(9), tail);
        QFile::remove(argsPath("scanin"));
        QFile::remove(argsPath("colprof"));
    }
}

// Failures end the run with an empty result and the reason in the log:
// an unknown chart runs nothing, a tool's exit code stops the run there,
// and a tool that hangs is ended at its limit.
TEST_F(CameraProfilerTest, FailuresAndTimeOutsReturnNoProfile)
{
    const Version v = chart();
    ASSERT_TRUE(v);
    struct Case
    {
        const char* name;
        int chart;
        const char* file;
        const char* content;
        const char* logged;
        bool colprofRuns;
    };
    const Case cases[] = {
        {"chart 7", 7, nullptr, nullptr, "Unknown chart type: 7", false},
        {"scanin exit", 0, "scanin.exit", "1", "Error running scanin: 1", false},
        {"colprof exit", 0, "colprof.exit", "3", "Error running colprof: 3", true},
        {"scanin hangs", 0, "scanin.sleep", "20", "Error running scanin: timed out", false},
        {"colprof hangs", 0, "colprof.sleep", "20", "Error running colprof: timed out", true},
    };
    for (const Case& c : cases) {
        QFile::remove(argsPath("scanin"));
        QFile::remove(argsPath("colprof"));
        const QString control = c.file ? QDir(m_bin).filePath(QLatin1String(c.file)) : QString();
        if (c.file)
            writeText(control, QLatin1String(c.content));
        ArgyllCameraProfiler profiler(m_bin, m_ref);
        profiler.chartType = ArgyllCameraProfiler::eChartType(c.chart);
        profiler.scaninLimitMs = 400;
        profiler.colprofLimitMs = 400;
        testsupport::LogCapture log;
        QElapsedTimer clock;
        clock.start();
        EXPECT_TRUE(profiler.createProfile(v).isEmpty()) << c.name;
        EXPECT_LT(clock.elapsed(), 10000) << c.name;
        EXPECT_EQ(log.count(QLatin1String(c.logged)), 1) << c.name << "\n" << log.lines().join('\n').toStdString();
        EXPECT_EQ(QFileInfo::exists(argsPath("scanin")), c.chart == 0) << c.name;
        EXPECT_EQ(QFileInfo::exists(argsPath("colprof")), c.colprofRuns) << c.name;
        if (c.file)
            QFile::remove(control);
    }
}

// The profile image holds the step's samples times four, saturated, as an
// independent TIFF reader sees the file.
TEST_F(CameraProfilerTest, ProfileImageIsTheEqualizerStepTimesFourSaturated)
{
    const Version v = chart();
    ASSERT_TRUE(v);
    ArgyllCameraProfiler profiler(m_bin, m_ref);
    const QString path = profiler.saveProfileImage(v, QString());
    ASSERT_FALSE(path.isEmpty());
    EXPECT_EQ(QFileInfo(path).absolutePath(), userFolder(QStringLiteral("Profile Images")));

    const AssetPtr<TileStack> stack = v->tileStack(0);
    ASSERT_EQ(wait(BaseAssetPtr(stack.get())), 0);
    const int step = stack->pipeline().step(QStringLiteral("Equalizer"));
    ASSERT_GE(step, 0);
    const QSize size = stack->steps().stepSizes.value(step);

    TIFF* tiff = TIFFOpen(path.toLocal8Bit().constData(), "r");
    ASSERT_TRUE(tiff);
    uint32_t width = 0, height = 0;
    uint16_t bits = 0, channels = 0, planar = 0;
    TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height);
    TIFFGetField(tiff, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetField(tiff, TIFFTAG_SAMPLESPERPIXEL, &channels);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_PLANARCONFIG, &planar);
    EXPECT_EQ(int(width), size.width());
    EXPECT_EQ(int(height), size.height());
    ASSERT_EQ(bits, 16);
    ASSERT_EQ(channels, 3);
    std::vector<quint16> file(size_t(width) * height * 3);
    std::vector<quint16> line(size_t(width) * 3);
    for (uint32_t y = 0; y < height; ++y) {
        if (planar == PLANARCONFIG_CONTIG) {
            ASSERT_EQ(TIFFReadScanline(tiff, line.data(), y, 0), 1);
            for (uint32_t x = 0; x < width; ++x)
                for (int k = 0; k < 3; ++k)
                    file[(size_t(y) * width + x) * 3 + k] = line[x * 3 + k];
        } else {
            for (int k = 0; k < 3; ++k) {
                ASSERT_EQ(TIFFReadScanline(tiff, line.data(), y, uint16_t(k)), 1);
                for (uint32_t x = 0; x < width; ++x)
                    file[(size_t(y) * width + x) * 3 + k] = line[x];
            }
        }
    }
    TIFFClose(tiff);

    int below = 0, above = 0, mismatches = 0;
    for (const AssetPtr<StackTile>& tile : stack->tilesIn(QRect(QPoint(0, 0), size), step)) {
        ASSERT_EQ(wait(BaseAssetPtr(tile.get())), 0);
        const BImage* image = tile->image();
        ASSERT_TRUE(image);
        const QSize active = tile->activeSize();
        for (int y = 0; y < active.height() && tile->y() + y < size.height(); ++y)
            for (int x = 0; x < active.width() && tile->x() + x < size.width(); ++x)
                for (int k = 0; k < 3; ++k) {
                    const quint16 value = *reinterpret_cast<const quint16*>(
                        image->rowTable[y] + k * image->planeBytes + qint64(x) * image->nextPixel * 2);
                    (value <= 16383 ? below : above) += 1;
                    const quint32 expected = std::min<quint32>(value * 4u, 65535u);
                    const size_t at = (size_t(tile->y() + y) * width + size_t(tile->x() + x)) * 3 + size_t(k);
                    mismatches += file[at] != expected;
                }
    }
    EXPECT_GT(below, 0);
    EXPECT_GT(above, 0);
    EXPECT_EQ(mismatches, 0);
}

// A null version, and a pipe without the step, give no image and run
// nothing.
TEST_F(CameraProfilerTest, NoVersionOrNoStepGivesNoImage)
{
    ArgyllCameraProfiler profiler(m_bin, m_ref);
    EXPECT_EQ(profiler.createProfileImage(Version()), nullptr);
    EXPECT_TRUE(profiler.createProfile(Version()).isEmpty());
    const Version v = chart();
    ASSERT_TRUE(v);
    globals->profilerMode = false;
    Pipe::discardInstances();
    testsupport::LogCapture log;
    EXPECT_TRUE(profiler.createProfile(v).isEmpty());
    EXPECT_EQ(log.count(QStringLiteral("Error saving profile image.")), 1);
    EXPECT_FALSE(QFileInfo::exists(argsPath("scanin")));
}

// The real colprof, fed a measurement file of the ColorChecker's reference
// values by the stand-in scanin, makes a profile whose maker is the "-"
// text it was given.
TEST_F(CameraProfilerTest, RealColprofKeepsADashedMakerAsTheManufacturer)
{
    const QString realColprof = QStringLiteral("/usr/bin/colprof");
    if (!QFileInfo(realColprof).isExecutable())
        GTEST_SKIP() << "ArgyllCMS is not installed";
    ASSERT_TRUE(QFile::remove(QDir(m_bin).filePath(QStringLiteral("colprof"))));
    ASSERT_TRUE(QFile::link(realColprof, QDir(m_bin).filePath(QStringLiteral("colprof"))));
    // The stand-in scanin writes a measurement file: the chart's own XYZ
    // values seen through a linear sRGB camera.
    QString ti3 = QStringLiteral(
        "CTI3\n\nDESCRIPTOR \"test\"\nORIGINATOR \"test\"\nDEVICE_CLASS \"INPUT\"\nCOLOR_REP \"XYZ_RGB\"\n\n"
        "NUMBER_OF_FIELDS 7\nBEGIN_DATA_FORMAT\nSAMPLE_ID XYZ_X XYZ_Y XYZ_Z RGB_R RGB_G RGB_B\nEND_DATA_FORMAT\n\n"
        "NUMBER_OF_SETS 24\nBEGIN_DATA\n");
    const double xyz[24][3] = {
        {11.773, 10.213, 4.9219}, {40.174, 36.201, 20.217}, {17.675, 19.409, 26.983}, {11.121, 13.530, 5.5615},
        {25.551, 24.404, 34.847}, {31.744, 43.164, 35.249}, {40.056, 30.947, 4.8180}, {12.544, 11.700, 28.648},
        {30.675, 20.352, 10.837}, {8.3961, 6.5047, 10.849}, {36.036, 44.991, 8.9494}, {50.203, 44.570, 6.2773},
        {7.4590, 6.0952, 23.518}, {15.439, 23.986, 7.7482}, {22.850, 13.022, 4.1188}, {59.637, 60.332, 7.3520},
        {30.450, 20.015, 22.947}, {13.591, 19.466, 30.479}, {86.776, 90.361, 70.642}, {56.865, 59.038, 48.218},
        {34.763, 36.036, 29.378}, {18.884, 19.603, 16.309}, {8.4332, 8.7464, 7.1022}, {3.0110, 3.0971, 2.5475}};
    for (int i = 0; i < 24; ++i) {
        const double X = xyz[i][0] / 100, Y = xyz[i][1] / 100, Z = xyz[i][2] / 100;
        const double r = 3.1339 * X - 1.6169 * Y - 0.4906 * Z;
        const double g = -0.9788 * X + 1.9161 * Y + 0.0335 * Z;
        const double b = 0.0720 * X - 0.2290 * Y + 1.4052 * Z;
        ti3 += QStringLiteral("%1 %2 %3 %4 %5 %6 %7\n")
                   .arg(i + 1)
                   .arg(xyz[i][0])
                   .arg(xyz[i][1])
                   .arg(xyz[i][2])
                   .arg(std::clamp(r, 0.0, 1.0) * 100)
                   .arg(std::clamp(g, 0.0, 1.0) * 100)
                   .arg(std::clamp(b, 0.0, 1.0) * 100);
    }
    ti3 += QStringLiteral("END_DATA\n");
    writeText(QDir(m_dir.path()).filePath(QStringLiteral("chart.ti3")), ti3);
    writeText(QDir(m_bin).filePath(QStringLiteral("scanin")),
              QStringLiteral("#!/bin/sh\nprev=\nfor a in \"$@\"; do [ \"$prev\" = \"-O\" ] && cp \"%1\" \"$a\"; "
                             "prev=\"$a\"; done\nexit 0\n")
                  .arg(QDir(m_dir.path()).filePath(QStringLiteral("chart.ti3"))));

    const Version v = chart("-q l", "-q l X1");
    ASSERT_TRUE(v);
    ArgyllCameraProfiler profiler(m_bin, m_ref);
    profiler.chartType = ArgyllCameraProfiler::eColorChecker;
    const QString path = profiler.createProfile(v);
    ASSERT_FALSE(path.isEmpty());
    cmsHPROFILE profile = cmsOpenProfileFromFile(path.toLocal8Bit().constData(), "r");
    ASSERT_TRUE(profile);
    char text[256] = {};
    cmsGetProfileInfoASCII(profile, cmsInfoManufacturer, "en", "US", text, sizeof text);
    EXPECT_EQ(QString::fromLatin1(text).trimmed(), QStringLiteral("-q l"));
    cmsGetProfileInfoASCII(profile, cmsInfoDescription, "en", "US", text, sizeof text);
    EXPECT_TRUE(QString::fromLatin1(text).contains(QStringLiteral("-q l X1 Linear"))) << text;
    EXPECT_EQ(cmsGetDeviceClass(profile), cmsSigInputClass);
    cmsCloseProfile(profile);
}

// The real tools on a rendered ColorChecker: a linear-sRGB camera's DNG of
// the chart's 24 patches, laid out as the chart's recognition template
// places them, becomes a profile Little CMS opens.
TEST_F(CameraProfilerTest, RealArgyllToolsProfileARenderedColorChecker)
{
    const QString argyllBin = QStringLiteral("/usr/bin");
    const QString argyllRef = QStringLiteral("/usr/share/color/argyll/ref");
    if (!QFileInfo(argyllBin + QStringLiteral("/scanin")).isExecutable() ||
        !QFileInfo(argyllBin + QStringLiteral("/colprof")).isExecutable() ||
        !QFileInfo(argyllRef + QStringLiteral("/ColorChecker.cht")).isFile())
        GTEST_SKIP() << "ArgyllCMS or its reference charts are not installed";
    // The template's units: a 330 x 228 chart, patches 46 wide from (12,
    // 11.5) every 52.5, six columns (1 to 6) in four rows (A to D).
    const double scale = 3.0;
    const int width = int(330 * scale), height = int(228 * scale);
    const double xyz[24][3] = {
        {11.773, 10.213, 4.9219}, {40.174, 36.201, 20.217}, {17.675, 19.409, 26.983}, {11.121, 13.530, 5.5615},
        {25.551, 24.404, 34.847}, {31.744, 43.164, 35.249}, {40.056, 30.947, 4.8180}, {12.544, 11.700, 28.648},
        {30.675, 20.352, 10.837}, {8.3961, 6.5047, 10.849}, {36.036, 44.991, 8.9494}, {50.203, 44.570, 6.2773},
        {7.4590, 6.0952, 23.518}, {15.439, 23.986, 7.7482}, {22.850, 13.022, 4.1188}, {59.637, 60.332, 7.3520},
        {30.450, 20.015, 22.947}, {13.591, 19.466, 30.479}, {86.776, 90.361, 70.642}, {56.865, 59.038, 48.218},
        {34.763, 36.036, 29.378}, {18.884, 19.603, 16.309}, {8.4332, 8.7464, 7.1022}, {3.0110, 3.0971, 2.5475}};
    dngtest::DngOptions options = dngtest::srgbCameraOptions(width, height);
    options.make = "Canon";
    options.model = "Canon EOS 5D";
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const double u = x / scale, v = y / scale;
            double rgb[3] = {0.02, 0.02, 0.02};
            const int column = int((u - 12.0) / 52.5), row = int((v - 11.5) / 52.5);
            if (u >= 12.0 && v >= 11.5 && column < 6 && row < 4 && u - 12.0 - column * 52.5 < 46.0 &&
                v - 11.5 - row * 52.5 < 46.0) {
                const double* p = xyz[row * 6 + column];
                const double X = p[0] / 100, Y = p[1] / 100, Z = p[2] / 100;
                rgb[0] = 3.2406 * X - 1.5372 * Y - 0.4986 * Z;
                rgb[1] = -0.9689 * X + 1.8758 * Y + 0.0415 * Z;
                rgb[2] = 0.0557 * X - 0.2040 * Y + 1.0570 * Z;
            }
            const int colour = (y % 2) * 2 + (x % 2); // 0 R, 1 and 2 G, 3 B
            const double value = rgb[colour == 0 ? 0 : colour == 3 ? 2 : 1];
            options.samples[size_t(y) * size_t(width) + size_t(x)] = quint16(std::clamp(value, 0.0, 1.0) * 60000);
        }
    }
    const Version v = catalogued(QStringLiteral("colorchecker.dng"), dngtest::dngBytes(options));
    ASSERT_TRUE(v);
    ArgyllCameraProfiler profiler(argyllBin, argyllRef);
    profiler.chartType = ArgyllCameraProfiler::eColorChecker;
    testsupport::LogCapture log;
    const QString path = profiler.createProfile(v);
    ASSERT_FALSE(path.isEmpty()) << log.lines().join('\n').toStdString();
    cmsHPROFILE profile = cmsOpenProfileFromFile(path.toLocal8Bit().constData(), "r");
    ASSERT_TRUE(profile);
    EXPECT_EQ(cmsGetDeviceClass(profile), cmsSigInputClass);
    EXPECT_EQ(cmsGetColorSpace(profile), cmsSigRgbData);
    char text[256] = {};
    cmsGetProfileInfoASCII(profile, cmsInfoDescription, "en", "US", text, sizeof text);
    EXPECT_TRUE(QString::fromLatin1(text).startsWith(QStringLiteral("Canon EOS 5D Linear ("))) << text;
    EXPECT_TRUE(QString::fromLatin1(text).endsWith(QStringLiteral(", ColorChecker)"))) << text;
    // A neutral patch of the render maps near neutral in the profile's
    // space: the matrix was fitted to the chart, not made up.
    cmsHPROFILE lab = cmsCreateLab4Profile(nullptr);
    cmsHTRANSFORM toLab = cmsCreateTransform(profile, TYPE_RGB_DBL, lab, TYPE_Lab_DBL, INTENT_RELATIVE_COLORIMETRIC, 0);
    ASSERT_TRUE(toLab);
    const double grey[3] = {0.2 * 4, 0.2 * 4, 0.2 * 4};
    double out[3] = {};
    cmsDoTransform(toLab, grey, out, 1);
    EXPECT_LT(std::abs(out[1]), 15.0);
    EXPECT_LT(std::abs(out[2]), 15.0);
    cmsDeleteTransform(toLab);
    cmsCloseProfile(lab);
    cmsCloseProfile(profile);
}
