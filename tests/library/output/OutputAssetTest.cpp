// Output assets over real tile stacks: the turned scanlines (read back from
// 16-bit TIFF files with libtiff, exact), JPEG geometry, sampling and
// markers (libjpeg), the metadata exiftool finds, the writer's collision
// rule, and failures that must leave no file and the old file intact.
#include "../OutputTestSupport.h"
#include "common/TestSupport.h"

#include "cameras/jpeg/CBufferedJpegCompressor.h"
#include "color/WorkingSpaceProfiles.h"
#include "core/base/BError.h"
#include "exif/ExifList.h"
#include "exif/Tiffer.h"
#include "library/output/JpegOutputAsset.h"
#include "library/output/OutputWriterAsset.h"
#include "library/output/TiffOutputAsset.h"
#include "options/OptionList.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <random>
#include <cstdio>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include <jpeglib.h>
#include <tiffio.h>

using namespace outputtest;

namespace {

struct OutputAssetDecoded {
    int width = 0;
    int height = 0;
    int bits = 0;
    QVector<quint16> samples; // 3 per pixel, row after row
    int hSampling = 0;
    QList<int> markers; // APPn segments in order (0xE0..0xEF)
    QByteArray exifSegment;
};

OutputAssetDecoded readTiff(const QString& path)
{
    OutputAssetDecoded d;
    TIFF* tif = TIFFOpen(QFile::encodeName(path).constData(), "r");
    if (!tif) {
        ADD_FAILURE() << "libtiff cannot open " << path.toStdString();
        return d;
    }
    uint32_t w = 0, h = 0;
    uint16_t bits = 0, spp = 0;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &w);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &h);
    TIFFGetField(tif, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetField(tif, TIFFTAG_SAMPLESPERPIXEL, &spp);
    EXPECT_EQ(spp, 3);
    d.width = int(w);
    d.height = int(h);
    d.bits = bits;
    QByteArray row(int(TIFFScanlineSize(tif)), '\0');
    for (uint32_t y = 0; y < h; ++y) {
        EXPECT_EQ(TIFFReadScanline(tif, row.data(), y, 0), 1);
        for (uint32_t i = 0; i < w * 3; ++i)
            d.samples.append(bits == 16 ? reinterpret_cast<const quint16*>(row.constData())[i]
                                        : quint16(uchar(row[int(i)])));
    }
    TIFFClose(tif);
    return d;
}

OutputAssetDecoded readJpeg(const QByteArray& bytes)
{
    OutputAssetDecoded d;
    jpeg_decompress_struct r{};
    jpeg_error_mgr errors{};
    r.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&r);
    for (int m = 0; m < 16; ++m)
        jpeg_save_markers(&r, JPEG_APP0 + m, 0xFFFF);
    jpeg_mem_src(&r, reinterpret_cast<const unsigned char*>(bytes.constData()), unsigned(bytes.size()));
    if (jpeg_read_header(&r, TRUE) != JPEG_HEADER_OK) {
        ADD_FAILURE() << "not a JPEG";
        jpeg_destroy_decompress(&r);
        return d;
    }
    for (jpeg_saved_marker_ptr m = r.marker_list; m; m = m->next) {
        d.markers.append(m->marker);
        if (m->marker == JPEG_APP0 + 1 && m->data_length > 6 && std::memcmp(m->data, "Exif\0\0", 6) == 0)
            d.exifSegment = QByteArray(reinterpret_cast<const char*>(m->data), int(m->data_length));
    }
    d.hSampling = r.comp_info[0].h_samp_factor;
    jpeg_start_decompress(&r);
    d.width = int(r.output_width);
    d.height = int(r.output_height);
    d.bits = 8;
    QByteArray row(d.width * 3, '\0');
    while (r.output_scanline < r.output_height) {
        JSAMPROW rows[1] = {reinterpret_cast<JSAMPROW>(row.data())};
        jpeg_read_scanlines(&r, rows, 1);
        for (char c : row)
            d.samples.append(quint16(uchar(c)));
    }
    jpeg_finish_decompress(&r);
    jpeg_destroy_decompress(&r);
    return d;
}

