// A bulk change whose catalog pass fails late (a trigger aborts one History
// insert): that catalog is left exactly as it was, the catalogs before it
// keep their change and the command covers only those, cut tails come back,
// and the metadata counters count every version in again. With nothing
// committed the undo stack refuses the command.
#include "BulkFixture.h"

#include "common/TestSupport.h"

#include "commands/BUndoStack.h"
#include "commands/BulkSettingsChangedCmd.h"
#include "commands/SettingsChangedCmd.h"
#include "library/SettingsAsset.h"
#include "options/OptionList.h"

using namespace commandstest;

namespace {

class BulkFailure : public BulkFixture
{
protected:
    // Every row of the tables a bulk change writes, and the connection's
    // temporary tables, in a stable order.
    QStringList dump(DbIndex catalog) const
    {
        QStringList rows;
        for (const char* table : {"History", "Revision", "Settings", "NewSettings", "NewSettingsMulti", "Version",
                                  "Master", "Browse", "MetaData", "ID"}) {
            QStringList part = rawRows(catalog, QStringLiteral("SELECT * FROM %1").arg(QLatin1String(table)));
            part.sort();
            rows << QLatin1String(table) << part;
        }
        return rows;
    }
    // Aborts the History insert of one settings row.
    void failHistoryOf(const DbID& version) const
    {
        const QString settingsId =
            raw(version.catalog(), QStringLiteral("SELECT settingID FROM Version WHERE id = %1").arg(version.row()))
                .toString();
        rawRun(version.catalog(), QStringLiteral("CREATE TRIGGER settingsDb.bulkFailLate BEFORE INSERT ON History "
                                                 "WHEN NEW.settingsID = %1 BEGIN SELECT RAISE(ABORT, 'refused by the "
                                                 "test'); END")
                                      .arg(settingsId));
    }
};

TEST_F(BulkFailure, ALateFailureLeavesItsCatalogAsItWas)
{
    QList<DbID> first = rowVersions(m_catalog, 5000);
    QList<DbID> second = rowVersions(m_second, 5000);
    failHistoryOf(second.at(4900));
    const QStringList before = dump(m_second);
    QList<DbID> versions = first + second;
    BulkCounter counter;
    const std::unique_ptr<Settings> change =
        baseChange({{QStringLiteral("rating"), 5}, {QStringLiteral("keywordlist"), QStringLiteral("Late;Failure")}});
    BUndoStack stack;
    auto* command = new BulkSettingsChangedCmd(versions, change.get(), QStringLiteral("Rate"), QString());
    ASSERT_TRUE(stack.push(command));
    EXPECT_EQ(dump(m_second), before);
    EXPECT_EQ(count(m_second, QStringLiteral("SELECT count(*) FROM sqlite_temp_master")), 0);
    EXPECT_EQ(count(m_catalog, QStringLiteral("SELECT count(*) FROM Version WHERE rating = 5")), 5000);
    EXPECT_EQ(count(m_catalog, QStringLiteral("SELECT count(*) FROM NewSettingsMulti WHERE value = 'Late;Failure'")),
              5000);
    ASSERT_EQ(command->revisionList().size(), 1);
    EXPECT_EQ(command->revisionList().first().catalog(), DbIndex(m_catalog));
    EXPECT_EQ(command->versionsByCatalog().uniqueKeys(), QList<quint64>{m_catalog});
    EXPECT_FALSE(command->previousHistory().contains(m_second));
    EXPECT_EQ(counter.uncounted, 10000);
    EXPECT_EQ(counter.recounted, 10000);
}

TEST_F(BulkFailure, NothingCommittedMeansNoCommand)
{
    // A live version whose history tail the change cuts first.
    const Version live = liveVersion(QStringLiteral("failing.jpg"));
    ASSERT_TRUE(live);
    storeRedoTail(live);
    QList<DbID> versions = QList<DbID>{live->id()} + rowVersions(m_catalog, 20) + rowVersions(m_second, 20);
    failHistoryOf(versions.at(15));
    const QStringList firstBefore = dump(m_catalog);
    const QStringList secondBefore = dump(m_second);
    BulkCounter counter;
    BUndoStack stack;
    const std::unique_ptr<Settings> change = baseChange({{QStringLiteral("rating"), 5}});
    testsupport::LogCapture log;
    EXPECT_FALSE(stack.push(new BulkSettingsChangedCmd(versions, change.get(), QStringLiteral("Rate"), QString())));
    EXPECT_EQ(stack.count(), 0);
    // Logged with the refusing statement, and shown to the user.
    EXPECT_EQ(log.count(QStringLiteral("refused by the test")), 1) << log.lines().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(log.count(QStringLiteral("Show message: \"Rate Failed\"")), 1);
    EXPECT_EQ(dump(m_catalog), firstBefore);
    EXPECT_EQ(dump(m_second), secondBefore);
    EXPECT_EQ(counter.recounted, counter.uncounted);
}

TEST_F(BulkFailure, UnsavedSettingsThatCannotBeWrittenStopTheChangeBeforeAnySql)
{
    // A live version with a step only in memory, whose settings row refuses
    // to be written.
    const Version live = liveVersion(QStringLiteral("unsaved.jpg"));
    ASSERT_TRUE(live);
    QList<DbID> ids{live->id()};
    BUndoStack stack;
    ASSERT_TRUE(stack.push(new SettingsChangedCmd(ids, baseChange({{QStringLiteral("exposureval"), 1.0}}).release(),
                                                  QStringLiteral("Exposure"), QStringList())));
    rawRun(m_catalog, QStringLiteral("CREATE TRIGGER settingsDb.bulkRefuseWrite BEFORE UPDATE ON Settings WHEN "
                                     "NEW.id = %1 BEGIN SELECT RAISE(ABORT, 'refused by the test'); END")
                          .arg(live->versionItem.settingID.row()));
    QList<DbID> versions = ids + rowVersions(m_catalog, 3);
    const QStringList before = dump(m_catalog);
    BulkCounter counter;
    const std::unique_ptr<Settings> change = baseChange({{QStringLiteral("rating"), 4}});
    EXPECT_FALSE(stack.push(new BulkSettingsChangedCmd(versions, change.get(), QStringLiteral("Rate"), QString())));
    EXPECT_EQ(stack.count(), 1);
    EXPECT_EQ(dump(m_catalog), before);
    // Not a pass that failed: the versions never left the counters.
    EXPECT_EQ(counter.uncounted, 0);
    // The version keeps its unsaved step.
    const AssetPtr<SettingsAsset> settings = live->settingsAsset();
    EXPECT_EQ(settings->steps.size(), 1);
    EXPECT_EQ(settings->settings.layerByID(0)->options->getDouble(QStringLiteral("exposureval")), 1.0);
}

} // namespace
