// The DNG export of a reader's decoded sensor samples, read back by LibRaw
// (samples and colours per filter cell), by the program's TIFF parser
// (types and values) and under failures that must leave an old file whole.
#include "cameras/base/CameraReader.h"
#include "cameras/readers/CameraReaderFactory.h"
#include "cameras/base/DNGWriter.h"
#include "exif/ExifList.h"
#include "exif/Tiffer.h"
#include "tasks/threads/AutoUser.h"
#include "tasks/memory/MemoryManager.h"
#include "tasks/threads/ResourceManager.h"

#include "CameraTestSupport.h"

#include <libraw/libraw.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <memory>
#include <cstring>
#include <random>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

class PlainReader : public CameraReader
{
public:
    PlainReader() : CameraReader(BString()) {}
    const CameraEntry* cameras() override { return nullptr; }
};

quint16 sampleAt(int x, int y)
{
    return quint16((x * 37 + y * 101) % 16384);
}

TBufferedPointer<unsigned short> mosaic(int w, int h)
{
    TBufferedPointer<unsigned short> samples;
    samples.allocate(quint64(w) * quint64(h), 0);
    std::vector<unsigned short> all(size_t(w) * size_t(h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            all[size_t(y) * size_t(w) + size_t(x)] = sampleAt(x, y);
    samples.copy(all.data(), all.size());
    return samples;
}

QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

struct Entries {
    QMap<int, QByteArray> values; // host order
    QMap<int, int> types;
    QMap<int, QVariant> inlineValues;
};

Entries readIfd0(const QByteArray& bytes)
{
    Entries out;
    QBuffer device;
    device.setData(bytes);
    Tiffer tiffer(device, 0);
    Tiffer::IfdBase* ifd = tiffer.ifd(0);
    ifd->parse({}, true);
    for (auto it = ifd->tags.cbegin(); it != ifd->tags.cend(); ++it) {
        out.types.insert(it.key(), it.value()->type);
        out.inlineValues.insert(it.key(), it.value()->value);
        QByteArray data;
        if (it.key() != 273 && ifd->read(it.key(), data, true, 4096) > 0)
            out.values.insert(it.key(), data);
    }
    return out;
}

QVector<quint16> shorts(const QByteArray& hostOrder)
{
    QVector<quint16> out;
    for (int i = 0; i + 2 <= hostOrder.size(); i += 2) {
        quint16 v;
        std::memcpy(&v, hostOrder.constData() + i, 2);
        out.append(v);
    }
    return out;
}

// The four value bytes of the first directory's entry for `tag`, exactly as
// stored (no byte swapping): a SHORT pair fits there.
QByteArray entryBytes(const QByteArray& file, quint16 tag)
{
    const bool big = file.startsWith("MM");
    auto u16 = [&](int at) {
        const uchar a = uchar(file[at]), b = uchar(file[at + 1]);
        return big ? quint16(a << 8 | b) : quint16(b << 8 | a);
    };
    auto u32 = [&](int at) { return big ? quint32(u16(at)) << 16 | u16(at + 2) : quint32(u16(at + 2)) << 16 | u16(at); };
    const int ifd = int(u32(4));
    const int n = u16(ifd);
    for (int i = 0; i < n; ++i) {
        const int at = ifd + 2 + 12 * i;
        if (u16(at) == tag)
            return file.mid(at + 8, 4);
    }
    return QByteArray();
}

QVector<double> signedRationals(const QByteArray& data)
{
    QVector<double> out;
    for (int i = 0; i + 8 <= data.size(); i += 8) {
        qint32 words[2];
        std::memcpy(words, data.constData() + i, 8);
        out.append(words[1] ? double(words[0]) / words[1] : 0);
    }
    return out;
}

} // namespace

TEST(DngExport, LibRawReadsSamplesAndColoursInBothByteOrders)
{
    QTemporaryDir dir;
    struct Case {
        bool swap;
        int grx, gry;
        QByteArray pattern; // expected, row by row
    };
    const Case cases[] = {
        {false, 1, 0, QByteArray("\x00\x01\x01\x02", 4)}, // RGGB
        {true, 0, 0, QByteArray("\x01\x00\x02\x01", 4)},  // GRBG
        {false, 0, 1, QByteArray("\x02\x01\x01\x00", 4)}, // BGGR
    };
    const int w = 64, h = 48;
    const TBufferedPointer<unsigned short> samples = mosaic(w, h);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.swap ? "MM" : "II");
        PlainReader reader;
        reader.rawWidth = w;
        reader.rawHeight = h;
        reader.swapBytes = c.swap;
        reader.grx = c.grx;
        reader.gry = c.gry;
        reader.uniqueCameraModel = BString(QStringLiteral("Test Camera"));
        const QString path = dir.filePath(QStringLiteral("x.dng"));
        ASSERT_TRUE(DNGWriter::writeDngFile(reader, samples, path));
        const QByteArray bytes = fileBytes(path);
        EXPECT_EQ(bytes.left(2), QByteArray(c.swap ? "MM" : "II"));
        const Entries e = readIfd0(bytes);
        EXPECT_EQ(e.values.value(33422), c.pattern);
        EXPECT_EQ(e.types.value(33422), Tiffer::eByte);
        EXPECT_EQ(shorts(e.values.value(33421)), (QVector<quint16>{2, 2}));
        // The repeat dimensions as the file holds them, in its byte order.
        EXPECT_EQ(entryBytes(bytes, 33421), c.swap ? QByteArray("\x00\x02\x00\x02", 4)
                                                    : QByteArray("\x02\x00\x02\x00", 4));
        EXPECT_EQ(e.types.value(50721, -1), -1); // no matrices: no tags

        LibRaw raw;
        ASSERT_EQ(raw.open_file(QFile::encodeName(path).constData()), LIBRAW_SUCCESS);
        ASSERT_EQ(raw.unpack(), LIBRAW_SUCCESS);
        ASSERT_EQ(raw.imgdata.sizes.raw_width, w);
        ASSERT_EQ(raw.imgdata.sizes.raw_height, h);
        ASSERT_TRUE(raw.imgdata.rawdata.raw_image);
        int wrong = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                if (raw.imgdata.rawdata.raw_image[y * w + x] != sampleAt(x, y))
                    ++wrong;
        EXPECT_EQ(wrong, 0);
        EXPECT_EQ(raw.imgdata.color.maximum, 16383u);
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 2; ++x) {
                int colour = raw.COLOR(y, x);
                EXPECT_EQ(colour == 3 ? 1 : colour, int(c.pattern[y * 2 + x])) << y << "," << x;
            }
    }
}

