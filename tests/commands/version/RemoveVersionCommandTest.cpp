// Removing versions and masters of JPEG masters in a real catalog: rows read
// back with the plain SQLite C API, files followed into the desktop trash
// inside the test folder and back.
#include "../VersionCommandFixture.h"
#include "SettingsTestSupport.h"

#include "commands/bulk/SettingsChangedCmd.h"
#include "commands/undo/BUndoStack.h"
#include "commands/undo/VersionChangeSets.h"
#include "commands/version/VersionCommands.h"
#include "common/TestSupport.h"
#include "core/files/Trash.h"
#include "core/state/UserPrompt.h"
#include "library/versions/SettingsAsset.h"
#include "library/versions/SettingsHistoryRecord.h"
#include "library/versions/VersionAsset.h"
#include "options/OptionList.h"

#include <QDir>
#include <QFileInfo>

#include <QTemporaryDir>

#include <memory>
#include <random>

#include <sys/stat.h>

namespace {


// Answers the immediate-deletion question and keeps every message shown.
class RemovePrompt : public UserPrompt
{
public:
    RemovePrompt() { install(this); }
    ~RemovePrompt() override { install(nullptr); }

    void inform(Severity, const QString& title, const QString& text) override { messages.append(title + '|' + text); }
    bool confirm(const QString&, const QString&) override { return false; }
    bool chooseFolders(QString&, QString&) override { return false; }
    bool question(const Question& asked) override
    {
        questions.append(asked.title + '|' + asked.acceptLabel);
        return accept;
    }

    // A file pass's progress, stopped by the user once it reached `stopAt`
    // (-1: never); each pass asked for, as "label/maximum".
    // Each step also counts whether the command's own busy dialog is shown
    // beside it: one pass, one window.
    class StoppingProgress : public Progress
    {
    public:
        StoppingProgress(int stopAt, int* besideBusy) : m_stopAt(stopAt), m_besideBusy(besideBusy) {}
        void setValue(int value) override
        {
            m_last = value;
            if (versionBusyShown())
                ++*m_besideBusy;
        }
        bool cancelled() override { return m_stopAt >= 0 && m_last >= m_stopAt; }

    private:
        int m_stopAt;
        int* m_besideBusy;
        int m_last = 0;
    };
    std::unique_ptr<Progress> newProgress(const QString& label, int maximum) override
    {
        progresses.append(label + '/' + QString::number(maximum));
        return std::make_unique<StoppingProgress>(stopAt, &stepsBesideBusy);
    }

