// Catalog folder commands over a real catalog and real directories: rows
// read back with the plain SQLite C API, member maps of the folder assets
// and the directories on disk compared after every step.
#include "CatalogFixture.h"
#include "../CatalogFolderSupport.h"
#include "../FileMoveFakes.h"
#include "MasterFileFixture.h"

#include "catalog/engine/BSqlQuery.h"
#include "catalog/joined/CatalogTables.h"
#include "catalog/joined/ContainerInfoTable.h"
#include "catalog/engine/DbManager.h"
#include "catalog/joined/PathTable.h"
#include "commands/undo/BUndoStack.h"
#include "commands/catalog/CopyMoveDBCommand.h"
#include "commands/catalog/FolderCommands.h"
#include "commands/undo/LoadedContainer.h"
#include "library/containers/ContainerAsset.h"
#include "library/base/PathAsset.h"
#include "library/import/FolderImportAsset.h"
#include "tasks/store/AssetManager.h"
#include "tasks/threads/AutoUser.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QReadLocker>
#include <QStringList>

#include <atomic>
#include <functional>
#include <thread>

namespace {

// Answers the move confirmation and the Abort / Retry / Ignore question.
class FolderPrompt : public AnsweringPrompt
{
public:
    bool question(const Question& asked) override
    {
        askedKeys.append(asked.warningKey);
        return accept;
    }
    FileAnswer abortRetryIgnore(const QString& title, const QString& text) override
    {
        if (whileAsking)
            whileAsking();
        return AnsweringPrompt::abortRetryIgnore(title, text);
    }
    bool accept = true;
    QStringList askedKeys;
    // Runs while the box would be open.
    std::function<void()> whileAsking;
};

// The stack's Undo and Redo; true when the index moved.
bool stepBack(BUndoStack& stack)
{
    const int before = stack.index();
    stack.undo();
    return stack.index() == before - 1;
}

bool stepForward(BUndoStack& stack)
{
    const int before = stack.index();
    stack.redo();
    return stack.index() == before + 1;
}

QList<int> repeated(int times, int value)
{
    QList<int> list;
    for (int i = 0; i < times; ++i)
        list.append(value);
    return list;
}

class FolderCommandsTest : public MasterFileFixture
{
protected:
    void SetUp() override
    {
        MasterFileFixture::SetUp();
        m_root = commandstest::imageFolderContainer(m_images, m_catalog);
        ASSERT_TRUE(m_root);
        m_rootId = m_root->item().id;
        CopyMoveDBCommand::Environment environment;
        environment.files = &m_files;
        environment.sleep = [this](int ms) { m_slept.append(ms); };
        CopyMoveDBCommand::setEnvironment(environment);
    }
    void TearDown() override
    {
        CopyMoveDBCommand::setEnvironment(CopyMoveDBCommand::Environment());
        MasterFileFixture::TearDown();
    }

    QString base() const { return DbManager::instance()->spec(m_catalog).url.toQString() + QStringLiteral("/base"); }
    QVariant raw(const QString& sql) const { return catalogtest::rawValue(base(), sql); }
    qint64 count(const QString& sql) const { return raw(sql).toLongLong(); }

    AssetPtr<ContainerAsset> folder(const DbID& id)
    {
        AutoUser user;
        return loadedContainer(id, user);
    }
    // A new folder under parent, made by the command; its id.
    DbID makeFolder(const DbID& parent, const QString& name, std::unique_ptr<DBNewFolderCommand>* kept = nullptr)
    {
        auto command = std::make_unique<DBNewFolderCommand>(parent, BString(name));
        const DbID id = command->folderId();
        if (kept)
            *kept = std::move(command);
        return id;
    }
    // The child folder ids in a folder's member map.
    QList<quint64> childFolders(const DbID& id)
    {
        QList<quint64> rows;
        for (const ContainerChildItem& child : folder(id)->members())
            if (child.type == 4)
                rows.append(child.childID.row());
        std::sort(rows.begin(), rows.end());
        return rows;
    }
    QList<quint64> rowChildFolders(const DbID& id)
    {
        QList<quint64> rows;
        const QString sql = QStringLiteral("SELECT childID FROM Container WHERE type = 4 AND remove = 0 AND id = %1 "
                                           "ORDER BY childID LIMIT 1 OFFSET %2");
        for (int i = 0;; ++i) {
            const QVariant value = raw(sql.arg(id.row()).arg(i));
            if (!value.isValid() || value.isNull())
                break;
            rows.append(value.toULongLong());
        }
        return rows;
    }
    HID entryOf(const DbID& parent, const DbID& child)
    {
        for (const ContainerChildItem& entry : folder(parent)->members())
            if (entry.childID == child)
                return entry.hid;
        return HID();
    }
    QString dir(const QString& relative) const { return m_images + QLatin1Char('/') + relative; }
    bool isDir(const QString& relative) const { return QFileInfo(dir(relative)).isDir(); }

