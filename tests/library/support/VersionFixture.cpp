#include "VersionFixture.h"

#include "CameraTestSupport.h"

#include "catalog/tables/AssetDB.h"
#include "catalog/engine/BSqlQuery.h"
#include "catalog/joined/CatalogTables.h"
#include "catalog/engine/DbManager.h"
#include "catalog/joined/PathTable.h"
#include "core/base/ContainerChildItem.h"
#include "library/containers/ContainerAsset.h"
#include "library/import/FolderImportAsset.h"
#include "library/versions/ImageMasterAsset.h"
#include "library/versions/SettingsAsset.h"
#include "tasks/store/AssetManager.h"

#include <QSqlError>
#include "catalog/joined/SettingsTable.h"
#include "settings/Settings.h"

void VersionFixture::SetUp()
{
    MasterFileFixture::SetUp();
    ASSERT_TRUE(versions());
}

DbID VersionFixture::addVersionRow(const Master& m)
{
    SettingsTableItem settingsRow;
    const DbID settingsId = CatalogTables::instance().settingsTable().addSettings(settingsRow, m_catalog);
    Settings settings(true);
    const DbID id = m->addVersion(settingsId, DbID(), QString(), settings, QString());
    // The version's own settings rows are kept under its id.
    EXPECT_TRUE(CatalogTables::instance().settingsTable().addSettings(id, m_catalog));
    return id;
}

Version VersionFixture::readyJpegVersion()
{
    return ready(jpegVersion());
}

Version VersionFixture::ready(const Version& v)
{
    EXPECT_EQ(wait(v), 0);
    const Master m(v->imageMaster());
    EXPECT_EQ(wait(m->cameraReaderAsset()), 0);
    EXPECT_EQ(wait(m->exifAsset()), 0);
    EXPECT_EQ(m->updateProperties(), 0);
    EXPECT_EQ(wait(v->settingsAsset()), 0);
    return v;
}

Version VersionFixture::jpegVersion(const QString& name)
{
    return versionOf(name, cameratest::makeJpeg(96, 64));
}

Version VersionFixture::versionOf(const QString& name, const QByteArray& bytes)
{
    writeFile(name, bytes);
    const Master m = master(name);
    if (!m)
        return Version();
    return find(addVersionRow(m));
}

AssetPtr<ContainerAsset> VersionFixture::imageFolder()
{
    EXPECT_TRUE(FolderImportAsset::DBmkdirRecursive(BString(m_images), m_catalog, false));
    PathTableItem node;
    EXPECT_TRUE(CatalogTables::instance().pathTable().doesPathExist(node, m_catalog, BString(m_images)));
    AssetPtr<ContainerAsset> folder(AssetManager::instance()->ioManager()->getAsset(BString(), "container", node.id));
    EXPECT_TRUE(folder);
    if (folder) {
        EXPECT_EQ(wait(folder), 0);
    }
    return folder;
}

Version VersionFixture::catalogued(const QString& name, const QByteArray& bytes, AssetPtr<ContainerAsset> container)
{
    if (!container)
        container = imageFolder();
    writeFile(name, bytes);
    const Master m = master(name);
    if (!m || !container)
        return Version();
    const Version v = find(addVersionRow(m));
    EXPECT_TRUE(v);
    if (!v)
        return v;
    EXPECT_EQ(wait(v), 0);
    ContainerChildItem entry;
    entry.childID = v->id();
    entry.type = 2;
    entry.master = m->id();
    QList<ContainerChildItem> entries{entry};
    EXPECT_TRUE(container->addChildren(entries, false, false));
    {
        std::lock_guard<std::recursive_mutex> locker(m->dataLock);
        m->masterItem.masterVersionHID = entries.first().hid;
    }
    // What the import reads of a new file: its reader, EXIF and sizes.
    EXPECT_EQ(wait(m->cameraReaderAsset()), 0);
    EXPECT_EQ(wait(m->exifAsset()), 0);
    EXPECT_EQ(m->updateProperties(), 0);
    EXPECT_EQ(wait(v->settingsAsset()), 0);
    return v;
}

void VersionFixture::openRootDatabase()
{
    AssetDB::s_removeImports = false;
    ASSERT_TRUE(DbManager::instance()->openRoot(BString(m_dir.filePath(QStringLiteral("rootdb")))));
    ASSERT_TRUE(AssetDB::initializeRootdb(DbManager::instance()->rootConnection()));
    BSqlQuery query(DbManager::instance()->rootConnection(), true);
    ASSERT_TRUE(query.exec(QStringLiteral("insert into DB (localName, name, guid, url, mounted) values "
                                          "('t', 't', '%1', '/nowhere', 'true')")
                               .arg(DbManager::instance()->guidOf(m_catalog).toString())))
        << query.lastError().text().toStdString();
}