// The sample an output pixel must carry: output (i, j) of the quarter turn
// is source (x, y), and the tile's form decides how samples convert.
quint16 expected(const PatternStage& stage, int code, int i, int j, int c, bool out16)
{
    const int w = stage.sourceSize.width();
    const int h = stage.sourceSize.height();
    int x = j, y = i;
    switch (code) {
    case 1:
        x = w - 1 - i;
        y = j;
        break;
    case 2:
        x = w - 1 - j;
        y = h - 1 - i;
        break;
    case 3:
        x = i;
        y = h - 1 - j;
        break;
    default:
        break;
    }
    const quint16 v = stage.valueAt(x, y, stage.channels == 1 ? 0 : c);
    if (stage.bytesPerChannel == 2)
        return out16 ? v : quint16(v >> 8);
    return out16 ? quint16(v << 8) : v;
}

template <typename Output>
AssetPtr<Output> makeOutput(PatternImage& image, const QString& path, int code)
{
    AssetPtr<Output> output(new Output(BaseAssetPtr()));
    output->setImage(image.stack);
    output->outputPath = BString(path);
    output->orientation = code;
    return output;
}

std::unique_ptr<QBuffer> tifftestDevice(const QByteArray& bytes)
{
    auto device = std::make_unique<QBuffer>();
    device->setData(bytes);
    return device;
}

QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QStringList visibleFiles(const QTemporaryDir& dir)
{
    return QDir(dir.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

// exiftool's report of one file (-G1 -n -j), with its warnings.
QJsonObject exiftool(const QString& path)
{
    QProcess process;
    process.start(QStringLiteral("exiftool"),
                  {QStringLiteral("-j"), QStringLiteral("-n"), QStringLiteral("-G1"), QStringLiteral("-a"), path});
    if (!process.waitForFinished(60000))
        return QJsonObject();
    return QJsonDocument::fromJson(process.readAllStandardOutput()).array().at(0).toObject();
}

class OutputAssets : public ::testing::Test
{
protected:
    void SetUp() override { prepare(); }
    QTemporaryDir dir;
};

} // namespace

// Every turn of a 100 x 300 image in 64-pixel tiles, from every tile form,
// written as 16-bit TIFF and read back: each line is the turned source.
TEST_F(OutputAssets, TurnedLinesEqualTheSourceForEveryTileForm)
{
    struct Form {
        int channels;
        int bytes;
        bool planar;
        bool out16;
    };
    const Form forms[] = {{3, 2, true, true},  {3, 2, false, true}, {1, 2, true, true},
                          {1, 1, true, true},  {3, 1, false, true}, {3, 2, true, false}};
    for (const Form& form : forms) {
        for (int code = 0; code < 4; ++code) {
            SCOPED_TRACE(testing::Message() << form.channels << " channels, " << form.bytes * 8 << " bits, "
                                            << (form.planar ? "planar" : "interleaved") << ", out "
                                            << (form.out16 ? 16 : 8) << ", code " << code);
            PatternImage image(QSize(100, 300));
            image.stage.channels = form.channels;
            image.stage.bytesPerChannel = form.bytes;
            image.stage.planar = form.planar;
            const QString path = dir.filePath(QStringLiteral("t%1.tif").arg(code));
            auto output = makeOutput<TiffOutputAsset>(image, path, code);
            output->sixteenBits = form.out16;
            output->overwriteAllowed = true;
            ASSERT_EQ(runToEnd(output.get()), 0);
            const OutputAssetDecoded d = readTiff(path);
            const bool turned = code == 1 || code == 3;
            ASSERT_EQ(d.width, turned ? 300 : 100);
            ASSERT_EQ(d.height, turned ? 100 : 300);
            ASSERT_EQ(d.bits, form.out16 ? 16 : 8);
            int wrong = 0;
            for (int i = 0; i < d.height && wrong < 5; ++i)
                for (int j = 0; j < d.width && wrong < 5; ++j)
                    for (int c = 0; c < 3; ++c) {
                        const quint16 want = expected(image.stage, code, i, j, c, form.out16);
                        const quint16 got = d.samples[(i * d.width + j) * 3 + c];
                        if (got != want && ++wrong <= 5)
                            ADD_FAILURE() << "line " << i << " pixel " << j << " channel " << c << ": " << got
                                          << " != " << want;
                    }
        }
    }
}

// Seeded random sizes, turns and sample forms: band ends, partial tiles and
// line ends fall anywhere, and every line still equals the turned source.
TEST_F(OutputAssets, RandomSizesAndTurnsKeepEveryLine)
{
    std::mt19937 random(20261217);
    for (int round = 0; round < 10; ++round) {
        const QSize size(1 + int(random() % 260), 1 + int(random() % 260));
        const int code = int(random() % 4);
        const bool out16 = random() % 2 == 0;
        const bool planar = random() % 3 != 0;
        SCOPED_TRACE(testing::Message() << size.width() << " x " << size.height() << ", code " << code << ", out "
                                        << (out16 ? 16 : 8) << (planar ? ", planar" : ", interleaved"));
        PatternImage image(size);
        image.stage.planar = planar;
        const QString path = dir.filePath(QStringLiteral("r.tif"));
        auto output = makeOutput<TiffOutputAsset>(image, path, code);
        output->sixteenBits = out16;
        output->overwriteAllowed = true;
        ASSERT_EQ(runToEnd(output.get()), 0);
        const OutputAssetDecoded d = readTiff(path);
        const bool turned = code == 1 || code == 3;
        ASSERT_EQ(d.width, turned ? size.height() : size.width());
        ASSERT_EQ(d.height, turned ? size.width() : size.height());
        int wrong = 0;
        for (int i = 0; i < d.height; ++i)
            for (int j = 0; j < d.width; ++j)
                for (int c = 0; c < 3; ++c)
                    if (d.samples[(i * d.width + j) * 3 + c] != expected(image.stage, code, i, j, c, out16)
                        && ++wrong <= 5)
                        ADD_FAILURE() << "line " << i << " pixel " << j << " channel " << c;
    }
}

TEST_F(OutputAssets, JpegGeometrySamplingAndPixels)
{
    struct Case {
        int code;
        int quality;
        int hSampling;
    };
    for (const Case& c : {Case{0, 85, 1}, Case{1, 84, 2}, Case{2, 95, 1}, Case{3, 60, 2}}) {
        SCOPED_TRACE(testing::Message() << "code " << c.code << " quality " << c.quality);
        PatternImage image(QSize(200, 130));
        image.stage.smooth = true;
        auto output = makeOutput<JpegOutputAsset>(image, QString(), c.code);
        output->quality = c.quality;
        ASSERT_EQ(runToEnd(output.get()), 0);
        const OutputAssetDecoded d = readJpeg(output->data());
        const bool turned = c.code == 1 || c.code == 3;
        EXPECT_EQ(d.width, turned ? 130 : 200);
        EXPECT_EQ(d.height, turned ? 200 : 130);
        EXPECT_EQ(d.hSampling, c.hSampling);
        // No EXIF list: the JFIF segment alone, libjpeg's default density.
        EXPECT_EQ(output->data().left(4), QByteArray("\xFF\xD8\xFF\xE0", 4));
        EXPECT_EQ(d.markers, QList<int>{JPEG_APP0});
        // A smooth picture survives encoding within a few levels.
        int worst = 0;
        for (int i = 0; i < d.height; ++i)
            for (int j = 0; j < d.width; ++j)
                for (int k = 0; k < 3; ++k)
                    worst = std::max(worst, std::abs(int(d.samples[(i * d.width + j) * 3 + k])
                                                     - int(expected(image.stage, c.code, i, j, k, false))));
        EXPECT_LE(worst, c.quality >= 85 ? 6 : 12);
    }
}

// libjpeg's own encoding of 8-bit RGB lines with the settings the output
// takes for a quality.
QByteArray referenceJpeg(const PatternStage& stage, int code, int quality)
{
    const bool turned = code == 1 || code == 3;
    const int width = turned ? stage.sourceSize.height() : stage.sourceSize.width();
    const int height = turned ? stage.sourceSize.width() : stage.sourceSize.height();
    std::vector<quint8> pixels(size_t(width) * size_t(height) * 3);
    for (int i = 0; i < height; ++i)
        for (int j = 0; j < width; ++j)
            for (int k = 0; k < 3; ++k)
                pixels[(size_t(i) * size_t(width) + size_t(j)) * 3 + size_t(k)] =
                    quint8(expected(stage, code, i, j, k, false));
    return testsupport::encodeJpeg(width, height, 3, JCS_RGB, pixels, quality, [quality](jpeg_compress_struct& c) {
        c.dct_method = quality >= 96 ? JDCT_ISLOW : JDCT_IFAST;
        if (quality >= 85)
            c.comp_info[0].h_samp_factor = c.comp_info[0].v_samp_factor = 1;
    });
}

// Seeded random sizes, turns and tile forms through the JPEG output, at full
// chroma (quality 100, near lossless, on the busy pattern) and halved chroma
// (quality 84, on the smooth one): the decoded pixels stay within a few
// levels of libjpeg's own encoding of the same 8-bit lines (which drop the
// fraction the output rounds), blocks at the right and bottom edges
// included.
TEST_F(OutputAssets, JpegMatchesLibjpegOnTheSameLines)
{
    struct Form {
        int channels;
        int bytes;
        bool planar;
    };
    const Form forms[] = {{3, 2, true}, {3, 2, false}, {1, 2, true}, {3, 1, false}, {1, 1, true}};
    std::mt19937 random(43084);
    for (int round = 0; round < 24; ++round) {
        // Mostly the pipe's own form, planar 16-bit samples.
        const Form& form = round % 3 == 0 ? forms[1 + random() % 4] : forms[0];
        const QSize size(1 + int(random() % 150), 1 + int(random() % 150));
        const int code = int(random() % 4);
        const bool full = round % 2 == 0;
        const int quality = full ? 100 : 84;
        SCOPED_TRACE(testing::Message() << size.width() << " x " << size.height() << ", code " << code
                                        << ", quality " << quality << ", " << form.channels << " channels of "
                                        << form.bytes * 8 << " bits" << (form.planar ? ", planar" : ""));
        PatternImage image(size);
        image.stage.channels = form.channels;
        image.stage.bytesPerChannel = form.bytes;
        image.stage.planar = form.planar;
        image.stage.smooth = !full;
        auto output = makeOutput<JpegOutputAsset>(image, QString(), code);
        output->quality = quality;
        ASSERT_EQ(runToEnd(output.get()), 0);
        const OutputAssetDecoded got = readJpeg(output->data());
        const OutputAssetDecoded want = readJpeg(referenceJpeg(image.stage, code, quality));
        ASSERT_EQ(got.width, want.width);
        ASSERT_EQ(got.height, want.height);
        ASSERT_EQ(got.hSampling, full ? 1 : 2);
        int worst = 0;
        for (int i = 0; i < got.samples.size(); ++i)
            worst = std::max(worst, std::abs(int(got.samples[i]) - int(want.samples[i])));
        EXPECT_LE(worst, full ? 3 : 6);
    }
}

// With EXIF, settings and every embed flag, the JPEG carries its segments
// in order and the TIFF its tags; exiftool reads the same values from both.
TEST_F(OutputAssets, MetadataReadBackByExiftool)
{
    PatternImage image(QSize(96, 64));
    QTemporaryDir profiles;
    ASSERT_TRUE(WorkingSpaceProfiles::write(profiles.path()));
    AssetPtr<FakeExifAsset> exif(new FakeExifAsset);
    exif->list.setString(ExifList::kTIFFTAG_MAKE, 0, QStringLiteral("Maker"), false);
    exif->list.setString(ExifList::kTIFFTAG_MODEL, 0, QStringLiteral("Model 7"), false);
    exif->list.setDouble(ExifList::kTIFFTAG_FNUMBER, 0, 2.8, false);
    exif->list.setString(ExifList::kTIFFTAG_FNUMBERRAT, 0, QStringLiteral("28/10"), false);
    AssetPtr<SettingsAsset> settings = settingsAsset();
    OptionList* options = baseOptions(settings);
    ASSERT_TRUE(options);
    options->setString(QStringLiteral("rights"), 0, QStringLiteral("x-default|(c) Someone"));
    options->setString(QStringLiteral("City"), 0, QStringLiteral("Berlin"));
    options->setString(QStringLiteral("description"), 0, QStringLiteral("x-default|A caption"));
    options->setInt(QStringLiteral("colormode"), 0, 1);

    const QString jpegPath = dir.filePath(QStringLiteral("m.jpg"));
    const QString tiffPath = dir.filePath(QStringLiteral("m.tif"));
    for (const QString& path : {jpegPath, tiffPath}) {
        AssetPtr<OutputAsset> output;
        if (path == jpegPath)
            output = makeOutput<JpegOutputAsset>(image, path, 0);
        else
            output = makeOutput<TiffOutputAsset>(image, path, 0);
        output->setExifAsset(BaseAssetPtr(exif.get()));
        output->setSettingsAsset(settings);
        output->dpi = 300;
        output->embedProfile = output->embedExif = output->embedXMP = output->embedIPTC = true;
        output->outputProfilePath = BString(profiles.filePath(QStringLiteral("srgb.icm")));
        ASSERT_EQ(runToEnd(output.get()), 0) << path.toStdString();
        EXPECT_EQ(output->writtenPath.toQString(), path);
    }

    const OutputAssetDecoded jpeg = readJpeg(fileBytes(jpegPath));
    EXPECT_EQ(jpeg.markers, (QList<int>{JPEG_APP0 + 1, JPEG_APP0 + 1, JPEG_APP0 + 2, JPEG_APP0 + 13}));
    ASSERT_FALSE(jpeg.exifSegment.isEmpty());
    const QByteArray file = fileBytes(jpegPath);
    EXPECT_EQ(file.mid(2, 2), QByteArray("\xFF\xE1", 2));
    EXPECT_EQ(int(uchar(file[4])) << 8 | uchar(file[5]), jpeg.exifSegment.size() + 2);
    EXPECT_EQ(jpeg.exifSegment.mid(6, 2), QByteArray("MM"));

    for (const QString& path : {jpegPath, tiffPath}) {
        SCOPED_TRACE(path.toStdString());
        const QJsonObject r = exiftool(path);
        ASSERT_FALSE(r.isEmpty());
        EXPECT_FALSE(r.contains(QStringLiteral("ExifTool:Warning")))
            << r.value(QStringLiteral("ExifTool:Warning")).toString().toStdString();
        EXPECT_EQ(r.value(QStringLiteral("IFD0:Make")).toString(), QStringLiteral("Maker"));
        EXPECT_EQ(r.value(QStringLiteral("IFD0:Model")).toString(), QStringLiteral("Model 7"));
        EXPECT_EQ(r.value(QStringLiteral("IFD0:XResolution")).toDouble(), 300);
        EXPECT_EQ(r.value(QStringLiteral("IFD0:Copyright")).toString(), QStringLiteral("(c) Someone"));
        EXPECT_DOUBLE_EQ(r.value(QStringLiteral("ExifIFD:FNumber")).toDouble(), 2.8);
        EXPECT_EQ(r.value(QStringLiteral("IFD0:ImageDescription")).toString(), QStringLiteral("A caption"));
        EXPECT_EQ(r.value(QStringLiteral("IPTC:City")).toString(), QStringLiteral("Berlin"));
        EXPECT_EQ(r.value(QStringLiteral("XMP-photoshop:City")).toString(), QStringLiteral("Berlin"));
        EXPECT_EQ(r.value(QStringLiteral("ICC-header:ColorSpaceData")).toString(), QStringLiteral("RGB "));
    }
    EXPECT_FALSE(exiftool(tiffPath).contains(QStringLiteral("IFD0:Software")));
    EXPECT_TRUE(exiftool(jpegPath).value(QStringLiteral("IFD0:Software")).toString().startsWith(QStringLiteral("ZandrelPro")));
}

TEST_F(OutputAssets, CollisionRuleAndRacingWriters)
{
    PatternImage image(QSize(70, 40));
    const QString path = dir.filePath(QStringLiteral("photo.jpg"));
    {
        QFile old(path);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("old");
    }
    auto first = makeOutput<JpegOutputAsset>(image, path, 0);
    ASSERT_EQ(runToEnd(first.get()), 0);
    EXPECT_EQ(first->writtenPath.toQString(), dir.filePath(QStringLiteral("photo_1.jpg")));
    EXPECT_EQ(first->outputPath.toQString(), first->writtenPath.toQString());
    EXPECT_EQ(fileBytes(path), QByteArray("old"));
    EXPECT_EQ(readJpeg(fileBytes(first->writtenPath.toQString())).width, 70);
    EXPECT_EQ(QFile(first->writtenPath.toQString()).permissions() & QFileDevice::ReadOther,
              QFile(path).permissions() & QFileDevice::ReadOther); // a new file's usual mode

    auto over = makeOutput<TiffOutputAsset>(image, path, 0);
    over->overwriteAllowed = true;
    ASSERT_EQ(runToEnd(over.get()), 0);
    EXPECT_EQ(readTiff(path).width, 70);

    // Writers racing for one free name end with one file each.
    const QString race = dir.filePath(QStringLiteral("race.tif"));
    std::vector<AssetPtr<OutputAsset>> outputs;
    for (int i = 0; i < 4; ++i) {
        if (i % 2)
            outputs.push_back(makeOutput<JpegOutputAsset>(image, race, 0));
        else
            outputs.push_back(makeOutput<TiffOutputAsset>(image, race, 0));
    }
    std::vector<std::unique_ptr<QThread>> threads;
    std::atomic<int> failures{0};
    for (auto& output : outputs)
        threads.emplace_back(QThread::create([&output, &failures] {
            if (runToEnd(output.get()) != 0)
                failures.fetch_add(1);
        }));
    for (auto& t : threads)
        t->start();
    for (auto& t : threads)
        t->wait();
    EXPECT_EQ(failures.load(), 0);
    QSet<QString> names;
    for (auto& output : outputs)
        names.insert(output->writtenPath.toQString());
    EXPECT_EQ(names.size(), 4);
    for (const QString& name : names)
        EXPECT_TRUE(QFile::exists(name)) << name.toStdString();
    EXPECT_EQ(visibleFiles(dir).filter(QStringLiteral(".race")).size(), 0); // no temporary left
}

TEST_F(OutputAssets, FailuresLeaveNoFile)
{
    // A tile whose stage fails fails the output with the tile's code.
    {
        PatternImage image(QSize(150, 150));
        image.stage.before = [](StackTile& tile) {
            if (tile.column() == 1 && tile.row() == 1)
                throw BError(QStringLiteral("broken stage"), BError::eCorruptData, QString(), 0);
        };
        auto output = makeOutput<TiffOutputAsset>(image, dir.filePath(QStringLiteral("bad.tif")), 0);
        EXPECT_EQ(runToEnd(output.get()), int(StackTile::eFailed));
        EXPECT_FALSE(output->valid());
    }
    // A stale tile is rendered again and the output goes on.
    {
        std::atomic<int> stale{1};
        PatternImage image(QSize(150, 150));
        image.stage.before = [&stale](StackTile& tile) {
            if (tile.column() == 0 && tile.row() == 2 && stale.fetch_sub(1) > 0)
                throw BError(QStringLiteral("stale"), BError::eType(1032), QString(), 0);
        };
        auto output = makeOutput<TiffOutputAsset>(image, dir.filePath(QStringLiteral("stale.tif")), 0);
        EXPECT_EQ(runToEnd(output.get()), 0);
        EXPECT_EQ(readTiff(output->writtenPath.toQString()).height, 150);
        QFile::remove(output->writtenPath.toQString());
    }
    PatternImage image(QSize(300, 200));
    // No image, a folder that does not exist.
    {
        AssetPtr<JpegOutputAsset> none(new JpegOutputAsset(BaseAssetPtr()));
        EXPECT_EQ(runToEnd(none.get()), 1003);
        auto lost = makeOutput<TiffOutputAsset>(image, dir.filePath(QStringLiteral("missing/x.tif")), 0);
        EXPECT_EQ(runToEnd(lost.get()), 1);
        auto lostJpeg = makeOutput<JpegOutputAsset>(image, dir.filePath(QStringLiteral("missing/x.jpg")), 0);
        EXPECT_EQ(runToEnd(lostJpeg.get()), 1);
    }
    // The destination refuses a chunk in the middle of the scan.
    {
        PatternImage noisy(QSize(1400, 1000));
        auto output = makeOutput<JpegOutputAsset>(noisy, dir.filePath(QStringLiteral("chunk.jpg")), 0);
        output->quality = 100;
        CBufferedJpegCompressor::s_chunksBeforeFailure = 1;
        EXPECT_EQ(runToEnd(output.get()), 1);
        CBufferedJpegCompressor::s_chunksBeforeFailure = -1;
        EXPECT_EQ(output->size(), 0);
    }
    EXPECT_EQ(visibleFiles(dir), QStringList{});

    // Writers in a child whose files may not grow past 4 KiB: a JPEG of
    // the encoded bytes, then a TIFF; each fails, the old file stays.
    const QString old = dir.filePath(QStringLiteral("keep.jpg"));
    {
        QFile file(old);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("precious");
    }
    auto jpeg = makeOutput<JpegOutputAsset>(image, QString(), 0);
    jpeg->quality = 100;
    ASSERT_EQ(runToEnd(jpeg.get()), 0);
    ASSERT_GT(jpeg->size(), 4096);
    auto tiff = makeOutput<TiffOutputAsset>(image, old, 0);
    tiff->overwriteAllowed = true;
    jpeg->outputPath = BString(old);
    jpeg->overwriteAllowed = true;
    for (int which = 0; which < 2; ++which) {
        SCOPED_TRACE(which ? "TIFF" : "JPEG");
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            std::signal(SIGXFSZ, SIG_IGN);
            const rlimit limit{4096, 4096};
            setrlimit(RLIMIT_FSIZE, &limit);
            int code = 99;
            if (which == 0) {
                AssetPtr<OutputWriterAsset> writer(new OutputWriterAsset(AssetPtr<OutputAsset>(jpeg.get())));
                writer->run();
                code = writer->waitList()->error();
            } else {
                tiff->run();
                code = tiff->waitList()->error();
            }
            _exit(code);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 1);
        EXPECT_EQ(fileBytes(old), QByteArray("precious"));
        EXPECT_EQ(visibleFiles(dir), QStringList{QStringLiteral("keep.jpg")});
    }
}