    FailingRenames m_files;
    QList<int> m_slept;
    AssetPtr<ContainerAsset> m_root;
    DbID m_rootId;
};

TEST_F(FolderCommandsTest, NewFolderWritesRowsEntryAndDirectoryAndTogglesWithUndo)
{
    std::unique_ptr<DBNewFolderCommand> command;
    const DbID raw1 = makeFolder(m_rootId, QStringLiteral("Raw"), &command);
    ASSERT_TRUE(raw1.isComplete());
    EXPECT_TRUE(isDir(QStringLiteral("Raw")));
    EXPECT_EQ(count(QStringLiteral("SELECT parentID FROM ContainerInfo WHERE remove = 0 AND id = %1").arg(raw1.row())),
              qint64(m_rootId.row()));
    EXPECT_EQ(childFolders(m_rootId), QList<quint64>{raw1.row()});
    EXPECT_EQ(rowChildFolders(m_rootId), QList<quint64>{raw1.row()});
    const qint64 paths = count(QStringLiteral("SELECT count(*) FROM Paths"));
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM Paths WHERE nodeName = 'Raw' AND remove = 0")), 1);

    // Exact comparison: "raw" is another folder; "Raw" again is refused and
    // writes nothing.
    const qint64 infos = count(QStringLiteral("SELECT count(*) FROM ContainerInfo"));
    EXPECT_THROW(makeFolder(m_rootId, QStringLiteral("Raw")), int);
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM ContainerInfo")), infos);
    const DbID lower = makeFolder(m_rootId, QStringLiteral("raw"));
    EXPECT_TRUE(isDir(QStringLiteral("raw")));

    ASSERT_TRUE(command->redo()); // the push's redo: nothing more
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM Paths")), paths + 1);
    ASSERT_TRUE(command->undo());
    EXPECT_EQ(count(QStringLiteral("SELECT remove FROM ContainerInfo WHERE id = %1").arg(raw1.row())), 1);
    EXPECT_EQ(count(QStringLiteral("SELECT remove FROM Container WHERE hid = %1").arg(command->entryHid().handle())), 1);
    EXPECT_EQ(childFolders(m_rootId), QList<quint64>{lower.row()});
    EXPECT_TRUE(isDir(QStringLiteral("Raw")));
    ASSERT_TRUE(command->redo());
    EXPECT_EQ(childFolders(m_rootId), (QList<quint64>{raw1.row(), lower.row()}));
    EXPECT_EQ(rowChildFolders(m_rootId), childFolders(m_rootId));
    EXPECT_EQ(entryOf(m_rootId, raw1), command->entryHid());
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM Paths")), paths + 1);
}

// A folder made again under the name of one whose making was undone (its
// directory and path node kept) is that folder again: one folder row per
// path, so the folder found by its id is the folder its entries are written
// under.
TEST_F(FolderCommandsTest, AFolderMadeAgainAfterAnUndoneOneIsTheSameFolder)
{
    std::unique_ptr<DBNewFolderCommand> first;
    const DbID made = makeFolder(m_rootId, QStringLiteral("Again"), &first);
    ASSERT_TRUE(made.isComplete());
    ASSERT_TRUE(first->redo());
    ASSERT_TRUE(first->undo());
    first.reset();
    std::unique_ptr<DBNewFolderCommand> second;
    const DbID again = makeFolder(m_rootId, QStringLiteral("Again"), &second);
    EXPECT_EQ(again, made);
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM ContainerInfo i JOIN Paths p ON p.id = i.pathID WHERE "
                                   "p.nodeName = 'Again'")),
              1);
    EXPECT_EQ(folder(again)->id(), again);
    EXPECT_EQ(rowChildFolders(m_rootId), QList<quint64>{again.row()});
    EXPECT_EQ(childFolders(m_rootId), rowChildFolders(m_rootId));
    // A folder made inside it has its entry there.
    const DbID inner = makeFolder(again, QStringLiteral("Inner"));
    EXPECT_EQ(rowChildFolders(again), QList<quint64>{inner.row()});
    ASSERT_TRUE(second->redo());
    ASSERT_TRUE(second->undo());
    EXPECT_EQ(count(QStringLiteral("SELECT remove FROM ContainerInfo WHERE id = %1").arg(again.row())), 1);
    EXPECT_TRUE(rowChildFolders(m_rootId).isEmpty());
    ASSERT_TRUE(second->redo());
    EXPECT_EQ(rowChildFolders(m_rootId), QList<quint64>{again.row()});
}

