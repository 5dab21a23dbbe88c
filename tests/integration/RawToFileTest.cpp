// A RAW file to an output file with no stand-in anywhere: generated chart
// DNGs catalogued as a master with a version made from default settings,
// developed and output through the pipes with the stages the program
// registers, written by the JPEG and 16-bit TIFF encoders with EXIF, IPTC,
// XMP and an ICC profile, and exported as DNG; read back by libjpeg,
// libtiff, LibRaw, Little CMS and exiftool.
#include "ChartFixture.h"

#include "cameras/base/CameraReader.h"
#include "cameras/base/DNGWriter.h"
#include "cameras/base/UnCompressedRawDataAsset.h"
#include "exif/ExifList.h"
#include "image/TileSize.h"
#include "library/versions/CameraReaderAsset.h"
#include "library/versions/ExifAsset.h"
#include "library/versions/SettingsAsset.h"
#include "options/OptionList.h"
#include "settings/Settings.h"

#include <libraw/libraw.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>

using namespace charttest;

namespace {

// A child run of this executable renders into the folder this names.
const char* const kChildFolder = "ZANDREL_CHART_OUT";
// "width,height" of the child's render tiles, set before the block pool
// sizes its blocks.
const char* const kChildTiles = "ZANDREL_CHART_TILES";

const bool s_childTiles = [] {
    const QByteArray tiles = qgetenv(kChildTiles);
    const QList<QByteArray> parts = tiles.split(',');
    if (parts.size() == 2 && parts[0].toInt() > 0 && parts[1].toInt() > 0) {
        TileSize::s_width = parts[0].toInt();
        TileSize::s_height = parts[1].toInt();
    }
    return true;
}();

// The sample the DNG export holds for a decoded sample of LibRaw's colour at
// (x, y).
int colourOf(LibRaw& raw, int y, int x)
{
    if (raw.imgdata.idata.filters == 9)
        return raw.imgdata.idata.xtrans[y % 6][x % 6];
    const int c = raw.COLOR(y, x);
    return c == 3 ? 1 : c;
}

class RawToFile : public ChartFixture
{
protected:
    // The version's metadata from its master's file, as an import takes it.
    static void takeFileMetadata(const Version& v)
    {
        const Master m(v->imageMaster());
        ExifList* exif = m->exifAsset()->exifList;
        ASSERT_NE(exif, nullptr);
        const AssetPtr<SettingsAsset> settings = v->settingsAsset();
        ASSERT_NE(settings->settings.layerByID(0), nullptr) << "a version made from default settings reads its base layer";
        // The file's metadata as a change of the version's settings, the
        // way an import hands it over.
        Settings change(true);
        OptionList* taken = change.layerByID(0)->options;
        taken->copyMetaData(exif);
        taken->setString(QStringLiteral("City"), 0, QStringLiteral("Z\u00fcrich"));
        taken->setString(QStringLiteral("rights"), 0, QStringLiteral("x-default|\u00a9 Chart Maker"));
        settings->settings.update(&change, false);
    }

    // Exports the master as DNG and reads the file back with LibRaw: every
    // sample as the export stores the decoded one, in the master's byte
    // order, with the master's colour description.
    void expectExactDngExport(const Version& v, const QString& path, bool bigEndian)
    {
        const Master m(v->imageMaster());
        AssetPtr<DNGWriter> writer(new DNGWriter(BaseAssetPtr(m.get()), BString(path)));
        ASSERT_EQ(wait(BaseAssetPtr(writer.get())), 0);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.read(2), QByteArray(bigEndian ? "MM" : "II"));
        file.close();
        CameraReader* reader = m->cameraReaderAsset()->reader;
        ASSERT_NE(reader, nullptr);
        const AssetPtr<UnCompressedRawDataAsset> decoded = m->unCompressedRawDataAsset();
        ASSERT_EQ(wait(BaseAssetPtr(decoded.get())), 0);
        std::vector<unsigned short> samples(decoded->samples.size());
        decoded->samples.copyTo(samples.data(), samples.size());

