// Version rows: stored texts, live-row reads, and the remove/restore cascade
// over the thumbnail and the two settings ids with failing steps.
#include "CatalogFixture.h"

#include "catalog/engine/BSqlQuery.h"
#include "catalog/joined/CatalogTables.h"
#include "catalog/tables/IDTable.h"
#include "catalog/joined/NewSettingsTable.h"
#include "catalog/joined/SettingsTable.h"
#include "catalog/tables/ThumbTable.h"
#include "catalog/joined/VersionTable.h"

using namespace catalogtest;

namespace {

class VersionTableTest : public CatalogTest
{
protected:
    void SetUp() override
    {
        CatalogTest::SetUp();
        master = tables.idTable().addID(IDTable::MasterType, m_index, 0);
    }


    // A version with a thumbnail row and two settings ids that have rows.
    VersionTableItem fullVersion()
    {
        VersionTableItem item;
        item.masterID = master;
        ThumbTable::ThumbTableData thumb;
        thumb.bytes = QByteArray("jpeg");
        item.thumbID = tables.thumbTable().addThumb(thumb, m_index);
        for (DbID* settings : {&item.settingID, &item.importSettingID}) {
            *settings = tables.idTable().addID(IDTable::SettingsType, m_index, 0);
            EXPECT_TRUE(tables.settingsTable().addSettings(*settings, m_index));
            NewSettingsItem row;
            row.settingsID = settings->row();
            row.name = QStringLiteral("exposure");
            row.value = QStringLiteral("1");
            EXPECT_TRUE(tables.newSettingsTable().addOrUpdate({{0, row}}, m_index, false, false));
        }
        EXPECT_TRUE(versions.addItem(item, m_index));
        return item;
    }

    // "version thumb settings importSettings" remove flags.
    QString marks(const VersionTableItem& item)
    {
        return value(QStringLiteral("SELECT (SELECT remove FROM Version WHERE id = %1) || ' ' || (SELECT ifnull(remove, 0) FROM "
                                    "Thumb WHERE id = %2) || ' ' || (SELECT ifnull(remove, 0) FROM NewSettings WHERE settingsID "
                                    "= %3) || ' ' || (SELECT ifnull(remove, 0) FROM NewSettings WHERE settingsID = %4)")
                         .arg(item.id.row())
                         .arg(item.thumbID.row())
                         .arg(item.settingID.row())
                         .arg(item.importSettingID.row()))
            .toString();
    }