TEST_F(FolderCommandsTest, NewFolderRefusesNamesOutsideTheParentAndUnmakeableDirectories)
{
    QFile blocker(dir(QStringLiteral("Blocked")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const qint64 infos = count(QStringLiteral("SELECT count(*) FROM ContainerInfo"));
    const qint64 paths = count(QStringLiteral("SELECT count(*) FROM Paths"));
    const QStringList names{QStringLiteral(".."), QStringLiteral("a/b"), QString(), QStringLiteral("x") + QChar(0),
                            QStringLiteral("."), QStringLiteral("Blocked")};
    for (const QString& name : names) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_THROW(makeFolder(m_rootId, name), int);
        EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM ContainerInfo")), infos);
        EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM Paths")), paths);
        EXPECT_TRUE(childFolders(m_rootId).isEmpty());
    }
    EXPECT_FALSE(QFileInfo::exists(m_dir.path() + QStringLiteral("/a")));
    EXPECT_TRUE(QFileInfo(dir(QStringLiteral("Blocked"))).isFile());

    // A directory already on disk is taken as it is.
    ASSERT_TRUE(QDir().mkpath(dir(QStringLiteral("Old/inside"))));
    EXPECT_TRUE(makeFolder(m_rootId, QStringLiteral("Old")).isComplete());
    EXPECT_TRUE(isDir(QStringLiteral("Old/inside")));
}

// Under a bound folder the new folder is bound too: its own node and
// directory, and a reference node and directory under the parent's.
TEST_F(FolderCommandsTest, NewFolderUnderABoundFolderGetsAReferenceToo)
{
    const DbID bound = makeFolder(m_rootId, QStringLiteral("Bound"));
    const QString elsewhere = m_dir.path() + QStringLiteral("/elsewhere");
    ASSERT_TRUE(QDir().mkpath(elsewhere));
    PathTableItem node;
    ASSERT_TRUE(CatalogTables::instance().pathTable().getItemOrAdd(node, m_catalog, BString(elsewhere)));
    ContainerItem row;
    row.id = bound;
    row.reference = node.id;
    ASSERT_TRUE(CatalogTables::instance().containerInfoTable().updateRefereceID(row));

    const DbID sub = makeFolder(bound, QStringLiteral("Sub"));
    ASSERT_TRUE(sub.isComplete());
    EXPECT_TRUE(isDir(QStringLiteral("Bound/Sub")));
    EXPECT_TRUE(QFileInfo(elsewhere + QStringLiteral("/Sub")).isDir());
    EXPECT_EQ(raw(QStringLiteral("SELECT nodeName FROM Paths WHERE id = (SELECT reference FROM ContainerInfo "
                                 "WHERE id = %1) AND parentID = %2")
                      .arg(sub.row())
                      .arg(node.id.row()))
                  .toString(),
              QStringLiteral("Sub"));
}

TEST_F(FolderCommandsTest, RemoveEmptyFolderTogglesRowsAndDirectoryAndKeepsUnknownFiles)
{
    const DbID gone = makeFolder(m_rootId, QStringLiteral("Gone"));
    const DbID kept = makeFolder(m_rootId, QStringLiteral("Kept"));
    QFile stray(dir(QStringLiteral("Kept/stray.txt")));
    ASSERT_TRUE(stray.open(QIODevice::WriteOnly));
    stray.close();
    const qint64 pathId = count(QStringLiteral("SELECT pathID FROM ContainerInfo WHERE id = %1").arg(gone.row()));

    BUndoStack stack;
    auto* command = new DBRemoveEmptyFolderCommand(gone, entryOf(m_rootId, gone));
    EXPECT_EQ(count(QStringLiteral("SELECT remove FROM ContainerInfo WHERE id = %1").arg(gone.row())), 1);
    EXPECT_EQ(count(QStringLiteral("SELECT remove FROM Paths WHERE id = %1").arg(pathId)), 1);
    EXPECT_EQ(childFolders(m_rootId), QList<quint64>{kept.row()});
    EXPECT_TRUE(isDir(QStringLiteral("Gone")));
    ASSERT_TRUE(stack.push(command));
    EXPECT_FALSE(isDir(QStringLiteral("Gone")));
    for (int round = 0; round < 2; ++round) {
        ASSERT_TRUE(stepBack(stack));
        EXPECT_EQ(count(QStringLiteral("SELECT remove FROM ContainerInfo WHERE id = %1").arg(gone.row())), 0);
        EXPECT_EQ(count(QStringLiteral("SELECT remove FROM Paths WHERE id = %1").arg(pathId)), 0);
        EXPECT_EQ(childFolders(m_rootId), (QList<quint64>{gone.row(), kept.row()}));
        EXPECT_EQ(rowChildFolders(m_rootId), childFolders(m_rootId));
        EXPECT_TRUE(isDir(QStringLiteral("Gone")));
        ASSERT_TRUE(stepForward(stack));
        EXPECT_EQ(count(QStringLiteral("SELECT remove FROM ContainerInfo WHERE id = %1").arg(gone.row())), 1);
        EXPECT_EQ(count(QStringLiteral("SELECT remove FROM Paths WHERE id = %1").arg(pathId)), 1);
        EXPECT_EQ(childFolders(m_rootId), QList<quint64>{kept.row()});
        EXPECT_EQ(rowChildFolders(m_rootId), childFolders(m_rootId));
        EXPECT_FALSE(isDir(QStringLiteral("Gone")));
    }

    // The folder goes from the catalog; its directory keeps the stray file.
    auto* keptRemoval = new DBRemoveEmptyFolderCommand(kept, entryOf(m_rootId, kept));
    ASSERT_TRUE(stack.push(keptRemoval));
    EXPECT_TRUE(childFolders(m_rootId).isEmpty());
    EXPECT_TRUE(QFileInfo::exists(dir(QStringLiteral("Kept/stray.txt"))));

    // An entry that is not in the parent: nothing to record, refused.
    EXPECT_THROW(DBRemoveEmptyFolderCommand(kept, HID(m_catalog, 999999)), int);
}

TEST_F(FolderCommandsTest, RenameMovesDirectoryAndNodeAndFailsCleanly)
{
    const DbID id = makeFolder(m_rootId, QStringLiteral("Before"));
    ASSERT_TRUE(QDir().mkpath(dir(QStringLiteral("Taken"))));
    const QString nameSql =
        QStringLiteral("SELECT nodeName FROM Paths WHERE id = (SELECT pathID FROM ContainerInfo WHERE id = %1)")
            .arg(id.row());

    BUndoStack stack;
    EXPECT_FALSE(stack.push(new DBRenameFolderCommand(id, BString(QStringLiteral("Taken")))));
    EXPECT_FALSE(stack.push(new DBRenameFolderCommand(id, BString(QStringLiteral("../Out")))));
    EXPECT_TRUE(isDir(QStringLiteral("Before")));
    EXPECT_EQ(raw(nameSql).toString(), QStringLiteral("Before"));

    // Ten attempts 100 ms apart, then a silent failure.
    m_files.remaining.insert(QStringLiteral("Before"), 10);
    EXPECT_FALSE(stack.push(new DBRenameFolderCommand(id, BString(QStringLiteral("After")))));
    EXPECT_EQ(m_slept, repeated(10, 100));
    EXPECT_TRUE(isDir(QStringLiteral("Before")));

    auto* rename = new DBRenameFolderCommand(id, BString(QStringLiteral("After")));
    ASSERT_TRUE(stack.push(rename));
    EXPECT_EQ(rename->text(), QStringLiteral("Rename catalog folder to: After"));
    EXPECT_EQ(rename->oldName().toQString(), QStringLiteral("Before"));
    for (int round = 0; round < 2; ++round) {
        EXPECT_TRUE(isDir(QStringLiteral("After")));
        EXPECT_FALSE(isDir(QStringLiteral("Before")));
        EXPECT_EQ(raw(nameSql).toString(), QStringLiteral("After"));
        EXPECT_EQ(folder(id)->pathName().toQString(), dir(QStringLiteral("After")));
        ASSERT_TRUE(stepBack(stack));
        EXPECT_TRUE(isDir(QStringLiteral("Before")));
        EXPECT_EQ(raw(nameSql).toString(), QStringLiteral("Before"));
        EXPECT_EQ(folder(id)->pathName().toQString(), dir(QStringLiteral("Before")));
        ASSERT_TRUE(stepForward(stack));
    }

    // A node that cannot be stored: the directory goes back.
    catalogtest::rawExec(base(), QStringLiteral("CREATE TRIGGER no_rename BEFORE UPDATE ON Paths BEGIN "
                                                "SELECT RAISE(ABORT, 'refused'); END"));
    EXPECT_FALSE(stepBack(stack));
    EXPECT_TRUE(isDir(QStringLiteral("After")));
    EXPECT_FALSE(isDir(QStringLiteral("Before")));
    EXPECT_EQ(folder(id)->pathName().toQString(), dir(QStringLiteral("After")));
}

class FolderMoveTest : public FolderCommandsTest
{
protected:
    void SetUp() override
    {
        FolderCommandsTest::SetUp();
        m_a = makeFolder(m_rootId, QStringLiteral("A"));
        m_b = makeFolder(m_rootId, QStringLiteral("B"));
        m_t = makeFolder(m_rootId, QStringLiteral("T"));
        m_inner = makeFolder(m_a, QStringLiteral("inner"));
        QFile file(dir(QStringLiteral("A/inner/file.txt")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.close();
    }
    qint64 parentRow(const DbID& id)
    {
        return count(QStringLiteral("SELECT parentID FROM ContainerInfo WHERE id = %1").arg(id.row()));
    }
    qint64 pathParentRow(const DbID& id)
    {
        return count(QStringLiteral("SELECT parentID FROM Paths WHERE id = (SELECT pathID FROM ContainerInfo "
                                    "WHERE id = %1)")
                         .arg(id.row()));
    }
    qint64 pathRow(const DbID& id)
    {
        return count(QStringLiteral("SELECT pathID FROM ContainerInfo WHERE id = %1").arg(id.row()));
    }
    // Catalog, memory and disk agree that `id` lies in `parent` under `name`.
    void expectIn(const DbID& id, const DbID& parent, const QString& relative)
    {
        EXPECT_EQ(parentRow(id), qint64(parent.row()));
        EXPECT_EQ(pathParentRow(id), pathRow(parent));
        EXPECT_TRUE(childFolders(parent).contains(id.row()));
        EXPECT_EQ(rowChildFolders(parent), childFolders(parent));
        EXPECT_EQ(folder(id)->item().parentID, parent);
        EXPECT_EQ(folder(id)->pathName().toQString(), dir(relative));
        EXPECT_TRUE(isDir(relative));
    }

    FolderPrompt m_prompt;
    DbID m_a, m_b, m_t, m_inner;
};

TEST_F(FolderMoveTest, MovesFoldersWithTheirContentsAndSkipsTheTrivialOnes)
{
    MoveContainerCommand move(m_t, {m_a, m_t, m_b});
    EXPECT_EQ(m_prompt.askedKeys, QStringList{QStringLiteral("MoveContainer")});
    ASSERT_TRUE(move.redo());
    expectIn(m_a, m_t, QStringLiteral("T/A"));
    expectIn(m_b, m_t, QStringLiteral("T/B"));
    expectIn(m_inner, m_a, QStringLiteral("T/A/inner"));
    EXPECT_TRUE(QFileInfo::exists(dir(QStringLiteral("T/A/inner/file.txt"))));
    EXPECT_EQ(childFolders(m_rootId), QList<quint64>{m_t.row()});
    EXPECT_FALSE(move.undo());

    // Onto its own parent: nothing to do.
    MoveContainerCommand again(m_t, {m_a});
    EXPECT_TRUE(again.redo());
    expectIn(m_a, m_t, QStringLiteral("T/A"));

    m_prompt.accept = false;
    EXPECT_THROW(MoveContainerCommand(m_rootId, {m_a}), int);
}

TEST_F(FolderMoveTest, AStuckFolderAsksAndAbortOrIgnoreLeaveItWhereItWas)
{
    struct Case
    {
        UserPrompt::FileAnswer answer;
        bool result;
    };
    for (const Case& c : {Case{UserPrompt::Abort, false}, Case{UserPrompt::Ignore, true}}) {
        SCOPED_TRACE(int(c.answer));
        m_files.remaining.insert(QStringLiteral("B"), 20);
        m_slept.clear();
        m_prompt.questions.clear();
        m_prompt.answers = {UserPrompt::Retry, c.answer};
        MoveContainerCommand move(m_t, {m_a, m_b});
        EXPECT_EQ(move.redo(), c.result);
        ASSERT_EQ(m_prompt.questions.size(), 2);
        EXPECT_TRUE(m_prompt.questions.first().startsWith(QStringLiteral("Unable to move folder.|Cannot Move Catalog Folder:\nFrom: ")));
        EXPECT_EQ(m_slept, repeated(20, 200));
        expectIn(m_a, m_t, QStringLiteral("T/A"));
        expectIn(m_b, m_rootId, QStringLiteral("B"));
        m_files.remaining.clear();
    }

    // Into its own subfolder: the rename cannot be done; Abort changes nothing.
    m_prompt.answers = {UserPrompt::Abort};
    MoveContainerCommand intoItself(m_inner, {m_a});
    EXPECT_FALSE(intoItself.redo());
    expectIn(m_a, m_t, QStringLiteral("T/A"));
    expectIn(m_inner, m_a, QStringLiteral("T/A/inner"));
}

// While the box is open a worker reads paths and the catalog: nothing the
// move holds may stop it.
TEST_F(FolderMoveTest, AWorkerReadsPathsAndTheCatalogWhileTheBoxIsOpen)
{
    m_files.remaining.insert(QStringLiteral("B"), 10);
    std::atomic<int> read{-1};
    m_prompt.whileAsking = [&]() {
        std::thread worker([&]() {
            QReadLocker reading(&PathAsset::s_rwlock);
            BSqlQuery query(DbIndex(m_catalog), false);
            read = query.exec(QStringLiteral("SELECT count(*) FROM ContainerInfo")) && query.next()
                ? query.value(0).toInt()
                : 0;
        });
        // A worker that blocks makes this join hang; the test's timeout reports it.
        worker.join();
    };
    m_prompt.answers = {UserPrompt::Ignore};
    MoveContainerCommand move(m_t, {m_a, m_b});
    EXPECT_TRUE(move.redo());
    EXPECT_GT(read.load(), 0);
    expectIn(m_a, m_t, QStringLiteral("T/A"));
    expectIn(m_b, m_rootId, QStringLiteral("B"));
}

TEST_F(FolderMoveTest, AFailedRowWriteMovesTheDirectoryBack)
{
    catalogtest::rawExec(base(), QStringLiteral("CREATE TRIGGER no_move BEFORE UPDATE ON ContainerInfo BEGIN "
                                                "SELECT RAISE(ABORT, 'refused'); END"));
    MoveContainerCommand move(m_t, {m_b, m_a});
    EXPECT_FALSE(move.redo());
    expectIn(m_b, m_rootId, QStringLiteral("B"));
    expectIn(m_a, m_rootId, QStringLiteral("A"));
    EXPECT_FALSE(QFileInfo::exists(dir(QStringLiteral("T/B"))));
    EXPECT_EQ(childFolders(m_t), QList<quint64>{});
}

TEST_F(FolderMoveTest, DeleteCommandChecksTheFoldersAndChangesNothing)
{
    DeleteContainerCommand remove({m_a, m_b});
    EXPECT_EQ(m_prompt.askedKeys, QStringList{QStringLiteral("DeleteContainer")});
    EXPECT_TRUE(remove.redo());
    EXPECT_FALSE(remove.undo());
    expectIn(m_a, m_rootId, QStringLiteral("A"));
    DeleteContainerCommand missing({DbID(m_catalog, 999999)});
    EXPECT_FALSE(missing.redo());
}

} // namespace
