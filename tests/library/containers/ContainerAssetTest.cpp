// Folder containers and catalog folder creation on real catalogs: loading by
// path and by id, creation on request, member operations and their notices,
// failed writes, paths of stacks, and folder paths made level by level.
#include "ContainerFixture.h"
#include "TaskTestSupport.h"

#include "catalog/joined/CatalogTables.h"
#include "catalog/engine/DbManager.h"
#include "catalog/joined/PathTable.h"
#include "library/import/FolderImportAsset.h"
#include "tasks/store/AssetManager.h"
#include "tasks/threads/AutoUser.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

using namespace librarytest;

namespace {

const QString kRoot = QStringLiteral("__CATALOG_ROOT__/assets");

class ContainerAssetTest : public ContainerTest
{
protected:
    int count(DbIndex catalog, const QString& table)
    {
        return value(catalog, QStringLiteral("select count(*) from %1").arg(table)).toInt();
    }
    QString disk(DbIndex catalog, const QString& path)
    {
        return DbManager::instance()->expandFilesystemPath(catalog, BString(path)).toQString();
    }
    // A trigger that makes every write of `table` fail.
    void refuseWrites(DbIndex catalog, const QString& table, const QString& event)
    {
        exec(catalog, QStringLiteral("create trigger refuse_%1_%2 before %2 on %1 begin "
                                     "select raise(abort, 'refused by test'); end")
                          .arg(table, event));
    }
};

TEST_F(ContainerAssetTest, MissingFolderFailsWithTwoUntilAskedToCreateItself)
{
    const DbIndex catalog = newCatalog();
    const AssetPtr<ContainerAsset> root = folder(catalog, kRoot);
    ASSERT_TRUE(root);
    EXPECT_EQ(root->id(), DbID(catalog, 1));
    EntryRecorder recorder;
    recorder.addAsset(root, 0);
    SnoopRecorder snooper;

    PathTableItem node;
    ASSERT_TRUE(CatalogTables::instance().pathTable().addItems(node, catalog, BString(kRoot + "/new")));
    const AssetPtr<ContainerAsset> missing(
        AssetManager::instance()->ioManager()->getAsset(BString(), "container", node.id));
    ASSERT_TRUE(missing);
    const int containers = count(catalog, "ContainerInfo");
    EXPECT_EQ(wait(missing), 2);
    EXPECT_EQ(count(catalog, "ContainerInfo"), containers);
    EXPECT_EQ(count(catalog, "Container"), 0);

    ASSERT_TRUE(FolderImportAsset::DBmkdirRecursive(BString(kRoot + "/new"), catalog, true));
    EXPECT_TRUE(missing->valid());
    const ContainerItem created = missing->item();
    EXPECT_EQ(created.parentID.row(), 1u);
    EXPECT_EQ(value(catalog, "select reference from ContainerInfo where id = ?", {created.id.row()}).toInt(), 1);
    EXPECT_EQ(value(catalog, "select childID from Container where id = 1 and type = 4").toULongLong(),
              created.id.row());
    EXPECT_TRUE(created.hid.isComplete());
    tasktest::drainNotifications();
    const QString child = QStringLiteral("+%1").arg(created.id.row());
    EXPECT_EQ(recorder.heard, QStringList{child});
    EXPECT_TRUE(snooper.heard.contains(QStringLiteral("1:") + child));
    EXPECT_EQ(missing->pathName().toQString(), kRoot + "/new");
    EXPECT_EQ(missing->getLastNameInPath().toQString(), QStringLiteral("new"));
    recorder.removeAsset(root);
}

TEST_F(ContainerAssetTest, StacksTakeThePathOfTheirParentOneLevelUp)
{
    const DbIndex catalog = newCatalog();
    const AssetPtr<ContainerAsset> trip = folder(catalog, kRoot + "/trip");
    const AssetPtr<ContainerAsset> stack = addStack(trip, 2, nullptr);
    ASSERT_TRUE(stack);
    EXPECT_EQ(ContainerAsset::pathFromID(stack->id()).toQString(), kRoot + "/trip");
    EXPECT_EQ(ContainerAsset::pathFromID(trip->id()).toQString(), kRoot + "/trip");
    EXPECT_EQ(stack->pathName().toQString(), QString());
    EXPECT_EQ(stack->parentContainer().get(), trip.get());
    // A stack inside a stack: the parent has no path either.
    const AssetPtr<ContainerAsset> inner = addStack(stack, 1, nullptr);
    EXPECT_EQ(ContainerAsset::pathFromID(inner->id()).toQString(), QString());
    EXPECT_EQ(ContainerAsset::pathFromID(DbID(catalog, 999999)).toQString(), QString());
    // Found by id through the asset manager: the folder is served by path.
    const AssetPtr<ContainerAsset> byId(AssetManager::instance()->getAsset(trip->id(), nullptr));
    EXPECT_EQ(byId.get(), trip.get());
}

TEST_F(ContainerAssetTest, TopItemIsTheNamedMemberOrTheLowestHandle)
{
    const DbIndex catalog = newCatalog();
    const AssetPtr<ContainerAsset> trip = folder(catalog, kRoot + "/trip");
    QList<HID> entries;
    const AssetPtr<ContainerAsset> stack = addStack(trip, 3, &entries);
    const QMap<HID, ContainerChildItem> members = stack->members();
    ASSERT_EQ(members.size(), 3);
    const DbID second = members.value(entries.at(1)).childID;
    struct Case
    {
        DbID top;
        HID expected; // empty: no member
    };
    const Case cases[] = {{DbID(), entries.first()}, {second, entries.at(1)}, {DbID(catalog, 777777), HID()}};
    for (const Case& c : cases) {
        exec(catalog, "update ContainerInfo set topItemID = ? where id = ?", {c.top.row(), stack->id().row()});
        const AssetPtr<ContainerAsset> fresh(BaseAssetPtr(new ContainerAsset(stack->id(), trip)));
        ASSERT_EQ(wait(fresh), 0);
        EXPECT_EQ(fresh->getTopItem().hid, c.expected) << c.top.row();
    }
}

TEST_F(ContainerAssetTest, MemberOperationsKeepMapRowsAndNoticesInStep)
{
    const DbIndex catalog = newCatalog();
    const AssetPtr<ContainerAsset> trip = folder(catalog, kRoot + "/trip");
    EntryRecorder recorder;
    recorder.addAsset(trip, 0);
    tasktest::drainNotifications();
    recorder.heard.clear();

    QList<ContainerChildItem> none;
    EXPECT_TRUE(trip->addChildren(none, false, true));
    tasktest::drainNotifications();
    EXPECT_EQ(recorder.heard, QStringList{QString()});

    DbID version;
    const HID hid = addVersion(trip, 10, 10, {}, &version);
    ContainerChildItem found;
    found.hid = hid;
    ASSERT_TRUE(trip->getChildByHid(found));
    EXPECT_EQ(found.childID, version);

    // Failed writes: false, no notice, map and rows as they were.
    refuseWrites(catalog, "Container", "insert");
    refuseWrites(catalog, "Container", "update");
    ContainerChildItem extra;
    extra.childID = DbID(catalog, 5555);
    extra.type = 2;
    QList<ContainerChildItem> batch{extra};
    tasktest::drainNotifications();
    recorder.heard.clear();
    EXPECT_FALSE(trip->addChildren(batch, false, true));
    ContainerChildItem renamed = found;
    renamed.name = BString("renamed");
    EXPECT_FALSE(trip->updateChild(renamed));
    tasktest::drainNotifications();
    EXPECT_TRUE(recorder.heard.isEmpty());
    EXPECT_EQ(trip->members().keys(), QList<HID>{hid});
    EXPECT_EQ(trip->members().value(hid).name.toQString(), QString());
    EXPECT_EQ(value(catalog, "select count(*) from Container where id = ?", {trip->id().row()}).toInt(), 1);
    exec(catalog, "drop trigger refuse_Container_update");
    EXPECT_TRUE(trip->updateChild(renamed));
    EXPECT_EQ(value(catalog, "select name from Container where hid = ?", {hid.handle()}).toString(),
              QStringLiteral("renamed"));

    // References only: the rows stay.
    QList<ContainerChildItem> refs{found};
    EXPECT_TRUE(trip->removeChildrenRefs(refs, false, true));
    EXPECT_TRUE(trip->members().isEmpty());
    EXPECT_TRUE(trip->addChildrenRefs(refs, true));
    tasktest::drainNotifications();
    const QString row = QString::number(version.row());
    EXPECT_EQ(recorder.heard, QStringList({"-" + row, "+" + row}));

    EXPECT_TRUE(trip->removeAllChildren(false));
    EXPECT_TRUE(trip->members().isEmpty());
    EXPECT_EQ(value(catalog, "select remove from Container where hid = ?", {hid.handle()}).toInt(), 1);
    EXPECT_TRUE(trip->removeAllChildren(false));

    EXPECT_TRUE(trip->setOpen(true, true, true));
    EXPECT_EQ(value(catalog, "select open from ContainerInfo where id = ?", {trip->id().row()}).toInt(), 1);
    EXPECT_FALSE(trip->setOpen(false, false, false));
    EXPECT_TRUE(trip->setOpen(false, false, true));
    EXPECT_EQ(value(catalog, "select open from ContainerInfo where id = ?", {trip->id().row()}).toInt(), 0);
    EXPECT_TRUE(trip->item().open);
    recorder.removeAsset(trip);
}

TEST_F(ContainerAssetTest, FolderCreationMakesEachMissingLevelOnce)
{
    const DbIndex catalog = newCatalog();
    const QString deep = kRoot + "/2024/trip/day1";
    ASSERT_TRUE(FolderImportAsset::DBmkdirRecursive(BString(deep), catalog, false));
    EXPECT_TRUE(QFileInfo(disk(catalog, deep)).isDir());
    const int containers = count(catalog, "ContainerInfo");
    const int entries = count(catalog, "Container");
    const int paths = count(catalog, "Paths");

    // All levels there: nothing changes but a missing disk folder.
    ASSERT_TRUE(QDir(disk(catalog, kRoot + "/2024")).removeRecursively());
    ASSERT_TRUE(FolderImportAsset::DBmkdirRecursive(BString(deep), catalog, false));
    EXPECT_TRUE(QFileInfo(disk(catalog, deep)).isDir());
    EXPECT_EQ(count(catalog, "ContainerInfo"), containers);
    EXPECT_EQ(count(catalog, "Container"), entries);
    EXPECT_EQ(count(catalog, "Paths"), paths);

    // Each level's container sits in the one above it.
    QString path = kRoot;
    for (const QString& level : {QStringLiteral("2024"), QStringLiteral("trip"), QStringLiteral("day1")}) {
        const AssetPtr<ContainerAsset> above = folder(catalog, path);
        path += "/" + level;
        const AssetPtr<ContainerAsset> here = folder(catalog, path);
        EXPECT_EQ(here->item().parentID.row(), above->id().row()) << path.toStdString();
        EXPECT_EQ(value(catalog, "select count(*) from Container where id = ? and childID = ? and type = 4",
                        {above->id().row(), here->id().row()})
                      .toInt(),
                  1)
            << path.toStdString();
    }
}

TEST_F(ContainerAssetTest, FolderCreationRefusesWhatItCannotMake)
{
    const DbIndex catalog = newCatalog();
    // A file where a folder should be: that level's rows are written, the
    // call fails, nothing below is made.
    QFile file(disk(catalog, kRoot + "/blocked"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    EXPECT_FALSE(FolderImportAsset::DBmkdirRecursive(BString(kRoot + "/blocked/below"), catalog, false));
    PathTableItem node;
    PathTable& paths = CatalogTables::instance().pathTable();
    EXPECT_TRUE(paths.doesPathExist(node, catalog, BString(kRoot + "/blocked")));
    EXPECT_FALSE(paths.doesPathExist(node, catalog, BString(kRoot + "/blocked/below")));

    for (const QString& bad : {kRoot + "/a/../b", kRoot + "/./c", QStringLiteral("/../etc")}) {
        const int before = count(catalog, "Paths");
        EXPECT_FALSE(FolderImportAsset::DBmkdirRecursive(BString(bad), catalog, false)) << bad.toStdString();
        EXPECT_EQ(count(catalog, "Paths"), before) << bad.toStdString();
    }
    EXPECT_FALSE(QFileInfo(disk(catalog, kRoot + "/b")).exists());
}

// Two imports into one new folder make it at the same moment: both see the
// levels missing and both write them. Each call must end with the folder
// made, and each level named once.
TEST_F(ContainerAssetTest, FolderCreationByJobsAtOnceMakesEachLevelOnce)
{
    const DbIndex catalog = newCatalog();
    constexpr int kThreads = 4;
    for (int round = 0; round < 12; ++round) {
        const QString deep = kRoot + QStringLiteral("/r%1/copies").arg(round);
        std::atomic<int> ready{0};
        std::atomic<int> made{0};
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t) {
            threads.emplace_back([&] {
                ++ready;
                while (ready.load() < kThreads)
                    std::this_thread::yield();
                if (FolderImportAsset::DBmkdirRecursive(BString(deep), catalog, false))
                    ++made;
            });
        }
        for (std::thread& thread : threads)
            thread.join();
        EXPECT_EQ(made.load(), kThreads) << deep.toStdString();
        EXPECT_TRUE(QFileInfo(disk(catalog, deep)).isDir()) << deep.toStdString();
        EXPECT_EQ(value(catalog, "select count(*) from Paths where nodeName = ?", {QStringLiteral("r%1").arg(round)})
                      .toInt(),
                  1)
            << deep.toStdString();
        EXPECT_EQ(value(catalog, "select count(*) from Paths where nodeName = 'copies'").toInt(), round + 1)
            << deep.toStdString();
    }
}

// Two imports into one new folder, each on a worker: the first was told the
// folder is missing and asks for it to be made while a look of the second
// is under way, one that was not asked to make it and finds nothing. The
// asker must get the folder, not that look's answer.
TEST_F(ContainerAssetTest, CreationAskedDuringALookThatFindsNothingIsMade)
{
    const DbIndex catalog = newCatalog();
    const AssetPtr<ContainerAsset> root = folder(catalog, kRoot);
    ASSERT_TRUE(root);
    PathTableItem node;
    ASSERT_TRUE(CatalogTables::instance().pathTable().addItems(node, catalog, BString(kRoot + "/copies")));
    const AssetPtr<ContainerAsset> copies(
        AssetManager::instance()->ioManager()->getAsset(BString(), "container", node.id));
    ASSERT_TRUE(copies);
    ASSERT_EQ(wait(copies), 2);
    const int containers = count(catalog, "ContainerInfo");

    std::atomic<int> asked{-1};
    tasktest::Gate askerDone;
    // Never destroyed, as the resources are not: the worker that ran it is
    // still on its way out of it when the test's waits end.
    auto& asker = *new tasktest::FunctionTask(tasktest::newResource(1), [&](tasktest::FunctionTask& self) {
        copies->requestCreation(root, false);
        AutoUser user;
        asked.store(copies->waitBlock(user));
        askerDone.open();
        return self.done();
    });
    // The look is held until the asker waits for it.
    tasktest::Gate lookUnderWay;
    std::atomic<bool> held{false};
    ContainerAsset::installMissingHook([&](ContainerAsset* container) {
        if (container != copies.get() || held.exchange(true))
            return;
        lookUnderWay.open();
        TMWaitList* list = container->waitList();
        for (int i = 0; i < 10000; ++i) {
            list->lock();
            const bool waiting = list->waiters().contains(&asker);
            list->unlock();
            if (waiting)
                return;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ADD_FAILURE() << "the asker never waited for the look";
    });
    std::atomic<int> looked{-1};
    std::thread look([&] { looked.store(wait(copies)); });
    const bool underWay = lookUnderWay.wait();
    if (underWay)
        TMMangler::instance()->run(&asker, true);
    look.join();
    const bool answered = underWay && askerDone.wait();
    ContainerAsset::installMissingHook({});
    ASSERT_TRUE(underWay);
    ASSERT_TRUE(answered);
    tasktest::settleWork();

    EXPECT_EQ(asked.load(), 0);
    EXPECT_TRUE(copies->valid());
    EXPECT_EQ(count(catalog, "ContainerInfo"), containers + 1);
    EXPECT_EQ(value(catalog, "select count(*) from Container where id = 1 and type = 4 and childID = ?",
                    {copies->item().id.row()})
                  .toInt(),
              1);
    // The look itself may answer either way; a later look finds the folder.
    EXPECT_TRUE(looked.load() == 0 || looked.load() == 2) << looked.load();
    EXPECT_EQ(wait(copies), 0);
}

} // namespace