        LibRaw raw;
        ASSERT_EQ(raw.open_file(QFile::encodeName(path).constData()), LIBRAW_SUCCESS);
        ASSERT_EQ(raw.unpack(), LIBRAW_SUCCESS);
        const int w = raw.imgdata.sizes.raw_width, h = raw.imgdata.sizes.raw_height;
        ASSERT_EQ(w, reader->rawWidth);
        ASSERT_EQ(h, reader->rawHeight);
        ASSERT_EQ(samples.size(), size_t(w) * size_t(h));
        quint64 wrong = 0, aboveWhite = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const quint16 stored = raw.imgdata.rawdata.raw_image[size_t(y) * size_t(w) + size_t(x)];
                wrong += stored != DNGWriter::exportedSample(*reader, colourOf(raw, y, x), samples[size_t(y) * size_t(w) + size_t(x)]);
                aboveWhite += stored > raw.imgdata.color.maximum;
            }
        EXPECT_EQ(wrong, 0u);
        EXPECT_EQ(aboveWhite, 0u);
        EXPECT_STREQ(raw.imgdata.color.UniqueCameraModel, "Maker Chart Camera");
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(raw.imgdata.color.dng_levels.asshotneutral[c], kNeutral[c], 2e-3) << c;
        for (int r = 0; r < 3; ++r)
            EXPECT_NE(raw.imgdata.color.dng_color[0].colormatrix[r][r], 0.0f);
    }

    static void expectColours(const Decoded& image, const char* what)
    {
        QStringList measured;
        const QVector<double> deltas = patchDeltaE(image, &measured);
        ASSERT_EQ(deltas.size(), kColumns * kRows) << what << ": no usable embedded profile";
        for (int p = 0; p < deltas.size(); ++p)
            EXPECT_LE(deltas[p], 1.0) << what << " patch " << p << ": " << measured.value(p).toStdString();
    }

    static void expectConformingMetadata(const QString& path)
    {
        const QJsonObject report = exiftoolReport(path, true);
        ASSERT_FALSE(report.isEmpty()) << path.toStdString();
        EXPECT_FALSE(report.contains(QStringLiteral("ExifTool:Error")))
            << report.value(QStringLiteral("ExifTool:Error")).toString().toStdString();
        EXPECT_EQ(validationWarnings(report), QStringList()) << path.toStdString();
    }
};

} // namespace

