// Single settings changes through the undo stack on live versions of a real
// catalog: which pushes fold into one history step and one undo entry, the
// history tail a new step cuts (and its revisions in the catalog), several
// versions in one command, and the commands that never merge.
#include "BulkFixture.h"

#include "commands/undo/BUndoStack.h"
#include "commands/bulk/BulkSettingsChangedCmd.h"
#include "commands/bulk/SettingsChangedCmd.h"
#include "library/versions/SettingsAsset.h"
#include "library/versions/SettingsHistoryRecord.h"
#include "library/versions/VersionAllocator.h"
#include "options/OptionList.h"
#include "tasks/threads/AutoUser.h"

using namespace commandstest;

namespace {

class SettingsChange : public BulkFixture
{
protected:
    static AssetPtr<SettingsAsset> settingsOf(const Version& version) { return version->settingsAsset(); }
    static double exposureOf(const Version& version)
    {
        return settingsOf(version)->settings.layerByID(0)->options->getDouble(QStringLiteral("exposureval"));
    }
    static int stepsOf(const Version& version) { return settingsOf(version)->steps.size(); }
    bool push(QList<DbID> versions, const QString& option, double value)
    {
        const QString text = QStringLiteral("%1 = %2").arg(option).arg(value);
        return stack.push(
            new SettingsChangedCmd(versions, baseChange({{option, value}}).release(), text, QStringList{option}));
    }
    static void close(const Version& version) { settingsOf(version)->closeCurrentHistory(); }
    qint64 removedMark(DbIndex catalog, const char* table, qint64 revision) const
    {
        return count(catalog, QStringLiteral("SELECT max(remove) FROM %1 WHERE revision = %2")
                                  .arg(QLatin1String(table))
                                  .arg(revision));
    }

