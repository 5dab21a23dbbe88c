// The DNG export of a reader's decoded sensor samples, read back by LibRaw
// (samples and colours per filter cell), by the program's TIFF parser
// (types and values) and under failures that must leave an old file whole.
#include "cameras/CameraReader.h"
#include "cameras/DNGWriter.h"
#include "exif/Tiffer.h"
#include "tasks/AutoUser.h"
#include "tasks/MemoryManager.h"
#include "tasks/ResourceManager.h"

#include "CameraTestSupport.h"

#include <libraw/libraw.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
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
