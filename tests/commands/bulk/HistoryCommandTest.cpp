// Returning a live version of a real catalog to a step of its settings
// history: the settings in memory and in the catalog, the revision the
// version is marked with, undo and redo, and the failures that must leave
// no entry on the stack.
#include "BulkFixture.h"

#include "catalog/engine/BSqlQuery.h"
#include "commands/undo/BUndoStack.h"
#include "commands/bulk/CHistoryCommand.h"
#include "commands/bulk/SettingsChangedCmd.h"
#include "library/versions/SettingsAsset.h"
#include "library/versions/SettingsHistoryRecord.h"
#include "options/OptionList.h"

#include <QRandomGenerator>

using namespace commandstest;

namespace {

class HistoryCommandTest : public BulkFixture
{
protected:
    static AssetPtr<SettingsAsset> settingsOf(const Version& version)
    {
        const AssetPtr<SettingsAsset> settings = version->settingsAsset();
        AutoUser user;
        EXPECT_EQ(settings->waitBlock(user), 0);
        return settings;
    }
    static double exposureOf(const Version& version)
    {
        return settingsOf(version)->settings.layerByID(0)->options->getDouble(QStringLiteral("exposureval"));
    }
    // A closed history step setting the exposure.
    void step(const Version& version, double exposure)
    {
        QList<DbID> ids{version->id()};
        ASSERT_TRUE(stack.push(new SettingsChangedCmd(ids, baseChange({{QStringLiteral("exposureval"), exposure}}).release(),
                                                      QStringLiteral("Exposure %1").arg(exposure),
                                                      QStringList{QStringLiteral("exposureval")})));
        settingsOf(version)->closeCurrentHistory();
    }
    // A version with four steps: exposure 1, 2, 3, 4; on the last.
    Version fourSteps(const QString& name)
    {
        const Version version = liveVersion(name);
        for (double exposure : {1.0, 2.0, 3.0, 4.0})
            step(version, exposure);
        return version;
    }
    qint64 currentHistory(const DbID& version) const
    {
        return count(version.catalog(), QStringLiteral("SELECT s.currentHistory FROM Version v JOIN Settings s ON s.id "
                                                       "= v.settingID WHERE v.id = %1")
                                            .arg(version.row()));
    }
    double storedExposure(const Version& version) const
    {
        return optionOf(version->id(), QStringLiteral("exposureval")).toDouble();
    }
    qint64 revisionOf(const Version& version, int index) { return settingsOf(version)->historyAt(index)->revision; }
    bool revert(const Version& version, int row)
    {
        return stack.push(new CHistoryCommand(version->id(), row, QStringLiteral("Revert History")));
    }

    // A failed step leaves the stack's index where it was.
    bool undone()
    {
        const int index = stack.index();
        stack.undo();
        return stack.index() == index - 1;
    }
    bool redone()
    {
        const int index = stack.index();
        stack.redo();
        return stack.index() == index + 1;
    }