// A 6 x 6 pattern in a big-endian file: the repeat dimensions stay 6 x 6
// (a swap in place would store 1536 x 1536 and readers would index the
// pattern far out of its bounds) and LibRaw reads the layout and every sample.
TEST(DngExport, BigEndianXTransReadsBackThroughLibRaw)
{
    static const char kXTrans[] = "\x01\x01\x00\x01\x01\x02"
                                  "\x01\x01\x02\x01\x01\x00"
                                  "\x02\x00\x01\x00\x02\x01"
                                  "\x01\x01\x02\x01\x01\x00"
                                  "\x01\x01\x00\x01\x01\x02"
                                  "\x00\x02\x01\x02\x00\x01";
    QTemporaryDir dir;
    const int w = 96, h = 60;
    for (bool swap : {true, false}) {
        SCOPED_TRACE(swap ? "MM" : "II");
        PlainReader reader;
        reader.rawWidth = w;
        reader.rawHeight = h;
        reader.swapBytes = swap;
        reader.cfaRepeatRows = reader.cfaRepeatCols = 6;
        reader.cfaPattern = QByteArray(kXTrans, 36);
        reader.uniqueCameraModel = BString(QStringLiteral("Test XTrans"));
        const QString path = dir.filePath(QStringLiteral("xtrans.dng"));
        ASSERT_TRUE(DNGWriter::writeDngFile(reader, mosaic(w, h), path));
        const QByteArray bytes = fileBytes(path);
        EXPECT_EQ(shorts(readIfd0(bytes).values.value(33421)), (QVector<quint16>{6, 6}));
        EXPECT_EQ(entryBytes(bytes, 33421), swap ? QByteArray("\x00\x06\x00\x06", 4)
                                                 : QByteArray("\x06\x00\x06\x00", 4));

        LibRaw raw;
        ASSERT_EQ(raw.open_file(QFile::encodeName(path).constData()), LIBRAW_SUCCESS);
        ASSERT_EQ(raw.unpack(), LIBRAW_SUCCESS);
        EXPECT_EQ(raw.imgdata.idata.filters, 9u);
        ASSERT_TRUE(raw.imgdata.rawdata.raw_image);
        ASSERT_EQ(raw.imgdata.sizes.raw_width, w);
        int wrong = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                wrong += raw.imgdata.rawdata.raw_image[y * w + x] != sampleAt(x, y);
        EXPECT_EQ(wrong, 0);
        int wrongColour = 0;
        for (int y = 0; y < 6; ++y)
            for (int x = 0; x < 6; ++x)
                wrongColour += raw.imgdata.idata.xtrans[y][x] != kXTrans[y * 6 + x];
        std::string layout;
        for (int y = 0; y < 6; ++y)
            for (int x = 0; x < 6; ++x)
                layout += char('0' + raw.imgdata.idata.xtrans[y][x]);
        EXPECT_EQ(wrongColour, 0) << layout;
    }
}

