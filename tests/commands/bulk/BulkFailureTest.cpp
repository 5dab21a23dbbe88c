// A bulk change whose catalog pass fails late (a trigger aborts one History
// insert): that catalog is left exactly as it was, the catalogs before it
// keep their change and the command covers only those, cut tails come back,
// and the metadata counters count every version in again. With nothing
// committed the undo stack refuses the command. An undo or redo that fails
// in its second catalog leaves both catalogs and the history marks as they
// were. A refused browse row fails its pass too.
#include "BulkFixture.h"

#include "common/TestSupport.h"

#include "commands/undo/BUndoStack.h"
#include "commands/bulk/BulkSettingsChangedCmd.h"
#include "commands/bulk/SettingsChangedCmd.h"
#include "library/versions/SettingsAsset.h"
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
    twoStoredSteps(live);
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

// The browse rows are written one by one, bound straight to SQLite: a
// refused one fails the pass like any other statement.
TEST_F(BulkFailure, ARefusedBrowseRowFailsThePass)
{
    Settings start(true);
    start.layerByID(0)->options->setInt(QStringLiteral("rating"), 0, 1);
    QList<DbID> versions = rowVersions(m_catalog, 30, &start);
    rawRun(m_catalog, QStringLiteral("INSERT INTO Browse (id, childID, value, master, private, implied, remove) "
                                     "SELECT 11, id, '1', 0, 0, 0, 0 FROM Version"));
    rawRun(m_catalog, QStringLiteral("CREATE TRIGGER metaDb.bulkRefuseBrowse BEFORE UPDATE ON Browse WHEN NEW.childID "
                                     "= %1 BEGIN SELECT RAISE(ABORT, 'refused by the test'); END")
                          .arg(versions.at(20).row()));
    const QStringList before = dump(m_catalog);
    BUndoStack stack;
    testsupport::LogCapture log;
    EXPECT_FALSE(stack.push(new BulkSettingsChangedCmd(versions, baseChange({{QStringLiteral("rating"), 4}}).get(),
                                                       QStringLiteral("Rate"), QString())));
    EXPECT_EQ(log.count(QStringLiteral("UPDATE Browse")), 1) << log.lines().join('\n').toStdString();
    EXPECT_EQ(log.count(QStringLiteral("refused by the test")), 1);
    EXPECT_EQ(dump(m_catalog), before);
    EXPECT_EQ(count(m_catalog, QStringLiteral("SELECT count(*) FROM sqlite_temp_master")), 0);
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
    // The refusal ends with the test: the step is written while the
    // catalog is there, not retried in every later test.
    rawRun(m_catalog, QStringLiteral("DROP TRIGGER settingsDb.bulkRefuseWrite"));
}

} // namespace

namespace {

// An undo whose second catalog fails (a trigger aborts one settings row's
// move): the first catalog, replayed already, is put back, both catalogs and
// their history marks are as before the undo and the stack keeps its index;
// without the trigger the same undo completes.
TEST_F(BulkFailure, AFailedUndoLeavesBothCatalogsAsTheyWere)
{
    // What undo restores, and the history marks it moves (the dates of the
    // settings rows say when they were last written, and are left out).
    const auto state = [this](DbIndex catalog) {
        QStringList rows = snapshot(catalog);
        for (const char* table : {"History", "Revision"}) {
            QStringList part = rawRows(catalog, QStringLiteral("SELECT * FROM %1").arg(QLatin1String(table)));
            part.sort();
            rows << QLatin1String(table) << part;
        }
        return rows;
    };
    const auto dump = state;
    QList<DbID> versions = rowVersions(m_catalog, 5000) + rowVersions(m_second, 5000);
    const QStringList firstOriginal = dump(m_catalog);
    const QStringList secondOriginal = dump(m_second);
    BUndoStack stack;
    const std::unique_ptr<Settings> change =
        baseChange({{QStringLiteral("rating"), 4}, {QStringLiteral("keywordlist"), QStringLiteral("Undo;Fails")}});
    ASSERT_TRUE(stack.push(new BulkSettingsChangedCmd(versions, change.get(), QStringLiteral("Rate"), QString())));
    const QStringList firstApplied = dump(m_catalog);
    const QStringList secondApplied = dump(m_second);
    const QString settingsId =
        raw(m_second, QStringLiteral("SELECT settingID FROM Version WHERE id = %1").arg(versions.at(9000).row()))
            .toString();
    rawRun(m_second, QStringLiteral("CREATE TRIGGER settingsDb.bulkUndoFails BEFORE UPDATE ON Settings WHEN NEW.id = "
                                    "%1 BEGIN SELECT RAISE(ABORT, 'refused by the test'); END")
                         .arg(settingsId));
    BulkCounter counter;
    int failures = 0;
    QObject::connect(&stack, &BUndoStack::undoFailed, [&failures] { ++failures; });
    stack.undo();
    EXPECT_EQ(failures, 1);
    EXPECT_EQ(stack.index(), 1);
    EXPECT_EQ(dump(m_catalog), firstApplied) << differences(firstApplied, dump(m_catalog));
    EXPECT_EQ(dump(m_second), secondApplied) << differences(secondApplied, dump(m_second));
    EXPECT_EQ(counter.recounted, counter.uncounted);

    rawRun(m_second, QStringLiteral("DROP TRIGGER settingsDb.bulkUndoFails"));
    stack.undo();
    EXPECT_EQ(stack.index(), 0);
    // The revisions stay, marked removed; everything else is as it was.
    const auto withoutHistory = [](QStringList rows) { return rows.mid(0, rows.indexOf(QStringLiteral("History"))); };
    EXPECT_EQ(withoutHistory(dump(m_catalog)), withoutHistory(firstOriginal))
        << differences(withoutHistory(firstOriginal), withoutHistory(dump(m_catalog)));
    EXPECT_EQ(withoutHistory(dump(m_second)), withoutHistory(secondOriginal));
    EXPECT_EQ(count(m_second, QStringLiteral("SELECT count(*) FROM Version WHERE rating = 4")), 0);
    EXPECT_EQ(count(m_catalog, QStringLiteral("SELECT count(*) FROM NewSettingsMulti")), 0);
}

} // namespace

