// Thumbnails, EXIF texts and revision numbers.
#include "CatalogFixture.h"

#include "catalog/joined/CatalogTables.h"
#include "catalog/tables/ExifTable.h"
#include "catalog/tables/IDTable.h"
#include "catalog/tables/RevisionTable.h"
#include "catalog/joined/SettingsTable.h"
#include "catalog/tables/ThumbTable.h"
#include "exif/ExifList.h"

#include <set>
#include <thread>
#include <vector>

using namespace catalogtest;

namespace {

class BlobTablesTest : public CatalogTest
{
protected:
    ThumbTable& thumbs = CatalogTables::instance().thumbTable();
    ExifTable& exif = CatalogTables::instance().exifTable();
    RevisionTable& revisions = CatalogTables::instance().revisionTable();
};

ThumbTable::ThumbTableData bytes(const QByteArray& data)
{
    ThumbTable::ThumbTableData result;
    result.bytes = data;
    return result;
}

QByteArray everyByteValue()
{
    QByteArray data;
    for (int i = 0; i < 3 * 256; ++i)
        data.append(char(i & 0xff));
    return data;
}

TEST_F(BlobTablesTest, ThumbnailsKeepEveryByteAndFollowTheirRemoveFlag)
{
    const qint64 ids = rawValue(base(), "SELECT count(*) FROM ID").toLongLong();
    ThumbTable::ThumbTableData first = bytes(everyByteValue());
    const DbID one = thumbs.addThumb(first, m_index);
    ThumbTable::ThumbTableData second = bytes("\xff\xd8 second");
    EXPECT_EQ(one, DbID(m_index, 1));
    EXPECT_EQ(thumbs.addThumb(second, m_index), DbID(m_index, 2));
    EXPECT_EQ(rawValue(base(), "SELECT count(*) FROM ID").toLongLong(), ids);
    ThumbTable::ThumbTableData empty;
    EXPECT_EQ(thumbs.addThumb(empty, m_index), DbID());

    EXPECT_EQ(thumbs.getThumb(one).bytes, everyByteValue());
    ASSERT_TRUE(thumbs.removeID(one));
    EXPECT_FALSE(thumbs.isThumbValid(one));
    EXPECT_EQ(thumbs.getThumb(one).size(), 0);
    EXPECT_FALSE(thumbs.updateThumb(one, bytes("new")));
    ASSERT_TRUE(thumbs.unRemoveID(one));
    EXPECT_EQ(thumbs.getThumb(one).bytes, everyByteValue());
    EXPECT_TRUE(thumbs.updateThumb(one, bytes("replaced")));
    EXPECT_EQ(thumbs.getThumb(one).bytes, QByteArray("replaced"));
    EXPECT_FALSE(thumbs.isThumbValid(DbID(0, 1)));
    EXPECT_EQ(thumbs.getThumb(DbID(m_index, 0)).data(), nullptr);
    EXPECT_TRUE(thumbs.initialize(m_index));
    EXPECT_TRUE(thumbs.isThumbValid(one));
}

TEST_F(BlobTablesTest, ExifPacketsRoundTripAndIdsAreNotReissued)
{
    ExifList::buildFactoryDefaults();
    ExifList fields;
    fields.setString(QStringLiteral("TIFFTAG_MAKE"), 0, QStringLiteral("Nikon"));
    fields.setString(QStringLiteral("TIFFTAG_MODEL"), 0, QStringLiteral("Modèle Ü 7"));
    fields.setString(QStringLiteral("TIFFTAG_FNUMBERRAT"), 0, QStringLiteral("28/10"));
    fields.setInt(QStringLiteral("TIFFTAG_ISO"), 0, 200);
    XQString packet;
    ASSERT_TRUE(fields.encodeXMP(packet));

    const DbID id = exif.addExif(packet, m_index);
    ASSERT_TRUE(id.isComplete());
    const XQString stored = exif.getExif(id);
    EXPECT_EQ(QString(stored), QString(packet));
    ExifList decoded;
    ASSERT_TRUE(decoded.decodeXMP(stored));
    XQString again;
    ASSERT_TRUE(decoded.encodeXMP(again));
    EXPECT_EQ(QString(again), QString(packet));

    EXPECT_EQ(exif.addExif(XQString(), m_index), DbID());
    EXPECT_FALSE(exif.isExifValid(DbID(0, id.row())));
    EXPECT_TRUE(exif.getExif(DbID(m_index, 0)).isEmpty());

    ASSERT_TRUE(exif.removeID(id));
    EXPECT_FALSE(exif.isExifValid(id));
    EXPECT_TRUE(exif.getExif(id).isEmpty());
    EXPECT_FALSE(exif.removeExif(id));
    EXPECT_EQ(rawValue(base(), "SELECT count(*) FROM Exif").toLongLong(), 1);
    ASSERT_TRUE(exif.unRemoveID(id));
    EXPECT_TRUE(exif.removeExif(id));
    EXPECT_EQ(rawValue(base(), "SELECT count(*) FROM Exif").toLongLong(), 0);
    const DbID next = exif.addExif(XQString("x"), m_index);
    EXPECT_GT(next.row(), id.row());
}

TEST_F(BlobTablesTest, RevisionNumbersAreNeverHandedOutTwice)
{
    EXPECT_EQ(revisions.getRevision(m_index), 0);
    EXPECT_EQ(revisions.getRevision(m_index), 1);
    EXPECT_EQ(revisions.newRevision(m_index, "Exposure"), 2);
    // A remount re-reads the table: numbers reserved before stay taken.
    const long long reserved = revisions.getRevision(m_index);
    revisions.initRevisions(m_index);
    EXPECT_GT(revisions.getRevision(m_index), reserved);

    EXPECT_EQ(revisions.writeRevision(m_index, "first", 40), 40);
    EXPECT_EQ(revisions.writeRevision(m_index, "second", 40), 40);
    revisions.initRevisions(m_index);
    EXPECT_EQ(revisions.getRevision(m_index), 41);

    // The counter's next number taken by a row written outside it is
    // stepped over, not a failure of every later bulk change.
    revisions.writeRevision(m_index, "ahead", 42);
    {
        LogCapture quiet;
        EXPECT_EQ(revisions.newRevision(m_index, "bulk"), 43);
    }
    EXPECT_EQ(revisions.newRevision(m_index, "bulk 2"), 44);

    QMap<long long, QString> names{{99, "kept"}};
    ASSERT_TRUE(revisions.revisionNames(names, {2, 40, 43, 1000}, m_index));
    EXPECT_EQ(names, (QMap<long long, QString>{{2, "Exposure"}, {40, "first"}, {43, "bulk"}, {99, "kept"}}));
    ASSERT_TRUE(revisions.revisionNames(names, {}, m_index));
    EXPECT_EQ(names.size(), 4);

    // A catalog never initialised starts at 0.
    QTemporaryDir other;
    const DbIndex fresh = registerFolder(other.path());
    EXPECT_EQ(revisions.getRevision(fresh), 0);
}

TEST_F(BlobTablesTest, SettingsIdsAndTheirRows)
{
    SettingsTable& settings = CatalogTables::instance().settingsTable();
    SettingsTableItem fresh;
    fresh.currentHistory = 7;
    const DbID id = settings.addSettings(fresh, m_index);
    ASSERT_TRUE(id.isComplete());
    EXPECT_EQ(CatalogTables::instance().idTable().getIDType(id), IDTable::SettingsType);
    SettingsTableItem read;
    read.id = id;
    ASSERT_TRUE(settings.getItem(read));
    EXPECT_EQ(read.currentHistory, 7);
    EXPECT_TRUE(read.modifiedDate.isEmpty());

    {
        LogCapture log;
        SettingsTableItem carrying;
        carrying.id = DbID(m_index, 5);
        const DbID other = settings.addSettings(carrying, m_index);
        EXPECT_EQ(log.count("!! trying to insert item into settings with non-null id"), 1);
        EXPECT_NE(other, id);
        EXPECT_EQ(carrying.id, DbID(m_index, 5));
    }

    const DbID copied = CatalogTables::instance().idTable().addID(IDTable::SettingsType, m_index, 0);
    ASSERT_TRUE(settings.addSettings(copied, m_index));
    SettingsTableItem copy;
    copy.id = copied;
    copy.currentHistory = 3;
    ASSERT_TRUE(settings.getItem(copy));
    EXPECT_EQ(copy.currentHistory, -1);
    copy.modifiedDate = "2026-01-02 03:04:05.006";
    ASSERT_TRUE(settings.updateSettings(copy));
    SettingsTableItem again;
    again.id = copied;
    ASSERT_TRUE(settings.getItem(again));
    EXPECT_EQ(again.modifiedDate.toQString(), QStringLiteral("2026-01-02 03:04:05.006"));

    ASSERT_TRUE(settings.removeID(copied));
    SettingsTableItem removed;
    removed.id = copied;
    removed.currentHistory = 11;
    EXPECT_FALSE(settings.getItem(removed));
    EXPECT_EQ(removed.currentHistory, 11);
    SettingsTableItem missing;
    missing.id = DbID(m_index, 999999);
    EXPECT_TRUE(settings.updateSettings(missing));
    missing.id = DbID(0, 5);
    EXPECT_FALSE(settings.updateSettings(missing));
    EXPECT_FALSE(settings.getItem(missing));

    // A failed insert takes no id.
    const qint64 ids = rawValue(base(), "SELECT count(*) FROM ID").toLongLong();
    rawExec(folder() + "/settings",
            "CREATE TRIGGER fail BEFORE INSERT ON Settings BEGIN SELECT RAISE(ABORT, 'injected'); END");
    EXPECT_EQ(settings.addSettings(fresh, m_index), DbID(m_index, 0));
    EXPECT_EQ(rawValue(base(), "SELECT count(*) FROM ID").toLongLong(), ids);
}

TEST_F(BlobTablesTest, RevisionsFromEightThreadsAreDistinct)
{
    std::vector<std::vector<long long>> taken(8);
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 50; ++i)
                taken[t].push_back(i % 5 == 0 ? revisions.newRevision(m_index, "step") : revisions.getRevision(m_index));
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    std::set<long long> all;
    for (const auto& list : taken)
        all.insert(list.begin(), list.end());
    EXPECT_EQ(all.size(), 400u);
    EXPECT_EQ(all.count(-1), 0u);
}

} // namespace