// Decoded samples carry the white-balance gains (up to gain x white); the
// file holds them divided out again, so none passes the WhiteLevel, and
// says the white balance as AsShotNeutral = 1 / gain. LibRaw reads every
// sample as the division gives it, in both byte orders.
TEST(DngExport, GainedSamplesAreStoredBelowTheWhiteLevelWithTheirNeutral)
{
    QTemporaryDir dir;
    const int w = 64, h = 48;
    const float gains[3] = {2.1f, 1.0f, 1.55f};
    // Gained sensor data: at or near white in every channel.
    std::vector<unsigned short> all(size_t(w) * size_t(h));
    const int colourAt[2][2] = {{0, 1}, {1, 2}}; // RGGB
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const float g = gains[colourAt[y & 1][x & 1]];
            const float level = float(16383 - (x * 131 + y * 17) % 9000);
            all[size_t(y) * size_t(w) + size_t(x)] = static_cast<unsigned short>(std::min(65535.0f, level * g));
        }
    TBufferedPointer<unsigned short> samples;
    samples.allocate(all.size(), 0);
    samples.copy(all.data(), all.size());
    for (bool swap : {false, true}) {
        SCOPED_TRACE(swap ? "MM" : "II");
        PlainReader reader;
        reader.rawWidth = w;
        reader.rawHeight = h;
        reader.swapBytes = swap;
        reader.grx = 1;
        reader.gry = 0;
        reader.multipliers[0] = gains[0];
        reader.multipliers[1] = reader.multipliers[2] = 1.0f;
        reader.multipliers[3] = gains[2];
        const QString path = dir.filePath(QStringLiteral("gained.dng"));
        ASSERT_TRUE(DNGWriter::writeDngFile(reader, samples, path));
        const Entries e = readIfd0(fileBytes(path));
        QVector<double> neutral;
        const QByteArray n = e.values.value(50728);
        for (int i = 0; i + 8 <= n.size(); i += 8) {
            quint32 words[2];
            std::memcpy(words, n.constData() + i, 8);
            neutral.append(double(words[0]) / words[1]);
        }
        ASSERT_EQ(neutral.size(), 3);
        EXPECT_NEAR(neutral[0], 1.0 / gains[0], 1e-6);
        EXPECT_NEAR(neutral[1], 1.0, 1e-9);
        EXPECT_NEAR(neutral[2], 1.0 / gains[2], 1e-6);

        LibRaw raw;
        ASSERT_EQ(raw.open_file(QFile::encodeName(path).constData()), LIBRAW_SUCCESS);
        ASSERT_EQ(raw.unpack(), LIBRAW_SUCCESS);
        const unsigned white = raw.imgdata.color.maximum;
        EXPECT_EQ(white, 16383u);
        int wrong = 0, above = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const quint16 stored = raw.imgdata.rawdata.raw_image[y * w + x];
                const int c = colourAt[y & 1][x & 1];
                const quint16 want = quint16(std::floor(all[size_t(y) * size_t(w) + size_t(x)] / double(gains[c]) + 0.5));
                wrong += stored != want;
                wrong += stored != DNGWriter::exportedSample(reader, c, all[size_t(y) * size_t(w) + size_t(x)]);
                above += stored > white;
            }
        EXPECT_EQ(wrong, 0);
        EXPECT_EQ(above, 0);
        // LibRaw's white balance from the neutral is the gains again.
        EXPECT_NEAR(raw.imgdata.color.cam_mul[0] / raw.imgdata.color.cam_mul[1], gains[0], 1e-3);
        EXPECT_NEAR(raw.imgdata.color.cam_mul[2] / raw.imgdata.color.cam_mul[1], gains[2], 1e-3);
    }
}

