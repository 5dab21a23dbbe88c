// Stacking and unstacking live versions of JPEG masters in a real catalog:
// Container and ContainerInfo rows read back with the plain SQLite C API,
// folder and stack assets compared with the rows after every step.
#include "CameraTestSupport.h"
#include "../CatalogFolderSupport.h"
#include "CatalogFixture.h"
#include "VersionFixture.h"

#include "catalog/joined/CatalogTables.h"
#include "catalog/joined/ContainerInfoTable.h"
#include "catalog/engine/DbManager.h"
#include "catalog/joined/BUndoData.h"
#include "catalog/tables/IDTable.h"
#include "catalog/joined/MasterFileTable.h"
#include "catalog/joined/PathTable.h"
#include "catalog/joined/SettingsTable.h"
#include "commands/undo/BUndoStack.h"
#include "commands/selection/StackCommands.h"
#include "commands/selection/ThumbOrderCommand.h"
#include "common/TestSupport.h"
#include "library/containers/ContainerAsset.h"
#include "library/import/FolderImportAsset.h"
#include "settings/Settings.h"
#include "tasks/store/AssetManager.h"
#include "tasks/memory/MemoryManager.h"
#include "tasks/store/PathNamedAllocator.h"

#include "core/base/BUuid.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QStringList>

namespace {

class StackCommandTest : public VersionFixture
{
protected:
    void SetUp() override
    {
        VersionFixture::SetUp();
        m_root = commandstest::imageFolderContainer(m_images, m_catalog);
        ASSERT_TRUE(m_root);
    }
    void TearDown() override
    {
        VersionFixture::TearDown();
        if (m_catalog2)
            DbManager::instance()->unmount(m_catalog2);
    }

    // Catalog 0: the fixture's own.
    QString base(DbIndex catalog = 0) const
    {
        return DbManager::instance()->spec(catalog ? catalog : m_catalog).url.toQString() + QStringLiteral("/base");
    }
    QVariant raw(const QString& sql, DbIndex catalog = 0) const { return catalogtest::rawValue(base(catalog), sql); }

    // A second catalog with its own image folder and root folder.
    void addSecondCatalog()
    {
        const QString folder = m_dir.path() + QStringLiteral("/catalog2");
        m_images2 = m_dir.path() + QStringLiteral("/images2");
        ASSERT_TRUE(QDir().mkpath(folder));
        ASSERT_TRUE(QDir().mkpath(m_images2));
        m_catalog2 = DbManager::instance()->registerCatalog("test2", "test2", BUuid::createUuid(), BString(folder), false);
        ASSERT_TRUE(CatalogTables::instance().createTables(m_catalog2));
        m_folder2 = folderOf(m_images2, m_catalog2);
        ASSERT_TRUE(m_folder2.isComplete());
        ASSERT_TRUE(FolderImportAsset::DBmkdirRecursive(BString(m_images2), m_catalog2, false));
        PathTableItem node;
        ASSERT_TRUE(CatalogTables::instance().pathTable().doesPathExist(node, m_catalog2, BString(m_images2)));
        m_root2 = AssetPtr<ContainerAsset>(AssetManager::instance()->ioManager()->getAsset(BString(), "container", node.id));
        ASSERT_TRUE(m_root2);
        ASSERT_EQ(wait(m_root2), 0);
    }
    // A version of a new JPEG master in the second catalog.
    Version secondCatalogVersion(const QString& name)
    {
        QFile file(m_images2 + QLatin1Char('/') + name);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(cameratest::makeJpeg(96, 64));
        file.close();
        auto* masters = dynamic_cast<PathNamedAllocator*>(MemoryManager::instance()->getAllocatorByName("ImageMaster"));
        const Master m(masters ? masters->findAsset(BString(name), m_folder2) : BaseAssetPtr());
        EXPECT_TRUE(m);
        if (!m || wait(m) != 0)
            return Version();
        SettingsTable& settingsRows = CatalogTables::instance().settingsTable();
        SettingsTableItem settingsRow;
        Settings settings(true);
        const DbID id = m->addVersion(settingsRows.addSettings(settingsRow, m_catalog2), DbID(), QString(), settings,
                                      QString());
        EXPECT_TRUE(settingsRows.addSettings(id, m_catalog2));
        return find(id);
    }