// The 24-megapixel Bayer master: a full-size JPEG (its compressed stream
// passes many buffer chunks), a 16-bit TIFF in Adobe RGB and the DNG export.
TEST_F(RawToFile, BayerMasterToJpegTiffAndDng)
{
    const Version v = chartVersion(QStringLiteral("bayer.dng"), {6000, 4000, false, false}, true);
    ASSERT_TRUE(v);
    takeFileMetadata(v);

    const QString jpegPath = QDir(outputFolder()).filePath(QStringLiteral("bayer.jpg"));
    Job jpeg;
    jpeg.path = jpegPath;
    jpeg.profile = profile(QStringLiteral("srgb.icm"));
    ASSERT_EQ(render(v, jpeg), 0);
    const Decoded decodedJpeg = readJpegFile(jpegPath);
    EXPECT_EQ(decodedJpeg.errors, 0);
    EXPECT_EQ(decodedJpeg.warnings, 0) << decodedJpeg.messages.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(decodedJpeg.width, 6000);
    EXPECT_EQ(decodedJpeg.height, 4000);
    EXPECT_GT(QFileInfo(jpegPath).size(), 2 * 262144); // several buffer chunks
    expectColours(decodedJpeg, "JPEG, sRGB");
    expectConformingMetadata(jpegPath);
    // The capture times' sub-seconds, file -> version -> output file.
    const QJsonObject report = exiftoolReport(jpegPath, false);
    EXPECT_EQ(report.value(QStringLiteral("ExifIFD:SubSecTimeOriginal")).toVariant().toString(), QStringLiteral("123"));
    EXPECT_EQ(report.value(QStringLiteral("ExifIFD:SubSecTimeDigitized")).toVariant().toString(), QStringLiteral("450"));
    EXPECT_EQ(report.value(QStringLiteral("IPTC:City")).toString(), QStringLiteral("Z\u00fcrich"));
    EXPECT_EQ(report.value(QStringLiteral("XMP-photoshop:City")).toString(), QStringLiteral("Z\u00fcrich"));
    EXPECT_EQ(report.value(QStringLiteral("IFD0:Copyright")).toString(), QStringLiteral("\u00a9 Chart Maker"));
    EXPECT_EQ(report.value(QStringLiteral("ExifIFD:ExifImageWidth")).toInt(), 6000);

    const QString tiffPath = QDir(outputFolder()).filePath(QStringLiteral("bayer.tif"));
    Job tiff;
    tiff.jpeg = false;
    tiff.path = tiffPath;
    tiff.profile = profile(QStringLiteral("Adobe.icm"));
    tiff.scale = 0.25;
    ASSERT_EQ(render(v, tiff), 0);
    const Decoded decodedTiff = readTiffFile(tiffPath);
    EXPECT_EQ(decodedTiff.errors, 0);
    EXPECT_EQ(decodedTiff.warnings, 0) << decodedTiff.messages.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(decodedTiff.bits, 16);
    EXPECT_EQ(decodedTiff.width, 1500);
    expectColours(decodedTiff, "TIFF, Adobe RGB");
    expectConformingMetadata(tiffPath);
    EXPECT_EQ(exiftoolReport(tiffPath, false).value(QStringLiteral("ExifIFD:SubSecTimeOriginal")).toVariant().toString(),
              QStringLiteral("123"));

    const QString dngPath = QDir(outputFolder()).filePath(QStringLiteral("bayer-export.dng"));
    expectExactDngExport(v, dngPath, false);
    expectConformingMetadata(dngPath);
}

// A big-endian X-Trans master: JPEG colours, and its DNG export in the
// master's byte order read back exactly.
TEST_F(RawToFile, BigEndianXTransMasterToJpegAndDng)
{
    const Version v = chartVersion(QStringLiteral("xtrans.dng"), {1536, 1032, true, true});
    ASSERT_TRUE(v);
    const QString jpegPath = QDir(outputFolder()).filePath(QStringLiteral("xtrans.jpg"));
    Job jpeg;
    jpeg.path = jpegPath;
    jpeg.profile = profile(QStringLiteral("srgb.icm"));
    ASSERT_EQ(render(v, jpeg), 0);
    const Decoded decoded = readJpegFile(jpegPath);
    EXPECT_EQ(decoded.warnings, 0) << decoded.messages.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(decoded.width, 1536);
    expectColours(decoded, "X-Trans JPEG, sRGB");
    const QString dngPath = QDir(outputFolder()).filePath(QStringLiteral("xtrans-export.dng"));
    expectExactDngExport(v, dngPath, true);
    expectConformingMetadata(dngPath);
    expectConformingMetadata(jpegPath);
}

namespace {

struct RandomCase {
    int width, height; // the master
    double scale;
    bool jpeg;
};

// Seeded cases: sizes down to a one-pixel output, odd widths and extreme
// aspect ratios, scales up and down.
std::vector<RandomCase> randomCases()
{
    std::mt19937 random(20261218);
    // Readers refuse sensors narrower than 22 samples either way.
    std::vector<RandomCase> cases = {{40, 30, 0.02, false},   // 1 x 1 out
                                     {1202, 24, 1.0, false},  // extreme aspect ratios
                                     {24, 900, 0.75, true}};
    std::uniform_int_distribution<int> side(12, 330);
    const double scales[] = {1.0, 0.5, 0.37, 1.6, 0.9};
    for (int i = 0; i < 4; ++i)
        cases.push_back({side(random) * 2 + 1, side(random) * 2, scales[random() % 5], random() % 2 == 0});
    return cases;
}

} // namespace

