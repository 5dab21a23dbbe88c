// Metadata node assets on the task engine: loading a node by path, filing
// versions under it with the undo record filled, taking them out again, and
// copying a version's browse rows to a new version through the assets.
#include "../MetaTreeFixture.h"

#include "catalog/engine/BSqlQuery.h"
#include "catalog/joined/BUndoData.h"
#include "catalog/joined/MetaDataAsset.h"
#include "TaskTestSupport.h"
#include "tasks/assets/AssetKinds.h"
#include "tasks/store/AssetManager.h"
#include "tasks/assets/AssetRequestor.h"
#include "core/base/ContainerChildItem.h"
#include "tasks/threads/AutoUser.h"

using namespace catalogtest;

namespace {

// Records the versions its metadata nodes report, as "+childID" and "-childID".
class Listener : public AssetRequestor
{
public:
    void metaVersionsAdded(const AssetPtr<MetaDataAsset>& node, const QList<ContainerChildItem>& versions) override
    {
        record(node, versions, '+');
    }
    void metaVersionsRemoved(const AssetPtr<MetaDataAsset>& node, const QList<ContainerChildItem>& versions) override
    {
        record(node, versions, '-');
    }
    QStringList heard;

private:
    void record(const AssetPtr<MetaDataAsset>& node, const QList<ContainerChildItem>& versions, char sign)
    {
        for (const ContainerChildItem& item : versions)
            heard.append(QStringLiteral("%1%2@%3").arg(sign).arg(item.childID.row()).arg(node->node().id.row()));
    }
};

class MetaDataAssetTest : public MetaTreeTest
{
protected:
    // The loaded asset of `path`, or null when it did not load.
    AssetPtr<MetaDataAsset> asset(const QString& path, int* error = nullptr)
    {
        AssetPtr<MetaDataAsset> found(
            AssetManager::instance()->getAsset(BString(path), "metadata", DbID(m_index, 0)));
        if (!found)
            return found;
        const int result = found->waitBlock(user);
        if (error)
            *error = result;
        return result == 0 ? found : AssetPtr<MetaDataAsset>();
    }

    // The live rows of a version as "node|value|master|private|implied" in
    // node order.
    QString rows(quint64 version)
    {
        return value(QStringLiteral("SELECT group_concat(r, '/') FROM (SELECT id || '|' || value || '|' || master || "
                                    "'|' || private || '|' || implied AS r FROM Browse WHERE childID = %1 AND "
                                    "remove = 0 ORDER BY id, value)")
                         .arg(version))
            .toString();
    }