    bool accept = false;
    int stopAt = -1;
    int stepsBesideBusy = 0;
    QStringList messages;
    QStringList questions;
    QStringList progresses;
};

class RemoveVersionTest : public VersionCommandFixture
{
protected:
    // Pushes a removal of the records; the command, or null when the
    // constructor threw (its code in `thrown`).
    RemoveVersionCommand* push(BUndoStack& stack, const QList<SelectionRecord>& records, bool files,
                               int* thrown = nullptr, bool keepMasterVersions = false)
    {
        SelectionList live;
        select(live, records);
        SelectionList none;
        RemoveVersionCommand* command = nullptr;
        try {
            command = new RemoveVersionCommand(live, true, keepMasterVersions, files, none);
        } catch (int code) {
            if (thrown)
                *thrown = code;
            return nullptr;
        }
        command->finalize();
        EXPECT_TRUE(stack.push(command));
        return command;
    }
    // The version's cached preview, written where the preview writer puts it.
    QString writePreview(const SelectionRecord& record)
    {
        const Version v = find(record.id);
        const BString path = v->getPreviewFileName(m_root->pathAsset());
        EXPECT_FALSE(path.isEmpty());
        QFile file(path.toQString());
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("preview of " + QByteArray::number(qint64(record.id.row())));
        return path.toQString();
    }
    // The ten files that go with a master, each written with its own name.
    QStringList writeCompanions(const QString& image)
    {
        const QString stem = m_images + QLatin1Char('/') + QFileInfo(image).completeBaseName();
        const QString file = m_images + QLatin1Char('/') + image;
        const QStringList paths{file + ".xmp", file + ".tqx", stem + ".xmp", stem + ".thm", stem + ".wav",
                                file + ".TQX", stem + ".XMP", stem + ".THM", stem + ".WAV"};
        for (const QString& path : paths) {
            QFile out(path);
            EXPECT_TRUE(out.open(QIODevice::WriteOnly));
            out.write(QFileInfo(path).fileName().toUtf8());
        }
        return QStringList{file} + paths;
    }
    // The files of the list that exist, and the count of trashed files.
    static QStringList existing(const QStringList& paths)
    {
        QStringList found;
        for (const QString& path : paths)
            if (QFileInfo::exists(path))
                found.append(QFileInfo(path).fileName());
        return found;
    }
    int trashed() const { return QDir(trashFiles()).entryList(QDir::Files | QDir::Hidden).size(); }
    qint64 removed(const QString& table, const DbID& id) const
    {
        return raw(QStringLiteral("select ifnull(remove, 0) from %1 where id = %2").arg(table).arg(id.row())).toLongLong();
    }
    // The catalog state the removal touches.
    QString state() const
    {
        return layout() + QStringLiteral(" # ") + liveVersions() + QStringLiteral(" # ")
            + rawText(QStringLiteral("select group_concat(id, ' ') from (select id from Master where ifnull(remove, 0) "
                                     "= 0 order by id)"))
            + QStringLiteral(" # ")
            + rawText(QStringLiteral("select group_concat(id, ' ') from (select id from MasterFile where "
                                     "ifnull(remove, 0) = 0 order by id)"));
    }
};

// A version that is not its master's: its rows and preview go, the master
// and its files stay; undo, redo and undo again each restore or remove
// exactly that.
TEST_F(RemoveVersionTest, ADerivedVersionGoesWithItsPreviewAndComesBack)
{
    RemovePrompt prompt;
    const SelectionRecord primary = image(QStringLiteral("photo.jpg"));
    const SelectionRecord derived = anotherVersion(primary, m_root);
    const QString preview = writePreview(derived);
    const QString before = state();
    BUndoStack stack;
    RemoveVersionCommand* command = push(stack, {derived}, true);
    ASSERT_TRUE(command);
    EXPECT_EQ(removed(QStringLiteral("Version"), derived.id), 1);
    EXPECT_EQ(raw(QStringLiteral("select remove from Container where hid = %1").arg(derived.hid.handle())).toInt(), 1);
    EXPECT_EQ(removed(QStringLiteral("Version"), primary.id), 0);
    EXPECT_FALSE(QFileInfo::exists(preview));
    EXPECT_TRUE(QFileInfo::exists(imagePath(QStringLiteral("photo.jpg"))));
    EXPECT_EQ(trashed(), 1);
    EXPECT_EQ(masterVersions(primary), QString::number(primary.id.row()));
    expectAssetsEqualRows();
    const QString after = state();
    for (int round = 0; round < 2; ++round) {
        stack.undo();
        EXPECT_EQ(state(), before) << round;
        EXPECT_TRUE(QFileInfo::exists(preview));
        EXPECT_EQ(trashed(), 0);
        expectAssetsEqualRows();
        stack.redo();
        EXPECT_EQ(state(), after) << round;
        EXPECT_FALSE(QFileInfo::exists(preview));
        EXPECT_EQ(trashed(), 1);
        expectAssetsEqualRows();
    }
    EXPECT_TRUE(prompt.messages.isEmpty()) << prompt.messages.join('\n').toStdString();
}

// A removal hides the rows its version's settings have, and its undo shows
// exactly those: a history step an edit cut before stays cut, so the edit's
// undo goes back to the step the edit followed, also after the history is
// read from the catalog again.
TEST_F(RemoveVersionTest, UndoingARemovalBringsBackOnlyTheHistoryItHid)
{
    RemovePrompt prompt;
    const SelectionRecord primary = image(QStringLiteral("edited.jpg"));
    const SelectionRecord derived = anotherVersion(primary, m_root);
    const Version version = find(derived.id);
    ASSERT_TRUE(version);
    const AssetPtr<SettingsAsset> settings = version->settingsAsset();
    ASSERT_EQ(wait(settings), 0);
    BUndoStack stack;
    QList<DbID> ids{derived.id};
    const auto edit = [&](const char* option, double value) {
        auto change = std::make_unique<Settings>(false);
        SettingsLayer* layer = settingstest::changeLayer(0, -1);
        settingstest::optionsOf(layer).setDouble(QString::fromLatin1(option), 0, value);
        change->addLayer(layer);
        settings->closeCurrentHistory();
        return stack.push(new SettingsChangedCmd(ids, change.release(), QString::fromLatin1(option), QStringList()));
    };
    ASSERT_TRUE(edit("exposureval", 0.5));
    ASSERT_TRUE(edit("exposureval", 1.0));
    const qint64 kept = settings->steps.at(0)->revision;
    const qint64 cut = settings->steps.at(1)->revision;
    ASSERT_TRUE(versions()->writeSettings(false, ids));
    stack.undo();
    ASSERT_TRUE(edit("fillamount", 5.0));
    ASSERT_TRUE(versions()->writeSettings(false, ids));
    const qint64 last = settings->currentHistoryRecord()->revision;
    const auto liveRows = [this](qint64 revision) {
        return raw(QStringLiteral("select count(*) from History where revision = %1 and ifnull(remove, 0) = 0")
                       .arg(revision),
                   QStringLiteral("settings"))
            .toInt();
    };
    ASSERT_GT(liveRows(kept), 0);
    ASSERT_EQ(liveRows(cut), 0);
    ASSERT_GT(liveRows(last), 0);

    ASSERT_TRUE(push(stack, {derived}, false));
    EXPECT_EQ(liveRows(kept), 0);
    EXPECT_EQ(liveRows(last), 0);
    stack.undo();
    EXPECT_GT(liveRows(kept), 0);
    EXPECT_EQ(liveRows(cut), 0);
    EXPECT_GT(liveRows(last), 0);

    // The history read again, as a replay of another command makes it.
    {
        SettingsDataLocker data(settings.get());
        settings->loaded = false;
        settings->loadStage = SettingsAsset::kLoadRows;
    }
    ASSERT_EQ(wait(settings), 0);
    QList<qint64> read;
    for (const SettingsHistoryRecord* step : qAsConst(settings->steps))
        read.append(step->revision);
    EXPECT_EQ(read, (QList<qint64>{kept, last}));
    stack.undo();
    ASSERT_TRUE(versions()->writeSettings(false, ids));
    const QString current = QStringLiteral("select currentHistory from Settings where id = %1")
                                .arg(settings->settingsRow.id.row());
    EXPECT_EQ(raw(current, QStringLiteral("settings")).toLongLong(), kept);
    EXPECT_EQ(settings->settings.layerByID(0)->options->getDouble(QStringLiteral("exposureval")), 0.5);
    EXPECT_TRUE(prompt.messages.isEmpty()) << prompt.messages.join('\n').toStdString();
}

// The master version takes every version of the master, in every folder,
// and its ten files in both letter cases; each comes back once per undo.
TEST_F(RemoveVersionTest, AMasterVersionTakesTheMasterItsVersionsAndItsFiles)
{
    RemovePrompt prompt;
    const SelectionRecord primary = image(QStringLiteral("photo.jpg"));
    const AssetPtr<ContainerAsset> other = commandstest::imageFolderContainer(m_images + "/other", m_catalog);
    ASSERT_TRUE(other);
    const SelectionRecord elsewhere = anotherVersion(primary, other);
    const SelectionRecord keep = image(QStringLiteral("keep.jpg"));
    const QStringList files = writeCompanions(QStringLiteral("photo.jpg"));
    const QStringList names = existing(files);
    ASSERT_EQ(names.size(), 10);
    const DbID master = find(primary.id)->versionItem.masterID;
    const QString before = state();
    BUndoStack stack;
    ProgressWatch progress;
    RemoveVersionCommand* command = push(stack, {primary}, true);
    ASSERT_TRUE(command);
    EXPECT_EQ(progress.shown, QStringList{QStringLiteral("Removing versions")});
    EXPECT_TRUE(progress.save(QStringLiteral("Removing versions"), QStringLiteral("remove-versions-progress")));
    EXPECT_EQ(removed(QStringLiteral("Version"), primary.id), 1);
    EXPECT_EQ(removed(QStringLiteral("Version"), elsewhere.id), 1);
    EXPECT_EQ(removed(QStringLiteral("Version"), keep.id), 0);
    EXPECT_EQ(removed(QStringLiteral("Master"), master), 1);
    EXPECT_EQ(removed(QStringLiteral("MasterFile"), master), 1);
    EXPECT_TRUE(existing(files).isEmpty()) << existing(files).join(' ').toStdString();
    EXPECT_EQ(trashed(), 10);
    expectAssetsEqualRows();
    const QString after = state();
    for (int round = 0; round < 2; ++round) {
        stack.undo();
        EXPECT_EQ(state(), before) << round;
        EXPECT_EQ(existing(files), names);
        EXPECT_EQ(trashed(), 0);
        expectAssetsEqualRows();
        stack.redo();
        EXPECT_EQ(state(), after) << round;
        EXPECT_TRUE(existing(files).isEmpty());
        EXPECT_EQ(trashed(), 10);
    }
    // Without the files asked for, the master's files stay.
    stack.undo();
    ASSERT_TRUE(push(stack, {primary}, false));
    EXPECT_EQ(existing(files), names);
    EXPECT_EQ(removed(QStringLiteral("Master"), master), 1);
}

// The move into the trash shows its progress and can be stopped: the files
// moved so far come back, the rows come back and nothing is pushed; each
// stop point leaves the catalog, the assets and the files as they were.
TEST_F(RemoveVersionTest, AStoppedTrashPassPutsFilesAndRowsBack)
{
    RemovePrompt prompt;
    const SelectionRecord primary = image(QStringLiteral("photo.jpg"));
    const QStringList files = writeCompanions(QStringLiteral("photo.jpg"));
    const QStringList names = existing(files);
    ASSERT_EQ(names.size(), 10);
    const QString before = state();
    BUndoStack stack;
    for (const int stopAt : {0, 1, 6, 9}) {
        SCOPED_TRACE(stopAt);
        prompt.stopAt = stopAt;
        prompt.progresses.clear();
        int thrown = 0;
        EXPECT_FALSE(push(stack, {primary}, true, &thrown));
        EXPECT_EQ(thrown, 1025);
        EXPECT_EQ(prompt.progresses, QStringList{QStringLiteral("Moving files to the Trash/10")});
        EXPECT_EQ(stack.count(), 0);
        EXPECT_EQ(state(), before);
        EXPECT_EQ(existing(files), names);
        EXPECT_EQ(trashed(), 0);
        EXPECT_EQ(QDir(trashFiles() + QStringLiteral("/../info")).entryList(QDir::Files).size(), 0);
        EXPECT_EQ(raw(QStringLiteral("select count(*) from MoveInFlight")).toLongLong(), 0);
        expectAssetsEqualRows();
    }
    // Not stopped: the files go and no note is left.
    prompt.stopAt = -1;
    ASSERT_TRUE(push(stack, {primary}, true));
    EXPECT_TRUE(existing(files).isEmpty());
    EXPECT_EQ(trashed(), 10);
    EXPECT_EQ(raw(QStringLiteral("select count(*) from MoveInFlight")).toLongLong(), 0);
}

// Undo and redo of a removal show their file pass's progress and can be
// stopped at any file: the files done so far go back, no row changes and
// the stack stays where it was; a later undo or redo that is not stopped
// still finds every file.
TEST_F(RemoveVersionTest, StoppedUndoAndRedoPutTheirFilesBackAndKeepTheStack)
{
    RemovePrompt prompt;
    const SelectionRecord primary = image(QStringLiteral("photo.jpg"));
    const QStringList files = writeCompanions(QStringLiteral("photo.jpg"));
    const QStringList names = existing(files);
    ASSERT_EQ(names.size(), 10);
    const QString before = state();
    BUndoStack stack;
    ASSERT_TRUE(push(stack, {primary}, true));
    const QString after = state();
    const auto infos = [this]() {
        return QDir(trashFiles() + QStringLiteral("/../info")).entryList(QDir::Files).size();
    };
    const auto expectUnchanged = [&](const QString& rows, int index, bool inTrash) {
        EXPECT_EQ(stack.index(), index);
        EXPECT_EQ(state(), rows);
        EXPECT_EQ(existing(files), inTrash ? QStringList() : names);
        EXPECT_EQ(trashed(), inTrash ? 10 : 0);
        EXPECT_EQ(infos(), inTrash ? 10 : 0);
        EXPECT_EQ(raw(QStringLiteral("select count(*) from MoveInFlight")).toLongLong(), 0);
        expectAssetsEqualRows();
    };
    prompt.stepsBesideBusy = 0;
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        for (const int stopAt : {0, 1, 6, 9}) {
            SCOPED_TRACE(stopAt);
            prompt.stopAt = stopAt;
            prompt.progresses.clear();
            stack.undo();
            EXPECT_EQ(prompt.progresses, QStringList{QStringLiteral("Undo remove versions/10")});
            expectUnchanged(after, 1, true);
        }
        prompt.stopAt = -1;
        stack.undo();
        expectUnchanged(before, 0, false);
        for (const int stopAt : {0, 1, 6, 9}) {
            SCOPED_TRACE(stopAt);
            prompt.stopAt = stopAt;
            prompt.progresses.clear();
            stack.redo();
            EXPECT_EQ(prompt.progresses, QStringList{QStringLiteral("Redo remove versions/10")});
            expectUnchanged(before, 0, false);
        }
        prompt.stopAt = -1;
        stack.redo();
        expectUnchanged(after, 1, true);
    }
    EXPECT_EQ(prompt.stepsBesideBusy, 0);
    EXPECT_TRUE(prompt.messages.isEmpty()) << prompt.messages.join('\n').toStdString();
}