// The files of the random cases. In a child run (kChildFolder set) this
// renders them there; otherwise it runs itself with 1 and 8 workers and
// with small and whole-image tiles, and all four runs must give the same
// files byte for byte.
TEST_F(RawToFile, WorkersAndTilesNeverChangeAFile)
{
    const QString childFolder = QString::fromLocal8Bit(qgetenv(kChildFolder));
    const std::vector<RandomCase> cases = randomCases();
    if (!childFolder.isEmpty()) {
        for (size_t i = 0; i < cases.size(); ++i) {
            const RandomCase& c = cases[i];
            SCOPED_TRACE(i);
            const Version v = chartVersion(QStringLiteral("case%1.dng").arg(i), {c.width, c.height, false, i % 2 == 1});
            ASSERT_TRUE(v);
            Job job;
            job.jpeg = c.jpeg;
            job.path = QDir(childFolder).filePath(QStringLiteral("case%1.%2").arg(i).arg(c.jpeg ? "jpg" : "tif"));
            job.profile = profile(QStringLiteral("srgb.icm"));
            job.scale = c.scale;
            job.metadata = false;
            ASSERT_EQ(render(v, job), 0);
        }
        return;
    }
    struct Run {
        const char* cores;
        const char* tiles; // empty: the program's
    };
    const Run runs[] = {{"1", ""}, {"8", ""}, {"2", "512,512"}, {"2", "2048,2048"}};
    QStringList folders;
    for (const Run& run : runs) {
        const QString folder = m_dir.filePath(QStringLiteral("run%1").arg(folders.size()));
        ASSERT_TRUE(QDir().mkpath(folder));
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("CORES"), QString::fromLatin1(run.cores));
        env.insert(QString::fromLatin1(kChildFolder), folder);
        if (*run.tiles)
            env.insert(QString::fromLatin1(kChildTiles), QString::fromLatin1(run.tiles));
        else
            env.remove(QString::fromLatin1(kChildTiles));
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--gtest_filter=RawToFile.WorkersAndTilesNeverChangeAFile")});
        ASSERT_TRUE(child.waitForFinished(240000));
        const QByteArray log = child.readAll();
        ASSERT_EQ(child.exitCode(), 0) << run.cores << " workers, tiles " << run.tiles << ":\n" << log.right(4000).toStdString();
        folders << folder;
    }
    for (size_t i = 0; i < cases.size(); ++i) {
        const QString name = QStringLiteral("case%1.%2").arg(i).arg(cases[i].jpeg ? "jpg" : "tif");
        QFile first(QDir(folders.first()).filePath(name));
        ASSERT_TRUE(first.open(QIODevice::ReadOnly)) << name.toStdString();
        const QByteArray reference = first.readAll();
        ASSERT_FALSE(reference.isEmpty());
        const Decoded decoded = cases[i].jpeg ? readJpegFile(first.fileName()) : readTiffFile(first.fileName());
        EXPECT_EQ(decoded.warnings + decoded.errors, 0) << name.toStdString();
        const int expectedWidth = int(std::floor(cases[i].width * cases[i].scale + 0.5));
        EXPECT_EQ(decoded.width, expectedWidth) << name.toStdString();
        for (int r = 1; r < folders.size(); ++r) {
            QFile other(QDir(folders[r]).filePath(name));
            ASSERT_TRUE(other.open(QIODevice::ReadOnly)) << name.toStdString();
            EXPECT_TRUE(other.readAll() == reference) << name.toStdString() << " differs in run " << r;
        }
    }
}