// Which segments a JPEG carries as flags, DPI and metadata vary.
TEST_F(OutputAssets, JpegSegmentsFollowFlagsAndLimits)
{
    PatternImage image(QSize(40, 30));
    struct Case {
        const char* name;
        int dpi;
        bool flags;
        const char* rights;
        int description; // characters
        QList<int> markers;
        QList<int> ifd0Tags;
    };
    const Case cases[] = {
        // Every Exif segment names where its chroma samples sit (531).
        {"flags clear, DPI", 72, false, nullptr, 0, {JPEG_APP0 + 1}, {282, 283, 296, 531}},
        {"flags clear", 0, false, nullptr, 0, {JPEG_APP0 + 1}, {531}},
        // The caption and the clock's date go into the first directory; a
        // blank copyright nowhere.
        {"blank rights", 0, true, "x-default|   ", 10, {JPEG_APP0 + 1, JPEG_APP0 + 1, JPEG_APP0 + 13},
         {270, 271, 305, 306, 531, 34665}},
        // The caption makes both the Exif segment and the XMP packet too
        // large for one segment: both are left out, the IPTC caption is cut.
        {"segments too large", 0, true, "me", 70000, {JPEG_APP0 + 13}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AssetPtr<FakeExifAsset> exif(new FakeExifAsset);
        exif->list.setString(ExifList::kTIFFTAG_MAKE, 0, QStringLiteral("Maker"), false);
        AssetPtr<SettingsAsset> settings = settingsAsset();
        if (c.rights)
            baseOptions(settings)->setString(QStringLiteral("rights"), 0, QString::fromLatin1(c.rights));
        if (c.description)
            baseOptions(settings)->setString(QStringLiteral("description"), 0, QString(c.description, QLatin1Char('d')));
        auto output = makeOutput<JpegOutputAsset>(image, QString(), 0);
        output->setExifAsset(BaseAssetPtr(exif.get()));
        output->setSettingsAsset(settings);
        output->dpi = c.dpi;
        output->embedExif = output->embedXMP = output->embedIPTC = output->embedCopyright = c.flags;
        ASSERT_EQ(runToEnd(output.get()), 0);
        const OutputAssetDecoded d = readJpeg(output->data());
        EXPECT_EQ(d.markers, c.markers);
        if (!c.markers.contains(JPEG_APP0 + 1))
            continue;
        ASSERT_EQ(d.exifSegment.left(6), QByteArray("Exif\0\0", 6));
        auto device = tifftestDevice(d.exifSegment.mid(6));
        Tiffer tiffer(*device, 0);
        Tiffer::IfdBase* ifd0 = tiffer.ifd(0);
        ASSERT_TRUE(ifd0);
        ifd0->parse({}, true);
        QList<int> tags;
        for (unsigned short tag : ifd0->tags.keys())
            tags.append(tag);
        QList<int> want = c.ifd0Tags;
        std::sort(want.begin(), want.end());
        EXPECT_EQ(tags, want);
    }
}

// Every tile is asked for at once, ranked in output order: the ranks of a
// turn are a permutation of the tiles, the first band's tiles first; when
// the output is done no tile keeps it as a dependent.
TEST_F(OutputAssets, TilesAreRankedInOutputOrder)
{
    for (int code = 0; code < 4; ++code) {
        SCOPED_TRACE(code);
        // Declared first: tiles still rendering while the image goes read it.
        std::atomic<bool> held{true};
        PatternImage image(QSize(100, 300)); // 2 tile columns, 5 tile rows
        image.stage.before = [&held](StackTile&) {
            while (held.load())
                QThread::msleep(1);
        };
        auto output = makeOutput<JpegOutputAsset>(image, QString(), code);
        std::atomic<int> result{-1};
        std::unique_ptr<QThread> waiter(QThread::create([&] { result = runToEnd(output.get()); }));
        waiter->start();
        const QList<AssetPtr<StackTile>> tiles = image.stack->tilesIn(QRect(0, 0, 100, 300));
        const bool registered = tasktest::waitUntil([&] {
            for (const AssetPtr<StackTile>& tile : tiles)
                if (!tile->dependents().contains(output.get()))
                    return false;
            return true;
        });
        QMap<int, QPoint> byRank;
        for (const AssetPtr<StackTile>& tile : tiles)
            byRank.insert(-1000 - tile->dependents().value(output.get()), QPoint(tile->column(), tile->row()));
        held = false;
        waiter->wait();
        ASSERT_TRUE(registered);
        ASSERT_EQ(tiles.size(), 10);
        EXPECT_EQ(byRank.keys(), (QList<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
        const QPoint first = byRank.value(0);
        const QPoint firstOf[] = {QPoint(0, 0), QPoint(1, 0), QPoint(1, 4), QPoint(0, 4)};
        EXPECT_EQ(first, firstOf[code]);
        ASSERT_EQ(result.load(), 0);
        for (const AssetPtr<StackTile>& tile : tiles)
            EXPECT_FALSE(tile->dependents().contains(output.get()));
    }
}