    // A live version entered in the container; its record.
    SelectionRecord addVersion(const AssetPtr<ContainerAsset>& container)
    {
        const QString name = QStringLiteral("v%1.jpg").arg(++m_files);
        const Version version =
            container->id().catalog() == m_catalog ? jpegVersion(name) : secondCatalogVersion(name);
        EXPECT_TRUE(version);
        ContainerChildItem child;
        child.childID = version->id();
        child.type = 2;
        child.master = version->versionItem.masterID;
        child.userOrder = quint32(10 * m_files);
        QList<ContainerChildItem> children{child};
        EXPECT_TRUE(container->addChildren(children, false, true));
        m_versions.append(version);
        return SelectionRecord(children.first().hid, container->id(), version->id());
    }
    // A stack in the root folder with `count` new versions.
    AssetPtr<ContainerAsset> addStack(int count, QList<SelectionRecord>& records)
    {
        AssetPtr<ContainerAsset> stack = commandstest::newStackIn(m_root, m_catalog);
        EXPECT_TRUE(stack);
        for (int i = 0; i < count && stack; ++i)
            records.append(addVersion(stack));
        return stack;
    }
    static void select(SelectionList& list, const QList<SelectionRecord>& records)
    {
        list.beginChange();
        list.setList(records);
        list.endChange();
    }
    // Where every live entry of the catalog lies: "hid>container:userOrder",
    // and the live stacks' container rows, from the rows.
    QString layout(DbIndex catalog = 0) const
    {
        return raw(QStringLiteral("select group_concat(e, ' ') from (select hid || '>' || id || ':' || "
                                  "ifnull(userOrder, 0) as e from Container where ifnull(remove, 0) = 0 order by hid)"),
                   catalog)
                   .toString()
            + QStringLiteral(" | ")
            + raw(QStringLiteral("select group_concat(id, ' ') from (select id from ContainerInfo where "
                                 "ifnull(remove, 0) = 0 and ifnull(pathID, 0) = 0 order by id)"),
                  catalog)
                  .toString();
    }
    // The container of an entry, from its row.
    qint64 holder(const SelectionRecord& record) const
    {
        return raw(QStringLiteral("select id from Container where hid = %1 and ifnull(remove, 0) = 0")
                       .arg(record.hid.handle()))
            .toLongLong();
    }
    // Every live container's member map equals its rows.
    void expectAssetsEqualRows(DbIndex catalog = 0)
    {
        if (!catalog)
            catalog = m_catalog;
        const QString ids = raw(QStringLiteral("select group_concat(id, ' ') from ContainerInfo where "
                                               "ifnull(remove, 0) = 0"),
                                catalog)
                                .toString();
        for (const QString& id : ids.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
            AssetPtr<ContainerAsset> container(AssetManager::instance()->getAsset(DbID(catalog, id.toULongLong()), nullptr));
            ASSERT_TRUE(container);
            ASSERT_EQ(wait(container), 0);
            QStringList asset;
            for (const ContainerChildItem& child : container->members())
                asset.append(QString::number(child.hid.handle()));
            const QString rows = raw(QStringLiteral("select group_concat(hid, ' ') from (select hid from Container "
                                                    "where id = %1 and ifnull(remove, 0) = 0 order by hid)")
                                         .arg(id),
                                     catalog)
                                     .toString();
            EXPECT_EQ(asset.join(QLatin1Char(' ')), rows) << "container " << id.toStdString();
        }
    }
    template <class Command>
    bool push(BUndoStack& undo, const QList<SelectionRecord>& records)
    {
        SelectionList live;
        select(live, records);
        auto* command = new Command(live);
        command->finalize();
        return undo.push(command);
    }
    // Undo, redo, undo, redo: each state as the first time.
    void expectReplays(BUndoStack& undo, const QString& before, const QString& after)
    {
        for (int round = 0; round < 2; ++round) {
            undo.undo();
            EXPECT_EQ(layout(), before) << "undo " << round;
            expectAssetsEqualRows();
            undo.redo();
            EXPECT_EQ(layout(), after) << "redo " << round;
            expectAssetsEqualRows();
        }
    }

