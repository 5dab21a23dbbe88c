// Stored paths: the catalog folder token and path remappings with station
// overrides.
#include "CatalogFixture.h"

#include "catalog/engine/BSqlQuery.h"
#include "catalog/joined/CatalogTables.h"
#include "catalog/engine/DbManager.h"
#include "catalog/tables/InfoTable.h"

#include <QDir>

using namespace catalogtest;

namespace {

class PathRemappingTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        // The root database carries the station's overrides.
        DbManager::instance()->openRoot(m_dir.path() + "/rootdb");
        BSqlQuery query(DbManager::instance()->rootConnection(), true);
        info.initialize(query);
    }
    void TearDown() override
    {
        unmountRegistered();
        DbManager::instance()->openRoot(BString());
    }

    DbIndex catalogAt(const QString& url)
    {
        QDir().mkpath(url);
        const DbIndex index = makeCatalog(url);
        return index;
    }
    QString compress(DbIndex index, const QString& path)
    {
        return DbManager::instance()->compressFilesystemPath(index, path).toQString();
    }
    QString expand(DbIndex index, const QString& path)
    {
        return DbManager::instance()->expandFilesystemPath(index, path).toQString();
    }
    QString overrideKey(DbIndex index, const QString& stored)
    {
        return "remap|" + DbManager::instance()->spec(index).guid.toString() + "|" + stored;
    }

    QTemporaryDir m_dir;
    InfoTable& info = CatalogTables::instance().infoTable();
};

TEST_F(PathRemappingTest, CatalogFolderBecomesTheToken)
{
    const QString withSlash = m_dir.path() + "/cat1/";
    const DbIndex slashed = catalogAt(withSlash);
    EXPECT_EQ(compress(slashed, withSlash + "assets/a.jpg"), QStringLiteral("__CATALOG_ROOT__/assets/a.jpg"));
    EXPECT_EQ(expand(slashed, compress(slashed, withSlash + "assets/a.jpg")), withSlash + "assets/a.jpg");

    // Registered without the slash: two slashes after the token, and back.
    const QString bare = m_dir.path() + "/cat2";
    const DbIndex plain = catalogAt(bare);
    EXPECT_EQ(compress(plain, bare + "/a.jpg"), QStringLiteral("__CATALOG_ROOT__//a.jpg"));
    EXPECT_EQ(expand(plain, "__CATALOG_ROOT__//a.jpg"), bare + "//a.jpg");

    EXPECT_EQ(compress(plain, "/elsewhere/b.jpg"), QStringLiteral("/elsewhere/b.jpg"));
    EXPECT_EQ(expand(plain, "/elsewhere/b.jpg"), QStringLiteral("/elsewhere/b.jpg"));
    const DbIndex beyond = DbManager::instance()->catalogCount();
    EXPECT_TRUE(compress(beyond, bare + "/a.jpg").isEmpty());
    EXPECT_TRUE(expand(beyond, "__CATALOG_ROOT__/a").isEmpty());
}

TEST_F(PathRemappingTest, RemappingsApplyInOrderWithStationOverrides)
{
    const DbIndex index = catalogAt(m_dir.path() + "/cat");
    info.setProperty(index, "remap||/Volumes/Old", "/mnt/new");
    info.setProperty(index, "remap||/mnt/new/x", "/mnt/y");
    info.setProperty(index, "remap-note||/Volumes/Old", "a note, not a remapping");
    DbManager::instance()->loadPathRemappings(index);

    // Each pair sees the result of the one before.
    EXPECT_EQ(expand(index, "/Volumes/Old/x/p.jpg"), QStringLiteral("/mnt/y/p.jpg"));
    EXPECT_EQ(expand(index, "/Volumes/Old/z/p.jpg"), QStringLiteral("/mnt/new/z/p.jpg"));
    // A local prefix at the start becomes the stored one and a slash.
    EXPECT_EQ(compress(index, "/mnt/new/z/p.jpg"), QStringLiteral("/Volumes/Old//z/p.jpg"));
    // Elsewhere in the path, every occurrence is wrapped in slashes.
    EXPECT_EQ(compress(index, "/a/mnt/new/b"), QStringLiteral("/a//Volumes/Old//b"));

    // This station's override replaces the catalog's local prefix...
    info.setProperty(DbManager::instance()->rootConnection(), overrideKey(index, "/Volumes/Old"), "/media/me");
    DbManager::instance()->reloadPathRemappings(index);
    EXPECT_EQ(expand(index, "/Volumes/Old/z/p.jpg"), QStringLiteral("/media/me/z/p.jpg"));
    // ...and removing it falls back at the next load.
    info.removeProperty(DbManager::instance()->rootConnection(), overrideKey(index, "/Volumes/Old"));
    DbManager::instance()->loadPathRemappings(index);
    EXPECT_EQ(expand(index, "/Volumes/Old/z/p.jpg"), QStringLiteral("/mnt/new/z/p.jpg"));
}

TEST_F(PathRemappingTest, EmptyPrefixesAreIgnored)
{
    const DbIndex index = catalogAt(m_dir.path() + "/cat");
    info.setProperty(index, "remap||", "/mnt/x");
    info.setProperty(index, "remap||/old", "");
    DbManager::instance()->loadPathRemappings(index);
    EXPECT_EQ(expand(index, "/old/p.jpg"), QStringLiteral("/old/p.jpg"));
    EXPECT_EQ(compress(index, "/old/p.jpg"), QStringLiteral("/old/p.jpg"));
    EXPECT_EQ(compress(index, "/mnt/x/p.jpg"), QStringLiteral("/mnt/x/p.jpg"));
}

} // namespace
