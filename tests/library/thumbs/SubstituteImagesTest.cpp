// Where a version's thumbnail and preview come from: the cached preview
// file and its reader, the stored thumbnail, the master's embedded JPEGs,
// the live hot version, what a reset notifies, a reset that meets a running
// task, and what happens to unreadable or missing sources.
#include "CameraTestSupport.h"
#include "../ChangeRecorder.h"
#include "TaskTestSupport.h"
#include "WriterFixture.h"

#include "common/TestSupport.h"
#include "image/IoDataAsset.h"
#include "library/versions/ImageMasterAsset.h"
#include "library/base/PathAsset.h"
#include "library/thumbs/VersionPreviewJpegAsset.h"
#include "library/thumbs/VersionThumbAsset.h"
#include "library/thumbs/VersionThumbJpegAsset.h"
#include "library/thumbs/VersionWriterAsset.h"
#include "pipe/engine/StackTile.h"
#include "pipe/engine/TileStack.h"
#include "tasks/assets/Allocator.h"
#include "tasks/threads/ResourceManager.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QReadLocker>

#include <atomic>
#include <future>
#include <random>
#include <thread>

using namespace writertest;

namespace {

class SubstituteImagesTest : public WriterFixture
{
protected:
    void TearDown() override
    {
        VersionThumbAsset::installHotVersion(nullptr);
        // The real stored-thumbnail child again, after a test's stand-in.
        VersionThumbAsset::install();
        WriterFixture::TearDown();
    }
    static int readFresh(const Version& v, QByteArray* bytes = nullptr)
    {
        const AssetPtr<VersionPreviewJpegAsset> reader(new VersionPreviewJpegAsset(v));
        const int error = wait(BaseAssetPtr(reader.get()));
        if (bytes && error == 0)
            *bytes = bytesOf(*reader);
        return error;
    }
    static void overwrite(const QString& path, const QByteArray& bytes)
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    }
};

// A stored thumbnail that hands its bytes over only when the test opens
// the gate, so that a reset can meet the thumbnail's run.
class GatedThumbJpeg : public IoDataAsset
{
public:
    GatedThumbJpeg(const AssetPtr<VersionAsset>& version, QByteArray bytes, std::shared_future<void> gate,
                   std::atomic<int>* entered)
        : IoDataAsset(BaseAssetPtr(version.get()), Asset::s_heavyAllocator), m_bytes(std::move(bytes)),
          m_gate(std::move(gate)), m_entered(entered)
    {
    }
    TMReturnStatus run() override
    {
        m_entered->fetch_add(1);
        m_gate.wait();
        data().allocate(quint64(m_bytes.size()), -1);
        data().copy(reinterpret_cast<const unsigned char*>(m_bytes.constData()), quint64(m_bytes.size()));
        setValid(true);
        waitList()->lock();
        waitList()->setError(0);
        return TMReturnStatus(TMReturnStatus::Done, waitList());
    }

private:
    QByteArray m_bytes;
    std::shared_future<void> m_gate;
    std::atomic<int>* m_entered;
};

} // namespace

TEST_F(SubstituteImagesTest, PreviewFileNamesAndTheirReader)
{
    const Version v = catalogued(QStringLiteral("p.dng"), pictureDng(96, 64));
    ASSERT_TRUE(v);
    const AssetPtr<ContainerAsset> folder = imageFolder();
    const BaseAssetPtr node = folder->pathAsset();
    ASSERT_EQ(wait(node), 0);
    const QString cache = m_images + QStringLiteral("/.cache.noindex");
    for (const auto& c : {std::make_pair(QStringLiteral("plain-uuid"), QStringLiteral("plain-uuid")),
                          std::make_pair(QStringLiteral("old/style/uuid"), QStringLiteral("uuid"))}) {
        v->versionItem.uuid = BString(c.first);
        QReadLocker paths(&PathAsset::s_rwlock);
        EXPECT_EQ(v->getPreviewFileName(node).toQString(), cache + QLatin1Char('/') + c.second + ".prv.noindex");
    }
    EXPECT_TRUE(QFileInfo(cache).isDir()) << "naming makes the cache folder";

    testsupport::LogCapture log;
    EXPECT_EQ(readFresh(v), 1) << "no file yet";
    EXPECT_EQ(log.count(QStringLiteral("VersionPreviewJpegAsset::run() - unable to open file")), 1);
    overwrite(previewFile(v), QByteArray());
    QByteArray read("x");
    EXPECT_EQ(readFresh(v, &read), 0) << "an empty file is read as empty";
    EXPECT_TRUE(read.isEmpty());
    const QByteArray jpeg = cameratest::makeJpeg(40, 30);
    overwrite(previewFile(v), jpeg);
    EXPECT_EQ(readFresh(v, &read), 0);
    EXPECT_EQ(read, jpeg);
}