    AutoUser user;
};

TEST_F(MetaDataAssetTest, LoadsItsNodeFilesAndRemovesVersions)
{
    const QString path = kRoot + ";Keywords;Dog";
    const DbID dog = node(path);
    file(dog, 200, "Dog");
    file(dog, 201, "Dog");

    // Looked up by path in any letter case; counts the live rows.
    const AssetPtr<MetaDataAsset> nodeAsset = asset(path.toUpper());
    ASSERT_TRUE(nodeAsset);
    EXPECT_EQ(nodeAsset->node().id, dog);
    EXPECT_EQ(nodeAsset->versionCount(), 2);
    int error = 0;
    EXPECT_FALSE(asset(kRoot + ";Keywords;Cat", &error));
    EXPECT_NE(error, 0);

    Listener listener;
    listener.addAsset(nodeAsset, 0);

    // An entry that has its row already is not filed again.
    QList<BrowseTableItem> items;
    for (quint64 version : {202, 203}) {
        BrowseTableItem item;
        item.childID = DbID(m_index, version);
        item.value = BString("Dog");
        item.isPrivate = version == 203;
        items.append(item);
    }
    BrowseTableItem stored;
    stored.hid = HID(m_index, 1);
    stored.childID = DbID(m_index, 200);
    items.append(stored);
    BUndoData undo;
    ASSERT_TRUE(nodeAsset->addVersions(items, true, &undo));
    EXPECT_TRUE(items[0].hid.isComplete());
    EXPECT_TRUE(items[1].hid.isComplete());
    EXPECT_EQ(items[0].id, dog);
    EXPECT_EQ(nodeAsset->versionCount(), 4);
    EXPECT_EQ(rows(203), QStringLiteral("%1|Dog|0|1|0").arg(dog.row()));
    EXPECT_EQ(value("SELECT count(*) FROM Browse WHERE childID = 200").toInt(), 1);
    ASSERT_EQ(undo.m_associationsAdded.keys(), QList<DbID>{dog});
    const MetaVersionList& recorded = undo.m_associationsAdded[dog];
    EXPECT_EQ(recorded.node.id, dog);
    ASSERT_EQ(recorded.versions.size(), 2);
    EXPECT_EQ(recorded.versions[1].hid, items[1].hid);

    // Undo and redo of the record through the browse table.
    MetaVersionList list = undo.m_associationsAdded[dog];
    ASSERT_TRUE(browse.setVersionsRemoved(list, true, false));
    EXPECT_EQ(rows(202) + rows(203), QString());
    ASSERT_TRUE(browse.setVersionsRemoved(list, false, false));
    EXPECT_FALSE(rows(202).isEmpty());

    // Removal: by version under the own node, by hid, and a version that was
    // never filed here (skipped).
    QList<BrowseTableItem> gone{BrowseTableItem(), BrowseTableItem(), BrowseTableItem()};
    gone[0].childID = DbID(m_index, 201);
    gone[1].hid = items[0].hid;
    gone[2].childID = DbID(m_index, 999);
    EXPECT_TRUE(nodeAsset->removeVersions(gone, true));
    EXPECT_EQ(gone[0].id, dog);
    EXPECT_EQ(rows(201) + rows(202), QString());
    EXPECT_FALSE(rows(200).isEmpty());
    EXPECT_FALSE(rows(203).isEmpty());
    EXPECT_EQ(nodeAsset->versionCount(), 2);
    // Requestors hear of what was filed and taken out, in that order; the
    // entry that was not filed is not mentioned.
    tasktest::drainNotifications();
    const QString d = QString::number(dog.row());
    EXPECT_EQ(listener.heard, (QStringList{"+202@" + d, "+203@" + d, "-201@" + d, "-202@" + d}));
    listener.removeAsset(nodeAsset);
}

TEST_F(MetaDataAssetTest, PathFromIdOfLiveMissingAndRemovedNodes)
{
    const QString path = kRoot + ";Keywords;Dog";
    const DbID dog = node(path);
    EXPECT_EQ(MetaDataAsset::pathFromID(dog).toQString(), path);
    ASSERT_TRUE(meta.setRemoved(dog, true));
    LogCapture log;
    EXPECT_TRUE(MetaDataAsset::pathFromID(dog).isEmpty());
    EXPECT_TRUE(MetaDataAsset::pathFromID(DbID(m_index, 987654)).isEmpty());
    EXPECT_EQ(log.count(QStringLiteral("Couldn't get meta data path from ID: DbID( %1 : %2 )")
                            .arg(m_index)
                            .arg(dog.row())),
              1);
    // The asset manager's path look-up by id goes through the installed kind.
    EXPECT_TRUE(AssetKinds::pathFromId(AssetKinds::MetaData, DbID(m_index, 987654)).isEmpty());
    EXPECT_TRUE(AssetKinds::pathFromId(AssetKinds::MetaData, dog).isEmpty());
}

TEST_F(MetaDataAssetTest, CopyToNewVersionFilesTheSameNodesThroughAssets)
{
    const DbID keywords = meta.getIDForPath(BString(kRoot + ";Keywords"), m_index);
    const DbID rating = meta.getIDForPath(BString(kRoot + ";Rating"), m_index);
    const DbID dog = node(kRoot + ";Keywords;Dog");
    file(dog, 100, "Dog");
    BrowseTableItem implied = file(keywords, 100, "Dog");
    exec(QStringLiteral("UPDATE Browse SET implied = 1, master = 1 WHERE hid = %1").arg(implied.hid.handle()));
    const BrowseTableItem five = file(rating, 100, "5");
    exec(QStringLiteral("UPDATE Browse SET private = 1 WHERE hid = %1").arg(five.hid.handle()));
    const BrowseTableItem removed = file(dog, 100, "Old");
    ASSERT_TRUE(browse.setRemoved(removed.hid, true));
    const QString before = rows(100);

    // A row under a node that does not exist has no asset to take it.
    exec("INSERT INTO Browse (id, childID, value, master, private, implied, remove) VALUES (987654, 100, 'x', 0, 0, "
         "0, 0)");
    LogCapture log;
    BUndoData undo;
    ASSERT_TRUE(browse.copyToNewVersion(DbID(m_index, 100), DbID(m_index, 101), &undo));
    EXPECT_EQ(rows(101), before);
    EXPECT_EQ(log.count(QStringLiteral("Couldn't get meta data path from ID: DbID( %1 : 987654 )").arg(m_index)), 1);
    EXPECT_EQ(undo.m_associationsAdded.keys(), (QList<DbID>{keywords, rating, dog}));
    int recorded = 0;
    for (const MetaVersionList& list : undo.m_associationsAdded) {
        for (const BrowseTableItem& entry : list.versions) {
            EXPECT_EQ(entry.childID, DbID(m_index, 101));
            EXPECT_EQ(entry.id, list.node.id);
            ++recorded;
        }
    }
    EXPECT_EQ(recorded, 3);
    // The assets counted what they filed.
    EXPECT_EQ(asset(kRoot + ";Keywords;Dog")->versionCount(), 2);

    // Undo takes out exactly the copy.
    for (MetaVersionList list : undo.m_associationsAdded)
        ASSERT_TRUE(browse.setVersionsRemoved(list, true, false));
    EXPECT_EQ(rows(101), QString());
    EXPECT_FALSE(rows(100).isEmpty());

    // A version without live rows: true, nothing written, nothing recorded.
    BUndoData none;
    EXPECT_TRUE(browse.copyToNewVersion(DbID(m_index, 555), DbID(m_index, 556), &none));
    EXPECT_TRUE(none.m_associationsAdded.isEmpty());
    EXPECT_EQ(rows(556), QString());
    tasktest::drainNotifications();
}

TEST_F(MetaDataAssetTest, CopyToNewVersionWithAQueryHeldFailsAtOnce)
{
    const DbID dog = node(kRoot + ";Keywords;Cat");
    file(dog, 100, "Cat");
    LogCapture log;
    {
        // A write hold keeps the asset's read waiting, so waiting here would
        // never end.
        BSqlQuery held(m_index, true);
        held.prepare(QStringLiteral("SELECT 1"));
        ASSERT_TRUE(held.exec());
        EXPECT_FALSE(browse.copyToNewVersion(DbID(m_index, 100), DbID(m_index, 101), nullptr));
    }
    EXPECT_EQ(log.count("BrowseTable::copyToNewVersion() - a query on the catalog is held; cannot wait for metadata"),
              1);
    EXPECT_EQ(rows(101), QString());
    // Without the hold the same copy goes through.
    EXPECT_TRUE(browse.copyToNewVersion(DbID(m_index, 100), DbID(m_index, 101), nullptr));
    EXPECT_FALSE(rows(101).isEmpty());
}

} // namespace
