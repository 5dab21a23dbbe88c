// Copy and move of versions between real folders of a real catalog: a plain
// folder, a folder bound to a disk folder elsewhere, stacks; files on disk,
// rows read back with SQLite (the library and the command-line tool), the
// whole state compared with snapshots across undo and redo.
#include "../CatalogCopyMoveFixture.h"
#include "../VersionCommandFixture.h"

#include "catalog/engine/BSqlQuery.h"
#include "catalog/joined/ContainerInfoTable.h"
#include "catalog/joined/PathTable.h"
#include "commands/undo/BUndoStack.h"
#include "commands/version/VersionCommands.h"
#include "common/TestSupport.h"

#include <QRandomGenerator>
#include <QTemporaryDir>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/statfs.h>

namespace {

class CopyMoveVersionTest : public CatalogCopyMoveFixture
{
protected:
    void SetUp() override
    {
        CatalogCopyMoveFixture::SetUp();
        // C is bound: its files live in "bound" beside the folders.
        m_boundDir = m_images + QStringLiteral("/bound");
        ASSERT_TRUE(QDir().mkpath(m_boundDir));
        const DbID c = DBNewFolderCommand(m_root->id(), BString(QStringLiteral("C"))).folderId();
        PathTableItem node;
        ASSERT_TRUE(CatalogTables::instance().pathTable().getItemOrAdd(node, m_catalog, BString(m_boundDir)));
        ContainerItem row;
        row.id = c;
        row.reference = node.id;
        ASSERT_TRUE(CatalogTables::instance().containerInfoTable().updateRefereceID(row));
        m_reference = node.id;
        m_c = loaded(c);
        ASSERT_TRUE(m_c);
        ASSERT_EQ(m_c->item().reference, m_reference);
    }

    // The command with the push's first redo done; null when it threw, with
    // the code in m_code.
    std::unique_ptr<CopyMoveVersionCommand> make(const QList<SelectionRecord>& records,
                                                 const AssetPtr<ContainerAsset>& to, bool move, bool keepStacks = true,
                                                 bool firstRedo = true)
    {
        SelectionList list;
        fill(list, records);
        m_code = 0;
        std::unique_ptr<CopyMoveVersionCommand> command;
        try {
            command = std::make_unique<CopyMoveVersionCommand>(list, to->id(), keepStacks, move, 0);
        } catch (int code) {
            m_code = code;
            return nullptr;
        }
        // Nothing stays selected after the command.
        command->finalize();
        EXPECT_TRUE(command->change().after.empty());
        EXPECT_EQ(command->change().before.size(), size_t(records.size()));
        if (firstRedo) {
            EXPECT_TRUE(command->redo());
            EXPECT_TRUE(list.selected().isEmpty());
        }
        return command;
    }
    void writePreview(const SelectionRecord& record, const AssetPtr<ContainerAsset>& folder)
    {
        QFile file(previewOf(record, folder));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("preview");
    }
    bool previewIn(const SelectionRecord& record, const AssetPtr<ContainerAsset>& folder)
    {
        return QFileInfo::exists(previewOf(record, folder));
    }
    void setReferenced(const SelectionRecord& record)
    {
        const Master m(AssetManager::instance()->getAsset(find(record.id)->versionItem.masterID, nullptr));
        catalogtest::rawExec(base(), QStringLiteral("update Master set reference = 1 where id = %1").arg(m->id().row()));
        std::lock_guard<std::recursive_mutex> locker(m->dataLock);
        m->masterItem.reference = true;
    }
    QString meta() const { return DbManager::instance()->spec(m_catalog).url.toQString() + QStringLiteral("/meta"); }
    // The answer of the sqlite3 tool to one query on the catalog's base file.
    QString tool(const QString& sql) const
    {
        const testsupport::SqliteAnswer answer = testsupport::sqliteTool(base(), sql);
        EXPECT_TRUE(answer.ok) << answer.error.toStdString();
        return answer.output.trimmed();
    }

