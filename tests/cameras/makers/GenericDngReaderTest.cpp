// DNG files as today's cameras and converters write them (lossless JPEG
// tiles, the raw image in the first directory, models outside the DNG
// reader's table) open through the registry with the generic DNG reader and
// decode to LibRaw's samples; crafted files that declare more than their
// data holds are refused before anything large is allocated; a short frame
// never leaves samples of an earlier decode in the output; a LibRaw decode
// holds one copy of the file.
#include "CameraTestSupport.h"
#include "common/ChildProcess.h"
#include "DngTestWriter.h"
#include "RawDecoderTestSupport.h"

#include "cameras/base/CWbLut.h"
#include "cameras/readers/CameraReaderFactory.h"
#include "cameras/readers/DngReader.h"
#include "cameras/makers/GenericDngReader.h"
#include "core/base/BError.h"
#include "exif/ExifList.h"
#include "tasks/threads/ResourceManager.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <memory>
#include <set>
#include <thread>

using namespace dngtest;

namespace {

class GenericDngReaderTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // Workers, so that tiles are decoded in parallel as in the program.
        if (!ResourceManager::cpu())
            new ResourceManager();
    }
    void SetUp() override
    {
        ExifList::buildFactoryDefaults();
        registerCameraReaders();
    }

    static QString write(const QByteArray& bytes, const QString& name)
    {
        return cameratest::writeTempFile(name, bytes);
    }
};

// The reader's raw data extracted and decoded by `decode`; empty when a step
// fails.
template <class Decode> std::vector<quint16> genericDngReaderDecodeWith(CameraReader& reader, Decode decode)
{
    TBufferedPointer<unsigned char> raw;
    if (!reader.extractRawData(raw))
        return {};
    TBufferedPointer<unsigned short> out;
    rawtest::TestTask task;
    int bits = 0;
    if (!decode(out, raw, &bits, &task))
        return {};
    return rawtest::contents(out);
}

std::vector<quint16> genericDngReaderDecodeRaw(CameraReader& reader)
{
    return genericDngReaderDecodeWith(reader, [&reader](auto& out, auto& raw, int* bits, TmTask* task) {
        return reader.decompressRawData(out, raw, bits, task);
    });
}

// Through LibRaw's unpacking, whatever the layout.
std::vector<quint16> decodeByLibRaw(GenericDngReader& reader)
{
    return genericDngReaderDecodeWith(reader, [&reader](auto& out, auto& raw, int* bits, TmTask* task) {
        return reader.MakerRawReader::decompressRawData(out, raw, bits, task);
    });
}

// The samples the file was written with, through the reader's tables (as
// its decoders apply them): what a decode must give.
std::vector<quint16> throughTables(const MakerRawReader& reader, const std::vector<quint16>& samples, int width)
{
    const MakerRawReader::Levels& levels = reader.levels();
    int bits = 8;
    while (bits < 16 && (1u << bits) < levels.white)
        ++bits;
    CWbLut lut;
    EXPECT_TRUE(lut.init(bits, levels.black, int(levels.white), reader.multipliers));
    std::vector<quint16> expected;
    for (size_t i = 0; i < samples.size(); ++i) {
        const int y = int(i / size_t(width)) % levels.period;
        const int x = int(i % size_t(width)) % levels.period;
        const quint16* table = lut.channel(levels.channelAt[y][x]);
        expected.push_back(table[std::min<quint32>(samples[i], quint32(lut.size - 1))]);
    }
    return expected;
}

void expectEqualSamples(const std::vector<quint16>& decoded, const std::vector<quint16>& expected, int width,
                        const char* what)
{
    ASSERT_EQ(decoded.size(), expected.size()) << what;
    size_t mismatches = 0;
    for (size_t i = 0; i < decoded.size(); ++i) {
        if (decoded[i] != expected[i] && ++mismatches <= 5)
            ADD_FAILURE() << what << ": sample " << i << " (row " << i / size_t(width) << ", column "
                          << i % size_t(width) << ") is " << decoded[i] << ", not " << expected[i];
    }
}

