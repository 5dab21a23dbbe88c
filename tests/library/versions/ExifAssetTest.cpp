// The EXIF of a master on a camera JPEG: read from the file once and stored,
// decoded from the catalog afterwards (also with the file gone), bad stored
// rows, files without EXIF, and the browse paths filed for the versions.
#include "MasterFileFixture.h"
#include "TaskTestSupport.h"

#include "cameras/base/CameraReader.h"
#include "catalog/joined/CatalogTables.h"
#include "catalog/joined/MasterTable.h"
#include "catalog/tables/ExifTable.h"
#include "exif/ExifList.h"
#include "library/versions/CameraReaderAsset.h"
#include "library/versions/ExifAsset.h"

#include "MakerTestFiles.h"

#include <QFile>

#include <functional>

namespace {

using Exif = AssetPtr<ExifAsset>;

// has-lens-info.jpg: an iPhone 4S shot turned 90 degrees (orientation 6),
// ISO 50, f/2.4, with a lens name.
const char kSample[] = "has-lens-info.jpg";

class ExifAssetTest : public MasterFileFixture
{
protected:
    // A master of a copy of the sample whose EXIF has been loaded (and so
    // stored) once; the master is clean again.
    Master loadedOnce(const QString& name)
    {
        copySample(QString::fromLatin1(kSample), name);
        Master m = master(name);
        EXPECT_TRUE(m);
        if (!m)
            return m;
        EXPECT_EQ(wait(m->exifAsset()), 0);
        m->setModified(false);
        return m;
    }
    // Lets the master's children go, as when the allocator purges it; the
    // next requests make new ones. A finished run holds its asset until the
    // scheduler has let it go.
    static void dropChildren(const Master& m)
    {
        EXPECT_TRUE(tasktest::waitUntil([&] {
            m->purge();
            return m->childRefs() == 0;
        }));
    }
    static QString text(const ExifList& list, int id)
    {
        bool found = false;
        return list.getString(id, 0, found).toQString();
    }
    static int number(const ExifList& list, int id)
    {
        bool found = false;
        return list.getInt(id, 0, found);
    }
};

TEST_F(ExifAssetTest, FileIsParsedOnceThenTheCatalogServesEvenWithoutTheFile)
{
    copySample(QString::fromLatin1(kSample), QStringLiteral("IMG_1.jpg"));
    const Master m = master(QStringLiteral("IMG_1.jpg"));
    ASSERT_TRUE(m);
    m->setModified(false);
    ASSERT_FALSE(m->masterItem.exifID.isComplete());
    {
        // Held, so that the reader the load set up stays.
        const AssetPtr<CameraReaderAsset> readerAsset = m->cameraReaderAsset();
        const Exif exif = m->exifAsset();
        EXPECT_EQ(exif->caption(), QStringLiteral("Exif"));
        ASSERT_EQ(wait(exif), 0);
        const ExifList& list = *exif->exifList;
        EXPECT_EQ(text(list, ExifList::kTIFFTAG_MAKE), QStringLiteral("Apple"));
        EXPECT_EQ(number(list, ExifList::kTIFFTAG_ORIENTATION), 6);
        CameraReader* reader = readerAsset->reader;
        EXPECT_EQ(number(list, ExifList::kTIFFTAG_BITSPERSAMPLE), reader->bitDepth());
        EXPECT_EQ(text(list, ExifList::kEL_FILETYPE), reader->fileType().toQString());
        EXPECT_EQ(reader->orientation, 6);

        // Stored, referenced by the master, and the master must write.
        EXPECT_TRUE(m->masterItem.exifID.isComplete());
        EXPECT_TRUE(m->isModified());
        EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM Exif")), 1);
        ExifList stored;
        ASSERT_TRUE(stored.decodeXMP(CatalogTables::instance().exifTable().getExif(m->masterItem.exifID)));
        EXPECT_EQ(text(stored, ExifList::kTIFFTAG_MODEL), text(list, ExifList::kTIFFTAG_MODEL));
        EXPECT_EQ(number(stored, ExifList::kTIFFTAG_ISO), 50);
    }

    const DbID exifID = m->masterItem.exifID;
    ASSERT_TRUE(QFile::remove(imagePath(QStringLiteral("IMG_1.jpg"))));
    dropChildren(m);
    m->setModified(false);
    const Exif again = m->exifAsset();
    ASSERT_FALSE(again->valid());
    ASSERT_EQ(wait(again), 0);
    EXPECT_EQ(text(*again->exifList, ExifList::kTIFFTAG_MODEL), QStringLiteral("iPhone 4S"));
    EXPECT_EQ(m->masterItem.exifID, exifID);
    EXPECT_FALSE(m->isModified());
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM Exif")), 1);
    // The new reader learns the orientation from the stored list too (the
    // DNG export reads it there).
}

TEST_F(ExifAssetTest, BadStoredRowIsLeftAloneAndTheFileRead)
{
    struct Case
    {
        const char* name;
        const char* spoil; // %1: the row id
    };
    const Case cases[] = {
        {"removed row", "UPDATE Exif SET remove = 1 WHERE id = %1"},
        {"deleted row", "DELETE FROM Exif WHERE id = %1"},
        {"empty text", "UPDATE Exif SET exif = '' WHERE id = %1"},
        {"not XMP", "UPDATE Exif SET exif = '<x:xmpmeta garbage' WHERE id = %1"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Master m = loadedOnce(QStringLiteral("IMG_%1.jpg").arg(++n));
        ASSERT_TRUE(m);
        const DbID exifID = m->masterItem.exifID;
        ASSERT_TRUE(exifID.isComplete());
        exec(QString::fromLatin1(c.spoil).arg(exifID.row()));
        const qint64 rows = scalar(QStringLiteral("SELECT COUNT(*) FROM Exif"));
        dropChildren(m);

        const AssetPtr<CameraReaderAsset> readerAsset = m->cameraReaderAsset();
        const Exif exif = m->exifAsset();
        ASSERT_EQ(wait(exif), 0);
        EXPECT_EQ(text(*exif->exifList, ExifList::kTIFFTAG_MAKE), QStringLiteral("Apple"));
        // Read from the file, not stored: the reader still learns the
        // orientation (the DNG export reads it there).
        EXPECT_EQ(readerAsset->reader->orientation, 6);
        EXPECT_EQ(m->masterItem.exifID, exifID);
        EXPECT_FALSE(m->isModified());
        EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM Exif")), rows);
    }
}

TEST_F(ExifAssetTest, OrientationOfAStoredPacketReachesTheReader)
{
    // The program's own packets leave the orientation out; a packet that
    // carries one sets the reader up with it, as one read from the file does.
    const Master m = loadedOnce(QStringLiteral("IMG_8.jpg"));
    ASSERT_TRUE(m);
    const DbID exifID = m->masterItem.exifID;
    XQString packet = CatalogTables::instance().exifTable().getExif(exifID);
    ASSERT_TRUE(packet.contains(QLatin1String("tiff:Make=\"Apple\"")));
    packet.replace(QLatin1String("tiff:Make=\"Apple\""), QLatin1String("tiff:Make=\"Apple\" tiff:Orientation=\"8\""));
    exec(QStringLiteral("UPDATE Exif SET exif = '%1' WHERE id = %2").arg(packet, QString::number(exifID.row())));
    ASSERT_TRUE(QFile::remove(imagePath(QStringLiteral("IMG_8.jpg"))));
    dropChildren(m);

    const AssetPtr<CameraReaderAsset> readerAsset = m->cameraReaderAsset();
    ASSERT_EQ(wait(m->exifAsset()), 0);
    EXPECT_EQ(readerAsset->reader->orientation, 8);
}

TEST_F(ExifAssetTest, FileWithoutExifFailsAndStoresNothing)
{
    // A sample that kept only its EXIF segment has no readable image; a
    // deleted file has nothing at all.
    copySample(QStringLiteral("2006-08-03-16-29-38-sep-2006-08-03-16-29-38a.jpg"), QStringLiteral("bare.jpg"));
    copySample(QString::fromLatin1(kSample), QStringLiteral("gone.jpg"));
    for (const QString& name : {QStringLiteral("bare.jpg"), QStringLiteral("gone.jpg")}) {
        SCOPED_TRACE(name.toStdString());
        const Master m = master(name);
        ASSERT_TRUE(m);
        ASSERT_EQ(wait(m->cameraReaderAsset()), 0);
        if (name.startsWith(QLatin1String("gone"))) {
            ASSERT_TRUE(QFile::remove(imagePath(name)));
        }
        const Exif exif = m->exifAsset();
        EXPECT_EQ(wait(exif), 1);
        EXPECT_FALSE(exif->valid());
        EXPECT_EQ(exif->exifList, nullptr);
        EXPECT_FALSE(m->masterItem.exifID.isComplete());
    }
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM Exif")), 0);
}

TEST_F(ExifAssetTest, BrowsePathsForEveryVersion)
{
    copySample(QString::fromLatin1(kSample), QStringLiteral("IMG_9.jpg"));
    const Master m = master(QStringLiteral("IMG_9.jpg"));
    ASSERT_TRUE(m);
    const QList<DbID> versions = {DbID(m_catalog, 41), DbID(m_catalog, 42)};
    for (const DbID& version : versions)
        m->appendVersion(version);
    const Exif exif = m->exifAsset();

    // Not loaded yet: nothing to file.
    QHash<QString, MetaVersionList> lists;
    EXPECT_FALSE(exif->appendEXIF(lists));
    EXPECT_TRUE(lists.isEmpty());
    ASSERT_EQ(wait(exif), 0);
    ExifList& list = *exif->exifList;
    const ExifList original = list;

    // The value filed under each node, the same for every version.
    auto valueAt = [&](const QHash<QString, MetaVersionList>& filed, const QString& node) {
        const QList<BrowseTableItem> entries = filed.value(QStringLiteral("Root of All Meta;EXIF;") + node).versions;
        QStringList values;
        QList<DbID> children;
        for (const BrowseTableItem& entry : entries) {
            if (!values.contains(entry.value.toQString()))
                values.append(entry.value.toQString());
            children.append(entry.childID);
        }
        if (!entries.isEmpty()) {
            EXPECT_EQ(children, versions) << node.toStdString();
        }
        return values.join(QLatin1Char('|'));
    };

    struct Case
    {
        const char* name;
        std::function<void(ExifList&)> edit;
        const char* makeNode; // where the model is filed
        bool lens;
    };
    const Case cases[] = {
        {"as read", [](ExifList&) {}, "Camera Make;Apple", true},
        {"make in runs of blanks", [](ExifList& l) { l.setString(ExifList::kTIFFTAG_MAKE, 0, " Apple \t Inc ", false); },
         "Camera Make;Apple Inc", true},
        {"no make, no lens",
         [](ExifList& l) {
             l.clear(ExifList::kTIFFTAG_MAKE, 0);
             l.clear(ExifList::kTIFFTAG_LENS, 0);
         },
         "Camera Make;Unknown", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        list = original;
        c.edit(list);
        list.setDouble(ExifList::kTIFFTAG_EXPOSUREBIAS, 0, -0.7, false);
        QHash<QString, MetaVersionList> filed;
        ASSERT_TRUE(exif->appendEXIF(filed));
        EXPECT_EQ(valueAt(filed, QString::fromLatin1(c.makeNode)), QStringLiteral("iPhone 4S"));
        EXPECT_EQ(valueAt(filed, QStringLiteral("Lens")), c.lens ? text(original, ExifList::kTIFFTAG_LENS) : QString());
        // The fields after the lens are filed whether or not it is there.
        EXPECT_EQ(valueAt(filed, QStringLiteral("ISO")), QStringLiteral("50"));
        EXPECT_EQ(valueAt(filed, QStringLiteral("F-Number")), QStringLiteral("2.4"));
        EXPECT_EQ(valueAt(filed, QStringLiteral("Exposure Bias")), QStringLiteral("-0.7"));
        EXPECT_EQ(valueAt(filed, QStringLiteral("Bit Depth")),
                  QString::number(number(original, ExifList::kTIFFTAG_BITSPERSAMPLE)));
        EXPECT_EQ(valueAt(filed, QStringLiteral("File Type")), text(original, ExifList::kEL_FILETYPE));
    }
}

// Camera RAWs whose image LibRaw does not open (a sensor of 16 x 16
// samples) keep the EXIF of their TIFF structure: the master gets its list
// and stored row, and records that its image cannot be decoded. A RAW that
// decodes records nothing of the kind.
TEST_F(ExifAssetTest, ARawLibRawRefusesKeepsItsExifAndIsMarkedUndecodable)
{
    makerfiles::Options refused;
    refused.claimedWidth = 16;
    refused.claimedHeight = 16;
    const struct
    {
        const char* name;
        makerfiles::Kind kind;
        bool undecodable;
    } cases[] = {
        {"refused.RAF", makerfiles::Kind::FujiRaf, true},
        {"refused.CR2", makerfiles::Kind::CanonCr2, true},
        {"refused.TIF", makerfiles::Kind::CanonTif, true},
        {"decodes.CR2", makerfiles::Kind::CanonCr2, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const makerfiles::File file = makerfiles::build(c.kind, c.undecodable ? refused : makerfiles::Options());
        writeFile(QString::fromLatin1(c.name), file.bytes);
        const Master m = master(QString::fromLatin1(c.name));
        ASSERT_TRUE(m);
        {
            const AssetPtr<CameraReaderAsset> readerAsset = m->cameraReaderAsset();
            const Exif exif = m->exifAsset();
            ASSERT_EQ(wait(exif), 0);
            ASSERT_TRUE(exif->exifList);
            EXPECT_EQ(text(*exif->exifList, ExifList::kTIFFTAG_MAKE), file.makeTag);
            EXPECT_TRUE(m->masterItem.exifID.isComplete());
            EXPECT_EQ(m->imageUndecodable.load(), c.undecodable);
            EXPECT_TRUE(m->fileExists.load());
            // The master's row keeps it, for the browser.
            EXPECT_EQ(CatalogTables::instance().masterTable().getItem(m->id()).undecodable, c.undecodable);
        }
        // Read again from the stored EXIF row, a reader that refuses the
        // image says so anew; one that takes it leaves that to a decode.
        dropChildren(m);
        m->imageUndecodable = false;
        const AssetPtr<CameraReaderAsset> readerAsset = m->cameraReaderAsset();
        ASSERT_EQ(wait(m->exifAsset()), 0);
        EXPECT_EQ(m->imageUndecodable.load(), c.undecodable);
    }
}

} // namespace