    CatalogTables& tables = CatalogTables::instance();
    VersionTable& versions = CatalogTables::instance().versionTable();
    DbID master;
};

TEST_F(VersionTableTest, NewRowsStoreEmptyTextsAsNULLText)
{
    VersionTableItem item;
    item.masterID = master;
    item.rating = -3;
    item.label = 7;
    item.tag = 1;
    item.sortdate = BString("2026-01-02 03:04:05.678+01:00");
    ASSERT_TRUE(versions.addItem(item, m_index));
    ASSERT_TRUE(item.id.isComplete());
    EXPECT_EQ(tables.idTable().getIDType(item.id), IDTable::VersionType);
    EXPECT_EQ(value(QStringLiteral("SELECT remove || '/' || thumbID || '/' || ifnull(previewID, 'nil') || '/' || name "
                                   "|| '/' || uuid FROM Version WHERE id = %1")
                        .arg(item.id.row()))
                  .toString(),
              "0/0/nil/NULL/NULL");

    VersionTableItem read;
    read.id = item.id;
    ASSERT_TRUE(versions.getItem(read));
    EXPECT_EQ(read.masterID, master);
    EXPECT_EQ(read.thumbID, DbID(m_index, 0));
    EXPECT_EQ(read.name.toQString(), "NULL");
    EXPECT_EQ(read.uuid.toQString(), "NULL");
    EXPECT_EQ(read.sortdate.toQString(), item.sortdate.toQString());
    EXPECT_EQ(std::make_tuple(read.rating, read.label, read.tag), std::make_tuple(-3, 7, 1));

    // An item that has an id already gets a new one.
    LogCapture log;
    const DbID first = item.id;
    ASSERT_TRUE(versions.addItem(item, m_index));
    EXPECT_NE(item.id, first);
    EXPECT_EQ(log.count("!! trying to insert item into version with non-null id"), 1);
    EXPECT_EQ(versions.versionsForMaster(master), (QList<DbID>{first, item.id}));
    EXPECT_EQ(versions.getMasterID(item.id), master);
}

TEST_F(VersionTableTest, RemovedVersionsAreInvisibleButUpdatable)
{
    VersionTableItem item;
    item.masterID = master;
    item.name = BString("v1");
    ASSERT_TRUE(versions.addItem(item, m_index));
    exec(QStringLiteral("UPDATE Version SET remove = 1 WHERE id = %1").arg(item.id.row()));

    VersionTableItem fresh;
    fresh.id = item.id;
    EXPECT_TRUE(versions.getItem(fresh)); // the statement ran
    EXPECT_EQ(fresh.masterID, DbID());
    EXPECT_FALSE(versions.isIDValid(item.id));
    EXPECT_EQ(versions.getMasterID(item.id), DbID());
    EXPECT_TRUE(versions.versionsForMaster(master).isEmpty());

    item.name = BString("renamed");
    EXPECT_TRUE(versions.updateItem(item));
    EXPECT_EQ(value(QStringLiteral("SELECT name || remove FROM Version WHERE id = %1").arg(item.id.row())).toString(),
              "renamed1");

    LogCapture log;
    VersionTableItem noCatalog;
    noCatalog.id = DbID(0, item.id.row());
    EXPECT_FALSE(versions.updateItem(noCatalog));
    EXPECT_EQ(log.count("!! trying to update item into version with null id"), 1);
    EXPECT_FALSE(versions.isIDValid(DbID(m_index, 0)));
    EXPECT_FALSE(versions.removeID(DbID(m_index, 0)));
    EXPECT_FALSE(versions.unRemoveID(DbID()));
}

TEST_F(VersionTableTest, LiveRowsAnswerAsEachRowsTestThroughEveryKindOfWrite)
{
    QVector<DbID> ids;
    for (int i = 0; i < 3; ++i) {
        VersionTableItem item;
        item.masterID = master;
        ASSERT_TRUE(versions.addItem(item, m_index));
        ids.append(item.id);
    }
    QVector<quint64> rows;
    for (const DbID& id : ids)
        rows.append(id.row());
    const QString a = QString::number(rows[0]), b = QString::number(rows[1]), c = QString::number(rows[2]);
    // Rows read whole are known live as well as rows tested.
    const auto readWhole = [&] {
        QHash<quint64, VersionTableItem> items;
        EXPECT_TRUE(versions.getItems(m_index, rows, &items));
        QString got;
        for (quint64 row : rows)
            got += items.contains(row) ? '1' : '0';
        return got;
    };
    const auto answers = [&] {
        QSet<quint64> live;
        EXPECT_TRUE(versions.validRows(m_index, rows, &live));
        QString got, each;
        for (int i = 0; i < ids.size(); ++i) {
            got += live.contains(rows[i]) ? '1' : '0';
            each += versions.isIDValid(ids[i]) ? '1' : '0';
        }
        EXPECT_EQ(got, each);
        return got;
    };
    EXPECT_EQ(readWhole(), "111");
    EXPECT_EQ(answers(), "111");
    // Each write follows reads that found the rows live.
    const struct {
        const char* name;
        QString sql;
        const char* live;
    } cases[] = {
        {"marked removed", "UPDATE Version SET remove = 1 WHERE id = " + a, "011"},
        {"deleted", "DELETE FROM Version WHERE id = " + b, "001"},
        {"restored", "UPDATE Version SET remove = 0 WHERE id = " + a, "101"},
        {"every row deleted", "DELETE FROM Version", "000"},
        {"written again", "INSERT INTO Version (id, masterID, remove) VALUES (" + c + ", 1, 0)", "001"},
    };
    for (const auto& cs : cases) {
        SCOPED_TRACE(cs.name);
        exec(cs.sql);
        EXPECT_EQ(answers(), cs.live);
        EXPECT_EQ(answers(), cs.live) << "asked again";
        EXPECT_EQ(readWhole(), cs.live);
        EXPECT_EQ(answers(), cs.live) << "after the whole rows";
    }
}

TEST_F(VersionTableTest, RemoveAndRestoreCarryTheDependents)
{
    // Marks are "version thumbnail settings importSettings"; settings rows
    // hidden with their version carry a mark of their own.
    struct Case {
        const char* name;
        const char* trigger; // makes every update of one table fail
        const char* afterRemove;
        bool restoreResult;
        const char* afterRestore;
    };
    const Case cases[] = {
        {"every step runs", nullptr, "1 1 2 2", true, "0 0 0 0"},
        {"thumbnail fails", "thumbDb.fail BEFORE UPDATE ON Thumb", "1 0 0 0", false, "0 1 2 2"},
        {"settings fail", "settingsDb.fail BEFORE UPDATE ON NewSettings", "1 1 0 0", false, "0 0 2 2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const VersionTableItem item = fullVersion();
        ASSERT_TRUE(item.thumbID.isComplete());
        ASSERT_EQ(marks(item), "0 0 0 0");
        const QString trigger = c.trigger ? QString::fromLatin1(c.trigger) : QString();
        auto failing = [&](bool on) {
            if (trigger.isEmpty())
                return;
            if (on)
                exec(QStringLiteral("CREATE TRIGGER %1 BEGIN SELECT RAISE(ABORT, 'injected'); END").arg(trigger));
            else
                exec(QStringLiteral("DROP TRIGGER %1").arg(trigger.section(QLatin1Char(' '), 0, 0)));
        };
        // Removal always ends by marking the version row.
        failing(true);
        EXPECT_TRUE(versions.removeID(item.id));
        EXPECT_EQ(marks(item), c.afterRemove);
        failing(false);
        if (trigger.isEmpty()) {
            EXPECT_FALSE(versions.isIDValid(item.id));
            EXPECT_TRUE(versions.unRemoveID(item.id));
            EXPECT_EQ(marks(item), "0 0 0 0");
            continue;
        }
        // Restoring stops at the first failing step.
        ASSERT_TRUE(versions.unRemoveID(item.id));
        ASSERT_TRUE(versions.removeID(item.id));
        ASSERT_EQ(marks(item), "1 1 2 2");
        failing(true);
        EXPECT_EQ(versions.unRemoveID(item.id), c.restoreResult);
        EXPECT_EQ(marks(item), c.afterRestore);
        failing(false);
    }
}

TEST_F(VersionTableTest, RemoveFailsWhenTheVersionCannotBeRead)
{
    VersionTableItem item;
    item.masterID = master;
    ASSERT_TRUE(versions.addItem(item, m_index));
    exec("ALTER TABLE Version RENAME TO VersionAway");
    EXPECT_FALSE(versions.removeID(item.id));
    exec("ALTER TABLE VersionAway RENAME TO Version");
    EXPECT_TRUE(versions.isIDValid(item.id));
}

} // namespace