    BUndoStack stack;
};

TEST_F(HistoryCommandTest, RevertsToRowsAndUndoReturns)
{
    struct Case
    {
        int row;
        double exposure;
    };
    // Row 0: before the first step; row 4: the current settings.
    const Case cases[] = {{0, 0.0}, {1, 1.0}, {2, 2.0}, {4, 4.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        stack.clear();
        const Version version = fourSteps(QStringLiteral("row%1.jpg").arg(c.row));
        const qint64 revision = c.row == 0 ? -1 : revisionOf(version, c.row - 1);
        const int entries = stack.count();
        ASSERT_TRUE(revert(version, c.row));
        EXPECT_EQ(stack.count(), entries + 1);
        EXPECT_EQ(stack.undoText(), QStringLiteral("Revert History"));
        EXPECT_EQ(exposureOf(version), c.exposure);
        EXPECT_EQ(storedExposure(version), c.exposure);
        EXPECT_EQ(currentHistory(version->id()), revision);
        // The history keeps every step: nothing is cut or added.
        EXPECT_EQ(settingsOf(version)->steps.size(), 4);
        EXPECT_EQ(settingsOf(version)->stepIndex, c.row - 1);

        ASSERT_TRUE(undone());
        EXPECT_EQ(exposureOf(version), 4.0);
        EXPECT_EQ(storedExposure(version), 4.0);
        EXPECT_EQ(currentHistory(version->id()), revisionOf(version, 3));
        EXPECT_EQ(settingsOf(version)->stepIndex, 3);
    }
}

TEST_F(HistoryCommandTest, RedoKeepsItsChangeWhenTheHistoryMoved)
{
    const Version version = fourSteps(QStringLiteral("redo.jpg"));
    ASSERT_TRUE(revert(version, 2));
    EXPECT_EQ(exposureOf(version), 2.0);
    ASSERT_TRUE(undone());
    EXPECT_EQ(exposureOf(version), 4.0);
    // Another revert elsewhere moves the history under the undone command;
    // its redo applies the change it computed first, not a new one.
    auto* other = new CHistoryCommand(version->id(), 3, QStringLiteral("other"));
    ASSERT_TRUE(other->redo());
    delete other;
    EXPECT_EQ(exposureOf(version), 3.0);
    ASSERT_TRUE(redone());
    // From 3 the stored change (4 -> 2 on the exposure) still sets 2.
    EXPECT_EQ(exposureOf(version), 2.0);
    EXPECT_EQ(storedExposure(version), 2.0);
}

TEST_F(HistoryCommandTest, FailuresPushNothing)
{
    const Version version = fourSteps(QStringLiteral("fail.jpg"));
    const int entries = stack.count();
    const QStringList before = snapshot(DbIndex(m_catalog));
    // A row below 0, and a version id that names no version.
    EXPECT_FALSE(revert(version, -1));
    EXPECT_FALSE(stack.push(new CHistoryCommand(DbID(m_catalog, 999999), 1, QStringLiteral("Revert History"))));
    EXPECT_EQ(stack.count(), entries);
    EXPECT_EQ(snapshot(DbIndex(m_catalog)), before);
    EXPECT_EQ(exposureOf(version), 4.0);

    // The version is removed between the command's making and its push.
    auto* late = new CHistoryCommand(version->id(), 1, QStringLiteral("Revert History"));
    ASSERT_TRUE(versions()->writeSettings(false, {version->id()}));
    {
        // Removed through the program's own connection, as the program
        // removes versions: what the catalog tables keep of live versions
        // follows the writes of that connection, not those of another
        // program (which the catalog's lock keeps out).
        BSqlQuery removal(DbIndex(m_catalog), true);
        ASSERT_TRUE(removal.exec(QStringLiteral("UPDATE Version SET remove = 1 WHERE id = %1").arg(version->id().row())));
    }
    const QStringList removed = snapshot(DbIndex(m_catalog));
    EXPECT_FALSE(stack.push(late));
    EXPECT_EQ(stack.count(), entries);
    EXPECT_EQ(snapshot(DbIndex(m_catalog)), removed);
}

TEST_F(HistoryCommandTest, FailedSettingsWorkIsDiscardedAndCatalogKept)
{
    const Version version = fourSteps(QStringLiteral("work.jpg"));
    const int entries = stack.count();
    auto* command = new CHistoryCommand(version->id(), 1, QStringLiteral("Revert History"));
    // The edits are in the catalog; then its settings rows refuse every
    // update, so the bulk pass fails and rolls back.
    ASSERT_TRUE(versions()->writeSettings(false, {version->id()}));
    rawRun(DbIndex(m_catalog), QStringLiteral("CREATE TRIGGER settingsDb.stop BEFORE UPDATE ON Settings BEGIN "
                                              "SELECT RAISE(ABORT, 'blocked'); END;"));
    const QStringList before = snapshot(DbIndex(m_catalog));
    EXPECT_FALSE(stack.push(command));
    EXPECT_EQ(stack.count(), entries);
    EXPECT_EQ(snapshot(DbIndex(m_catalog)), before);
    rawRun(DbIndex(m_catalog), QStringLiteral("DROP TRIGGER settingsDb.stop"));
}

// Random edits, reverts, undos, redos and index jumps on one version: at
// every stack index the settings read back from the catalog are those seen
// when that index was first reached.
TEST_F(HistoryCommandTest, RandomWalkKeepsEachIndexsSettings)
{
    const Version version = liveVersion(QStringLiteral("walk.jpg"));
    QRandomGenerator random(20261219);
    QMap<int, double> seen{{0, 0.0}};
    auto check = [&](const char* what) {
        SCOPED_TRACE(what);
        const int index = stack.index();
        // The catalog, once the delayed write of plain edits is done, holds
        // what the asset holds.
        ASSERT_TRUE(versions()->writeSettings(false, {version->id()}));
        EXPECT_EQ(storedExposure(version), exposureOf(version));
        if (seen.contains(index)) {
            EXPECT_EQ(exposureOf(version), seen.value(index)) << "index " << index;
        } else
            seen.insert(index, exposureOf(version));
    };
    for (int round = 0; round < 40; ++round) {
        const int action = random.bounded(5);
        if (action == 0) {
            // A new edit cuts the stack's redo tail: forget what lies beyond.
            const double exposure = 0.1 * (1 + random.bounded(30));
            for (auto it = seen.begin(); it != seen.end();)
                it = it.key() > stack.index() ? seen.erase(it) : it + 1;
            step(version, exposure);
            seen.insert(stack.index(), exposure);
        } else if (action == 1) {
            const int rows = settingsOf(version)->steps.size() + 1;
            for (auto it = seen.begin(); it != seen.end();)
                it = it.key() > stack.index() ? seen.erase(it) : it + 1;
            ASSERT_TRUE(revert(version, random.bounded(rows)));
            check("revert");
        } else if (action == 2 && stack.canUndo()) {
            ASSERT_TRUE(undone());
            check("undo");
        } else if (action == 3 && stack.canRedo()) {
            ASSERT_TRUE(redone());
            check("redo");
        } else if (action == 4) {
            stack.setIndex(random.bounded(stack.count() + 1));
            check("setIndex");
        }
    }
}

} // namespace
