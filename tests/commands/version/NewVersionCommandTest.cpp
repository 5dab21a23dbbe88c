// New versions of JPEG masters in a real catalog: rows read back with the
// plain SQLite C API after the command, its undo and its redo.
#include "../VersionCommandFixture.h"

#include "catalog/joined/SettingsTable.h"
#include "catalog/tables/ThumbTable.h"
#include "commands/undo/BUndoStack.h"
#include "commands/version/VersionCommands.h"
#include "common/TestSupport.h"
#include "library/versions/CameraReaderAsset.h"
#include "library/versions/SettingsAsset.h"
#include "library/versions/VersionAsset.h"

#include <memory>

namespace {

class NewVersionTest : public VersionCommandFixture
{
protected:
    // Pushes a new-version command for the records, selected in a new live
    // list (m_live); the command, or null when the constructor threw (its
    // code in `thrown`).
    NewVersionCommand* push(BUndoStack& stack, const QList<SelectionRecord>& records, int mode, int* thrown = nullptr)
    {
        m_live = std::make_unique<SelectionList>();
        select(*m_live, records);
        NewVersionCommand* command = nullptr;
        try {
            command = new NewVersionCommand(*m_live, mode);
        } catch (int code) {
            if (thrown)
                *thrown = code;
            return nullptr;
        }
        command->finalize();
        EXPECT_TRUE(stack.push(command));
        return command;
    }
    std::unique_ptr<SelectionList> m_live;
    // A change of the version's settings in memory, not yet written.
    void setPending(const SelectionRecord& record, const QString& name, int value)
    {
        const AssetPtr<SettingsAsset> settings = find(record.id)->settingsAsset();
        ASSERT_EQ(wait(settings), 0);
        settings->settings.layerByID(Settings::kBaseLayerId)->options->setInt(name, 0, value);
        settings->setModified(true);
    }
    // Gives a version a thumbnail row with these bytes.
    void giveThumb(const SelectionRecord& record, const QByteArray& bytes)
    {
        ThumbTable::ThumbTableData data{bytes};
        const DbID thumb = CatalogTables::instance().thumbTable().addThumb(data, m_catalog);
        ASSERT_TRUE(thumb.isComplete());
        const Version v = find(record.id);
        v->versionItem.thumbID = thumb;
        ASSERT_TRUE(CatalogTables::instance().versionTable().updateItem(v->versionItem));
    }
    // Gives a version import settings with these options.
    void giveImportSettings(const SelectionRecord& record, const QMap<QString, int>& values)
    {
        SettingsTableItem row;
        const DbID id = CatalogTables::instance().settingsTable().addSettings(row, m_catalog);
        ASSERT_TRUE(id.isComplete());
        writeOptions(id, values);
        const Version v = find(record.id);
        v->versionItem.importSettingID = id;
        ASSERT_TRUE(CatalogTables::instance().versionTable().updateItem(v->versionItem));
    }
    void setSortDate(const SelectionRecord& record, const QString& date)
    {
        const Version v = find(record.id);
        v->versionItem.sortdate = BString(date);
        ASSERT_TRUE(CatalogTables::instance().versionTable().updateItem(v->versionItem));
    }
    // An integer option of the base layer as the catalog's rows give it
    // back (options at their default value have no row).
    static int loadedInt(const DbID& settingsId, const QString& name)
    {
        NewSettingsItemMap items;
        EXPECT_TRUE(CatalogTables::instance().newSettingsTable().getItems(items, settingsId, -1));
        Settings settings(false);
        settings.fromSettingsItems(items, true, true);
        const SettingsLayer* base = settings.layerByID(Settings::kBaseLayerId);
        EXPECT_TRUE(base);
        return base ? base->options->getInt(name) : -1;
    }
    qint64 versionColumn(const DbID& id, const QString& column) const
    {
        return raw(QStringLiteral("select %1 from Version where id = %2").arg(column).arg(id.row())).toLongLong();
    }
    QString liveSettingsRows(const DbID& id) const
    {
        return rawText(QStringLiteral("select group_concat(name || '=' || value, ',') from (select name, value from "
                                      "NewSettings where settingsID = %1 and ifnull(remove, 0) = 0 order by name, "
                                      "layer)")
                           .arg(id.row()),
                       QStringLiteral("settings"));
    }
};

// Each mode takes its settings, thumbnail and sort date from its own
// source; the version is stacked with its source, and undo and redo bring
// back exactly the same rows under the same ids.
TEST_F(NewVersionTest, EachModeTakesItsOwnSourceAndUndoRedoKeepsTheSameRows)
{
    struct Case {
        int mode;
        int rating;      // the new version's rating column
        bool thumb;      // a thumbnail row copied
        const char* sortDate;
    };
    const Case cases[] = {{4, 4, true, "2020-01-02 03:04:05.000"},
                          {5, 3, true, "2019-05-05 05:05:05.000"},
                          {6, 2, false, "2020-01-02 03:04:05.000"},
                          {7, 0, false, nullptr}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        const QString name = QStringLiteral("m%1.jpg").arg(c.mode);
        const SelectionRecord primary = image(name);
        // The selected version is a second version in the folder, so that
        // mode 5 can be told apart from mode 4.
        const SelectionRecord selected = anotherVersion(primary, m_root);
        // Changes not yet written: the command writes them before it
        // copies them.
        setPending(primary, QStringLiteral("rating"), 3);
        setPending(selected, QStringLiteral("rating"), 4);
        giveImportSettings(selected, {{QStringLiteral("rating"), 2}});
        giveThumb(primary, "primary-thumb");
        giveThumb(selected, "selected-thumb");
        setSortDate(primary, QStringLiteral("2019-05-05 05:05:05.000"));
        setSortDate(selected, QStringLiteral("2020-01-02 03:04:05.000"));
        const QString layoutBefore = layout();
        const QString versionsBefore = liveVersions();

        BUndoStack stack;
        NewVersionCommand* command = push(stack, {selected}, c.mode);
        ASSERT_TRUE(command);
        ASSERT_EQ(command->records().size(), 1);
        const NvRecord nv = command->records().first();
        const DbID created = nv.newEntry.childID;
        ASSERT_TRUE(created.isComplete());
        EXPECT_EQ(versionColumn(created, QStringLiteral("rating")), c.rating);
        EXPECT_EQ(versionColumn(created, QStringLiteral("settingID")), qint64(nv.newSettingsId.row()));
        EXPECT_EQ(versionColumn(created, QStringLiteral("importSettingID")), qint64(nv.newImportSettingsId.row()));
        if (c.rating) {
            EXPECT_EQ(option(qint64(nv.newSettingsId.row()), QStringLiteral("rating")), QString::number(c.rating));
        }
        const QString thumbBytes =
            rawText(QStringLiteral("select cast(thumb as text) from Thumb where id = %1").arg(nv.newThumbId.row()),
                    QStringLiteral("thumbs"));
        if (c.thumb) {
            EXPECT_EQ(thumbBytes, c.mode == 5 ? QStringLiteral("primary-thumb") : QStringLiteral("selected-thumb"));
            EXPECT_EQ(versionColumn(created, QStringLiteral("thumbID")), qint64(nv.newThumbId.row()));
        } else {
            EXPECT_FALSE(nv.newThumbId.isComplete());
        }
        const QString sortDate = rawText(QStringLiteral("select sortdate from Version where id = %1").arg(created.row()));
        if (c.sortDate) {
            EXPECT_EQ(sortDate, QLatin1String(c.sortDate));
        } else {
            EXPECT_FALSE(sortDate.isEmpty());
        }
        // Named after the file, one above the master's versions.
        EXPECT_EQ(rawText(QStringLiteral("select name from Version where id = %1").arg(created.row())),
                  QStringLiteral("m%1_v3").arg(c.mode));
        // A new stack in the folder holds the source (same hid, order 0)
        // and the new version; the folder lists the stack.
        ASSERT_TRUE(nv.stackId.isComplete());
        EXPECT_EQ(raw(QStringLiteral("select id || ':' || userOrder from Container where hid = %1")
                          .arg(selected.hid.handle())),
                  QStringLiteral("%1:0").arg(nv.stackId.row()));
        EXPECT_EQ(raw(QStringLiteral("select id from Container where hid = %1").arg(nv.newEntry.hid.handle()))
                      .toLongLong(),
                  qint64(nv.stackId.row()));
        EXPECT_EQ(raw(QStringLiteral("select id || ',' || type || ',' || isStack from Container where hid = %1")
                          .arg(nv.stackHid.handle())),
                  QStringLiteral("%1,4,1").arg(m_root->id().row()));
        expectAssetsEqualRows();
        EXPECT_TRUE(masterVersions(primary).endsWith(QString::number(created.row())));
        const QString layoutAfter = layout();
        const QString versionsAfter = liveVersions();
        const QString settingsAfter = liveSettingsRows(nv.newSettingsId);
        ASSERT_FALSE(settingsAfter.isEmpty());

        for (int round = 0; round < 2; ++round) {
            stack.undo();
            EXPECT_EQ(layout(), layoutBefore) << "undo " << round;
            EXPECT_EQ(liveVersions(), versionsBefore);
            EXPECT_TRUE(liveSettingsRows(nv.newSettingsId).isEmpty());
            EXPECT_FALSE(masterVersions(primary).contains(QString::number(created.row())));
            expectAssetsEqualRows();
            stack.redo();
            EXPECT_EQ(layout(), layoutAfter) << "redo " << round;
            EXPECT_EQ(liveVersions(), versionsAfter);
            // Also a version from the defaults comes back with its settings.
            EXPECT_EQ(liveSettingsRows(nv.newSettingsId), settingsAfter);
            expectAssetsEqualRows();
        }
    }
}

// A version in a stack gets the new one beside it; three selected versions
// give three records, newest first.
TEST_F(NewVersionTest, AVersionInAStackJoinsItAndRecordsAreNewestFirst)
{
    const SelectionRecord first = image(QStringLiteral("a.jpg"));
    const AssetPtr<ContainerAsset> stack = commandstest::newStackIn(m_root, m_catalog);
    ASSERT_TRUE(stack);
    const SelectionRecord stacked = image(QStringLiteral("b.jpg"), QByteArray(), stack);
    const SelectionRecord third = image(QStringLiteral("c.jpg"));
    const int stacksBefore = raw(QStringLiteral("select count(*) from ContainerInfo where ifnull(pathID, 0) = 0")).toInt();
    BUndoStack undo;
    ProgressWatch progress;
    NewVersionCommand* command = push(undo, {first, stacked, third}, 4);
    // Shown at once while the versions are made; the push shows none.
    EXPECT_EQ(progress.shown, QStringList{QStringLiteral("Creating new versions")});
    EXPECT_TRUE(progress.save(QStringLiteral("Creating new versions"), QStringLiteral("new-versions-progress")));
    ASSERT_TRUE(command);
    ASSERT_EQ(command->records().size(), 3);
    EXPECT_EQ(command->records().at(0).sourceEntry.childID, third.id);
    EXPECT_EQ(command->records().at(2).sourceEntry.childID, first.id);
    const NvRecord joined = command->records().at(1);
    EXPECT_FALSE(joined.stackId.isComplete());
    EXPECT_EQ(raw(QStringLiteral("select id from Container where hid = %1").arg(joined.newEntry.hid.handle()))
                  .toLongLong(),
              qint64(stack->id().row()));
    // Two new stacks, for the loose versions only.
    EXPECT_EQ(raw(QStringLiteral("select count(*) from ContainerInfo where ifnull(pathID, 0) = 0")).toInt(),
              stacksBefore + 2);
    // The selection after the command points the source at its new stack.
    const QList<SelectionRecord> after = m_live->selected();
    ASSERT_EQ(after.size(), 3);
    EXPECT_EQ(after.at(0).parentId, command->records().at(2).stackId);
    EXPECT_EQ(after.at(1).parentId, stack->id());
    expectAssetsEqualRows();
    undo.undo();
    undo.redo();
    EXPECT_EQ(progress.shown, (QStringList{QStringLiteral("Creating new versions"), QStringLiteral("Undo new versions"),
                                           QStringLiteral("Recreating new versions")}));
}

// The versions are made in one transaction, and one by one when one of
// them fails: then the loop stops at the failing version as it would
// without the shared attempt, the versions before it made, the containers'
// assets matching their rows, and undo takes back exactly those.
TEST_F(NewVersionTest, ARefusedVersionStopsTheVersionsOneByOneWould)
{
    const SelectionRecord a = image(QStringLiteral("a.jpg"));
    const SelectionRecord b = image(QStringLiteral("b.jpg"));
    const SelectionRecord c = image(QStringLiteral("c.jpg"));
    const QString layoutBefore = layout();
    const QString versionsBefore = liveVersions();
    catalogtest::rawExec(file(), QStringLiteral("create trigger refuse_stacking before update of id on Container "
                                                "when old.hid = %1 begin select raise(abort, 'refused'); end")
                                     .arg(b.hid.handle()));
    BUndoStack undo;
    testsupport::LogCapture log;
    NewVersionCommand* command = push(undo, {a, b, c}, 4);
    catalogtest::rawExec(file(), QStringLiteral("drop trigger refuse_stacking"));
    ASSERT_TRUE(command);
    EXPECT_EQ(log.count(QStringLiteral("NewVersionCommand: making the versions one by one")), 1);
    ASSERT_EQ(command->records().size(), 1);
    const NvRecord made = command->records().first();
    EXPECT_EQ(made.sourceEntry.childID, a.id);
    EXPECT_EQ(raw(QStringLiteral("select id from Container where hid = %1").arg(a.hid.handle())).toLongLong(),
              qint64(made.stackId.row()));
    for (const SelectionRecord& untouched : {b, c})
        EXPECT_EQ(raw(QStringLiteral("select id from Container where hid = %1").arg(untouched.hid.handle()))
                      .toLongLong(),
                  qint64(m_root->id().row()));
    EXPECT_EQ(liveVersions().count(QStringLiteral("_v2")), 1);
    const QList<SelectionRecord> after = m_live->selected();
    ASSERT_EQ(after.size(), 3);
    EXPECT_EQ(after.at(0).parentId, made.stackId);
    EXPECT_EQ(after.at(1).parentId, m_root->id());
    expectAssetsEqualRows();
    undo.undo();
    EXPECT_EQ(layout(), layoutBefore);
    EXPECT_EQ(liveVersions(), versionsBefore);
    expectAssetsEqualRows();
}

TEST_F(NewVersionTest, TheNameIsOneAboveTheHighestNumberedVersion)
{
    const SelectionRecord only = image(QStringLiteral("IMG_0001.jpg"));
    BUndoStack undo;
    NewVersionCommand* command = push(undo, {only}, 4);
    ASSERT_TRUE(command);
    EXPECT_EQ(rawText(QStringLiteral("select name from Version where id = %1")
                          .arg(command->records().first().newEntry.childID.row())),
              QStringLiteral("IMG_0001_v2"));
    anotherVersion(only, m_root, QStringLiteral("IMG_0001_v5"));
    command = push(undo, {only}, 4);
    ASSERT_TRUE(command);
    EXPECT_EQ(rawText(QStringLiteral("select name from Version where id = %1")
                          .arg(command->records().first().newEntry.childID.row())),
              QStringLiteral("IMG_0001_v6"));
}

TEST_F(NewVersionTest, BadSelectionsAndModes)
{
    const SelectionRecord a = image(QStringLiteral("a.jpg"));
    const QString versions = liveVersions();
    BUndoStack undo;
    int thrown = 0;
    EXPECT_FALSE(push(undo, {}, 4, &thrown));
    EXPECT_EQ(thrown, 400);
    thrown = 0;
    SelectionRecord elsewhere(HID(m_catalog + 1, 5), DbID(m_catalog + 1, 3), DbID(m_catalog + 1, 4));
    EXPECT_FALSE(push(undo, {a, elsewhere}, 4, &thrown));
    EXPECT_EQ(thrown, 400);
    EXPECT_EQ(liveVersions(), versions);

    // An unknown mode has no settings source: nothing is made.
    {
        testsupport::LogCapture log;
        NewVersionCommand* command = push(undo, {a}, 3);
        ASSERT_TRUE(command);
        EXPECT_TRUE(command->records().isEmpty());
        EXPECT_EQ(log.count(QStringLiteral("Failed to duplicate settings in NewVersionCommand")), 1);
        EXPECT_EQ(liveVersions(), versions);
    }
    // A null second record: the first version is made, the loop stops and
    // the command is still pushed.
    {
        const SelectionRecord b = image(QStringLiteral("b.jpg"));
        testsupport::LogCapture log;
        NewVersionCommand* command = push(undo, {a, SelectionRecord(), b}, 4);
        ASSERT_TRUE(command);
        EXPECT_EQ(command->records().size(), 1);
        EXPECT_EQ(log.count(QStringLiteral("NewVersionCommand - Invalid hid or version id in the selection list")), 1);
        EXPECT_EQ(raw(QStringLiteral("select count(*) from Version where masterID = %1 and ifnull(remove, 0) = 0")
                          .arg(find(b.id)->versionItem.masterID.row()))
                      .toInt(),
                  1);
    }
}

// From the defaults: the file's orientation and the reader's as-shot white
// balance on every white-balance key.
TEST_F(NewVersionTest, FromDefaultsTakesTheOrientationAndAsShotWhiteBalance)
{
    struct Case {
        int orientation;
        int autorotate;
    };
    const Case cases[] = {{3, 2}, {6, 3}, {8, 1}, {1, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.orientation);
        const QString name = QStringLiteral("o%1.jpg").arg(c.orientation);
        const QString path = writeFile(name, cameratest::makeJpeg(96, 64));
        ASSERT_TRUE(setOrientation(path, c.orientation));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const SelectionRecord record = image(QStringLiteral("o%1.jpg").arg(c.orientation), file.readAll());
        BUndoStack undo;
        NewVersionCommand* command = push(undo, {record}, 7);
        ASSERT_TRUE(command);
        ASSERT_EQ(command->records().size(), 1);
        const NvRecord nv = command->records().first();
        EXPECT_EQ(nv.sourceSettingsId, nv.newSettingsId);
        const qint64 settings = qint64(nv.newSettingsId.row());
        EXPECT_EQ(loadedInt(nv.newSettingsId, QStringLiteral("autorotate")), c.autorotate);
        const Master m(find(record.id)->imageMaster());
        const AssetPtr<CameraReaderAsset> reader = m->cameraReaderAsset();
        ASSERT_TRUE(reader && reader->reader);
        for (const char* key : {"kelvin", "okelvin", "ckelvin", "lkelvin"})
            EXPECT_EQ(loadedInt(nv.newSettingsId, QLatin1String(key)), reader->reader->asShotKelvin) << key;
        for (const char* key : {"tint", "otint", "ctint", "ltint"})
            EXPECT_EQ(loadedInt(nv.newSettingsId, QLatin1String(key)), reader->reader->asShotTint) << key;
        // The import settings are a copy of them; no history is copied.
        EXPECT_EQ(loadedInt(nv.newImportSettingsId, QStringLiteral("autorotate")), c.autorotate);
        EXPECT_EQ(raw(QStringLiteral("select currentHistory from Settings where id = %1").arg(settings),
                      QStringLiteral("settings"))
                      .toInt(),
                  -1);
    }
}

// A write of the second record that fails: the undo changes nothing and
// says so; once the fault is gone the undo goes through.
TEST_F(NewVersionTest, AFailingRecordLeavesTheWholeUndoUndone)
{
    const SelectionRecord a = image(QStringLiteral("a.jpg"));
    const SelectionRecord b = image(QStringLiteral("b.jpg"));
    SelectionList live;
    select(live, {a, b});
    std::unique_ptr<NewVersionCommand> command(new NewVersionCommand(live, 4));
    command->finalize();
    ASSERT_TRUE(command->redo());
    ASSERT_EQ(command->records().size(), 2);
    const QString layoutAfter = layout();
    const QString versionsAfter = liveVersions();
    // The older record is undone second.
    const DbID older = command->records().at(1).newEntry.childID;
    catalogtest::rawExec(file(), QStringLiteral("create trigger fail_undo before update of remove on Version when "
                                                "new.id = %1 begin select raise(abort, 'refused'); end")
                                     .arg(older.row()));
    EXPECT_FALSE(command->undo());
    EXPECT_EQ(layout(), layoutAfter);
    EXPECT_EQ(liveVersions(), versionsAfter);
    expectAssetsEqualRows();
    catalogtest::rawExec(file(), QStringLiteral("drop trigger fail_undo"));
    EXPECT_TRUE(command->undo());
    EXPECT_NE(liveVersions(), versionsAfter);
    EXPECT_TRUE(command->redo());
    EXPECT_EQ(layout(), layoutAfter);
    EXPECT_EQ(liveVersions(), versionsAfter);
    expectAssetsEqualRows();
}

} // namespace