TEST_F(RemoveVersionTest, EntriesAndStacks)
{
    RemovePrompt prompt;
    // A version with two entries keeps its row until the last one goes.
    const SelectionRecord primary = image(QStringLiteral("a.jpg"));
    const SelectionRecord derived = anotherVersion(primary, m_root);
    const AssetPtr<ContainerAsset> other = commandstest::imageFolderContainer(m_images + "/other", m_catalog);
    ASSERT_TRUE(other);
    ContainerChildItem second;
    second.childID = derived.id;
    second.type = 2;
    second.master = find(derived.id)->versionItem.masterID;
    QList<ContainerChildItem> entries{second};
    ASSERT_TRUE(other->addChildren(entries, false, true));
    SelectionRecord secondRecord(entries.first().hid, other->id(), derived.id);
    secondRecord.flags = SelectionRecord::Visible;
    BUndoStack stack;
    ASSERT_TRUE(push(stack, {derived}, false));
    EXPECT_EQ(removed(QStringLiteral("Version"), derived.id), 0);
    ASSERT_TRUE(push(stack, {secondRecord}, false));
    EXPECT_EQ(removed(QStringLiteral("Version"), derived.id), 1);

    // Of a stack of two, the one left goes to the folder and the stack goes.
    const AssetPtr<ContainerAsset> pile = commandstest::newStackIn(m_root, m_catalog);
    ASSERT_TRUE(pile);
    const SelectionRecord top = image(QStringLiteral("s.jpg"), QByteArray(), pile);
    const SelectionRecord below = anotherVersion(top, pile);
    const QString before = state();
    ASSERT_TRUE(push(stack, {below}, false));
    EXPECT_EQ(raw(QStringLiteral("select id from Container where hid = %1").arg(top.hid.handle())).toLongLong(),
              qint64(m_root->id().row()));
    EXPECT_EQ(removed(QStringLiteral("ContainerInfo"), pile->id()), 1);
    expectAssetsEqualRows();
    const QString after = state();
    stack.undo();
    EXPECT_EQ(state(), before);
    expectAssetsEqualRows();
    stack.redo();
    EXPECT_EQ(state(), after);
    expectAssetsEqualRows();
}