    AssetPtr<ContainerAsset> m_root;
    QList<Version> m_versions;
    int m_files = 0;
    DbIndex m_catalog2 = 0;
    QString m_images2;
    DbID m_folder2;
    AssetPtr<ContainerAsset> m_root2;
};

TEST_F(StackCommandTest, TwoLooseVersionsMakeANewOpenStack)
{
    const SelectionRecord a = addVersion(m_root);
    const SelectionRecord b = addVersion(m_root);
    const QString before = layout();
    BUndoStack undo;
    ASSERT_TRUE(push<StackCommand>(undo, {a, b}));
    const qint64 stack = holder(a);
    EXPECT_NE(stack, qint64(m_root->id().row()));
    EXPECT_EQ(holder(b), stack);
    EXPECT_EQ(raw(QStringLiteral("select open from ContainerInfo where id = %1").arg(stack)).toInt(), 1);
    EXPECT_EQ(raw(QStringLiteral("select parentID from ContainerInfo where id = %1").arg(stack)).toLongLong(),
              qint64(m_root->id().row()));
    EXPECT_EQ(raw(QStringLiteral("select isStack || ',' || type from Container where childID = %1").arg(stack))
                  .toString(),
              QStringLiteral("1,4"));
    const QString after = layout();
    expectAssetsEqualRows();
    expectReplays(undo, before, after);
    // Redo made no second stack.
    EXPECT_EQ(raw(QStringLiteral("select count(*) from ContainerInfo where ifnull(pathID, 0) = 0")).toInt(), 1);
}

TEST_F(StackCommandTest, LooseVersionsJoinTheFirstOnesStack)
{
    QList<SelectionRecord> members;
    const AssetPtr<ContainerAsset> stack = addStack(2, members);
    const SelectionRecord loose = addVersion(m_root);
    const QString before = layout();
    BUndoStack undo;
    ASSERT_TRUE(push<StackCommand>(undo, {members[0], loose}));
    EXPECT_EQ(holder(loose), qint64(stack->id().row()));
    EXPECT_EQ(raw(QStringLiteral("select count(*) from ContainerInfo where ifnull(pathID, 0) = 0")).toInt(), 1);
    expectReplays(undo, before, layout());
}

// First selected loose, a later one in a stack of two: a new stack takes
// both; the old stack's last member goes to the folder with its user
// order and the old stack is removed.
TEST_F(StackCommandTest, ALeftOverMemberDissolvesItsStack)
{
    const SelectionRecord loose = addVersion(m_root);
    QList<SelectionRecord> members;
    const AssetPtr<ContainerAsset> old = addStack(2, members);
    const QString before = layout();
    const qint64 order = raw(QStringLiteral("select userOrder from Container where hid = %1").arg(members[1].hid.handle()))
                             .toLongLong();
    BUndoStack undo;
    ASSERT_TRUE(push<StackCommand>(undo, {loose, members[0]}));
    EXPECT_EQ(holder(members[1]), qint64(m_root->id().row()));
    EXPECT_EQ(raw(QStringLiteral("select userOrder from Container where hid = %1").arg(members[1].hid.handle()))
                  .toLongLong(),
              order);
    EXPECT_EQ(raw(QStringLiteral("select remove from ContainerInfo where id = %1").arg(old->id().row())).toInt(), 1);
    EXPECT_EQ(holder(loose), holder(members[0]));
    expectAssetsEqualRows();
    expectReplays(undo, before, layout());
}

// Rows are read once, by the check of each record: a record selected twice
// must still move once, and a stack made or joined holds each row once.
TEST_F(StackCommandTest, ARecordSelectedTwiceMovesOnce)
{
    enum Case { TwoLooseOneTwice, StackMemberAndLooseTwice, LooseAndStackMemberTwice };
    for (const Case c : {TwoLooseOneTwice, StackMemberAndLooseTwice, LooseAndStackMemberTwice}) {
        SCOPED_TRACE(int(c));
        QList<SelectionRecord> members;
        const AssetPtr<ContainerAsset> old = c == TwoLooseOneTwice ? AssetPtr<ContainerAsset>() : addStack(2, members);
        const SelectionRecord a = addVersion(m_root);
        const SelectionRecord b = c == TwoLooseOneTwice ? addVersion(m_root) : members[0];
        QList<SelectionRecord> chosen{a, b, c == StackMemberAndLooseTwice ? a : b};
        if (c == StackMemberAndLooseTwice)
            chosen = {b, a, a};
        const QString before = layout();
        BUndoStack undo;
        ASSERT_TRUE(push<StackCommand>(undo, chosen));
        const qint64 stack = holder(a);
        EXPECT_EQ(holder(b), stack);
        EXPECT_NE(stack, qint64(m_root->id().row()));
        if (c == StackMemberAndLooseTwice) {
            EXPECT_EQ(stack, qint64(old->id().row()));
        }
        const int expected = c == StackMemberAndLooseTwice ? 3 : 2;
        EXPECT_EQ(raw(QStringLiteral("select count(*) from Container where id = %1 and ifnull(remove, 0) = 0").arg(stack))
                      .toInt(),
                  expected);
        for (const SelectionRecord& record : {a, b})
            EXPECT_EQ(raw(QStringLiteral("select count(*) from Container where childID = %1 and ifnull(remove, 0) = 0")
                              .arg(record.id.row()))
                          .toInt(),
                      1);
        if (c == LooseAndStackMemberTwice) {
            EXPECT_EQ(holder(members[1]), qint64(m_root->id().row()));
        }
        expectAssetsEqualRows();
        expectReplays(undo, before, layout());
        undo.undo();
        EXPECT_EQ(layout(), before);
    }
}

TEST_F(StackCommandTest, UnstackingAllButOneRemovesTheStack)
{
    QList<SelectionRecord> members;
    const AssetPtr<ContainerAsset> stack = addStack(3, members);
    const QString before = layout();
    BUndoStack undo;
    ASSERT_TRUE(push<UnStackCommand>(undo, {members[0], members[2]}));
    for (const SelectionRecord& r : members) {
        EXPECT_EQ(holder(r), qint64(m_root->id().row()));
        EXPECT_EQ(raw(QStringLiteral("select userOrder from Container where hid = %1").arg(r.hid.handle())).toInt(), 0);
    }
    EXPECT_EQ(raw(QStringLiteral("select remove from ContainerInfo where id = %1").arg(stack->id().row())).toInt(), 1);
    EXPECT_EQ(raw(QStringLiteral("select remove from Container where childID = %1").arg(stack->id().row())).toInt(), 1);
    expectAssetsEqualRows();
    expectReplays(undo, before, layout());

    // A loose version: nothing recorded, still pushed.
    const SelectionRecord loose = addVersion(m_root);
    const QString now = layout();
    ASSERT_TRUE(push<UnStackCommand>(undo, {loose}));
    EXPECT_EQ(layout(), now);
}

TEST_F(StackCommandTest, FailuresThrowOneAndLeaveTheCatalogAsItWas)
{
    const SelectionRecord a = addVersion(m_root);
    const SelectionRecord b = addVersion(m_root);
    const QString before = layout();
    {
        SelectionList one;
        select(one, {a});
        SelectionList none;
        {
            // Refused before anything was written: nothing to take back.
            testsupport::LogCapture refused;
            EXPECT_THROW(StackCommand{one}, int);
            EXPECT_THROW(UnStackCommand{none}, int);
            EXPECT_EQ(refused.count(QStringLiteral("could not take back")), 0);
        }
        // A version without a live asset: found before anything is written.
        SelectionList bad;
        select(bad, {a, SelectionRecord(HID(m_catalog, 999999), m_root->id(), DbID(m_catalog, 888888))});
        testsupport::LogCapture log;
        EXPECT_THROW(StackCommand{bad}, int);
        EXPECT_EQ(log.count(QStringLiteral("Stack Command failed to get version")), 1);
        EXPECT_EQ(layout(), before);
    }
    // The second row's move is refused after the new stack was made and the
    // first row moved into it: both are taken back.
    catalogtest::rawExec(base(), QStringLiteral("CREATE TRIGGER refuse BEFORE UPDATE OF id ON Container "
                                                "WHEN OLD.hid = %1 AND NEW.id != OLD.id "
                                                "BEGIN SELECT RAISE(ABORT, 'refused'); END")
                                     .arg(b.hid.handle()));
    SelectionList live;
    select(live, {a, b});
    EXPECT_THROW(StackCommand{live}, int);
    EXPECT_EQ(layout(), before);
    expectAssetsEqualRows();
}

// A master's file row set to its recorded state on every redo (the first
// included) and back on undo, the master's key following the row.
TEST_F(StackCommandTest, MasterFileRowsAndKeysFollowTheRecord)
{
    const Version version = jpegVersion(QStringLiteral("keyed.jpg"));
    ASSERT_TRUE(version);
    const Master master(version->imageMaster());
    ASSERT_TRUE(master);
    ASSERT_EQ(wait(master), 0);
    MasterFileTable& table = CatalogTables::instance().masterFileTable();
    const MasterFileTableItem before = table.getItem(master->id());
    ASSERT_TRUE(before.id.isComplete());
    MasterFileTableItem after = before;
    after.setFilename(QStringLiteral("renamed.jpg"));
    BUndoData record;
    record.m_catalog = m_catalog;
    record.m_masterFilesChanged.insert(master->id(), qMakePair(before, after));
    const auto stored = [&]() {
        return raw(QStringLiteral("select filename from MasterFile where id = %1").arg(master->id().row())).toString();
    };
    for (int round = 0; round < 2; ++round) {
        ASSERT_TRUE(record.redo()) << round;
        EXPECT_EQ(stored(), QStringLiteral("renamed.jpg"));
        EXPECT_EQ(master->fileName().toQString(), QStringLiteral("renamed.jpg"));
        ASSERT_TRUE(record.undo()) << round;
        EXPECT_EQ(stored(), QStringLiteral("keyed.jpg"));
        EXPECT_EQ(master->fileName().toQString(), QStringLiteral("keyed.jpg"));
    }
}

// Seeded sequences of stack, unstack, toggle and order commands in two
// catalogs with undo, redo and jumps through the stack: after every step
// the rows of both catalogs (entries, user orders, live stacks and their
// open state) and their container assets equal what they were when that
// index was current.
TEST_F(StackCommandTest, RandomSequencesReplayToTheirSnapshots)
{
    const quint32 seed = 20261219;
    QRandomGenerator random(seed);
    addSecondCatalog();
    ASSERT_FALSE(HasFailure());
    const QList<DbIndex> catalogs{m_catalog, m_catalog2};
    const QList<AssetPtr<ContainerAsset>> roots{m_root, m_root2};
    for (const AssetPtr<ContainerAsset>& root : roots)
        for (int i = 0; i < 5; ++i)
            addVersion(root);
    const auto state = [&]() {
        QStringList both;
        for (const DbIndex catalog : catalogs)
            both.append(layout(catalog) + QStringLiteral(" | ")
                        + raw(QStringLiteral("select group_concat(o, ' ') from (select id || ':' || ifnull(open, 0) as o "
                                             "from ContainerInfo where ifnull(remove, 0) = 0 and ifnull(pathID, 0) = 0 "
                                             "order by id)"),
                              catalog)
                              .toString());
        return both.join(QStringLiteral(" || "));
    };
    // The live version entries of a catalog as the browser would select them.
    const auto entries = [&](DbIndex catalog) {
        QList<SelectionRecord> out;
        const QString text = raw(QStringLiteral("select group_concat(hid || ',' || id || ',' || childID, ' ') from "
                                                "Container where ifnull(remove, 0) = 0 and type = 2"),
                                 catalog)
                                 .toString();
        for (const QString& part : text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
            const QStringList f = part.split(QLatin1Char(','));
            out.append(SelectionRecord(HID(catalog, f[0].toULongLong()), DbID(catalog, f[1].toULongLong()),
                                       DbID(catalog, f[2].toULongLong())));
        }
        return out;
    };
    const auto pick = [&](QList<SelectionRecord> from, int count) {
        QList<SelectionRecord> out;
        while (!from.isEmpty() && out.size() < count)
            out.append(from.takeAt(int(random.bounded(quint32(from.size())))));
        return out;
    };

    BUndoStack undo;
    QList<QString> snapshots{state()};
    for (int step = 0; step < 80; ++step) {
        const int action = int(random.bounded(7u));
        const int which = int(random.bounded(2u));
        if (action <= 3) {
            QList<SelectionRecord> chosen = pick(entries(catalogs[which]), 1 + int(random.bounded(3u)));
            // Opening and closing may take stacks of both catalogs at once.
            if (action == 2 && random.bounded(2u) == 0)
                chosen += pick(entries(catalogs[1 - which]), 1 + int(random.bounded(2u)));
            SelectionList live;
            select(live, chosen);
            SelectionCommand* command = nullptr;
            try {
                if (action == 0)
                    command = new StackCommand(live);
                else if (action == 1)
                    command = new UnStackCommand(live);
                else if (action == 2)
                    command = new ToggleStackCommand(live);
            } catch (int) {
                command = nullptr;
            }
            if (action == 3) {
                const AssetPtr<ContainerAsset>& root = roots[which];
                QList<HID> shown;
                for (const ContainerChildItem& child : root->members())
                    shown.append(child.hid);
                try {
                    ASSERT_TRUE(undo.push(new ThumbOrderCommand(root->id(), shown,
                                                                int(random.bounded(quint32(shown.size() + 1))), 0,
                                                                live, random.bounded(2u) == 0)))
                        << "step " << step;
                    while (snapshots.size() > undo.index())
                        snapshots.removeLast();
                    snapshots.append(state());
                } catch (int) {
                    EXPECT_EQ(state(), snapshots[undo.index()]) << "failed drop, step " << step;
                }
                continue;
            }
            if (!command) {
                EXPECT_EQ(state(), snapshots[undo.index()]) << "failed command, step " << step;
                continue;
            }
            command->finalize();
            ASSERT_TRUE(undo.push(command)) << "step " << step;
            while (snapshots.size() > undo.index())
                snapshots.removeLast();
            snapshots.append(state());
        } else if (action == 4) {
            undo.undo();
        } else if (action == 5) {
            undo.redo();
        } else {
            undo.setIndex(int(random.bounded(quint32(undo.count() + 1))));
        }
        ASSERT_LT(undo.index(), snapshots.size());
        EXPECT_EQ(state(), snapshots[undo.index()]) << "seed " << seed << " step " << step << " action " << action;
        for (const DbIndex catalog : catalogs)
            expectAssetsEqualRows(catalog);
        if (HasFailure())
            return;
    }
}

} // namespace