DngOptions modern(int width, int height, int bits)
{
    DngOptions o;
    o.make = "Maker";
    o.model = "Newer Camera 7";
    o.width = width;
    o.height = height;
    o.bits = bits;
    o.compression = 7;
    o.whiteLevel = {quint32((1 << bits) - 1)};
    o.blackLevel = {float(1 << (bits - 6))};
    o.asShotNeutral = {0.5f, 1.0f, 0.7f};
    return o;
}

} // namespace

TEST_F(GenericDngReaderTest, EveryDngOpensThroughTheRegistryAndEqualsLibRaw)
{
    struct Case
    {
        const char* name;
        DngOptions options;
        const char* passedOnBecause; // the DNG reader's logged reason
        bool ownDecoder;
    };
    auto make = [](DngOptions o, auto change) {
        change(o);
        return o;
    };
    const Case cases[] = {
        {"14-bit 64x64 tiles with odd edges, model outside the table", make(modern(300, 200, 14), [](DngOptions& o) {
             o.tileSide = 64;
         }),
         "is not in its camera table", true},
        {"12-bit 48x32 tiles of one sample per MCU, table model, big-endian",
         make(modern(131, 70, 12), [](DngOptions& o) {
             o.model = "M9 Digital Camera";
             o.bigEndian = true;
             o.tileSide = 48;
             o.tileLength = 32;
             o.jpegComponents = 1;
             o.cfaPattern = {1, 0, 2, 1};
         }),
         "Tiled DNGs are not supported.", true},
        {"raw image in the first directory, one stream per strip, table model",
         make(modern(64, 40, 16), [](DngOptions& o) {
             o.model = "M9 Digital Camera";
             o.rawInFirstIfd = true;
             o.streamPerStrip = true;
             o.rowsPerStrip = 16;
             o.cfaPattern = {2, 1, 1, 0};
         }),
         "not in a sub-directory", true},
        {"one stream in one strip, model outside the table", make(modern(96, 50, 16), [](DngOptions&) {}),
         "is not in its camera table", true},
        {"one stream cut into three strips, model outside the table", make(modern(96, 50, 14), [](DngOptions& o) {
             o.jpegStrips = 3;
         }),
         "is not in its camera table", true},
        {"uncompressed 16-bit, model outside the table", make(modern(64, 40, 16), [](DngOptions& o) {
             o.compression = 1;
         }),
         "is not in its camera table", false},
    };
    int index = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray file = dngBytes(c.options);
        ASSERT_FALSE(file.isEmpty());
        const QString path = write(file, QStringLiteral("modern%1.dng").arg(index++));

        std::unique_ptr<CameraReader> created;
        {
            cameratest::DebugLines log;
            created.reset(CameraReaderFactory::createCameraReader(BString(path)));
            EXPECT_EQ(log.count(QStringLiteral("DngReader: passes")), 1);
            EXPECT_TRUE(log.contains(QString::fromLatin1(c.passedOnBecause)));
        }
        ASSERT_NE(created, nullptr);
        ASSERT_EQ(created->qualName.toQString(), QStringLiteral("GenericDngReader"));
        auto* reader = static_cast<GenericDngReader*>(created.get());
        std::unique_ptr<ExifList> exif(reader->readExif());
        ASSERT_NE(exif, nullptr);
        EXPECT_EQ(reader->rawWidth, c.options.width);
        EXPECT_EQ(reader->rawHeight, c.options.height);
        EXPECT_EQ(reader->layout().losslessJpeg, c.ownDecoder);

        const std::vector<quint16> decoded = genericDngReaderDecodeRaw(*reader);
        ASSERT_EQ(decoded.size(), size_t(c.options.width) * size_t(c.options.height));
        const std::vector<quint16> written = testSamples(c.options.width, c.options.height, c.options.bits);
        expectEqualSamples(decoded, throughTables(*reader, written, c.options.width), c.options.width,
                           "the written samples");
        // LibRaw reads lossless JPEG strips as one stream, so a file with a
        // stream per strip is beyond it.
        if (!c.options.streamPerStrip)
            expectEqualSamples(decoded, decodeByLibRaw(*reader), c.options.width, "LibRaw's samples");
        // Real data, not a constant a broken decode could share with LibRaw.
        EXPECT_GT(std::set<quint16>(decoded.begin(), decoded.end()).size(), 50u);
    }
}

