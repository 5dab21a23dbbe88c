// A master's undecoded and decoded sensor data on real files: the samples
// equal a reader's own decode, the bytes go once decoded, a decode nobody
// waits for any more is given up and done again later, a vanished file, a
// decode that finds another image area, invalidation while another thread
// reads, the raw stages' view of a master, and threads mixing all of it.
#include "MasterFileFixture.h"

#include "../ChangeRecorder.h"
#include "DngTestWriter.h"
#include "MakerTestFiles.h"
#include "RawDecoderTestSupport.h"
#include "TaskTestSupport.h"

#include "cameras/base/CameraReader.h"
#include "cameras/readers/CameraReaderFactory.h"
#include "cameras/readers/DngReader.h"
#include "cameras/base/UnCompressedRawDataAsset.h"
#include "catalog/joined/CatalogTables.h"
#include "catalog/joined/MasterTable.h"
#include "core/base/BError.h"
#include "exif/ExifList.h"
#include "filters/raw/RawStageSource.h"
#include "library/versions/CameraReaderAsset.h"
#include "library/versions/ExifAsset.h"
#include "library/versions/RawDataAsset.h"
#include "pipe/engine/PipeSettings.h"
#include "tasks/memory/AnonAllocator.h"
#include "tasks/assets/AssetRequestor.h"
#include "tasks/memory/CachingAllocator.h"
#include "tasks/memory/MemoryManager.h"

#include <QFile>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <random>
#include <thread>
#include <vector>

namespace {

using Decoded = AssetPtr<UnCompressedRawDataAsset>;
using Raw = AssetPtr<RawDataAsset>;

// What a reader of the registry's choice decodes from the file on its own,
// set up from its own EXIF as the master's children set it up.
struct Direct
{
    bool ok = false;
    int bits = 0;
    std::vector<quint16> samples;
};

Direct decodeDirectly(const QString& path)
{
    Direct d;
    std::unique_ptr<CameraReader> reader(CameraReaderFactory::createCameraReader(BString(path)));
    if (!reader)
        return d;
    std::unique_ptr<ExifList> exif(reader->readExif());
    if (exif) {
        reader->parseMaker(exif.get());
        reader->setupFromExif(exif.get());
    }
    TBufferedPointer<unsigned char> raw;
    if (!reader->extractRawData(raw))
        return d;
    TBufferedPointer<unsigned short> out;
    rawtest::TestTask task;
    d.ok = reader->decompressRawData(out, raw, &d.bits, &task);
    d.samples = rawtest::contents(out);
    return d;
}

// A DNG reader whose first decode after arm() runs until nobody wants it
// any more (it looks at its task's priority, as the real decoders do).
class SlowDngReader : public DngReader
{
public:
    CAMERA_READER_RECORD;
    explicit SlowDngReader(const BString& path) : DngReader(path) {}
    static bool handlesExtension(const BString& extension) { return extension.toQString() == s_extension.toQString(); }
    static bool handlesFile(const BString&, const BString&, const BString&) { return true; }

    bool decompressRawData(TBufferedPointer<unsigned short>& out, TBufferedPointer<unsigned char>& raw, int* bits,
                           TmTask* task) override
    {
        s_calls.fetch_add(1);
        if (s_armed.exchange(false)) {
            s_started->open();
            const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while (std::chrono::steady_clock::now() < giveUp) {
                if (task && task->priority() < 0)
                    THROW_BERROR(QStringLiteral("decompressRawData cancelled"), BError::eCancelled);
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            return false;
        }
        return DngReader::decompressRawData(out, raw, bits, task);
    }

    static void arm()
    {
        s_started = std::make_unique<tasktest::Gate>();
        s_calls.store(0);
        s_armed.store(true);
    }
    static std::atomic<bool> s_armed;
    static std::atomic<int> s_calls;
    static std::unique_ptr<tasktest::Gate> s_started;
};

DEFINE_CAMERA_READER_RECORD(SlowDngReader, ".SLOWDNG", "NONE", "", "", "SlowDngTest");
std::atomic<bool> SlowDngReader::s_armed{false};
std::atomic<int> SlowDngReader::s_calls{0};
std::unique_ptr<tasktest::Gate> SlowDngReader::s_started;

// A version of the pipe that only knows its master.
class MasterOnlyVersion : public PipeVersion
{
public:
    explicit MasterOnlyVersion(const BaseAssetPtr& master) : m_master(master) {}
    QString cameraName() const override { return QString(); }
    BaseAssetPtr cameraReader() const override { return BaseAssetPtr(); }
    BaseAssetPtr masterAsset() const override { return m_master; }

private:
    BaseAssetPtr m_master;
};

class RawDataAssetTest : public MasterFileFixture
{
protected:
    void SetUp() override
    {
        MasterFileFixture::SetUp();
        static CameraReaderFactoryInstance<SlowDngReader> slowFactory(CameraReaderFactory::GenericDngReaderPosition);
    }