// The entries of a removal are written together, and one by one when one
// of them fails: both ways leave the same rows. Two of a stack of three and
// a master are removed with the master's entry refused, which keeps that
// master, its rows and its files; then the two alone, and the master.
TEST_F(RemoveVersionTest, ARefusedEntryLeavesTheOthersAsTogether)
{
    RemovePrompt prompt;
    const AssetPtr<ContainerAsset> pile = commandstest::newStackIn(m_root, m_catalog);
    ASSERT_TRUE(pile);
    const SelectionRecord top = image(QStringLiteral("t.jpg"), QByteArray(), pile);
    const SelectionRecord mid = anotherVersion(top, pile);
    const SelectionRecord low = anotherVersion(top, pile);
    const SelectionRecord single = image(QStringLiteral("single.jpg"));
    const QStringList singleFiles = writeCompanions(QStringLiteral("single.jpg"));
    const DbID singleMaster = find(single.id)->versionItem.masterID;
    const QString before = state();
    BUndoStack stack;

    catalogtest::rawExec(file(), QStringLiteral("create trigger refuse_entry before update of remove on Container "
                                                "when old.hid = %1 begin select raise(abort, 'refused'); end")
                                     .arg(single.hid.handle()));
    RemoveVersionCommand* command = push(stack, {mid, single, low}, true);
    catalogtest::rawExec(file(), QStringLiteral("drop trigger refuse_entry"));
    ASSERT_TRUE(command);
    const QString oneByOne = state();
    EXPECT_EQ(raw(QStringLiteral("select id from Container where hid = %1").arg(top.hid.handle())).toLongLong(),
              qint64(m_root->id().row()));
    EXPECT_EQ(removed(QStringLiteral("ContainerInfo"), pile->id()), 1);
    EXPECT_EQ(removed(QStringLiteral("Version"), single.id), 0);
    EXPECT_EQ(existing(singleFiles).size(), 10);
    EXPECT_FALSE(command->changeSets().contains(single.id));
    expectAssetsEqualRows();
    stack.undo();
    ASSERT_EQ(state(), before);
    expectAssetsEqualRows();

    ASSERT_TRUE(push(stack, {mid, low}, true));
    EXPECT_EQ(state(), oneByOne);
    expectAssetsEqualRows();
    ASSERT_TRUE(push(stack, {single}, true));
    EXPECT_EQ(removed(QStringLiteral("Master"), singleMaster), 1);
    EXPECT_TRUE(existing(singleFiles).isEmpty());
    stack.undo();
    stack.undo();
    EXPECT_EQ(state(), before);
    EXPECT_EQ(existing(singleFiles).size(), 10);
    expectAssetsEqualRows();
}