TEST_F(GenericDngReaderTest, DngReaderKeepsTheFilesOfItsTable)
{
    DngOptions options;
    options.compression = 7;
    options.bits = 14;
    cameratest::DebugLines log;
    std::unique_ptr<CameraReader> reader(CameraReaderFactory::createCameraReader(
        BString(write(dngBytes(options), QStringLiteral("table.dng")))));
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(reader->qualName.toQString(), QStringLiteral("DngReader"));
    EXPECT_FALSE(log.contains(QStringLiteral("passes")));
}

TEST_F(GenericDngReaderTest, CancellationStopsEveryTile)
{
    DngOptions options = modern(256, 256, 14);
    options.tileSide = 32;
    GenericDngReader reader(BString(write(dngBytes(options), QStringLiteral("cancel.dng"))));
    std::unique_ptr<ExifList> exif(reader.readExif());
    ASSERT_NE(exif, nullptr);
    ASSERT_TRUE(reader.layout().losslessJpeg);
    TBufferedPointer<unsigned char> raw;
    ASSERT_TRUE(reader.extractRawData(raw));
    TBufferedPointer<unsigned short> out;
    rawtest::TestTask task;
    task.setPriority(-1);
    int bits = 0;
    try {
        reader.decompressRawData(out, raw, &bits, &task);
        ADD_FAILURE() << "a cancelled decode went on";
    } catch (const BError& error) {
        EXPECT_EQ(error.type(), BError::eCancelled);
    }
    EXPECT_EQ(out.size(), 0u);
}

TEST_F(GenericDngReaderTest, ShortFramesNeverShowEarlierSamples)
{
    // Each damaged file declares more samples than its frames hold. A good
    // file of the same size is decoded first, so recycled memory holds
    // samples of another photo; the damaged one must be refused.
    struct Case
    {
        const char* name;
        DngOptions options;
        std::vector<std::pair<quint16, quint32>> patches;
        Directories where;
    };
    DngOptions oneStream;
    oneStream.compression = 7;
    oneStream.bits = 14;
    DngOptions perStrip = oneStream;
    perStrip.streamPerStrip = true;
    perStrip.rowsPerStrip = 16;
    DngOptions tiles = modern(128, 64, 14);
    tiles.tileSide = 32;
    const Case cases[] = {
        {"one stream, raw taller than its frame", oneStream, {{257, 80}, {278, 80}}, Directories::SubDirectories},
        {"a stream per strip, the last strip's frame short", perStrip, {{257, 48}}, Directories::SubDirectories},
        {"tiles taller than their frames", tiles, {{323, 64}}, Directories::SubDirectories},
    };
    int index = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QByteArray damaged = dngBytes(c.options);
        for (const auto& patch : c.patches)
            ASSERT_TRUE(setEntryElement(damaged, patch.first, 0, patch.second, c.where));
        const QString path = write(damaged, QStringLiteral("short%1.dng").arg(index++));

        std::unique_ptr<CameraReader> reader(CameraReaderFactory::createCameraReader(BString(path)));
        ASSERT_NE(reader, nullptr);
        std::unique_ptr<ExifList> exif(reader->readExif());
        ASSERT_NE(exif, nullptr);
        DngOptions twin = c.options;
        twin.width = reader->rawWidth;
        twin.height = reader->rawHeight;
        twin.tileLength = c.patches.front().first == 323 ? int(c.patches.front().second) : 0;
        std::unique_ptr<CameraReader> good(CameraReaderFactory::createCameraReader(
            BString(write(dngBytes(twin), QStringLiteral("good%1.dng").arg(index)))));
        ASSERT_NE(good, nullptr);
        std::unique_ptr<ExifList> goodExif(good->readExif());
        ASSERT_NE(goodExif, nullptr);
        ASSERT_FALSE(genericDngReaderDecodeRaw(*good).empty());

        cameratest::DebugLines log;
        TBufferedPointer<unsigned char> raw;
        ASSERT_TRUE(reader->extractRawData(raw));
        TBufferedPointer<unsigned short> out;
        rawtest::TestTask task;
        int bits = 0;
        EXPECT_FALSE(reader->decompressRawData(out, raw, &bits, &task));
        EXPECT_EQ(out.size(), 0u);
        EXPECT_TRUE(log.contains(QStringLiteral("does not cover"))) << log.lines().join('\n').toStdString();
    }
}