TEST_F(SubstituteImagesTest, AReaderDuringRewritesGetsAWholePreview)
{
    const Version v = catalogued(QStringLiteral("r.dng"), pictureDng(320, 240));
    ASSERT_TRUE(v);
    ASSERT_EQ(write(v), 0);
    std::atomic<bool> stop{false};
    std::atomic<int> rewrites{0};
    std::thread writer([&] {
        while (!stop.load()) {
            v->setModified(true);
            AutoUser user;
            if (v->versionWriterAsset()->waitBlock(user) == 0)
                rewrites.fetch_add(1);
        }
    });
    QElapsedTimer clock;
    clock.start();
    for (int reads = 0; reads < 60 || (rewrites.load() < 5 && clock.elapsed() < 20000); ++reads) {
        QByteArray bytes;
        ASSERT_EQ(readFresh(v, &bytes), 0);
        const DecodedJpeg decoded = decodeJpeg(bytes);
        ASSERT_TRUE(decoded.ok) << "read " << reads;
        ASSERT_EQ(decoded.warnings, 0) << "read " << reads;
        ASSERT_EQ(QSize(decoded.width, decoded.height), QSize(320, 240));
    }
    stop.store(true);
    writer.join();
    EXPECT_GT(rewrites.load(), 1);
}

TEST_F(SubstituteImagesTest, TheThumbnailMovesFromEmbeddedToStoredAndNotifiesAsTheTableSays)
{
    const Version v = catalogued(QStringLiteral("t.dng"), pictureDng(160, 120));
    ASSERT_TRUE(v);
    const AssetPtr<VersionThumbAsset> thumb(v->thumb());
    Recorder recorder;
    recorder.addTask(thumb.get(), 0);
    ASSERT_EQ(wait(BaseAssetPtr(thumb.get())), 0);
    EXPECT_EQ(thumb->state(), VersionThumbAsset::SourceEmbedded);
    EXPECT_EQ(thumb->size(), QSize(320, 213)) << "the file's JPEG preview";
    // The stack tells its tiles where their pixels come from, until its
    // settings change.
    const AssetPtr<TileStack> embedded = thumb->tileStack();
    ASSERT_TRUE(embedded);
    EXPECT_EQ(embedded->sourceMark(), 1);
    const AssetPtr<StackTile> tile = embedded->tileAt(0, 0);
    ASSERT_TRUE(tile);
    ASSERT_EQ(wait(BaseAssetPtr(tile.get())), 0);
    EXPECT_EQ(tile->sourceMark(), 1);
    embedded->versionSettingsChanged(0);
    EXPECT_EQ(embedded->sourceMark(), -1);
    EXPECT_EQ(tile->sourceMark(), 1) << "a tile keeps the mark of its run";

    ASSERT_EQ(write(v), 0);
    tasktest::drainNotifications();
    EXPECT_EQ(recorder.changes.load(), 1) << "ThumbWritten notifies";
    EXPECT_FALSE(thumb->valid());
    ASSERT_EQ(wait(BaseAssetPtr(thumb.get())), 0);
    EXPECT_EQ(thumb->state(), VersionThumbAsset::SourceStored);
    EXPECT_EQ(thumb->size(), QSize(160, 120));
    const AssetPtr<TileStack> stored = thumb->tileStack();
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->sourceMark(), 0);

    // A valid stored thumbnail: a settings change or a lost hot state resets
    // it without a notice; a settled hot state notifies.
    const struct {
        VersionAsset::ThumbChangeType change;
        int notices;
    } cases[] = {{VersionAsset::ThumbRequestorsReady, 0},
                 {VersionAsset::ThumbHotLost, 0},
                 {VersionAsset::ThumbHotSettled, 1},
                 {VersionAsset::ThumbWritten, 1}};
    for (const auto& c : cases) {
        ASSERT_EQ(wait(BaseAssetPtr(thumb.get())), 0);
        ASSERT_EQ(thumb->state(), VersionThumbAsset::SourceStored);
        const int before = recorder.changes.load();
        v->invalidateThumb(c.change);
        tasktest::drainNotifications();
        EXPECT_FALSE(thumb->valid()) << c.change;
        EXPECT_EQ(recorder.changes.load() - before, c.notices) << c.change;
    }
    ASSERT_EQ(wait(BaseAssetPtr(thumb.get())), 0);
}

TEST_F(SubstituteImagesTest, TheSettledHotVersionIsLiveUntilItLosesTheHotState)
{
    const Version v = catalogued(QStringLiteral("h.dng"), pictureDng(160, 120));
    ASSERT_TRUE(v);
    VersionThumbAsset::installHotVersion([id = v->id()] { return id; });
    const AssetPtr<VersionThumbAsset> thumb(v->thumb());
    ASSERT_EQ(wait(BaseAssetPtr(thumb.get())), 0);
    EXPECT_EQ(thumb->state(), VersionThumbAsset::SourceEmbedded) << "not live before it settled";
    v->invalidateThumb(VersionAsset::ThumbHotSettled);
    ASSERT_EQ(wait(BaseAssetPtr(thumb.get())), 0);
    EXPECT_EQ(thumb->state(), VersionThumbAsset::SourceLive);
    EXPECT_FALSE(thumb->tileStack());
    v->invalidateThumb(VersionAsset::ThumbHotLost);
    ASSERT_EQ(wait(BaseAssetPtr(thumb.get())), 0);
    EXPECT_EQ(thumb->state(), VersionThumbAsset::SourceEmbedded);
}

