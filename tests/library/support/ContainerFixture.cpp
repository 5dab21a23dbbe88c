#include "ContainerFixture.h"

#include "SettingsTestSupport.h"
#include "TaskTestSupport.h"

#include "common/TestSupport.h"
#include "catalog/tables/AssetDB.h"
#include "catalog/engine/BSqlQuery.h"
#include "catalog/joined/CatalogTables.h"
#include "catalog/joined/ContainerInfoTable.h"
#include "catalog/engine/DbManager.h"
#include "catalog/tables/IDTable.h"
#include "catalog/joined/PathTable.h"
#include "core/base/BUuid.h"
#include "library/import/FolderImportAsset.h"
#include "tasks/assets/AssetHub.h"
#include "tasks/store/AssetManager.h"
#include "tasks/threads/AutoUser.h"

#include <QDir>

namespace librarytest {

namespace {

QString rows(const QList<ContainerChildItem>& children, char sign)
{
    QStringList out;
    for (const ContainerChildItem& child : children)
        out.append(QStringLiteral("%1%2").arg(QLatin1Char(sign)).arg(child.childID.row()));
    return out.join(QLatin1Char(' '));
}

QString entries(const QList<QPair<HID, DbID>>& children, char sign)
{
    QStringList out;
    for (const auto& child : children)
        out.append(QStringLiteral("%1%2").arg(QLatin1Char(sign)).arg(child.first.handle()));
    return out.join(QLatin1Char(' '));
}

} // namespace

void EntryRecorder::containerChildrenAdded(const AssetPtr<ContainerAsset>&, const QList<ContainerChildItem>& children)
{
    ++addedNotices;
    heard.append(rows(children, '+'));
}

void EntryRecorder::containerChildrenRemoved(const AssetPtr<ContainerAsset>&,
                                             const QList<ContainerChildItem>& children)
{
    ++removedNotices;
    heard.append(rows(children, '-'));
}

void EntryRecorder::containerChildrenAdded(const AssetPtr<NContainerAsset>&, const QList<QPair<HID, DbID>>& children)
{
    ++addedNotices;
    heard.append(entries(children, '+'));
}

void EntryRecorder::containerChildrenRemoved(const AssetPtr<NContainerAsset>&,
                                             const QList<QPair<HID, DbID>>& children)
{
    ++removedNotices;
    heard.append(entries(children, '-'));
}

void SnoopRecorder::snoopedContainerChildrenAdded(const AssetPtr<ContainerAsset>& container,
                                                  const QList<ContainerChildItem>& children)
{
    heard.append(QStringLiteral("%1:%2").arg(container->id().row()).arg(rows(children, '+')));
}

void ContainerTest::SetUp()
{
    settingstest::ensureEnvironment();
    ASSERT_TRUE(m_dir.isValid());
    CatalogTables::install();
    AssetHub::setFatalHandler(&testsupport::ignoreFatalError);
}

void ContainerTest::TearDown()
{
    tasktest::drainNotifications();
    for (DbIndex index : qAsConst(m_indices))
        DbManager::instance()->unmount(index);
}

DbIndex ContainerTest::newCatalog()
{
    const QString folder = m_dir.path() + QStringLiteral("/catalog%1").arg(++m_catalogs);
    QDir().mkpath(folder);
    const DbIndex index =
        DbManager::instance()->registerCatalog("test", "test", BUuid::createUuid(), BString(folder), false);
    EXPECT_TRUE(AssetDB::initializeDb(index, DbManager::instance()->spec(index)));
    m_indices.append(index);
    return index;
}

AssetPtr<ContainerAsset> ContainerTest::folder(DbIndex catalog, const QString& path)
{
    EXPECT_TRUE(FolderImportAsset::DBmkdirRecursive(BString(path), catalog, false)) << path.toStdString();
    PathTableItem node;
    EXPECT_TRUE(CatalogTables::instance().pathTable().doesPathExist(node, catalog, BString(path)));
    AssetPtr<ContainerAsset> container(
        AssetManager::instance()->ioManager()->getAsset(BString(), "container", node.id));
    EXPECT_TRUE(container);
    if (container) {
        EXPECT_EQ(wait(container), 0);
    }
    return container;
}

HID ContainerTest::addVersion(const AssetPtr<ContainerAsset>& container, int width, int height,
                              const QMap<QString, QString>& settings, DbID* version)
{
    const DbIndex catalog = container->id().catalog();
    IDTable& ids = CatalogTables::instance().idTable();
    const DbID master = ids.addID(IDTable::MasterType, catalog, 0);
    const DbID versionId = ids.addID(IDTable::VersionType, catalog, 0);
    const DbID settingsId = ids.addID(IDTable::SettingsType, catalog, 0);
    if (width >= 0)
        exec(catalog, QStringLiteral("insert into Master (id, fileWidth, fileHeight, remove) values (?, ?, ?, 0)"),
             {master.row(), width, height});
    exec(catalog, QStringLiteral("insert into Version (id, masterID, settingID, remove) values (?, ?, ?, 0)"),
         {versionId.row(), master.row(), settingsId.row()});
    for (auto it = settings.cbegin(); it != settings.cend(); ++it)
        exec(catalog,
             QStringLiteral("insert into settingsDb.NewSettings (settingsID, layer, name, value, remove) "
                            "values (?, 0, ?, ?, 0)"),
             {settingsId.row(), it.key(), it.value()});
    ContainerChildItem child;
    child.childID = versionId;
    child.type = 2;
    child.master = master;
    QList<ContainerChildItem> children{child};
    EXPECT_TRUE(container->addChildren(children, false, true));
    if (version)
        *version = versionId;
    return children.first().hid;
}

AssetPtr<ContainerAsset> ContainerTest::addStack(const AssetPtr<ContainerAsset>& folder, int versions,
                                                 QList<HID>* entries)
{
    const DbIndex catalog = folder->id().catalog();
    ContainerItem row;
    row.parentID = folder->id();
    EXPECT_TRUE(CatalogTables::instance().containerInfoTable().addItem(row, IDTable::ContainerType, catalog));
    ContainerChildItem child;
    child.childID = row.id;
    child.type = 4;
    child.isStack = true;
    QList<ContainerChildItem> children{child};
    EXPECT_TRUE(folder->addChildren(children, false, true));
    AssetPtr<ContainerAsset> stack(AssetManager::instance()->getAsset(row.id, nullptr));
    EXPECT_TRUE(stack);
    EXPECT_EQ(wait(stack), 0);
    for (int i = 0; i < versions; ++i) {
        const HID hid = addVersion(stack, 100, 100);
        if (entries)
            entries->append(hid);
    }
    return stack;
}

void ContainerTest::exec(DbIndex catalog, const QString& sql, const QVariantList& values)
{
    BSqlQuery query(catalog, true);
    ASSERT_TRUE(query.prepare(sql)) << sql.toStdString();
    for (const QVariant& v : values)
        query.addBindValue(v);
    ASSERT_TRUE(query.exec()) << sql.toStdString() << " " << query.lastError().text().toStdString();
}

QVariant ContainerTest::value(DbIndex catalog, const QString& sql, const QVariantList& values)
{
    BSqlQuery query(catalog, false);
    query.prepare(sql);
    for (const QVariant& v : values)
        query.addBindValue(v);
    if (!query.exec() || !query.next())
        return QVariant();
    return query.value(0);
}

int ContainerTest::wait(const BaseAssetPtr& asset)
{
    AutoUser user;
    return asset->waitBlock(user);
}

} // namespace librarytest