TEST_F(RemoveVersionTest, NothingToRemoveThrows401)
{
    RemovePrompt prompt;
    const SelectionRecord primary = image(QStringLiteral("a.jpg"));
    SelectionRecord hidden = anotherVersion(primary, m_root);
    hidden.flags = 0;
    const QString before = state();
    BUndoStack stack;
    int thrown = 0;
    EXPECT_FALSE(push(stack, {hidden}, true, &thrown));
    EXPECT_EQ(thrown, 401);
    thrown = 0;
    EXPECT_FALSE(push(stack, {primary}, true, &thrown, true));
    EXPECT_EQ(thrown, 401);
    thrown = 0;
    SelectionRecord missing(HID(m_catalog, 99999), m_root->id(), DbID(m_catalog, 88888));
    missing.flags = SelectionRecord::Visible;
    EXPECT_FALSE(push(stack, {missing}, true, &thrown));
    EXPECT_EQ(thrown, 1);
    EXPECT_EQ(state(), before);
}

// A failure of the master rows of the second master: that master, its
// versions' rows and its files stay as they were, the first is removed
// and undone as usual, and the user learns it was partial.
TEST_F(RemoveVersionTest, AFailingMasterRowKeepsThatMasterAndItsFiles)
{
    RemovePrompt prompt;
    const SelectionRecord first = image(QStringLiteral("first.jpg"));
    const SelectionRecord second = image(QStringLiteral("second.jpg"));
    const QStringList firstFiles = writeCompanions(QStringLiteral("first.jpg"));
    const QStringList secondFiles = writeCompanions(QStringLiteral("second.jpg"));
    const DbID secondMaster = find(second.id)->versionItem.masterID;
    const QString before = state();
    catalogtest::rawExec(file(), QStringLiteral("create trigger fail_master before update of remove on Master when "
                                                "new.id = %1 begin select raise(abort, 'refused'); end")
                                     .arg(secondMaster.row()));
    BUndoStack stack;
    RemoveVersionCommand* command = push(stack, {first, second}, true);
    ASSERT_TRUE(command);
    catalogtest::rawExec(file(), QStringLiteral("drop trigger fail_master"));
    EXPECT_EQ(prompt.messages.count(QStringLiteral("Zandrel 2|This operation was only partially completed.")), 1);
    EXPECT_EQ(removed(QStringLiteral("Version"), first.id), 1);
    EXPECT_EQ(removed(QStringLiteral("Version"), second.id), 0);
    EXPECT_EQ(removed(QStringLiteral("Master"), secondMaster), 0);
    EXPECT_EQ(raw(QStringLiteral("select remove from Container where hid = %1").arg(second.hid.handle())).toInt(), 0);
    EXPECT_TRUE(existing(firstFiles).isEmpty());
    EXPECT_EQ(existing(secondFiles).size(), 10);
    EXPECT_EQ(masterVersions(second), QString::number(second.id.row()));
    expectAssetsEqualRows();
    stack.undo();
    EXPECT_EQ(state(), before);
    EXPECT_EQ(existing(firstFiles).size(), 10);
    expectAssetsEqualRows();
}