TEST_F(SubstituteImagesTest, UnreadableAndMissingSourcesFallBack)
{
    const Version v = catalogued(QStringLiteral("b.dng"), pictureDng(96, 64));
    ASSERT_TRUE(v);
    ASSERT_EQ(write(v), 0);
    const DbID thumbRow = v->versionRow().thumbID;
    const AssetPtr<VersionThumbAsset> thumb(v->thumb());
    const AssetPtr<VersionPreviewAsset> preview(v->preview());

    // Bytes that are no JPEG: the thumbnail has nothing, the preview keeps
    // its source but makes no stack.
    exec(QStringLiteral("UPDATE thumbDb.Thumb SET thumb = x'00010203' WHERE id = %1").arg(thumbRow.row()));
    overwrite(previewFile(v), QByteArray("not a jpeg"));
    v->invalidateThumb(VersionAsset::ThumbWritten);
    preview->reset();
    ASSERT_EQ(wait(BaseAssetPtr(thumb.get())), 0);
    EXPECT_EQ(thumb->state(), VersionThumbAsset::SourceNone);
    EXPECT_FALSE(thumb->tileStack());
    ASSERT_EQ(wait(BaseAssetPtr(preview.get())), 0);
    EXPECT_EQ(preview->state(), VersionThumbAsset::SourceStored);
    EXPECT_FALSE(preview->tileStack());

    // A Thumb row that is gone and a preview file that is gone: the
    // master's embedded JPEGs stand in.
    exec(QStringLiteral("DELETE FROM thumbDb.Thumb WHERE id = %1").arg(thumbRow.row()));
    ASSERT_TRUE(QFile::remove(previewFile(v)));
    v->invalidateThumb(VersionAsset::ThumbWritten);
    preview->reset();
    ASSERT_EQ(wait(BaseAssetPtr(thumb.get())), 0);
    EXPECT_EQ(thumb->state(), VersionThumbAsset::SourceEmbedded);
    ASSERT_EQ(wait(BaseAssetPtr(preview.get())), 0);
    EXPECT_EQ(preview->state(), VersionThumbAsset::SourceEmbedded);
    const AssetPtr<TileStack> stack = preview->tileStack();
    ASSERT_TRUE(stack);
    EXPECT_EQ(stack->size(), QSize(320, 213));

    // A file without a JPEG preview and no cached one: no preview at all.
    const Version bare = catalogued(QStringLiteral("bare.dng"), pictureDng(96, 64, false));
    ASSERT_TRUE(bare);
    const AssetPtr<VersionPreviewAsset> barePreview(bare->preview());
    ASSERT_EQ(wait(BaseAssetPtr(barePreview.get())), 0);
    EXPECT_EQ(barePreview->state(), VersionThumbAsset::SourceNone);
    EXPECT_FALSE(barePreview->tileStack());
}

TEST_F(SubstituteImagesTest, TheStoredThumbnailWithoutReferenceFails)
{
    const Version v = catalogued(QStringLiteral("n.dng"), pictureDng(96, 64));
    ASSERT_TRUE(v);
    // Completing without error and without data would have every waiter
    // run it again and again.
    EXPECT_EQ(wait(v->thumbJpeg()), 1);
}

TEST_F(SubstituteImagesTest, AResetDuringARunStartsTheRunAgain)
{
    const Version v = catalogued(QStringLiteral("g.dng"), pictureDng(96, 64));
    ASSERT_TRUE(v);
    ASSERT_EQ(write(v), 0);
    const QByteArray stored = storedThumb(v);
    std::promise<void> open;
    const std::shared_future<void> gate = open.get_future().share();
    std::atomic<int> entered{0};
    VersionAsset::installChild(VersionAsset::ThumbJpegSlot, [&](const AssetPtr<VersionAsset>& version) -> Asset* {
        return new GatedThumbJpeg(version, stored, gate, &entered);
    });
    VersionThumbAsset::installHotVersion([id = v->id()] { return id; });
    const AssetPtr<VersionThumbAsset> thumb(v->thumb());
    v->invalidateThumb(VersionAsset::ThumbWritten); // drops the real stored child
    thumb->waitRedispatch()->unlock();
    ASSERT_TRUE(tasktest::waitUntil([&] { return entered.load() == 1; }));
    // The thumbnail's run waits for its stored source; the hot state
    // settles meanwhile.
    thumb->reset(VersionAsset::ThumbHotSettled);
    EXPECT_TRUE(thumb->isLiveAllowed());
    open.set_value();
    ASSERT_EQ(wait(BaseAssetPtr(thumb.get())), 0);
    EXPECT_EQ(thumb->state(), VersionThumbAsset::SourceLive) << "the run started again from the top";
}