    static AnonAllocator* rawAllocator()
    {
        return dynamic_cast<AnonAllocator*>(MemoryManager::instance()->getAllocatorByName("RawData"));
    }

    // The samples of a valid asset, read while in use.
    static std::vector<quint16> samplesOf(const Decoded& decoded, int* error)
    {
        AutoUser user;
        *error = decoded->waitBlock(user);
        return *error == 0 ? rawtest::contents(decoded->samples) : std::vector<quint16>();
    }

    QString writeDng(const QString& name, const dngtest::DngOptions& options = dngtest::DngOptions())
    {
        return writeFile(name, dngtest::dngBytes(options));
    }
};

TEST_F(RawDataAssetTest, AllocatorsAreRegisteredAsDecided)
{
    MemoryManager::instance();
    auto* raw = dynamic_cast<AnonAllocator*>(MemoryManager::instance()->getAllocatorByName("RawData"));
    auto* decoded = dynamic_cast<CachingAllocator*>(
        MemoryManager::instance()->getAllocatorByName("UncompressedRawData"));
    ASSERT_TRUE(raw);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(raw, RawDataAsset::s_allocator);
    EXPECT_EQ(decoded, UnCompressedRawDataAsset::s_allocator);
    EXPECT_FALSE(raw->lightweightAssets());
    EXPECT_FALSE(decoded->lightweightAssets());
    EXPECT_EQ(dynamic_cast<CachingAllocator*>(raw), nullptr);
}

TEST_F(RawDataAssetTest, SamplesEqualTheReadersOwnDecodeAndTheBytesGoAfterwards)
{
    dngtest::DngOptions lossless;
    lossless.compression = 7;
    lossless.bits = 14;
    lossless.samples = dngtest::testSamples(lossless.width, lossless.height, 14, 3);
    dngtest::DngOptions twelve;
    twelve.bits = 12;
    twelve.width = 48;
    twelve.samples = dngtest::testSamples(twelve.width, twelve.height, 12, 5);
    struct Case
    {
        const char* name;
        QByteArray bytes;
    };
    const Case cases[] = {
        {"plain.dng", dngtest::dngBytes(dngtest::DngOptions())},
        {"lossless.dng", dngtest::dngBytes(lossless)},
        {"packed.dng", dngtest::dngBytes(twelve)},
        {"maker.NEF", makerfiles::build(makerfiles::Kind::NikonNef).bytes},
        {"maker.CR2", makerfiles::build(makerfiles::Kind::CanonCr2).bytes},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = writeFile(QString::fromLatin1(c.name), c.bytes);
        const Direct direct = decodeDirectly(path);
        ASSERT_TRUE(direct.ok);
        ASSERT_FALSE(direct.samples.empty());

        const Master m = master(QString::fromLatin1(c.name));
        ASSERT_TRUE(m);
        const int rawBefore = rawAllocator()->count();
        const Decoded decoded = m->unCompressedRawDataAsset();
        ASSERT_TRUE(decoded);
        EXPECT_EQ(decoded->imageMaster(), m);
        EXPECT_EQ(m->unCompressedRawDataAsset(), decoded);
        EXPECT_FALSE(decoded->valid());
        EXPECT_LT(decoded->priority(), 0) << "nobody waits yet";

        int error = -1;
        EXPECT_EQ(samplesOf(decoded, &error), direct.samples);
        EXPECT_EQ(error, 0);
        EXPECT_EQ(decoded->sampleBits, direct.bits);
        EXPECT_TRUE(decoded->decodedOnce.load());
        EXPECT_TRUE(decoded->rawSource.isNull());

        // The undecoded bytes go with their asset once the workers that
        // touched it let go: the master makes a new, empty one when asked
        // again.
        EXPECT_TRUE(tasktest::waitUntil([&] { return rawAllocator()->count() == rawBefore; }));
        const Raw again = m->rawDataAsset();
        ASSERT_TRUE(again);
        EXPECT_FALSE(again->valid());
        EXPECT_EQ(again->data().size(), 0u);
    }
}

TEST_F(RawDataAssetTest, ADecodeNobodyWantsIsGivenUpAndDoneAgainWhenAskedFor)
{
    dngtest::DngOptions options;
    options.width = 80;
    writeDng(QStringLiteral("slow.slowdng"), options);
    const Direct direct = decodeDirectly(writeDng(QStringLiteral("same.dng"), options));
    ASSERT_TRUE(direct.ok);

    const Master m = master(QStringLiteral("slow.slowdng"));
    ASSERT_TRUE(m);
    SlowDngReader::arm();
    const Decoded decoded = m->unCompressedRawDataAsset();
    {
        Recorder requestor;
        requestor.addAsset(decoded, 0);
        requestor.startAsset(decoded);
        ASSERT_TRUE(SlowDngReader::s_started->wait());
        EXPECT_GT(decoded->priority(), 0);
        requestor.removeAsset(decoded);
    }
    ASSERT_TRUE(tasktest::waitUntil([&] { return !decoded->isQueued(); }));
    EXPECT_EQ(decoded->waitList()->error(), int(BError::eCancelled));
    EXPECT_FALSE(decoded->valid());
    EXPECT_FALSE(decoded->decodedOnce.load());

    int error = -1;
    EXPECT_EQ(samplesOf(decoded, &error), direct.samples);
    EXPECT_EQ(error, 0);
    EXPECT_EQ(SlowDngReader::s_calls.load(), 2);
    EXPECT_EQ(m->getCamera().toQString(), QStringLiteral("SlowDngTest"));
}

TEST_F(RawDataAssetTest, AVanishedFileFailsBothAssetsAndTellsTheMasterOnce)
{
    const QString path = writeDng(QStringLiteral("gone.dng"));
    const Master m = master(QStringLiteral("gone.dng"));
    ASSERT_TRUE(m);
    // Reader and EXIF were made while the file was there.
    ASSERT_EQ(wait(m->exifAsset()), 0);
    Recorder recorder;
    recorder.addAsset(m, 0);
    tasktest::drainNotifications();
    const int before = recorder.changes.load();
    ASSERT_TRUE(m->fileExists.load());

    ASSERT_TRUE(QFile::remove(path));
    const Decoded decoded = m->unCompressedRawDataAsset();
    EXPECT_EQ(wait(decoded), 1);
    EXPECT_FALSE(decoded->valid());
    EXPECT_EQ(wait(m->rawDataAsset()), 1);
    ASSERT_TRUE(tasktest::waitUntil([&] { return recorder.changes.load() == before + 1; }));
    ASSERT_TRUE(tasktest::waitUntil([&] { return !m->isQueued(); }));
    tasktest::drainNotifications();
    EXPECT_EQ(recorder.changes.load(), before + 1);
    EXPECT_FALSE(m->fileExists.load());
}

TEST_F(RawDataAssetTest, ADecodeStoresTheImageAreaWhenItDiffersOrTheReaderAsks)
{
    dngtest::DngOptions options;
    options.width = 72;
    options.height = 48;
    struct Case
    {
        const char* name;
        QSize stored;     // the row's size before the decode
        bool readerAsks;  // the reader's flag is set
        bool rewritten;
    };
    const Case cases[] = {
        {"new.dng", QSize(0, 0), false, true},
        {"other.dng", QSize(10, 20), false, true},
        {"same.dng", QSize(72, 48), false, false},
        {"asks.dng", QSize(72, 48), true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeDng(QString::fromLatin1(c.name), options);
        const Master m = master(QString::fromLatin1(c.name));
        ASSERT_TRUE(m);
        const AssetPtr<CameraReaderAsset> readerAsset = m->cameraReaderAsset();
        ASSERT_EQ(wait(readerAsset), 0);
        {
            std::lock_guard<std::recursive_mutex> locker(m->dataLock);
            m->masterItem.fileWidth = quint32(c.stored.width());
            m->masterItem.fileHeight = quint32(c.stored.height());
            m->masterItem.camera = BString("Before");
        }
        readerAsset->reader->areaChanged = c.readerAsks;

        ASSERT_EQ(wait(m->unCompressedRawDataAsset()), 0);
        EXPECT_FALSE(readerAsset->reader->areaChanged);
        const MasterTableItem row = CatalogTables::instance().masterTable().getItem(m->id());
        if (c.rewritten) {
            EXPECT_EQ(m->mipSize(0), QSize(72, 48));
            EXPECT_EQ(row.fileWidth, 72u);
            EXPECT_EQ(row.fileHeight, 48u);
            EXPECT_EQ(row.camera.toQString(), QStringLiteral("DngReader"));
            EXPECT_EQ(m->getCamera().toQString(), QStringLiteral("DngReader"));
        } else {
            EXPECT_EQ(m->getCamera().toQString(), QStringLiteral("Before"));
            EXPECT_NE(row.camera.toQString(), QStringLiteral("DngReader"));
        }
    }
}

TEST_F(RawDataAssetTest, InvalidateWaitsUntilAnotherThreadStopsUsingTheData)
{
    writeDng(QStringLiteral("inv.dng"));
    const Master m = master(QStringLiteral("inv.dng"));
    ASSERT_TRUE(m);
    const Raw raw = m->rawDataAsset();
    const Decoded decoded = m->unCompressedRawDataAsset();
    struct Case
    {
        const char* name;
        Asset* asset;
        std::function<void()> invalidate;
        std::function<quint64()> size;
    };
    const Case cases[] = {
        {"raw", raw.get(), [&] { raw->invalidate(); }, [&] { return raw->data().size(); }},
        {"decoded", decoded.get(), [&] { decoded->invalidate(); }, [&] { return decoded->samples.size(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(wait(BaseAssetPtr(c.asset)), 0);
        ASSERT_GT(c.size(), 0u);

        tasktest::Gate using_, invalidating;
        std::atomic<bool> released{false};
        std::thread user([&] {
            AutoUser use;
            use.add(c.asset);
            using_.open();
            invalidating.wait();
            // Time for a faulty invalidate to go ahead without waiting.
            std::this_thread::sleep_for(std::chrono::milliseconds(120));
            EXPECT_TRUE(c.asset->valid());
            EXPECT_GT(c.size(), 0u);
            released.store(true);
        });
        ASSERT_TRUE(using_.wait());
        bool sawReleased = false;
        std::thread invalidator([&] {
            invalidating.open();
            c.invalidate();
            sawReleased = released.load();
        });
        invalidator.join();
        user.join();
        EXPECT_TRUE(sawReleased);
        EXPECT_FALSE(c.asset->valid());
        EXPECT_EQ(c.size(), 0u);
        // Asked for again, it is made again.
        EXPECT_EQ(wait(BaseAssetPtr(c.asset)), 0);
        EXPECT_GT(c.size(), 0u);
    }
}

TEST_F(RawDataAssetTest, RawStagesFindTheMastersReaderDataAndSize)
{
    writeDng(QStringLiteral("pipe.dng"));
    const Master m = master(QStringLiteral("pipe.dng"));
    ASSERT_TRUE(m);
    ASSERT_EQ(wait(m->unCompressedRawDataAsset()), 0);

    MasterOnlyVersion version(m);
    PipeSettings pipe(0, false, &version, nullptr);
    RawStageSource source;
    ASSERT_TRUE(RawStageSources::find(pipe, source));
    EXPECT_EQ(source.reader, m->cameraReaderAsset()->reader);
    EXPECT_EQ(source.data, m->unCompressedRawDataAsset());
    EXPECT_EQ(source.fullSize, m->mipSize(0));
    EXPECT_EQ(source.fullSize, QSize(64, 40));
    EXPECT_EQ(source.exif, BaseAssetPtr(m->exifAsset()));
    ASSERT_TRUE(source.exifIso);
    EXPECT_EQ(source.exifIso(), 0) << "the test DNG records no ISO";

    MasterOnlyVersion none{BaseAssetPtr()};
    PipeSettings noMaster(0, false, &none, nullptr);
    PipeSettings noVersion(0, false, nullptr, nullptr);
    RawStageSource empty;
    EXPECT_FALSE(RawStageSources::find(noMaster, empty));
    EXPECT_FALSE(RawStageSources::find(noVersion, empty));
}

// Threads ask for the decoded data, invalidate it, drop their handles and
// read the bytes, in a seeded random mix: every successful wait sees exactly
// the file's samples, and nobody's wait fails.
TEST_F(RawDataAssetTest, RandomMixOfWaitsInvalidationsAndReleasesAlwaysSeesTheFilesSamples)
{
    dngtest::DngOptions options;
    options.compression = 7;
    options.bits = 14;
    options.samples = dngtest::testSamples(options.width, options.height, 14, 11);
    const QString path = writeDng(QStringLiteral("mix.dng"), options);
    const Direct direct = decodeDirectly(path);
    ASSERT_TRUE(direct.ok);
    const Master m = master(QStringLiteral("mix.dng"));
    ASSERT_TRUE(m);

    const unsigned seed = 20261217;
    std::atomic<int> failures{0};
    std::atomic<int> successes{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            std::mt19937 random(seed + unsigned(t));
            Decoded decoded = m->unCompressedRawDataAsset();
            for (int step = 0; step < 25; ++step) {
                switch (random() % 4) {
                case 0: {
                    int error = -1;
                    const std::vector<quint16> seen = samplesOf(decoded, &error);
                    if (error != 0 || seen != direct.samples)
                        failures.fetch_add(1);
                    else
                        successes.fetch_add(1);
                    break;
                }
                case 1:
                    decoded->invalidate();
                    break;
                case 2:
                    decoded = Decoded();
                    decoded = m->unCompressedRawDataAsset();
                    break;
                default: {
                    const Raw raw = m->rawDataAsset();
                    AutoUser user;
                    if (raw->waitBlock(user) != 0 || raw->data().size() == 0)
                        failures.fetch_add(1);
                    break;
                }
                }
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(failures.load(), 0) << "seed " << seed;
    EXPECT_GT(successes.load(), 0);
    int error = -1;
    EXPECT_EQ(samplesOf(m->unCompressedRawDataAsset(), &error), direct.samples);
    EXPECT_EQ(error, 0);
}

} // namespace