    QString m_boundDir;
    DbID m_reference;
    AssetPtr<ContainerAsset> m_c;
    int m_code = 0;
};

// Into a plain folder: a copy adds entries only; a move of a non-master
// version moves its entry only; a move of the master version takes the
// previews of all the master's versions along, and the file and sidecar of
// a managed master (a referenced one stays where it is).
TEST_F(CopyMoveVersionTest, PlainFolderModes)
{
    struct Case
    {
        const char* name;
        bool move;
        bool masterVersion; // the master version is selected (else the second)
        bool referenced;
        bool filesMove;
        bool previewsMove;
    };
    const Case cases[] = {
        {"copy", false, true, false, false, false},
        {"move second version", true, false, false, false, false},
        {"move master version", true, true, false, true, true},
        {"move referenced master version", true, true, true, false, true},
    };
    ProgressWatch progress;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const SelectionRecord first = addVersion(m_root);
        const SelectionRecord second = addSecondVersion(m_root, first);
        writePreview(second, m_root);
        if (c.referenced)
            setReferenced(first);
        const QString file = fileOf(first);
        const QString before = state();
        const SelectionRecord chosen = c.masterVersion ? first : second;
        const auto command = make({chosen}, m_b, c.move);
        ASSERT_TRUE(command);
        const QString after = state();
        EXPECT_EQ(holder(chosen), qint64(c.move ? m_b->id().row() : m_root->id().row()));
        if (!c.move) {
            int inB = 0;
            for (const ContainerChildItem& child : m_b->members())
                inB += child.childID == chosen.id ? 1 : 0;
            EXPECT_EQ(inB, 1);
        }
        EXPECT_EQ(fileOf(first), c.filesMove ? QStringLiteral("/B") + file : file);
        EXPECT_EQ(exists(QStringLiteral("/B") + QString(file).replace(QStringLiteral(".jpg"), QStringLiteral(".xmp"))),
                  c.filesMove);
        EXPECT_EQ(previewIn(first, m_b), c.previewsMove);
        EXPECT_EQ(previewIn(second, m_b), c.previewsMove);
        EXPECT_NE(previewIn(second, m_root), c.previewsMove);
        if (c.filesMove) {
            EXPECT_EQ(raw(QStringLiteral("select pathId from MasterFile where id = %1")
                              .arg(find(first.id)->versionItem.masterID.row()))
                          .toULongLong(),
                      m_b->item().pathID.row());
        }
        expectAssetsEqualRows();
        expectReplays(*command, before, after);
        ASSERT_TRUE(command->undo());
    }
    // The user waits behind a progress dialog each time.
    for (const char* label : {"Copying files", "Moving files", "Undo moving files", "Redo moving files"})
        EXPECT_TRUE(progress.shown.contains(QLatin1String(label))) << label;
    EXPECT_TRUE(progress.save(QStringLiteral("Moving files"), QStringLiteral("version-move-progress")));
    EXPECT_TRUE(progress.save(QStringLiteral("Undo moving files"), QStringLiteral("version-move-undo-progress")));
}

