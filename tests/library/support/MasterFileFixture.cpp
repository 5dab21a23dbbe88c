#include "MasterFileFixture.h"

#include "SettingsTestSupport.h"
#include "TaskTestSupport.h"

#include "common/TestSupport.h"
#include "cameras/readers/CameraReaderFactory.h"
#include "catalog/engine/BSqlQuery.h"
#include "catalog/joined/CatalogTables.h"
#include "catalog/engine/DbManager.h"
#include "core/base/BUuid.h"
#include "exif/ExifList.h"
#include "library/versions/ExifAsset.h"
#include "library/base/PathAsset.h"
#include "tasks/assets/AssetHub.h"
#include "tasks/memory/MemoryManager.h"
#include "tasks/store/PathAllocator.h"
#include "tasks/store/PathNamedAllocator.h"
#include "tasks/requests/SettingsRequestor.h"

#include <QDir>
#include <QFile>

void MasterFileFixture::SetUp()
{
    settingstest::ensureEnvironment();
    ExifList::buildFactoryDefaults();
    ExifAsset::registerBrowseLabels();
    registerCameraReaders();
    ASSERT_TRUE(m_dir.isValid());
    const QString catalogFolder = m_dir.path() + QStringLiteral("/catalog");
    m_images = m_dir.path() + QStringLiteral("/images");
    ASSERT_TRUE(QDir().mkpath(catalogFolder));
    ASSERT_TRUE(QDir().mkpath(m_images));
    CatalogTables::install();
    AssetHub::setFatalHandler(&testsupport::ignoreFatalError);
    m_catalog = DbManager::instance()->registerCatalog("test", "test", BUuid::createUuid(), catalogFolder, false);
    ASSERT_TRUE(CatalogTables::instance().createTables(m_catalog));

    m_folder = folderOf(m_images, m_catalog);
    ASSERT_TRUE(m_folder.isComplete());
}

DbID MasterFileFixture::folderOf(const QString& path, unsigned long long catalog)
{
    auto* paths = dynamic_cast<PathAllocator*>(MemoryManager::instance()->getAllocatorByName("Path"));
    const BaseAssetPtr folder = paths ? paths->findAsset(BString(path), catalog) : BaseAssetPtr();
    if (!folder || wait(folder) != 0)
        return DbID();
    return folder->id();
}

void MasterFileFixture::TearDown()
{
    // A task still reading the test's files must end before they go.
    tasktest::settleWork();
    // Edits still waiting for the program's delayed write are written while
    // the catalog is there: left pending, they would be written in a later
    // test, into a catalog whose files are gone.
    SettingsRequestor::instance()->flush();
    // Every thread's Database of the catalog goes: a process that runs many
    // tests would otherwise keep the files of all their catalogs open.
    DbManager::instance()->unmount(m_catalog);
}

QString MasterFileFixture::sample(const QString& name)
{
    return QStringLiteral("/usr/share/gocode/src/github.com/rwcarlsen/goexif/exif/samples/") + name;
}

QString MasterFileFixture::imagePath(const QString& name) const
{
    return m_images + QLatin1Char('/') + name;
}

QString MasterFileFixture::writeFile(const QString& name, const QByteArray& bytes)
{
    QFile file(imagePath(name));
    EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << name.toStdString();
    EXPECT_EQ(file.write(bytes), bytes.size());
    return file.fileName();
}

QString MasterFileFixture::copySample(const QString& sampleName, const QString& name)
{
    QFile source(sample(sampleName));
    EXPECT_TRUE(source.open(QIODevice::ReadOnly))
        << "scripts/setup-deps installs golang-github-rwcarlsen-goexif-dev";
    return writeFile(name, source.readAll());
}

Master MasterFileFixture::master(const QString& name)
{
    auto* masters = dynamic_cast<PathNamedAllocator*>(MemoryManager::instance()->getAllocatorByName("ImageMaster"));
    EXPECT_TRUE(masters);
    if (!masters)
        return Master();
    Master found(masters->findAsset(BString(name), m_folder));
    EXPECT_TRUE(found) << name.toStdString();
    if (found) {
        EXPECT_EQ(wait(found), 0) << name.toStdString();
    }
    return found;
}

qint64 MasterFileFixture::scalar(const QString& sql)
{
    BSqlQuery query(m_catalog, false);
    EXPECT_TRUE(query.exec(sql)) << sql.toStdString();
    return query.next() ? query.value(0).toLongLong() : -1;
}

void MasterFileFixture::exec(const QString& sql)
{
    BSqlQuery query(m_catalog, true);
    ASSERT_TRUE(query.exec(sql)) << sql.toStdString();
}

QByteArray MasterFileFixture::bytesOf(IoDataAsset& asset)
{
    TBufferedPointer<unsigned char> reading = asset.data();
    QByteArray bytes(int(reading.size()), '\0');
    reading.copyTo(reinterpret_cast<unsigned char*>(bytes.data()), reading.size());
    return bytes;
}
