// Renaming versions and master files by rename formats in a real catalog:
// rows read back with the plain SQLite C API, files listed on disk, the
// rename engine counting in the test folder.
#include "../FileMoveFakes.h"
#include "../VersionCommandFixture.h"

#include "commands/undo/BUndoStack.h"
#include "commands/catalog/CopyMoveDBCommand.h"
#include "commands/selection/Commander.h"
#include "commands/version/VersionCommands.h"
#include "core/state/Globals.h"
#include "library/output/Rename.h"

#include <QDir>

#include <memory>

namespace {

class RenameVersionTest : public VersionCommandFixture
{
protected:
    void SetUp() override
    {
        VersionCommandFixture::SetUp();
        useRenamer();
    }
    void TearDown() override
    {
        CopyMoveDBCommand::setEnvironment(CopyMoveDBCommand::Environment());
        VersionCommandFixture::TearDown();
    }

    RenameVersionCommand* push(BUndoStack& stack, const QList<SelectionRecord>& records, const QString& format,
                               bool allDerived = false, const QString& job = QString())
    {
        SelectionList live;
        select(live, records);
        RenameVersionCommand* command = nullptr;
        try {
            command = new RenameVersionCommand(live, BString(format), allDerived, 1, job);
        } catch (int) {
            return nullptr;
        }
        command->finalize();
        EXPECT_TRUE(stack.push(command));
        return command;
    }
    // The files of the image folder, sorted.
    QString files() const
    {
        return QDir(m_images).entryList(QDir::Files, QDir::Name).join(QLatin1Char(' '));
    }
    void touch(const QStringList& names)
    {
        for (const QString& name : names) {
            QFile out(imagePath(name));
            ASSERT_TRUE(out.open(QIODevice::WriteOnly));
            out.write(name.toUtf8());
        }
    }
    QString versionName(const SelectionRecord& record) const
    {
        return rawText(QStringLiteral("select name from Version where id = %1").arg(record.id.row()));
    }
    QString masterFileName(const SelectionRecord& record)
    {
        return rawText(QStringLiteral("select filename from MasterFile where id = %1")
                           .arg(find(record.id)->versionItem.masterID.row()));
    }
    // Rows the rename changes, and the files.
    QString state()
    {
        return liveVersions() + QStringLiteral(" # ")
            + rawText(QStringLiteral("select group_concat(n, ' ') from (select hid || '=' || ifnull(name, '') as n "
                                     "from Container where ifnull(remove, 0) = 0 order by hid)"))
            + QStringLiteral(" # ")
            + rawText(QStringLiteral("select group_concat(filename, ' ') from (select filename from MasterFile order "
                                     "by id)"))
            + QStringLiteral(" # ") + files();
    }
};

// The master file and every companion of its base name take the new name;
// the legacy sidecar in upper case is not a companion of the format and
// stays. Undo and redo move them all again.
TEST_F(RenameVersionTest, AMasterVersionsFilesFollowItsNewName)
{
    const SelectionRecord photo = image(QStringLiteral("photo.jpg"));
    touch({"photo.jpg.xmp", "photo.jpg.tqx", "photo.xmp", "photo.thm", "photo.wav", "photo.XMP", "photo.THM",
           "photo.WAV", "photo.jpg.TQX"});
    const QString before = state();
    BUndoStack stack;
    ASSERT_TRUE(push(stack, {photo}, QStringLiteral("holiday[oext]")));
    EXPECT_EQ(files(), QStringLiteral("holiday.THM holiday.WAV holiday.XMP holiday.jpg holiday.jpg.tqx "
                                      "holiday.jpg.xmp holiday.thm holiday.wav holiday.xmp photo.jpg.TQX"));
    EXPECT_EQ(versionName(photo), QStringLiteral("holiday.jpg"));
    EXPECT_EQ(masterFileName(photo), QStringLiteral("holiday.jpg"));
    EXPECT_EQ(rawText(QStringLiteral("select name from Container where hid = %1").arg(photo.hid.handle())),
              QStringLiteral("holiday.jpg"));
    const Master m(find(photo.id)->imageMaster());
    EXPECT_EQ(m->filePathName().toQString(), imagePath(QStringLiteral("holiday.jpg")));
    expectAssetsEqualRows();
    const QString after = state();
    for (int round = 0; round < 2; ++round) {
        stack.undo();
        EXPECT_EQ(state(), before) << round;
        EXPECT_EQ(m->filePathName().toQString(), imagePath(QStringLiteral("photo.jpg")));
        stack.redo();
        EXPECT_EQ(state(), after) << round;
    }
}

// The browser's hot photo stays hot while it is renamed, undone and redone:
// the command puts back the list's hot record and makes it the hub's.
TEST_F(RenameVersionTest, TheHotVersionStaysHot)
{
    const SelectionRecord photo = image(QStringLiteral("photo.jpg"));
    const SelectionRecord other = image(QStringLiteral("other.jpg"));
    SelectionList live;
    live.beginChange();
    live.setList({other, photo});
    live.setHot(photo.hid, true);
    live.endChange();
    Commander* hub = Commander::instance();
    hub->setHotness(find(photo.id));
    ASSERT_EQ(live.hotness().hid, photo.hid);
    auto* command = new RenameVersionCommand(live, BString(QStringLiteral("harbour[oext]")), false, 1, QString());
    command->finalize();
    BUndoStack stack;
    ASSERT_TRUE(stack.push(command));
    ASSERT_TRUE(versionName(photo).startsWith(QStringLiteral("harbour"))) << versionName(photo).toStdString();
    auto expectHot = [&](const char* when) {
        EXPECT_EQ(live.hotness().hid, photo.hid) << when;
        EXPECT_EQ(live.selected().size(), 2) << when;
        ASSERT_TRUE(hub->hotness()) << when;
        EXPECT_EQ(hub->hotness()->id(), photo.id) << when;
    };
    expectHot("renamed");
    stack.undo();
    expectHot("undone");
    stack.redo();
    expectHot("redone");
    hub->setHotness(VersionPtr());
}

TEST_F(RenameVersionTest, TheFormatsEndingChoosesTheExtensionsCase)
{
    struct Case {
        const char* file;
        const char* format;
        const char* after;
    };
    const Case cases[] = {
        {"up.jpg", "[oname]_a[>oext]", "up_a.JPG up_a.JPG.xmp up_a.xmp"},
        {"DOWN.JPG", "[oname]_b[<oext]", "DOWN_b.jpg DOWN_b.jpg.xmp DOWN_b.xmp"},
        // Without an extension token the master keeps its extension.
        {"plain.jpg", "[oname]_c", "plain_c.jpg plain_c.jpg.xmp plain_c.xmp"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        QDir(m_images).removeRecursively();
        QDir().mkpath(m_images);
        const QString file = QLatin1String(c.file);
        const SelectionRecord record = image(file);
        touch({file + QStringLiteral(".xmp"), QFileInfo(file).completeBaseName() + QStringLiteral(".xmp")});
        const QString before = files();
        BUndoStack stack;
        ASSERT_TRUE(push(stack, {record}, QLatin1String(c.format)));
        EXPECT_EQ(files(), QLatin1String(c.after));
        EXPECT_EQ(masterFileName(record), QString::fromLatin1(c.after).section(QLatin1Char(' '), 0, 0));
        stack.undo();
        EXPECT_EQ(files(), before);
    }
}

// Masters given one name are numbered; a master whose name does not change
// is left alone and the ones after it are still renamed.
TEST_F(RenameVersionTest, SameNamesAreNumberedAndAnUnchangedNameIsSkipped)
{
    const SelectionRecord a = image(QStringLiteral("a.jpg"));
    const SelectionRecord b = image(QStringLiteral("b.jpg"));
    const SelectionRecord c = image(QStringLiteral("c.jpg"));
    touch({"a.xmp", "c.thm"});
    BUndoStack stack;
    ASSERT_TRUE(push(stack, {a, b, c}, QStringLiteral("b[oext]")));
    EXPECT_EQ(files(), QStringLiteral("b.jpg b_1.jpg b_1.xmp b_2.jpg b_2.thm"));
    EXPECT_EQ(versionName(a), QStringLiteral("b_1.jpg"));
    EXPECT_EQ(versionName(c), QStringLiteral("b_2.jpg"));
    EXPECT_EQ(masterFileName(b), QStringLiteral("b.jpg"));
    stack.undo();
    EXPECT_EQ(files(), QStringLiteral("a.jpg a.xmp b.jpg c.jpg c.thm"));
}

// A version that is not its master's changes only its names; with
// `allDerived` the master version is renamed once and its other versions
// are numbered after it, keeping their entries' names.
TEST_F(RenameVersionTest, DerivedVersionsAndAllDerived)
{
    const SelectionRecord primary = image(QStringLiteral("p.jpg"));
    const SelectionRecord second = anotherVersion(primary, m_root, QStringLiteral("second"));
    const SelectionRecord third = anotherVersion(primary, m_root, QStringLiteral("third"));
    BUndoStack stack;
    ASSERT_TRUE(push(stack, {second}, QStringLiteral("alone")));
    EXPECT_EQ(versionName(second), QStringLiteral("alone"));
    EXPECT_EQ(rawText(QStringLiteral("select name from Container where hid = %1").arg(second.hid.handle())),
              QStringLiteral("alone"));
    EXPECT_EQ(files(), QStringLiteral("p.jpg"));
    stack.undo();
    EXPECT_EQ(versionName(second), QStringLiteral("second"));

    const QString before = state();
    ASSERT_TRUE(push(stack, {second, third}, QStringLiteral("trip[oext]"), true));
    EXPECT_EQ(files(), QStringLiteral("trip.jpg"));
    EXPECT_EQ(versionName(primary), QStringLiteral("trip.jpg"));
    EXPECT_EQ(versionName(second), QStringLiteral("trip_v2"));
    EXPECT_EQ(versionName(third), QStringLiteral("trip_v3"));
    EXPECT_EQ(rawText(QStringLiteral("select ifnull(name, '') from Container where hid = %1").arg(third.hid.handle())),
              QString());
    stack.undo();
    EXPECT_EQ(state(), before);
}

// Ignore on the master file: its sidecar is renamed, the file and its row
// keep the old name; undo puts the sidecar back.
TEST_F(RenameVersionTest, AnIgnoredMasterFileKeepsItsRow)
{
    const SelectionRecord photo = image(QStringLiteral("photo.jpg"));
    touch({"photo.xmp"});
    AnsweringPrompt prompt;
    prompt.answers = {UserPrompt::Retry, UserPrompt::Ignore};
    FailingRenames failing;
    failing.remaining.insert(QStringLiteral("photo.jpg"), 2);
    CopyMoveDBCommand::Environment environment;
    environment.files = &failing;
    environment.sleep = [](int) {};
    CopyMoveDBCommand::setEnvironment(environment);
    BUndoStack stack;
    ASSERT_TRUE(push(stack, {photo}, QStringLiteral("new[oext]")));
    EXPECT_EQ(prompt.questions.size(), 2);
    EXPECT_TRUE(prompt.questions.first().startsWith(QStringLiteral("Zandrel 2|There was a problem renaming ")));
    EXPECT_EQ(files(), QStringLiteral("new.xmp photo.jpg"));
    EXPECT_EQ(masterFileName(photo), QStringLiteral("photo.jpg"));
    stack.undo();
    EXPECT_EQ(files(), QStringLiteral("photo.jpg photo.xmp"));
    EXPECT_EQ(masterFileName(photo), QStringLiteral("photo.jpg"));
}

// Names made from outside input stay one file in the master's folder.
TEST_F(RenameVersionTest, TokensCannotLeaveTheFolder)
{
    for (const char* job : {"../x", "a/b", ".."}) {
        SCOPED_TRACE(job);
        QDir(m_images).removeRecursively();
        QDir().mkpath(m_images);
        const SelectionRecord photo = image(QStringLiteral("photo.jpg"));
        BUndoStack stack;
        ASSERT_TRUE(push(stack, {photo}, QStringLiteral("[jobname][oext]"), false, QLatin1String(job)));
        const QStringList names = QDir(m_images).entryList(QDir::Files | QDir::Hidden);
        ASSERT_EQ(names.size(), 1);
        EXPECT_FALSE(names.first().contains(QLatin1Char('/')));
        EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::Files).filter(QStringLiteral(".jpg")), QStringList());
        EXPECT_EQ(masterFileName(photo), names.first());
    }
    SelectionList none;
    EXPECT_THROW(RenameVersionCommand(none, BString(), false, 1, QString()), int);
}

} // namespace
