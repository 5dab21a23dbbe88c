// The folder import end to end: cards (temporary folders of camera JPEGs,
// DNGs, buddy files, hidden files and subfolders) imported into a real
// catalog by the real job on the real task manager, read back from the
// catalog, the library folder and the images themselves.
#include "TaskTestSupport.h"
#include "WriterFixture.h"

#include "catalog/AssetDB.h"
#include "catalog/BSqlQuery.h"
#include "catalog/CatalogTables.h"
#include "catalog/DbManager.h"
#include "catalog/ImportJobTable.h"
#include "catalog/ImportMasterTable.h"
#include "core/base/BUuid.h"
#include "library/ContainerAsset.h"
#include "library/FolderImportAsset.h"
#include "library/ImportAssetScanner.h"
#include "library/ImportManager.h"
#include "library/ImportSettings.h"
#include "library/VersionAsset.h"
#include "tasks/AssetManager.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QSqlError>

using namespace writertest;

namespace importtest {

const QString kRootFolder = QStringLiteral("__CATALOG_ROOT__/assets");

class ImportTest : public WriterFixture
{
protected:
    void SetUp() override
    {
        WriterFixture::SetUp();
        AssetDB::s_removeImports = false;
        ASSERT_TRUE(DbManager::instance()->openRoot(BString(m_dir.filePath(QStringLiteral("rootdb")))));
        ASSERT_TRUE(AssetDB::initializeRootdb(DbManager::instance()->rootConnection()));
        BSqlQuery query(DbManager::instance()->rootConnection(), true);
        ASSERT_TRUE(query.exec(QStringLiteral("insert into DB (localName, name, guid, url, mounted) values "
                                              "('t', 't', '%1', '/nowhere', 'true')")
                                   .arg(DbManager::instance()->guidOf(m_catalog).toString())))
            << query.lastError().text().toStdString();
        // The catalog as the program makes one: with its root folder.
        ASSERT_TRUE(AssetDB::initializeDb(m_catalog, DbManager::instance()->spec(m_catalog)));
        m_card = m_dir.filePath(QStringLiteral("DCIM"));
        ASSERT_TRUE(QDir().mkpath(m_card));
        m_library = DbManager::instance()->expandFilesystemPath(m_catalog, BString(kRootFolder)).toQString();
    }

    QString card(const QString& name, const QByteArray& bytes)
    {
        const QString path = m_card + QLatin1Char('/') + name;
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
        file.write(bytes);
        return path;
    }
    QByteArray sampleBytes(const QString& name)
    {
        QFile file(sample(name));
        EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << "scripts/setup-deps installs golang-github-rwcarlsen-goexif-dev";
        return file.readAll();
    }

    ImportSettings copySettings()
    {
        ImportSettings settings;
        settings.MoveCopy = 1;
        settings.ImportPath = m_card;
        settings.LibraryUuid = DbManager::instance()->guidOf(m_catalog).toString();
        settings.LibraryID = 1;
        return settings;
    }
    QUuid addJob(const ImportSettings& settings, int state = 0)
    {
        ImportJobTable::ImportJob job;
        job.db = DbManager::instance()->guidOf(m_catalog);
        job.state = state;
        job.data = BString(settings.toString());
        const QUuid uid = BUuid::createUuid();
        EXPECT_EQ(CatalogTables::instance().importJobTable().createJob(job, uid).uid, uid);
        return uid;
    }
    // Runs a job to its end on the task manager; its completion code.
    int runJob(const QUuid& uid, AssetPtr<FolderImportAsset>* kept = nullptr)
    {
        AssetPtr<FolderImportAsset> job(new FolderImportAsset(uid));
        const int error = wait(job);
        tasktest::drainNotifications();
        if (kept)
            *kept = job;
        return error;
    }
    int import(const ImportSettings& settings) { return runJob(addJob(settings)); }

    // Every file below the library folder, relative, hidden ones included.
    QStringList libraryFiles()
    {
        QStringList files;
        QDirIterator it(m_library, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            if (!path.contains(QLatin1String(".cache.noindex")))
                files.append(QDir(m_library).relativeFilePath(path));
        }
        files.sort();
        return files;
    }
    qint64 liveCount(const QString& table) { return scalar(QStringLiteral("select count(*) from %1 where remove = 0").arg(table)); }
    // The names of the live versions' entries in the folder container.
    QStringList entriesIn(const QString& storedFolder)
    {
        PathTableItem node;
        if (!CatalogTables::instance().pathTable().doesPathExist(node, m_catalog, BString(storedFolder)))
            return {QStringLiteral("no path")};
        const AssetPtr<ContainerAsset> folder(
            AssetManager::instance()->ioManager()->getAsset(BString(), "container", node.id));
        if (!folder)
            return {QStringLiteral("no folder")};
        if (const int error = wait(folder))
            return {QStringLiteral("error %1").arg(error)};
        QStringList names;
        for (const ContainerChildItem& child : folder->members())
            names.append(child.name.toQString());
        names.sort();
        return names;
    }