// Stacks: versions leaving one stack together arrive in a new stack (or
// loose without keepStacks); a stack is never left with one version.
TEST_F(CopyMoveVersionTest, StacksKeptDissolvedAndCopied)
{
    struct Case
    {
        const char* name;
        bool move;
        bool keepStacks;
        int selected; // of a stack of two
        bool newStack;
        bool oldStackRemains;
    };
    const Case cases[] = {
        {"move both, kept", true, true, 2, true, false},
        {"move both, loose", true, false, 2, false, false},
        {"move one", true, true, 1, false, false},
        {"copy both, kept", false, true, 2, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QList<SelectionRecord> pair;
        const AssetPtr<ContainerAsset> stack = addStack(m_root, 2, pair);
        const QString before = state();
        const auto command = make(pair.mid(0, c.selected), m_b, c.move, c.keepStacks);
        ASSERT_TRUE(command);
        const QString after = state();
        QList<DbID> stacksInB;
        QList<DbID> looseInB;
        for (const ContainerChildItem& child : m_b->members())
            (child.type == 4 ? stacksInB : looseInB).append(child.childID);
        ASSERT_EQ(stacksInB.size(), c.newStack ? 1 : 0);
        if (c.newStack) {
            const AssetPtr<ContainerAsset> made = loaded(stacksInB.first());
            ASSERT_TRUE(made);
            EXPECT_TRUE(made->item().open);
            EXPECT_EQ(made->members().size(), 2);
        } else {
            EXPECT_EQ(looseInB.size(), c.selected);
        }
        EXPECT_EQ(raw(QStringLiteral("select ifnull(remove, 0) from ContainerInfo where id = %1").arg(stack->id().row()))
                      .toInt(),
                  c.oldStackRemains ? 0 : 1);
        if (c.selected == 1) {
            EXPECT_EQ(holder(pair.last()), qint64(m_root->id().row()));
        }
        expectAssetsEqualRows();
        expectReplays(*command, before, after);
        ASSERT_TRUE(command->undo());
        for (const SelectionRecord& record : pair)
            EXPECT_EQ(holder(record), qint64(stack->id().row()));
        // The versions leave for good: the next case starts from a clean B.
        for (const SelectionRecord& record : pair)
            catalogtest::rawExec(base(), QStringLiteral("update Container set remove = 1 where hid = %1")
                                             .arg(record.hid.handle()));
        QList<ContainerChildItem> gone = stack->members().values();
        stack->removeChildrenRefs(gone, true, true);
    }
}

// A bound folder receives a master whole. A move takes the entries of all
// its versions, selected or not, its file and sidecar to the bound disk
// folder and its previews below the folder's own directory; a copy makes a
// new master with a new version for each entry, with copies of settings,
// thumbnails and metadata associations. The rows are read back with the
// sqlite3 tool.
TEST_F(CopyMoveVersionTest, BoundFolderMovesAndCopiesMastersWhole)
{
    const SelectionRecord one = addVersion(m_root);
    const SelectionRecord two = addSecondVersion(m_root, one);
    const SelectionRecord three = addSecondVersion(m_b, one);
    const QString before = state();
    const auto move = make({two}, m_c, true);
    ASSERT_TRUE(move);
    const QString moved = state();
    const qint64 masterId = qint64(find(one.id)->versionItem.masterID.row());
    EXPECT_EQ(tool(QStringLiteral("select pathId || ' ' || filename from MasterFile where id = %1").arg(masterId)),
              QStringLiteral("%1 v1.jpg").arg(m_reference.row()));
    EXPECT_EQ(tool(QStringLiteral("select group_concat(distinct id) from Container where hid in (%1, %2, %3) and "
                                  "ifnull(remove, 0) = 0")
                       .arg(one.hid.handle())
                       .arg(two.hid.handle())
                       .arg(three.hid.handle())),
              QString::number(m_c->id().row()));
    EXPECT_EQ(fileOf(one), QStringLiteral("/bound/v1.jpg"));
    EXPECT_TRUE(exists(QStringLiteral("/bound/v1.xmp")));
    EXPECT_TRUE(previewIn(one, m_c));
    expectAssetsEqualRows();
    expectReplays(*move, before, moved);

    // A copy of a master of two versions, one with a metadata association.
    const SelectionRecord four = addVersion(m_root);
    const SelectionRecord five = addSecondVersion(m_root, four);
    catalogtest::rawExec(meta(), QStringLiteral("insert into Browse (id, childID, value, master, private, implied, remove) "
                                                "values (7, %1, 'kept', 0, 1, 0, 0)")
                                     .arg(five.id.row()));
    const QString beforeCopy = state();
    const QString masters = tool(QStringLiteral("select count(*) from Master"));
    const auto copy = make({four}, m_c, false);
    ASSERT_TRUE(copy);
    const QString copied = state();
    ASSERT_EQ(copy->newVersions().size(), 2);
    EXPECT_EQ(tool(QStringLiteral("select count(*) from Master")).toInt(), masters.toInt() + 1);
    const QString newMaster =
        tool(QStringLiteral("select group_concat(distinct masterID) from Version where id in (%1, %2)")
                 .arg(copy->newVersions().at(0).row())
                 .arg(copy->newVersions().at(1).row()));
    EXPECT_EQ(tool(QStringLiteral("select pathId || ' ' || filename from MasterFile where id = %1").arg(newMaster)),
              QStringLiteral("%1 v2.jpg").arg(m_reference.row()));
    // Its master version is the entry written last.
    EXPECT_EQ(tool(QStringLiteral("select masterVersionHID from Master where id = %1").arg(newMaster)),
              tool(QStringLiteral("select max(hid) from Container where childID in (%1, %2)")
                       .arg(copy->newVersions().at(0).row())
                       .arg(copy->newVersions().at(1).row())));
    EXPECT_EQ(tool(QStringLiteral("select count(*) from Version v join Version o on o.id in (%1, %2) and o.name = "
                                  "v.name where v.id in (%3, %4) and v.settingID != o.settingID and v.settingID > 0")
                       .arg(four.id.row())
                       .arg(five.id.row())
                       .arg(copy->newVersions().at(0).row())
                       .arg(copy->newVersions().at(1).row())),
              QStringLiteral("2"));
    const QString copyOfFive = tool(QStringLiteral("select id from Version where id in (%1, %2) and name = (select name "
                                                   "from Version where id = %3)")
                                        .arg(copy->newVersions().at(0).row())
                                        .arg(copy->newVersions().at(1).row())
                                        .arg(five.id.row()));
    EXPECT_EQ(catalogtest::rawValue(meta(), QStringLiteral("select group_concat(childID || ':' || value || ':' || private) "
                                                           "from (select * from Browse where id = 7 and remove = 0 "
                                                           "order by hid)"))
                  .toString(),
              QStringLiteral("%1:kept:1,%2:kept:1").arg(five.id.row()).arg(copyOfFive));
    EXPECT_TRUE(exists(QStringLiteral("/v2.jpg")));
    EXPECT_TRUE(exists(QStringLiteral("/bound/v2.jpg")));
    EXPECT_TRUE(exists(QStringLiteral("/bound/v2.xmp")));
    expectAssetsEqualRows();
    expectReplays(*copy, beforeCopy, copied);
    EXPECT_EQ(catalogtest::rawValue(meta(), QStringLiteral("select count(*) from Browse where id = 7 and remove = 0"))
                  .toInt(),
              2);
    ASSERT_TRUE(copy->undo());
    EXPECT_EQ(catalogtest::rawValue(meta(), QStringLiteral("select count(*) from Browse where id = 7 and remove = 0"))
                  .toInt(),
              1);
    ASSERT_TRUE(copy->redo());

    // The master's file name lies in the bound folder now: alone it is not
    // copied again; beside another master it is skipped with a notice.
    EXPECT_FALSE(make({four}, m_c, false));
    EXPECT_EQ(m_code, 2);
    ASSERT_EQ(m_prompt.notices.size(), 1);
    EXPECT_TRUE(m_prompt.notices.last().startsWith(QStringLiteral("CopyingAllDuplicates|No files to copy|")));
    const SelectionRecord six = addVersion(m_root);
    const auto some = make({four, six}, m_c, false);
    ASSERT_TRUE(some);
    EXPECT_EQ(m_prompt.notices.last(),
              QStringLiteral("CopyingSomeDuplicates|Some versions don't need to be copied|1 versions were already in "
                             "the target folder, so these will be skipped."));
    EXPECT_EQ(some->newVersions().size(), 1);
    EXPECT_TRUE(exists(QStringLiteral("/bound/v3.jpg")));
    EXPECT_TRUE(m_prompt.messages.isEmpty());
}

TEST_F(CopyMoveVersionTest, UnusableBoundDestinationsChangeNothing)
{
    const SelectionRecord one = addVersion(m_root);
    struct Case
    {
        const char* name;
        int code;
        const char* message;
    };
    const Case cases[] = {
        {"missing", 10, "Unable to complete the action.  The destination folder does not exist."},
        {"a file", 11, "Unable to complete the action.  The destination was not a valid folder."},
        {"read-only", 12, "Unable to complete the action.  The destination folder is read-only."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(QDir(m_boundDir).removeRecursively());
        if (c.code == 11) {
            QFile file(m_boundDir);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        } else if (c.code == 12) {
            ASSERT_TRUE(QDir().mkpath(m_boundDir));
        }
        m_files.refuseCreate = c.code == 12;
        const QString before = state();
        m_prompt.messages.clear();
        EXPECT_FALSE(make({one}, m_c, true));
        EXPECT_EQ(m_code, c.code);
        EXPECT_EQ(m_prompt.messages, QStringList{QString::fromLatin1(c.message)});
        EXPECT_EQ(state(), before);
        expectAssetsEqualRows();
        QFile::remove(m_boundDir);
    }
}

// Nothing to do: versions of another catalog, and versions dropped on the
// folder that holds them, make a command that changes and says nothing.
TEST_F(CopyMoveVersionTest, NothingToDoChangesNothing)
{
    const SelectionRecord one = addVersion(m_b);
    const SelectionRecord foreign(one.hid, one.parentId, DbID(m_catalog + 100, one.id.row()));
    for (const QList<SelectionRecord>& records : {QList<SelectionRecord>{foreign}, QList<SelectionRecord>{one}}) {
        const QString before = state();
        const auto command = make(records, m_b, true);
        ASSERT_TRUE(command);
        EXPECT_TRUE(command->changeSets().isEmpty());
        EXPECT_EQ(state(), before);
        ASSERT_TRUE(command->undo());
        ASSERT_TRUE(command->redo());
        EXPECT_EQ(state(), before);
    }
    EXPECT_TRUE(m_prompt.messages.isEmpty());
    EXPECT_TRUE(m_prompt.notices.isEmpty());
}

// File names: a taken name gives a numbered one, and the master's row names
// the file it moved to; undo puts every file back under its own name. A
// row or a file that fails midway puts back what was done, and nothing
// changes.
TEST_F(CopyMoveVersionTest, NumberedArrivalsAndFailuresMidway)
{
    const SelectionRecord one = addVersion(m_root);
    for (const char* taken : {"/B/v1.jpg", "/B/v1.xmp", "/B/v1_1.xmp"}) {
        QFile file(m_images + QLatin1String(taken));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    const QString before = state();
    const auto command = make({one}, m_b, true);
    ASSERT_TRUE(command);
    EXPECT_EQ(fileOf(one), QStringLiteral("/B/v1_1.jpg"));
    EXPECT_TRUE(exists(QStringLiteral("/B/v1_2.xmp")));
    EXPECT_EQ(raw(QStringLiteral("select filename from MasterFile where id = %1")
                      .arg(find(one.id)->versionItem.masterID.row()))
                  .toString(),
              QStringLiteral("v1_1.jpg"));
    const QString after = state();
    expectAssetsEqualRows();
    expectReplays(*command, before, after);
    ASSERT_TRUE(command->undo());
    EXPECT_EQ(fileOf(one), QStringLiteral("/v1.jpg"));

    // Five files of a master into the bound folder; the third will not copy.
    const SelectionRecord two = addVersion(m_root);
    for (const char* extra : {"v2.jpg.xmp", "v2.thm"})
        writeFile(QLatin1String(extra), "extra");
    m_files.remaining.insert(QStringLiteral("v2.jpg.xmp"), 10);
    const QString beforeCopy = state();
    EXPECT_FALSE(make({two}, m_c, false));
    EXPECT_EQ(m_code, 4113);
    EXPECT_EQ(m_prompt.messages,
              QStringList{QStringLiteral("Unable to complete the action. The versions were not moved or copied.")});
    EXPECT_EQ(state(), beforeCopy);
    expectAssetsEqualRows();
    // The same as a move: the files moved go back.
    m_files.remaining.insert(QStringLiteral("v2.jpg.xmp"), 10);
    EXPECT_FALSE(make({two}, m_c, true));
    EXPECT_EQ(m_code, 4113);
    EXPECT_EQ(state(), beforeCopy);
    expectAssetsEqualRows();

    // A loose version's group is written, then the stack the next group
    // needs is refused.
    QList<SelectionRecord> stacked;
    addStack(m_root, 2, stacked);
    const QString beforeStack = state();
    catalogtest::rawExec(base(), QStringLiteral("CREATE TRIGGER no_stack BEFORE INSERT ON ContainerInfo BEGIN "
                                                "SELECT RAISE(ABORT, 'refused'); END"));
    m_prompt.messages.clear();
    EXPECT_FALSE(make({two, stacked.at(0), stacked.at(1)}, m_b, true));
    EXPECT_EQ(m_code, 1);
    EXPECT_EQ(m_prompt.messages,
              QStringList{QStringLiteral("Unable to complete the action. The versions were not moved or copied.")});
    EXPECT_EQ(state(), beforeStack);
    expectAssetsEqualRows();
    catalogtest::rawExec(base(), QStringLiteral("DROP TRIGGER no_stack"));
}

// A bound folder on a small volume of its own that fills midway through a
// copy or a move: a tmpfs where this process may mount one, else a folder
// on the shared-memory volume with a bound on the size of any file this
// process writes (the write fails as on a full disk). Nothing changes, on
// either volume, and no partial file is left behind.
class FullVolume
{
public:
    explicit FullVolume(const QString& mountPoint)
    {
        QDir().mkpath(mountPoint);
        if (::mount("tmpfs", QFile::encodeName(mountPoint).constData(), "tmpfs", 0, "size=2m") == 0) {
            m_folder = mountPoint;
            m_mounted = true;
            how = QStringLiteral("tmpfs");
            return;
        }
        QDir().rmdir(mountPoint);
        struct statfs here;
        struct statfs shm;
        m_shm = std::make_unique<QTemporaryDir>(QStringLiteral("/dev/shm/zandrel-full-XXXXXX"));
        if (!m_shm->isValid() || ::statfs(QFile::encodeName(QFileInfo(mountPoint).path()).constData(), &here) != 0
            || ::statfs("/dev/shm", &shm) != 0 || std::memcmp(&here.f_fsid, &shm.f_fsid, sizeof(here.f_fsid)) == 0)
            return;
        m_folder = m_shm->path();
        how = QStringLiteral("file size bound");
    }
    ~FullVolume()
    {
        if (m_mounted)
            ::umount2(QFile::encodeName(m_folder).constData(), MNT_DETACH);
    }
    QString folder() const { return m_folder; }
    QStringList files() const
    {
        return QDir(m_folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    }
    // While it lives, writes past 1 MiB fail (only where no tmpfs is mounted).
    class Bound
    {
    public:
        explicit Bound(const FullVolume& volume) : m_applies(!volume.m_mounted)
        {
            if (!m_applies)
                return;
            ::getrlimit(RLIMIT_FSIZE, &m_old);
            m_handler = std::signal(SIGXFSZ, SIG_IGN);
            const struct rlimit bound = {1024 * 1024, m_old.rlim_max};
            ::setrlimit(RLIMIT_FSIZE, &bound);
        }
        ~Bound()
        {
            if (!m_applies)
                return;
            ::setrlimit(RLIMIT_FSIZE, &m_old);
            std::signal(SIGXFSZ, m_handler);
        }

    private:
        bool m_applies;
        struct rlimit m_old = {};
        void (*m_handler)(int) = nullptr;
    };
    QString how;

private:
    QString m_folder;
    bool m_mounted = false;
    std::unique_ptr<QTemporaryDir> m_shm;
};

TEST_F(CopyMoveVersionTest, CopiesAndMovesOntoAVolumeThatFillsChangeNothing)
{
    FullVolume volume(m_images + QStringLiteral("/full"));
    if (volume.folder().isEmpty())
        GTEST_SKIP() << "no small volume: no tmpfs can be mounted and /dev/shm is not a volume of its own";
    std::printf("the full volume is a %s\n", qPrintable(volume.how));
    const DbID d = DBNewFolderCommand(m_root->id(), BString(QStringLiteral("D"))).folderId();
    PathTableItem node;
    ASSERT_TRUE(CatalogTables::instance().pathTable().getItemOrAdd(node, m_catalog, BString(volume.folder())));
    ContainerItem row;
    row.id = d;
    row.reference = node.id;
    ASSERT_TRUE(CatalogTables::instance().containerInfoTable().updateRefereceID(row));
    const AssetPtr<ContainerAsset> full = loaded(d);
    ASSERT_TRUE(full);
    // Each master's sidecar takes most of a megabyte and a half: the first
    // master fits, the second fills the volume.
    QList<SelectionRecord> records;
    for (int i = 0; i < 2; ++i) {
        records.append(addVersion(m_root));
        writeFile(QStringLiteral("v%1.xmp").arg(m_count), QByteArray(1536 * 1024, char('a' + i)));
    }
    const QString before = state();
    for (const bool move : {false, true}) {
        SCOPED_TRACE(move ? "move" : "copy");
        m_prompt.messages.clear();
        {
            const FullVolume::Bound bound(volume);
            EXPECT_FALSE(make(records, full, move));
        }
        EXPECT_EQ(m_code, 4113);
        EXPECT_EQ(m_prompt.messages,
                  QStringList{QStringLiteral("Unable to complete the action. The versions were not moved or copied.")});
        EXPECT_EQ(state(), before);
        EXPECT_EQ(volume.files(), QStringList());
        EXPECT_EQ(raw(QStringLiteral("select count(*) from MoveInFlight")).toInt(), 0);
        expectAssetsEqualRows();
    }
    // With room again the same move goes through.
    const auto moved = make({records.first()}, full, true);
    ASSERT_TRUE(moved);
    EXPECT_EQ(volume.files(), (QStringList{QStringLiteral("v1.jpg"), QStringLiteral("v1.xmp")}));
    expectAssetsEqualRows();
}

// The file pass shows its progress and the user may stop it: the files
// done so far go back, and nothing is pushed or changed; a stopped undo or
// redo leaves the command where it was. The busy progress never stands
// beside a file pass's own.
TEST_F(CopyMoveVersionTest, AStoppedFilePassPutsBackWhatItDid)
{
    QList<SelectionRecord> records;
    for (int i = 0; i < 3; ++i)
        records.append(addVersion(m_root));
    int steps = 0;
    int besideBusy = 0;
    m_prompt.onStep = [&]() {
        ++steps;
        besideBusy += versionBusyShown() ? 1 : 0;
    };
    const QString before = state();
    for (const bool move : {false, true}) {
        SCOPED_TRACE(move ? "move" : "copy");
        m_prompt.progresses.clear();
        m_prompt.stopAt = 4;
        EXPECT_FALSE(make(records, m_c, move));
        EXPECT_EQ(m_code, 3);
        // Three masters with a sidecar and a preview each.
        EXPECT_EQ(m_prompt.progresses,
                  QStringList{(move ? QStringLiteral("Moving files") : QStringLiteral("Copying files")) + "/9"});
        EXPECT_TRUE(m_prompt.messages.isEmpty());
        EXPECT_EQ(state(), before);
        EXPECT_EQ(raw(QStringLiteral("select count(*) from MoveInFlight")).toInt(), 0);
        expectAssetsEqualRows();
    }
    m_prompt.stopAt = -1;
    for (const bool move : {false, true}) {
        SCOPED_TRACE(move ? "a stopped undo and redo of a move" : "a stopped redo of a copy");
        const auto command = make(records, m_c, move);
        ASSERT_TRUE(command);
        const QString after = state();
        // An undone copy only removes its files, once its rows are hidden:
        // that pass is not stopped.
        m_prompt.stopAt = 2;
        EXPECT_EQ(command->undo(), !move);
        m_prompt.stopAt = -1;
        if (move) {
            EXPECT_EQ(state(), after);
            ASSERT_TRUE(command->undo());
        }
        EXPECT_EQ(state(), before);
        m_prompt.stopAt = 2;
        EXPECT_FALSE(command->redo());
        EXPECT_EQ(state(), before);
        m_prompt.stopAt = -1;
        ASSERT_TRUE(command->redo());
        EXPECT_EQ(state(), after);
        expectAssetsEqualRows();
        ASSERT_TRUE(command->undo());
        EXPECT_EQ(raw(QStringLiteral("select count(*) from MoveInFlight")).toInt(), 0);
    }
    m_prompt.onStep = nullptr;
    EXPECT_GT(steps, 0);
    EXPECT_EQ(besideBusy, 0) << "of " << steps << " steps";
}

// Undo is all or nothing: a moved file deleted by hand fails it and nothing
// changes; a copy deleted by hand is as good as removed. A target's own
// entry of a version moved in again is dropped and comes back on undo.
TEST_F(CopyMoveVersionTest, UndoAfterFilesChangedByHandAndADroppedEntry)
{
    const SelectionRecord one = addVersion(m_root);
    const auto move = make({one}, m_b, true);
    ASSERT_TRUE(move);
    // The preview moved last: the files put back before it go forwards again.
    ASSERT_TRUE(QFile::remove(previewOf(one, m_b)));
    const QString broken = state();
    EXPECT_FALSE(move->undo());
    EXPECT_EQ(state(), broken);
    expectAssetsEqualRows();

    const SelectionRecord two = addVersion(m_root);
    const QString beforeCopy = state();
    const auto copy = make({two}, m_c, false);
    ASSERT_TRUE(copy);
    ASSERT_TRUE(QFile::remove(m_images + QStringLiteral("/bound/v2.xmp")));
    ASSERT_TRUE(copy->undo());
    EXPECT_EQ(state(), beforeCopy);
    expectAssetsEqualRows();

    // B holds a copy of three's entry; moving the master version in drops it.
    const SelectionRecord three = addVersion(m_root);
    const auto first = make({three}, m_b, false);
    ASSERT_TRUE(first);
    const QString twice = state();
    const auto again = make({three}, m_b, true);
    ASSERT_TRUE(again);
    QList<HID> entries;
    for (const ContainerChildItem& child : m_b->members())
        if (child.childID == three.id)
            entries.append(child.hid);
    EXPECT_EQ(entries, QList<HID>{three.hid});
    const QString dropped = state();
    expectAssetsEqualRows();
    expectReplays(*again, twice, dropped);
}

// Copies and moves of versions into the plain, the bound and the root
// folder, with and without keepStacks, with undo, redo and jumps of the
// index: at each index rows, maps and files equal the snapshot taken when
// the index was first reached.
TEST_F(CopyMoveVersionTest, RandomCommandsUndoAndRedoRestoreTheStateExactly)
{
    for (quint32 seed : {20261219u, 7u, 991u}) {
        SCOPED_TRACE(seed);
        QRandomGenerator random(seed);
        QList<SelectionRecord> all;
        for (int i = 0; i < 3; ++i)
            all.append(addVersion(m_root));
        all.append(addSecondVersion(m_root, all.first()));
        addStack(m_root, 2, all);
        const QList<AssetPtr<ContainerAsset>> targets{m_root, m_b, m_c};
        BUndoStack stack;
        QMap<int, QString> snapshots{{0, state()}};
        const auto liveRecords = [&]() {
            QList<SelectionRecord> live;
            const QString rows = raw(QStringLiteral("select group_concat(hid || ':' || id || ':' || childID, ' ') from "
                                                    "Container where ifnull(remove, 0) = 0 and childID in (select id "
                                                    "from Version where ifnull(remove, 0) = 0)"))
                                     .toString();
            for (const QString& row : rows.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
                const QStringList parts = row.split(QLatin1Char(':'));
                live.append(SelectionRecord(HID(m_catalog, parts.at(0).toULongLong()),
                                            DbID(m_catalog, parts.at(1).toULongLong()),
                                            DbID(m_catalog, parts.at(2).toULongLong())));
            }
            return live;
        };
        int pushed = 0;
        for (int step = 0; step < 40; ++step) {
            SCOPED_TRACE(step);
            const int kind = random.bounded(10);
            if (kind < 5) {
                QList<SelectionRecord> chosen;
                for (const SelectionRecord& record : liveRecords())
                    if (random.bounded(3) == 0)
                        chosen.append(record);
                if (chosen.isEmpty())
                    continue;
                auto command = make(chosen, targets.at(random.bounded(3)), random.bounded(2) == 0,
                                    random.bounded(2) == 0, false);
                if (!command) {
                    EXPECT_EQ(m_code, 2);
                    continue;
                }
                const int index = stack.index();
                ASSERT_TRUE(stack.push(command.release()));
                ++pushed;
                pushedFrom(index, stack.index(), snapshots);
                expectAssetsEqualRows();
            } else {
                walkAndCheck(stack, kind < 7 ? 0 : kind < 9 ? 1 : 2, random, snapshots);
            }
        }
        EXPECT_GE(pushed, 8);
        stack.setIndex(0);
        EXPECT_EQ(state(), snapshots.value(0));
    }
}

} // namespace