// A data home on another volume leaves the image folder without a trash:
// the user is asked once; Cancel changes nothing, Delete deletes and the
// creator is told to clear the history.
TEST_F(RemoveVersionTest, AVolumeWithoutTrashAsksBeforeDeleting)
{
    struct stat shm;
    struct stat images;
    if (::stat("/dev/shm", &shm) != 0 || ::stat(QFile::encodeName(m_images).constData(), &images) != 0
        || shm.st_dev == images.st_dev)
        GTEST_SKIP() << "no second volume at /dev/shm";
    QTemporaryDir home(QStringLiteral("/dev/shm/remove-versions-XXXXXX"));
    ASSERT_TRUE(home.isValid());
    qputenv("XDG_DATA_HOME", QFile::encodeName(home.path()));
    const SelectionRecord primary = image(QStringLiteral("photo.jpg"));
    const QStringList files = writeCompanions(QStringLiteral("photo.jpg"));
    if (tarvel::canMoveToTrash(files.first()))
        GTEST_SKIP() << "the image folder's volume has a trash of its own";
    RemovePrompt prompt;
    const QString before = state();
    BUndoStack stack;
    int thrown = 0;
    EXPECT_FALSE(push(stack, {primary}, true, &thrown));
    EXPECT_EQ(thrown, 1025);
    EXPECT_EQ(prompt.questions, QStringList{QStringLiteral("Delete Immediately|Delete")});
    EXPECT_EQ(state(), before);
    EXPECT_EQ(existing(files).size(), 10);
    prompt.accept = true;
    RemoveVersionCommand* command = push(stack, {primary}, true);
    ASSERT_TRUE(command);
    EXPECT_TRUE(command->clearHistory());
    EXPECT_TRUE(existing(files).isEmpty());
    EXPECT_EQ(prompt.questions.size(), 2);
}