// A DNG master exported again keeps its own colour description: the
// reader that opens an export carries its camera name, matrices,
// illuminants and neutral into the next export.
TEST(DngExport, ExportOfADngMasterKeepsItsColourDescription)
{
    ExifList::buildFactoryDefaults();
    registerCameraReaders();
    QTemporaryDir dir;
    const int w = 64, h = 48;
    PlainReader first;
    first.rawWidth = w;
    first.rawHeight = h;
    first.grx = 1;
    first.gry = 0;
    first.uniqueCameraModel = BString(QStringLiteral("Maker Model One"));
    first.colorMatrix1Rows = first.colorMatrix1Cols = 3;
    first.colorMatrix1 = {0.6461f, -0.0907f, -0.0882f, -0.4300f, 1.2184f, 0.2378f, -0.0819f, 0.1944f, 0.5931f};
    first.calibrationIlluminant1 = 21;
    first.colorMatrix2Rows = first.colorMatrix2Cols = 3;
    first.colorMatrix2 = {0.6602f, -0.0841f, -0.0939f, -0.4472f, 1.2458f, 0.2247f, -0.0975f, 0.2039f, 0.6148f};
    first.calibrationIlluminant2 = 17;
    first.asShotNeutral[0] = 0.5f;
    first.asShotNeutral[2] = 0.625f;
    const QString master = dir.filePath(QStringLiteral("master.dng"));
    ASSERT_TRUE(DNGWriter::writeDngFile(first, mosaic(w, h), master));

    std::unique_ptr<CameraReader> reader(CameraReaderFactory::createCameraReader(BString(master)));
    ASSERT_NE(reader, nullptr);
    std::unique_ptr<ExifList> exif(reader->readExif());
    EXPECT_EQ(reader->uniqueCameraModel.toQString(), QStringLiteral("Maker Model One"));
    const QString again = dir.filePath(QStringLiteral("again.dng"));
    ASSERT_TRUE(DNGWriter::writeDngFile(*reader, mosaic(w, h), again));
    const Entries before = readIfd0(fileBytes(master));
    const Entries after = readIfd0(fileBytes(again));
    EXPECT_EQ(after.values.value(50708), before.values.value(50708));
    for (int tag : {50721, 50722}) {
        const QVector<double> a = signedRationals(after.values.value(tag));
        const QVector<double> b = signedRationals(before.values.value(tag));
        ASSERT_EQ(a.size(), 9) << tag;
        for (int i = 0; i < 9; ++i)
            EXPECT_NEAR(a[i], b[i], 1e-6) << tag << " " << i;
    }
    EXPECT_EQ(after.inlineValues.value(50778).toUInt(), 21u);
    EXPECT_EQ(after.inlineValues.value(50779).toUInt(), 17u);
    // The neutral: the file's, or the gains the decode applied divided out.
    QVector<double> neutral;
    const QByteArray n = after.values.value(50728);
    for (int i = 0; i + 8 <= n.size(); i += 8) {
        quint32 words[2];
        std::memcpy(words, n.constData() + i, 8);
        neutral.append(double(words[0]) / words[1]);
    }
    ASSERT_EQ(neutral.size(), 3);
    EXPECT_NEAR(neutral[0] / neutral[1], 0.5, 1e-4);
    EXPECT_NEAR(neutral[2] / neutral[1], 0.625, 1e-4);
}

