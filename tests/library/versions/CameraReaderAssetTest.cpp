// The camera reader of a master on real files: the stored reader name wins
// over the file name, unknown names and unusable files, and the one reader
// that several threads making it at once agree on.
#include "MasterFileFixture.h"

#include "DngTestWriter.h"

#include "cameras/base/CameraReader.h"
#include "library/versions/CameraReaderAsset.h"
#include "pipe/engine/PipeSettings.h"

#include <QFile>

#include <atomic>
#include <thread>
#include <vector>

namespace {

using ReaderAsset = AssetPtr<CameraReaderAsset>;

class CameraReaderAssetTest : public MasterFileFixture
{
};

TEST_F(CameraReaderAssetTest, StoredNameDecidesElseExtensionAndMaker)
{
    const QByteArray jpeg = [] {
        QFile file(sample(QStringLiteral("has-lens-info.jpg")));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }();
    ASSERT_FALSE(jpeg.isEmpty());
    const QByteArray dng = dngtest::dngBytes(dngtest::DngOptions());

    struct Case
    {
        const char* file;
        QByteArray bytes;
        const char* stored;
        const char* qualName; // null: no reader
    };
    const Case cases[] = {
        {"IMG_0001.jpg", jpeg, "CanonCR2", "CanonCR2"},
        {"IMG_0002.jpg", jpeg, "NoSuchReader", "GenericJpeg"},
        {"IMG_0003.jpg", jpeg, "", "GenericJpeg"},
        {"shot.dng", dng, "", "DngReader"},
        {"noextension", jpeg, "GenericJpeg", "GenericJpeg"},
        {"noextension2", jpeg, "", nullptr},
        {"IMG_0004.xyz", jpeg, "", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        writeFile(QString::fromLatin1(c.file), c.bytes);
        const Master m = master(QString::fromLatin1(c.file));
        ASSERT_TRUE(m);
        m->getCamera() = BString(c.stored);
        const ReaderAsset asset = m->cameraReaderAsset();
        ASSERT_TRUE(asset);
        EXPECT_EQ(asset->imageMaster(), m);
        EXPECT_EQ(asset->caption(), QStringLiteral("CameraReader"));
        EXPECT_EQ(wait(asset), c.qualName ? 0 : 1);
        EXPECT_EQ(asset->valid(), c.qualName != nullptr);

        // The pipe stages reach the reader through the pipe settings.
        PipeSettings pipe(0, false, nullptr, nullptr);
        pipe.cameraReader = asset;
        EXPECT_EQ(CameraReaderSource::of(pipe), asset->reader);
        if (!c.qualName) {
            EXPECT_EQ(asset->reader, nullptr);
            continue;
        }
        ASSERT_TRUE(asset->reader);
        EXPECT_EQ(asset->reader->qualName.toQString(), QString::fromLatin1(c.qualName));
        EXPECT_EQ(asset->reader->path.toQString(), imagePath(QString::fromLatin1(c.file)));
        EXPECT_EQ(m->cameraReaderAsset(), asset);

        // The reader is never replaced.
        CameraReader* first = asset->reader;
        EXPECT_EQ(asset->runInline(), 1);
        EXPECT_EQ(asset->reader, first);
    }
}

TEST_F(CameraReaderAssetTest, WithoutMasterTheRunFails)
{
    const ReaderAsset orphan(new CameraReaderAsset(Master()));
    EXPECT_EQ(wait(orphan), 1);
    EXPECT_FALSE(orphan->valid());
    EXPECT_EQ(orphan->runInline(), 1);
}

TEST_F(CameraReaderAssetTest, ThreadsMakingTheReaderAtOnceKeepOne)
{
    copySample(QStringLiteral("has-lens-info.jpg"), QStringLiteral("race.jpg"));
    const Master m = master(QStringLiteral("race.jpg"));
    ASSERT_TRUE(m);
    const ReaderAsset asset = m->cameraReaderAsset();
    std::atomic<int> made{0};
    std::atomic<int> refused{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([&] { (asset->runInline() == 0 ? made : refused).fetch_add(1); });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(made.load(), 1);
    EXPECT_EQ(refused.load(), 7);
    EXPECT_TRUE(asset->valid());
    EXPECT_EQ(wait(asset), 0);
}

} // namespace