// The folder-relative look-up of the removal's files answers as the plain
// one, through links, folders, missing folders and names a folder handle
// cannot take.
TEST(RemoveFileProbe, AnswersAsQFileInfoExists)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString root = dir.path();
    ASSERT_TRUE(QDir(root).mkpath(QStringLiteral("folder/inner")));
    const auto touch = [&](const QString& name) {
        QFile file(root + '/' + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    };
    touch(QStringLiteral("folder/a.jpg"));
    touch(QStringLiteral("folder/A.XMP"));
    touch(QStringLiteral("folder/\u00e9t\u00e9.jpg"));
    ASSERT_TRUE(QFile::link(root + "/folder/a.jpg", root + "/folder/link.jpg"));
    ASSERT_TRUE(QFile::link(root + "/folder/gone.jpg", root + "/folder/dangling.jpg"));
    ASSERT_TRUE(QFile::link(root + "/folder", root + "/linked"));
    struct Case {
        QString path;
        bool exists;
    };
    const QList<Case> cases{
        {root + "/folder/a.jpg", true},
        {root + "/folder/a.xmp", false},
        {root + "/folder/A.XMP", true},
        {root + "/folder/\u00e9t\u00e9.jpg", true},
        {root + "/folder/\u00e9t\u00e9.xmp", false},
        {root + "/folder/link.jpg", true},
        {root + "/folder/dangling.jpg", false},
        {root + "/folder/inner", true},
        {root + "/folder/inner/", true},
        {root + "/linked/a.jpg", true},
        {root + "/linked/b.jpg", false},
        {root + "/missing/a.jpg", false},
        {root + "/folder/a.jpg/x", false},
        {root + "/folder/./a.jpg", true},
        {root + "/folder/inner/../a.jpg", true},
        {QStringLiteral("/"), true},
        {root.left(root.indexOf('/', 1)), true},
        {QString(), false},
    };
    versioncmd::FileProbe probe;
    for (int round = 0; round < 2; ++round) { // the second from the folder handles kept
        for (const Case& c : cases) {
            EXPECT_EQ(QFileInfo::exists(c.path), c.exists) << qPrintable(c.path);
            EXPECT_EQ(probe.exists(c.path), c.exists) << qPrintable(c.path) << " round " << round;
        }
    }
    // A folder made after the probe first found it missing is still seen.
    touch(QStringLiteral("folder/late.jpg"));
    EXPECT_TRUE(probe.exists(root + "/folder/late.jpg"));
    ASSERT_TRUE(QDir(root).mkpath(QStringLiteral("missing")));
    touch(QStringLiteral("missing/a.jpg"));
    EXPECT_TRUE(probe.exists(root + "/missing/a.jpg"));
}