// Swapped exports over random 16-bit samples, of sizes that end inside a
// vector and span several swap pieces: the strip holds every sample
// big-endian, both bytes in place.
TEST(DngExport, SwappedStripHoldsEverySampleBigEndian)
{
    QTemporaryDir dir;
    std::mt19937 random(43);
    struct Size {
        int w, h;
    };
    for (const Size size : {Size{13, 7}, Size{1031, 641}}) {
        SCOPED_TRACE(testing::Message() << size.w << " x " << size.h);
        const quint64 n = quint64(size.w) * quint64(size.h);
        std::vector<unsigned short> all(n);
        for (unsigned short& v : all)
            v = static_cast<unsigned short>(random());
        TBufferedPointer<unsigned short> samples;
        samples.allocate(n, 0);
        samples.copy(all.data(), all.size());
        PlainReader reader;
        reader.rawWidth = size.w;
        reader.rawHeight = size.h;
        reader.swapBytes = true;
        const QString path = dir.filePath(QStringLiteral("mm.dng"));
        ASSERT_TRUE(DNGWriter::writeDngFile(reader, samples, path));
        const QByteArray bytes = fileBytes(path);
        const Entries e = readIfd0(bytes);
        const qint64 offset = e.inlineValues.value(273).toLongLong();
        ASSERT_EQ(e.inlineValues.value(279).toLongLong(), qint64(n * 2));
        ASSERT_GT(offset, 0);
        ASSERT_LE(offset + qint64(n * 2), bytes.size());
        const auto* strip = reinterpret_cast<const uchar*>(bytes.constData() + offset);
        quint64 wrong = 0;
        for (quint64 i = 0; i < n; ++i)
            if (((strip[2 * i] << 8) | strip[2 * i + 1]) != all[i])
                ++wrong;
        EXPECT_EQ(wrong, 0u);
    }
}

TEST(DngExport, FieldsDefaultsMatricesAndSize)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("big.dng"));
    {
        // A large sensor: one strip of every sample.
        PlainReader reader;
        reader.rawWidth = 4000;
        reader.rawHeight = 3000;
        ASSERT_TRUE(DNGWriter::writeDngFile(reader, mosaic(4000, 3000), path));
        const QByteArray bytes = fileBytes(path);
        const Entries e = readIfd0(bytes);
        EXPECT_EQ(e.inlineValues.value(278).toUInt(), 3000u);
        EXPECT_EQ(e.inlineValues.value(279).toUInt(), 24000000u);
        EXPECT_EQ(e.values.value(50706), QByteArray("\x01\x01\x00\x00", 4));
        EXPECT_EQ(e.inlineValues.value(50778).toUInt(), 0u);
        EXPECT_EQ(e.inlineValues.value(50779).toUInt(), 0u);
        EXPECT_EQ(e.inlineValues.value(274).toUInt(), 1u);
        EXPECT_EQ(e.inlineValues.value(262).toUInt(), 32803u);
        EXPECT_EQ(e.inlineValues.value(258).toUInt(), 16u);
        EXPECT_EQ(e.types.value(50728), Tiffer::eRational);
        EXPECT_GE(bytes.size(), 24000000);
    }
    PlainReader canon;
    canon.rawWidth = 32;
    canon.rawHeight = 24;
    canon.orientation = 6;
    canon.dngVersion[1] = 3;
    canon.dngWhiteLevel = 15000;
    canon.calibrationIlluminant1 = 17;
    canon.calibrationIlluminant2 = 21;
    canon.colorMatrix1Rows = canon.colorMatrix1Cols = 3;
    canon.colorMatrix1 = {0.6461f, -0.0907f, -0.0882f, -0.4300f, 1.2184f, 0.2378f, -0.0819f, 0.1944f, 0.5931f};
    canon.colorMatrix2Rows = canon.colorMatrix2Cols = 3;
    canon.colorMatrix2 = {0.6602f, -0.0841f, -0.0939f, -0.4472f, 1.2458f, 0.2247f, -0.0975f, 0.2039f, 0.6148f};
    canon.asShotNeutral[0] = 0.5f;
    canon.asShotNeutral[2] = 0.625f;
    canon.cfaRepeatRows = canon.cfaRepeatCols = 2;
    canon.cfaPattern = QByteArray("\x02\x01\x01\x00", 4);
    ASSERT_TRUE(DNGWriter::writeDngFile(canon, mosaic(32, 24), path)); // replaces the big file
    const Entries e = readIfd0(fileBytes(path));
    EXPECT_EQ(e.inlineValues.value(274).toUInt(), 6u);
    EXPECT_EQ(e.values.value(50706), QByteArray("\x01\x03\x00\x00", 4));
    EXPECT_EQ(e.values.value(33422), canon.cfaPattern);
    EXPECT_EQ(e.inlineValues.value(50778).toUInt(), 17u);
    EXPECT_EQ(e.inlineValues.value(50779).toUInt(), 21u);
    for (int tag : {50721, 50722}) {
        EXPECT_EQ(e.types.value(tag), Tiffer::eSRational);
        const QVector<double> m = signedRationals(e.values.value(tag));
        const QVector<float>& want = tag == 50721 ? canon.colorMatrix1 : canon.colorMatrix2;
        ASSERT_EQ(m.size(), 9);
        for (int i = 0; i < 9; ++i)
            EXPECT_NEAR(m[i], want[i], 1e-6) << tag << " " << i;
    }
    LibRaw raw;
    ASSERT_EQ(raw.open_file(QFile::encodeName(path).constData()), LIBRAW_SUCCESS);
    EXPECT_EQ(raw.imgdata.color.maximum, 15000u);
    EXPECT_EQ(raw.imgdata.sizes.flip, 6);
    EXPECT_NEAR(raw.imgdata.color.dng_color[0].colormatrix[0][0], 0.6461f, 1e-4);
}

