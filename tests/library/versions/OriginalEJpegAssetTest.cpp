// The embedded JPEGs of a master on maker RAW files: the preview stands in
// for a missing thumbnail and is stored once, later runs read the catalog
// (also with the file gone), a removed row is replaced, and files without
// any JPEG or without a reader fail.
#include "MasterFileFixture.h"
#include "TaskTestSupport.h"

#include "MakerTestFiles.h"

#include "cameras/base/CameraReader.h"
#include "catalog/joined/CatalogTables.h"
#include "catalog/tables/ThumbTable.h"
#include "library/versions/CameraReaderAsset.h"
#include "library/versions/OriginalEJpegAsset.h"

#include <QFile>

#include <vector>

namespace {

class OriginalEJpegAssetTest : public MasterFileFixture
{
protected:
    // A maker file in the image folder; its name is `name` plus the kind's
    // extension.
    makerfiles::File makerFile(makerfiles::Kind kind, const QString& name, bool preview = true)
    {
        makerfiles::Options options;
        options.jpegPreview = preview;
        makerfiles::File file = makerfiles::build(kind, options);
        writeFile(name + file.extension, file.bytes);
        return file;
    }
    static void dropChildren(const Master& m)
    {
        EXPECT_TRUE(tasktest::waitUntil([&] {
            m->purge();
            return m->childRefs() == 0;
        }));
    }
    qint64 thumbRows() { return scalar(QStringLiteral("SELECT COUNT(*) FROM thumbDb.Thumb")); }
    // The Master row's thumbnail id as stored.
    qint64 storedThumbId(const Master& m)
    {
        return scalar(QStringLiteral("SELECT thumbID FROM Master WHERE id = %1").arg(m->masterItem.id.row()));
    }
};

TEST_F(OriginalEJpegAssetTest, PreviewStandsInForTheThumbnailAndIsStoredOnce)
{
    const std::vector<makerfiles::Kind> kinds = {makerfiles::Kind::NikonNef, makerfiles::Kind::CanonCr2,
                                                 makerfiles::Kind::SonyArw};
    int n = 0;
    for (makerfiles::Kind kind : kinds) {
        const QString name = QStringLiteral("DSC_%1").arg(++n);
        const makerfiles::File file = makerFile(kind, name);
        SCOPED_TRACE(file.extension.toStdString());
        ASSERT_TRUE(file.hasPreview);
        const Master m = master(name + file.extension);
        ASSERT_TRUE(m);
        const qint64 rowsBefore = thumbRows();
        {
            const AssetPtr<CameraReaderAsset> readerAsset = m->cameraReaderAsset();
            const AssetPtr<OriginalThumbAsset> thumb = m->originalThumbAsset();
            EXPECT_EQ(thumb->caption(), QStringLiteral("OriginalThumb"));
            ASSERT_EQ(wait(thumb), 0);
            EXPECT_EQ(bytesOf(*thumb), file.preview);
            // As the import records it: later readers are made by name.
            m->getCamera() = readerAsset->reader->qualName;
        }
        const DbID thumbID = m->masterItem.thumbID;
        ASSERT_TRUE(thumbID.isComplete());
        EXPECT_EQ(CatalogTables::instance().thumbTable().getThumb(thumbID).bytes, file.preview);
        // The master wrote its row with the new id.
        EXPECT_EQ(storedThumbId(m), qint64(thumbID.row()));
        EXPECT_FALSE(m->isModified());
        EXPECT_EQ(thumbRows(), rowsBefore + 1);

        // Again, with the file gone: read back from the catalog.
        ASSERT_TRUE(QFile::remove(imagePath(name + file.extension)));
        dropChildren(m);
        const AssetPtr<OriginalThumbAsset> again = m->originalThumbAsset();
        ASSERT_FALSE(again->valid());
        ASSERT_EQ(wait(again), 0);
        EXPECT_EQ(bytesOf(*again), file.preview);
        EXPECT_EQ(m->masterItem.thumbID, thumbID);
        EXPECT_EQ(thumbRows(), rowsBefore + 1);

        // The preview itself is never stored.
        writeFile(name + file.extension, file.bytes);
        const AssetPtr<OriginalPreviewAsset> preview = m->originalPreviewAsset();
        ASSERT_EQ(wait(preview), 0);
        EXPECT_EQ(bytesOf(*preview), file.preview);
        EXPECT_EQ(thumbRows(), rowsBefore + 1);
    }
}

TEST_F(OriginalEJpegAssetTest, RemovedRowIsReplacedByANewOne)
{
    const makerfiles::File file = makerFile(makerfiles::Kind::NikonNef, QStringLiteral("DSC_7"));
    const Master m = master(QStringLiteral("DSC_7") + file.extension);
    ASSERT_TRUE(m);
    ASSERT_EQ(wait(m->originalThumbAsset()), 0);
    const DbID first = m->masterItem.thumbID;
    ASSERT_TRUE(first.isComplete());
    exec(QStringLiteral("UPDATE thumbDb.Thumb SET remove = 1 WHERE id = %1").arg(first.row()));
    dropChildren(m);

    const AssetPtr<OriginalThumbAsset> thumb = m->originalThumbAsset();
    ASSERT_EQ(wait(thumb), 0);
    EXPECT_EQ(bytesOf(*thumb), file.preview);
    const DbID second = m->masterItem.thumbID;
    EXPECT_TRUE(second.isComplete());
    EXPECT_NE(second, first);
    EXPECT_EQ(storedThumbId(m), qint64(second.row()));
    EXPECT_EQ(thumbRows(), 2);
}

TEST_F(OriginalEJpegAssetTest, WithoutJpegOrReaderNothingIsHeld)
{
    // No embedded JPEG at all: both fail and nothing is stored.
    const makerfiles::File bare = makerFile(makerfiles::Kind::NikonNef, QStringLiteral("bare"), false);
    ASSERT_FALSE(bare.hasPreview);
    const Master m = master(QStringLiteral("bare") + bare.extension);
    ASSERT_TRUE(m);
    const AssetPtr<OriginalThumbAsset> thumb = m->originalThumbAsset();
    EXPECT_EQ(wait(thumb), 1);
    EXPECT_FALSE(thumb->valid());
    const AssetPtr<OriginalPreviewAsset> preview = m->originalPreviewAsset();
    EXPECT_EQ(wait(preview), 1);
    EXPECT_FALSE(preview->valid());
    EXPECT_FALSE(m->masterItem.thumbID.isComplete());
    EXPECT_EQ(thumbRows(), 0);

    // The import's inline load: 0 after the attempt, even without a JPEG.
    ASSERT_EQ(wait(m->cameraReaderAsset()), 0);
    EXPECT_EQ(thumb->runInline(), 0);
    EXPECT_FALSE(thumb->valid());

    // A file that no reader takes has no reader: the inline load refuses.
    copySample(QStringLiteral("has-lens-info.jpg"), QStringLiteral("noextension"));
    const Master unread = master(QStringLiteral("noextension"));
    ASSERT_TRUE(unread);
    const AssetPtr<OriginalThumbAsset> unreadThumb = unread->originalThumbAsset();
    EXPECT_EQ(wait(unread->cameraReaderAsset()), 1);
    EXPECT_EQ(unreadThumb->runInline(), 1);
    EXPECT_FALSE(unreadThumb->valid());
    EXPECT_EQ(wait(unreadThumb), 1);
    EXPECT_EQ(thumbRows(), 0);
}

TEST_F(OriginalEJpegAssetTest, InlineLoadStoresWithoutWritingTheMaster)
{
    const makerfiles::File file = makerFile(makerfiles::Kind::NikonNef, QStringLiteral("DSC_5"));
    const Master m = master(QStringLiteral("DSC_5") + file.extension);
    ASSERT_TRUE(m);
    m->setModified(false);
    const AssetPtr<CameraReaderAsset> readerAsset = m->cameraReaderAsset();
    ASSERT_EQ(wait(readerAsset), 0);
    const AssetPtr<OriginalThumbAsset> thumb = m->originalThumbAsset();
    EXPECT_EQ(thumb->runInline(), 0);
    EXPECT_TRUE(thumb->valid());
    EXPECT_EQ(bytesOf(*thumb), file.preview);
    ASSERT_TRUE(m->masterItem.thumbID.isComplete());
    // Marked for writing, not written: the import writes its masters itself.
    EXPECT_TRUE(m->isModified());
    EXPECT_EQ(storedThumbId(m), 0);
}

} // namespace