    BUndoStack stack;
};

TEST_F(SettingsChange, PushesFoldIntoTheOpenStepOfTheSameShape)
{
    struct Case
    {
        const char* name;
        bool closeBetween;
        const char* secondOption;
        int entries;
    };
    const Case cases[] = {
        {"same option, one gesture", false, "exposureval", 1},
        {"same option, new gesture", true, "exposureval", 2},
        {"another option", false, "fillamount", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        stack.clear();
        const Version version = liveVersion(QStringLiteral("%1.jpg").arg(QString::fromLatin1(c.name).left(4)));
        ASSERT_TRUE(version);
        const QList<DbID> ids{version->id()};
        ASSERT_TRUE(push(ids, QStringLiteral("exposureval"), 1.0));
        if (c.closeBetween)
            close(version);
        ASSERT_TRUE(push(ids, QString::fromLatin1(c.secondOption), 2.0));
        EXPECT_EQ(stack.count(), c.entries);
        EXPECT_EQ(stepsOf(version), c.entries);
        EXPECT_EQ(stack.undoText(), QStringLiteral("%1 = 2").arg(QString::fromLatin1(c.secondOption)));
        EXPECT_EQ(settingsOf(version)->currentHistoryRecord()->text, stack.undoText());
        // Undoing everything comes back to the start; redoing to the end.
        while (stack.canUndo())
            stack.undo();
        EXPECT_EQ(exposureOf(version), 0.0);
        while (stack.canRedo())
            stack.redo();
        EXPECT_EQ(exposureOf(version), c.secondOption == std::string("exposureval") ? 2.0 : 1.0);
    }
}

TEST_F(SettingsChange, ANewStepCutsTheUndoneTailAndUndoGivesItBack)
{
    const Version version = liveVersion(QStringLiteral("tail.jpg"));
    ASSERT_TRUE(version);
    const QList<DbID> ids{version->id()};
    ASSERT_TRUE(push(ids, QStringLiteral("exposureval"), 1.0));
    close(version);
    ASSERT_TRUE(push(ids, QStringLiteral("exposureval"), 2.0));
    ASSERT_TRUE(VersionAllocator::instance()->writeSettings(false, ids));
    const qint64 cutRevision = settingsOf(version)->steps.at(1)->revision;
    ASSERT_EQ(removedMark(m_catalog, "History", cutRevision), 0);

    stack.undo();
    close(version);
    ASSERT_TRUE(push(ids, QStringLiteral("fillamount"), 5.0));
    EXPECT_EQ(stepsOf(version), 2);
    EXPECT_EQ(removedMark(m_catalog, "History", cutRevision), 1);
    EXPECT_EQ(removedMark(m_catalog, "Revision", cutRevision), 1);
    // The new step is stored before it is undone: its rows are marked too.
    ASSERT_TRUE(VersionAllocator::instance()->writeSettings(false, ids));
    const qint64 newRevision = settingsOf(version)->steps.at(1)->revision;
    ASSERT_EQ(removedMark(m_catalog, "History", newRevision), 0);

    stack.undo();
    EXPECT_EQ(stepsOf(version), 2);
    EXPECT_EQ(settingsOf(version)->steps.at(1)->revision, cutRevision);
    EXPECT_EQ(removedMark(m_catalog, "History", cutRevision), 0);
    EXPECT_EQ(removedMark(m_catalog, "Revision", cutRevision), 0);
    EXPECT_EQ(exposureOf(version), 1.0);

    stack.redo();
    EXPECT_EQ(removedMark(m_catalog, "History", cutRevision), 1);
    EXPECT_EQ(settingsOf(version)->steps.at(1)->revision, newRevision);
    // The redone step is live in the catalog again, as the current step the
    // settings row names.
    EXPECT_EQ(removedMark(m_catalog, "History", newRevision), 0);
    EXPECT_EQ(removedMark(m_catalog, "Revision", newRevision), 0);
    EXPECT_EQ(settingsOf(version)->settings.layerByID(0)->options->getDouble(QStringLiteral("fillamount")), 5.0);
    // The cut step comes back through the older command's redo as well.
    stack.undo();
    stack.undo();
    stack.redo();
    EXPECT_EQ(exposureOf(version), 1.0);
}

// A bulk change gives its versions one revision. When one version's edit
// cuts that revision from its redo tail, the other versions keep it: their
// history read again still holds the step, behind their current one.
TEST_F(SettingsChange, CuttingASharedRevisionCutsItForThatVersionOnly)
{
    const Version first = liveVersion(QStringLiteral("cutter.jpg"));
    const Version second = liveVersion(QStringLiteral("keeper.jpg"));
    ASSERT_TRUE(first && second);
    QList<DbID> both{first->id(), second->id()};
    auto* bulk = new BulkSettingsChangedCmd(both, baseChange({{QStringLiteral("rating"), 3}}).get(),
                                            QStringLiteral("Rate"), QString());
    ASSERT_TRUE(stack.push(bulk));
    const qint64 shared = bulk->revisionList().first().row();
    stack.undo();
    const auto liveRowsOf = [this](const Version& version, qint64 revision) {
        return count(m_catalog, QStringLiteral("SELECT count(*) FROM History h JOIN Version v ON v.settingID = "
                                               "h.settingsID WHERE v.id = %1 AND h.revision = %2 AND h.remove = 0")
                                    .arg(version->id().row())
                                    .arg(revision));
    };
    ASSERT_GT(liveRowsOf(first, shared), 0);
    ASSERT_GT(liveRowsOf(second, shared), 0);

    ASSERT_TRUE(push({first->id()}, QStringLiteral("exposureval"), 1.0));
    EXPECT_EQ(liveRowsOf(first, shared), 0);
    EXPECT_GT(liveRowsOf(second, shared), 0);
    EXPECT_EQ(removedMark(m_catalog, "Revision", shared), 0);
    stack.undo();
    EXPECT_GT(liveRowsOf(first, shared), 0);
    EXPECT_GT(liveRowsOf(second, shared), 0);
    stack.redo();

    // The other version's history, read again, keeps the step as its tail.
    const AssetPtr<SettingsAsset> kept = settingsOf(second);
    {
        SettingsDataLocker data(kept.get());
        kept->loaded = false;
        kept->loadStage = SettingsAsset::kLoadRows;
    }
    AutoUser user;
    ASSERT_EQ(kept->waitBlock(user), 0);
    ASSERT_EQ(kept->steps.size(), 1);
    EXPECT_EQ(kept->steps.first()->revision, shared);
    EXPECT_EQ(kept->stepIndex.load(), -1);
}

TEST_F(SettingsChange, SeveralVersionsFoldOnlyWhenEveryOneCan)
{
    const Version first = liveVersion(QStringLiteral("first.jpg"));
    const Version second = liveVersion(QStringLiteral("second.jpg"));
    ASSERT_TRUE(first && second);
    const QList<DbID> both{first->id(), second->id()};
    ASSERT_TRUE(push(both, QStringLiteral("exposureval"), 1.0));
    // A new gesture begins on one of them only.
    close(second);
    ASSERT_TRUE(push(both, QStringLiteral("exposureval"), 2.0));
    EXPECT_EQ(stack.count(), 2);
    EXPECT_EQ(stepsOf(first), 2);
    EXPECT_EQ(stepsOf(second), 2);
    stack.undo();
    EXPECT_EQ(exposureOf(first), 1.0);
    EXPECT_EQ(exposureOf(second), 1.0);
    stack.undo();
    EXPECT_EQ(exposureOf(first), 0.0);
    EXPECT_EQ(exposureOf(second), 0.0);

    // With both open the pair folds as one.
    stack.redo();
    stack.redo();
    ASSERT_TRUE(push(both, QStringLiteral("exposureval"), 3.0));
    EXPECT_EQ(stack.count(), 2);
    stack.undo();
    EXPECT_EQ(exposureOf(first), 1.0);
    EXPECT_EQ(exposureOf(second), 1.0);
}

TEST_F(SettingsChange, MissingVersionsAreSkippedAndBulkCommandsNeverMerge)
{
    const Version version = liveVersion(QStringLiteral("only.jpg"));
    ASSERT_TRUE(version);
    const QList<DbID> ids{DbID(m_catalog, 999999), version->id()};
    ASSERT_TRUE(push(ids, QStringLiteral("exposureval"), 1.0));
    EXPECT_EQ(exposureOf(version), 1.0);

    // A version without history steps is left as it is by an undo.
    const Version untouched = liveVersion(QStringLiteral("untouched.jpg"));
    ASSERT_TRUE(untouched);
    ASSERT_EQ(stepsOf(untouched), 0);
    QList<DbID> untouchedIds{untouched->id()};
    SettingsChangedCmd unapplied(untouchedIds, baseChange({{QStringLiteral("exposureval"), 4.0}}).release(),
                                 QStringLiteral("Exposure"), QStringList());
    EXPECT_TRUE(unapplied.undo());
    EXPECT_EQ(stepsOf(untouched), 0);
    EXPECT_EQ(exposureOf(untouched), 0.0);

    QList<DbID> bulkIds{version->id()};
    const std::unique_ptr<Settings> rating = baseChange({{QStringLiteral("rating"), 2}});
    auto* bulk = new BulkSettingsChangedCmd(bulkIds, rating.get(), QStringLiteral("Rating"), QString());
    ASSERT_TRUE(stack.push(bulk));
    ASSERT_TRUE(push(ids, QStringLiteral("exposureval"), 2.0));
    EXPECT_EQ(stack.count(), 3);
    EXPECT_FALSE(bulk->mergeWith(stack.command(2)));
}

} // namespace