TEST_F(GenericDngReaderTest, BombsAreRefusedBeforeAllocating)
{
    // Each file is a few kilobytes and declares a raw image or thumbnail of
    // hundreds of megabytes. The work runs in a child whose address space
    // may grow by 256 MB only: an allocation of the declared size fails
    // there, so only a refusal before allocating gives the expected reason.
    struct Case
    {
        const char* name;
        DngOptions options;
        std::vector<std::pair<quint16, quint32>> patches;
        Directories where;
        bool thumbnail;
        const char* reason;
    };
    DngOptions lossless;
    lossless.compression = 7;
    lossless.bits = 14;
    DngOptions generic = modern(64, 40, 14);
    generic.rowsPerStrip = 40;
    const Case cases[] = {
        {"DNG reader, lossless JPEG raw of 20000 x 20000", lossless, {{256, 20000}, {257, 20000}},
         Directories::SubDirectories, false, "cannot hold"},
        {"generic reader, lossless JPEG raw of 20000 x 20000", generic,
         {{256, 20000}, {257, 20000}, {278, 20000}}, Directories::SubDirectories, false, "cannot hold"},
        {"DNG reader, RGB thumbnail of 30000 x 30000", DngOptions(), {{256, 30000}, {257, 30000}, {278, 30000}},
         Directories::MainChain, true, "Thumbnail strip"},
    };
    int index = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QByteArray bytes = dngBytes(c.options);
        for (const auto& patch : c.patches)
            ASSERT_TRUE(setEntryElement(bytes, patch.first, 0, patch.second, c.where));
        const QString path = write(bytes, QStringLiteral("bomb%1.dng").arg(index++));
        const auto result = childprocess::run(
            [&path, &c]() -> QByteArray {
                cameratest::DebugLines log;
                std::unique_ptr<CameraReader> reader(CameraReaderFactory::createCameraReader(BString(path)));
                if (!reader)
                    return "no reader";
                std::unique_ptr<ExifList> exif(reader->readExif());
                bool done = false;
                if (c.thumbnail) {
                    char* data = nullptr;
                    int size = 0;
                    done = reader->extractJpegThumb(&data, &size);
                    delete[] data;
                } else {
                    done = exif && !genericDngReaderDecodeRaw(*reader).empty();
                }
                return QByteArray(done ? "decoded\n" : "refused\n") + log.lines().join('\n').toUtf8();
            },
            qint64(256) << 20);
        ASSERT_TRUE(result.exited) << "the child crashed";
        EXPECT_TRUE(result.output.startsWith("refused")) << result.output.toStdString();
        EXPECT_TRUE(result.output.contains(c.reason)) << result.output.toStdString();
    }
}