namespace {

// A redo whose second catalog fails leaves the catalogs, the command's cut
// and undone steps and their marks as the undo left them; without the
// trigger the redo completes.
TEST_F(BulkFailure, AFailedRedoKeepsTheHistoryMarks)
{
    const Version live = liveVersion(QStringLiteral("redo.jpg"));
    ASSERT_TRUE(live);
    const qint64 two = twoStoredSteps(live).second;
    QList<DbID> versions = QList<DbID>{live->id()} + rowVersions(m_second, 3);
    BUndoStack stack;
    auto* command =
        new BulkSettingsChangedCmd(versions, baseChange({{QStringLiteral("rating"), 3}}).get(), QStringLiteral("Rate"),
                                   QString());
    ASSERT_TRUE(stack.push(command));
    stack.undo();
    ASSERT_EQ(stack.index(), 0);
    const auto marks = [this](DbIndex catalog) {
        QStringList rows = snapshot(catalog);
        rows << rawRows(catalog, QStringLiteral("SELECT revision, remove FROM Revision ORDER BY revision"))
             << rawRows(catalog, QStringLiteral("SELECT settingsID, revision, remove FROM History ORDER BY 1, 2"));
        return rows;
    };
    const QStringList first = marks(m_catalog);
    const QStringList second = marks(m_second);
    const auto pruned = command->prunedRevisions();
    const auto undone = command->undoneRevisions();
    ASSERT_FALSE(undone.isEmpty());
    const QString failing =
        raw(m_second, QStringLiteral("SELECT settingID FROM Version WHERE id = %1").arg(versions.last().row())).toString();
    rawRun(m_second, QStringLiteral("CREATE TRIGGER settingsDb.bulkRedoFails BEFORE UPDATE ON Settings WHEN NEW.id = "
                                    "%1 BEGIN SELECT RAISE(ABORT, 'refused by the test'); END")
                         .arg(failing));
    stack.redo();
    EXPECT_EQ(stack.index(), 0);
    EXPECT_EQ(marks(m_catalog), first) << differences(first, marks(m_catalog));
    EXPECT_EQ(marks(m_second), second);
    EXPECT_EQ(command->prunedRevisions(), pruned);
    EXPECT_EQ(command->undoneRevisions(), undone);

    rawRun(m_second, QStringLiteral("DROP TRIGGER settingsDb.bulkRedoFails"));
    stack.redo();
    EXPECT_EQ(stack.index(), 1);
    EXPECT_EQ(count(m_second, QStringLiteral("SELECT count(*) FROM Version WHERE rating = 3")), 3);
    // The live version's old tail is cut again, its own step present.
    EXPECT_EQ(count(m_catalog, QStringLiteral("SELECT remove FROM Revision WHERE revision = %1").arg(two)), 1);
}

} // namespace
