#include "VersionFixture.h"

#include "CameraTestSupport.h"

#include "catalog/CatalogTables.h"
#include "catalog/SettingsTable.h"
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