    // The version of an imported file (by its library name).
    Version versionOfFile(const QString& libraryFile)
    {
        const QFileInfo info(m_library + QLatin1Char('/') + libraryFile);
        PathTableItem node;
        const BString folder = DbManager::instance()->compressFilesystemPath(m_catalog, BString(info.absolutePath()));
        if (!CatalogTables::instance().pathTable().doesPathExist(node, m_catalog, folder))
            return Version();
        const Master m(AssetManager::instance()->getAsset(BString(info.fileName()), "Master", node.id));
        if (!m || wait(m) != 0)
            return Version();
        QList<DbID> ids;
        {
            std::lock_guard<std::recursive_mutex> locker(m->dataLock);
            ids = m->versions;
        }
        return ids.size() == 1 ? find(ids.first()) : Version();
    }
    QString storedOption(const Version& v, const QString& name)
    {
        BSqlQuery query(m_catalog, false);
        query.prepare(QStringLiteral("SELECT value FROM settingsDb.NewSettings WHERE settingsID = ? AND "
                                     "layer = 0 AND name = ?"));
        query.addBindValue(qint64(v->versionRow().settingID.row()));
        query.addBindValue(name);
        if (!query.exec() || !query.next())
            return QStringLiteral("<none>");
        return query.value(0).toString();
    }

    QString m_card;
    QString m_library;
};

TEST_F(ImportTest, ACardOfJpegsAndDngsCopiesIntoTheLibraryWithAFirstVersionEach)
{
    card(QStringLiteral("IMG_0001.JPG"), sampleBytes(QStringLiteral("has-lens-info.jpg")));
    card(QStringLiteral("IMG_0002.jpg"), cameratest::makeJpeg(96, 64));
    card(QStringLiteral("DSC_0003.dng"), pictureDng(64, 48));
    card(QStringLiteral(".hidden.jpg"), cameratest::makeJpeg(32, 32));
    card(QStringLiteral("notes.txt"), "not an image");
    card(QStringLiteral("IMG_0001.JPG.xmp"), "<x:xmpmeta xmlns:x='adobe:ns:meta/'/>");

    ASSERT_EQ(import(copySettings()), 0);

    EXPECT_EQ(libraryFiles(), (QStringList{"DCIM/DSC_0003.dng", "DCIM/IMG_0001.JPG", "DCIM/IMG_0001.JPG.xmp",
                                           "DCIM/IMG_0002.jpg"}));
    EXPECT_EQ(liveCount(QStringLiteral("Master")), 3);
    EXPECT_EQ(liveCount(QStringLiteral("Version")), 3);
    EXPECT_EQ(entriesIn(kRootFolder + QStringLiteral("/DCIM")),
              (QStringList{"DSC_0003.dng", "IMG_0001.JPG", "IMG_0002.jpg"}));
    // Byte-equal copies; the card keeps its files.
    for (const QString& name : {QStringLiteral("IMG_0001.JPG"), QStringLiteral("DSC_0003.dng")}) {
        QFile a(m_card + QLatin1Char('/') + name);
        QFile b(m_library + QStringLiteral("/DCIM/") + name);
        ASSERT_TRUE(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
        EXPECT_EQ(a.readAll(), b.readAll()) << name.toStdString();
    }
    // The camera JPEG's EXIF reached the browse tree.
    EXPECT_GT(scalar(QStringLiteral("select count(*) from Browse where remove = 0")), 0);

    // The DNG's first version, loaded afresh from the catalog, renders
    // through the program's pipes; libjpeg reads the thumbnail cleanly.
    const Version dng = versionOfFile(QStringLiteral("DCIM/DSC_0003.dng"));
    ASSERT_TRUE(dng);
    ASSERT_EQ(wait(dng), 0);
    EXPECT_EQ(storedOption(dng, QStringLiteral("hasSettings")), QStringLiteral("0"));
    ASSERT_EQ(write(dng), 0);
    const DecodedJpeg thumb = decodeJpeg(storedThumb(dng));
    ASSERT_TRUE(thumb.ok);
    EXPECT_EQ(thumb.warnings, 0);
    EXPECT_GT(thumb.width, 0);
    EXPECT_TRUE(QFileInfo::exists(previewFile(dng)) || QFileInfo::exists(m_library + QStringLiteral("/DCIM/.cache.noindex")));
}

} // namespace importtest