TEST(DngExport, FailuresLeaveTheOldFile)
{
    QTemporaryDir dir;
    PlainReader reader;
    reader.rawWidth = 200;
    reader.rawHeight = 100;
    const TBufferedPointer<unsigned short> samples = mosaic(200, 100);
    EXPECT_FALSE(DNGWriter::writeDngFile(reader, samples, dir.filePath(QStringLiteral("missing/x.dng"))));
    EXPECT_FALSE(DNGWriter::writeDngFile(reader, samples, QString()));
    reader.rawHeight = 101; // more than the samples hold
    EXPECT_FALSE(DNGWriter::writeDngFile(reader, samples, dir.filePath(QStringLiteral("short.dng"))));
    reader.rawHeight = 100;

    const QString old = dir.filePath(QStringLiteral("old.dng"));
    {
        QFile file(old);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("precious");
    }
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{8192, 8192};
        setrlimit(RLIMIT_FSIZE, &limit);
        _exit(DNGWriter::writeDngFile(reader, samples, old) ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_EQ(fileBytes(old), QByteArray("precious"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("old.dng")});
}

namespace {

// Stand-ins for the master's children as the library hands them over.
class FakeReaderAsset : public Asset
{
public:
    FakeReaderAsset() : Asset(BaseAssetPtr(), Asset::s_allocator) {}
    bool valid() override { return true; }
    TMReturnStatus run() override
    {
        waitList()->lock();
        waitList()->setError(0);
        return TMReturnStatus(TMReturnStatus::Done, waitList());
    }
    PlainReader reader;
};

// Sensor data decoded only when it is run, or failing with `error`.
class FakeRawAsset : public Asset
{
public:
    FakeRawAsset(int w, int h, int error) : Asset(BaseAssetPtr(), Asset::s_allocator), m_w(w), m_h(h), m_error(error) {}
    bool valid() override { return decoded.load(); }
    TMReturnStatus run() override
    {
        runs.fetch_add(1);
        if (m_error == 0) {
            samples = mosaic(m_w, m_h);
            decoded = true;
        }
        waitList()->lock();
        waitList()->setError(m_error);
        return TMReturnStatus(TMReturnStatus::Done, waitList());
    }
    TBufferedPointer<unsigned short> samples;
    std::atomic<bool> decoded{false};
    std::atomic<int> runs{0};

private:
    int m_w, m_h, m_error;
};

class FakeMaster : public FakeReaderAsset
{
public:
    AssetPtr<FakeReaderAsset> readerAsset{new FakeReaderAsset};
    AssetPtr<FakeRawAsset> rawAsset;
    bool hasReader = true;
};

void installFakeAccess()
{
    DNGWriter::MasterAccess access;
    access.readerAsset = [](Asset* master) {
        auto* m = static_cast<FakeMaster*>(master);
        return m->hasReader ? BaseAssetPtr(m->readerAsset.get()) : BaseAssetPtr();
    };
    access.reader = [](Asset* asset) -> CameraReader* { return &static_cast<FakeReaderAsset*>(asset)->reader; };
    access.rawData = [](Asset* master) { return BaseAssetPtr(static_cast<FakeMaster*>(master)->rawAsset.get()); };
    access.samples = [](Asset* asset) -> const TBufferedPointer<unsigned short>* {
        return &static_cast<FakeRawAsset*>(asset)->samples;
    };
    DNGWriter::setMasterAccess(access);
}

int runToEnd(Asset* asset)
{
    AutoUser user;
    return asset->waitBlock(user);
}

} // namespace

// The export task waits for the decode, then writes; each missing piece
// fails it with 1 and its log line, a failed decode too (not again and
// again).
TEST(DngExport, TaskWaitsForTheDecodeAndReportsFailures)
{
    if (!ResourceManager::cpu())
        new ResourceManager();
    MemoryManager::instance();
    installFakeAccess();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("task.dng"));

    AssetPtr<FakeMaster> master(new FakeMaster);
    master->readerAsset->reader.rawWidth = 40;
    master->readerAsset->reader.rawHeight = 30;
    master->readerAsset->reader.orientation = 8;
    master->rawAsset = AssetPtr<FakeRawAsset>(new FakeRawAsset(40, 30, 0));
    AssetPtr<DNGWriter> writer(new DNGWriter(BaseAssetPtr(master.get()), BString(path)));
    ASSERT_EQ(runToEnd(writer.get()), 0);
    EXPECT_EQ(master->rawAsset->runs.load(), 1);
    LibRaw raw;
    ASSERT_EQ(raw.open_file(QFile::encodeName(path).constData()), LIBRAW_SUCCESS);
    ASSERT_EQ(raw.unpack(), LIBRAW_SUCCESS);
    EXPECT_EQ(raw.imgdata.rawdata.raw_image[29 * 40 + 39], sampleAt(39, 29));
    EXPECT_EQ(raw.imgdata.sizes.flip, 5); // orientation 8 in LibRaw's terms

    struct Case {
        const char* name;
        bool path, master, reader, raw;
        int decodeError;
        const char* log;
    };
    const Case cases[] = {
        {"no path", false, true, true, true, 0, "DNGWriter::run() - no file name"},
        {"no master", true, false, true, true, 0, "DNGWriter::run() - no image master"},
        {"no reader", true, true, false, true, 0, "DNGWriter::run() - no camera reader"},
        {"no raw data", true, true, true, false, 0, "DNGWriter::run() - unable to get uncompressed raw data"},
        {"decode fails", true, true, true, true, 1014, "DNGWriter::run() - the master's data failed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AssetPtr<FakeMaster> m(new FakeMaster);
        m->readerAsset->reader.rawWidth = 40;
        m->readerAsset->reader.rawHeight = 30;
        m->hasReader = c.reader;
        if (c.raw)
            m->rawAsset = AssetPtr<FakeRawAsset>(new FakeRawAsset(40, 30, c.decodeError));
        const QString failed = dir.filePath(QStringLiteral("failed.dng"));
        AssetPtr<DNGWriter> w(new DNGWriter(c.master ? BaseAssetPtr(m.get()) : BaseAssetPtr(),
                                            BString(c.path ? failed : QString())));
        cameratest::DebugLines log;
        EXPECT_EQ(runToEnd(w.get()), 1);
        EXPECT_TRUE(log.contains(QString::fromLatin1(c.log)));
        EXPECT_FALSE(QFile::exists(failed));
        if (c.decodeError) {
            EXPECT_EQ(m->rawAsset->runs.load(), 1);
        }
    }
}