// Folders listed or not (few or many names expected, a listing too long,
// names a listing cannot vouch for): every answer is the plain look-up's.
TEST(RemoveFileProbe, ListedFoldersAnswerAsThePlainLookUp)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    std::mt19937 random(20261220);
    const QStringList stems{QStringLiteral("img"), QStringLiteral("IMG"), QStringLiteral("Img_0001"),
                            QStringLiteral("photo~1"), QStringLiteral("\u00e9t\u00e9"), QStringLiteral("a b")};
    const QStringList endings{QStringLiteral(".jpg"), QStringLiteral(".JPG"), QStringLiteral(".xmp"),
                              QStringLiteral(".XMP"), QStringLiteral(".jpg.tqx"), QStringLiteral(".thm")};
    const auto someName = [&]() {
        return stems.at(int(random() % stems.size())) + QString::number(random() % 40)
            + endings.at(int(random() % endings.size()));
    };
    int found = 0;
    int missing = 0;
    for (int round = 0; round < 12; ++round) {
        const QString folder = dir.path() + QStringLiteral("/f%1").arg(round);
        ASSERT_TRUE(QDir().mkpath(folder));
        const int files = int(random() % 120);
        for (int i = 0; i < files; ++i) {
            QString name = someName();
            // Most folders hold plain names only, so that they are listed.
            if (round % 3 != 0)
                name = name.toLatin1() == name.toUtf8() && !name.contains('~') ? name : QStringLiteral("x.jpg");
            QFile file(folder + '/' + name);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        }
        if (round % 4 == 1) {
            ASSERT_TRUE(QFile::link(folder + QStringLiteral("/gone.jpg"), folder + QStringLiteral("/dangling.xmp")));
        }
        QStringList asked = QDir(folder).entryList(QDir::Files | QDir::System);
        for (int i = 0; i < 60; ++i)
            asked.append(someName());
        for (QString& name : asked)
            name = folder + '/' + name;
        versioncmd::FileProbe probe;
        // Few, many, and so many that any listing is short enough.
        const int expected = round % 3 == 2 ? 8 : round % 3 == 1 ? asked.size() : int(random() % 400);
        probe.expect(folder, expected);
        for (const QString& path : qAsConst(asked)) {
            const bool plain = QFileInfo::exists(path);
            EXPECT_EQ(probe.exists(path), plain) << qPrintable(path) << " expected " << expected;
            ++(plain ? found : missing);
        }
    }
    EXPECT_GT(found, 200);
    EXPECT_GT(missing, 200);
}

} // namespace