TEST_F(GenericDngReaderTest, LibRawDecodeHoldsOneCopyOfTheFile)
{
    if (!childprocess::addressLimitApplies())
        GTEST_SKIP() << "the sanitizers' own memory hides the decode's";
    // An uncompressed DNG goes through LibRaw. Its peak is the file (the
    // strip buffer LibRaw reads in place), LibRaw's unpacked samples and the
    // output, each 12 MB here; a joined copy of the file would add a fourth.
    DngOptions options = modern(3000, 2000, 16);
    options.compression = 1;
    options.rowsPerStrip = 256;
    const QByteArray file = dngBytes(options);
    ASSERT_FALSE(file.isEmpty());
    const QString path = write(file, QStringLiteral("peak.dng"));
    const auto result = childprocess::run([&path]() -> QByteArray {
        std::unique_ptr<CameraReader> reader(CameraReaderFactory::createCameraReader(BString(path)));
        if (!reader)
            return "no reader";
        std::unique_ptr<ExifList> exif(reader->readExif());
        if (!exif)
            return "no exif";
        const qint64 before = childprocess::peakResidentKb();
        const bool decoded = !genericDngReaderDecodeRaw(*reader).empty();
        const qint64 after = childprocess::peakResidentKb();
        return decoded ? QByteArray::number(after - before) : QByteArray("refused");
    });
    ASSERT_TRUE(result.exited);
    bool ok = false;
    const qint64 grownKb = result.output.toLongLong(&ok);
    ASSERT_TRUE(ok) << result.output.toStdString();
    const qint64 fileKb = file.size() / 1024;
    RecordProperty("peak_growth_kb", QString::number(grownKb).toStdString());
    RecordProperty("file_kb", QString::number(fileKb).toStdString());
    EXPECT_LT(grownKb, fileKb * 3 + 8 * 1024) << "file " << fileKb << " KiB";
}

TEST_F(GenericDngReaderTest, LibRawKeepsToOneThreadPerDecode)
{
    using MaxThreads = int (*)();
    const auto maxThreads = reinterpret_cast<MaxThreads>(dlsym(RTLD_DEFAULT, "omp_get_max_threads"));
    if (!maxThreads)
        GTEST_SKIP() << "LibRaw is built without OpenMP here";
    const QString path = write(dngBytes(modern(64, 40, 14)), QStringLiteral("threads.dng"));
    int threads = 0;
    std::thread worker([&] {
        GenericDngReader reader{BString(path)};
        std::unique_ptr<ExifList> exif(reader.readExif());
        threads = exif ? maxThreads() : -1;
    });
    worker.join();
    EXPECT_EQ(threads, 1);
}

TEST_F(GenericDngReaderTest, CorruptAndTruncatedFilesFailCleanly)
{
    // Seeded damage anywhere in a tiled file (directories, tables, entropy
    // data) and cut-off copies: every open and decode ends in a full raw
    // buffer or a refusal, never a crash or a partial buffer.
    DngOptions options = modern(160, 96, 14);
    options.tileSide = 32;
    const QByteArray good = dngBytes(options);
    ASSERT_FALSE(good.isEmpty());
    quint32 state = 12345;
    auto next = [&state] {
        state = state * 1664525u + 1013904223u;
        return state >> 8;
    };
    for (int round = 0; round < 48; ++round) {
        QByteArray bytes = good;
        if (round % 4 == 3) {
            bytes.truncate(int(next() % quint32(bytes.size())));
        } else {
            const int flips = 1 + int(next() % 8);
            for (int k = 0; k < flips; ++k)
                bytes[int(next() % quint32(bytes.size()))] = char(next());
        }
        SCOPED_TRACE(round);
        GenericDngReader reader(BString(write(bytes, QStringLiteral("damaged%1.dng").arg(round))));
        std::unique_ptr<ExifList> exif(reader.readExif());
        if (!exif)
            continue;
        TBufferedPointer<unsigned char> raw;
        if (!reader.extractRawData(raw))
            continue;
        TBufferedPointer<unsigned short> out;
        rawtest::TestTask task;
        int bits = 0;
        bool decoded = false;
        try {
            decoded = reader.decompressRawData(out, raw, &bits, &task);
        } catch (const BError& error) {
            EXPECT_NE(error.type(), BError::eCancelled);
        }
        EXPECT_EQ(out.size(), decoded ? quint64(reader.rawWidth) * quint64(reader.rawHeight) : 0u);
    }
}
