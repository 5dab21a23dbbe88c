// The folder import end to end: cards (temporary folders of camera JPEGs,
// DNGs, buddy files, hidden files and subfolders) imported into a real
// catalog by the real job on the real task manager, read back from the
// catalog, the library folder and the images themselves.
#include "CameraTestSupport.h"
#include "MakerTestFiles.h"
#include "OwnSidecarSupport.h"
#include "TaskTestSupport.h"
#include "WriterFixture.h"

#include "catalog/tables/AssetDB.h"
#include "catalog/engine/BSqlQuery.h"
#include "catalog/joined/CatalogTables.h"
#include "catalog/engine/DbManager.h"
#include "catalog/tables/ImportJobTable.h"
#include "catalog/tables/ImportMasterTable.h"
#include "catalog/tables/ImportPreviewTable.h"
#include "core/base/BUuid.h"
#include "library/containers/ContainerAsset.h"
#include "catalog/joined/ContainerInfoTable.h"
#include "catalog/joined/ContainerTable.h"
#include "catalog/tables/IDTable.h"
#include "catalog/joined/PathTable.h"
#include "library/containers/DeportMaster.h"
#include "library/containers/FSCleanerAsset.h"
#include "library/base/FileWatcher.h"
#include "library/import/FolderImportAsset.h"
#include "library/import/ImportAssetScanner.h"
#include "library/import/ImportManager.h"
#include "library/base/ImportSettings.h"
#include "library/import/ImportSummary.h"
#include "tasks/assets/AssetHub.h"
#include "common/TestSupport.h"
#include "library/import/NotifyQueueItems.h"
#include "library/output/Rename.h"
#include "library/versions/VersionAsset.h"
#include "library/import/ImportProblemMessage.h"
#include "core/state/Globals.h"
#include "tasks/store/AssetManager.h"
#include "tasks/memory/MemoryManager.h"
#include "tasks/store/PathAllocator.h"
#include "tasks/threads/ResourceManager.h"
#include "tasks/threads/TMMangler.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSqlError>
#include <QMessageLogContext>
#include <QMutex>
#include <QStorageInfo>
#include <QTemporaryDir>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>
#include <random>
#include <thread>
#include <utility>

#include <fcntl.h>
#include <sys/mount.h>
#include <tiffio.h>
#include <unistd.h>

using namespace writertest;

namespace importtest {

// Answers problem questions from a list (Abort once it runs out) and
// records what it was asked and told.
class RecordingPrompt : public UserPrompt
{
public:
    void inform(Severity, const QString& title, const QString& text) override { told.append(title + ": " + text); }
    bool confirm(const QString&, const QString&) override { return false; }
    bool chooseFolders(QString&, QString&) override { return false; }
    FileAnswer abortRetryIgnore(const QString& title, const QString& text) override
    {
        asked.append(title + "|" + text);
        return answers.isEmpty() ? Abort : answers.takeFirst();
    }
    QList<FileAnswer> answers;
    QStringList asked;
    QStringList told;
};

const QString kRootFolder = QStringLiteral("__CATALOG_ROOT__/assets");

class ImportTest : public WriterFixture
{
protected:
    void SetUp() override
    {
        WriterFixture::SetUp();
        openRootDatabase();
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
    // Runs a job to its end on the task manager; its completion code, read
    // from its list as the program hears it. Not by blocking on the job: a
    // job that ended counts as valid whatever its code, and a waiter woken
    // by one of its batches (queued again with code 0) that looks only after
    // the job ended would take it for a success.
    int runJob(const QUuid& uid, AssetPtr<FolderImportAsset>* kept = nullptr) { return runToEnd(uid, kept, false); }
    int import(const ImportSettings& settings) { return runJob(addJob(settings)); }
    // The same while the test thread keeps delivering notifications (the
    // problem question is answered there).
    int runJobPumping(const QUuid& uid, AssetPtr<FolderImportAsset>* kept = nullptr)
    {
        return runToEnd(uid, kept, true);
    }
    int runToEnd(const QUuid& uid, AssetPtr<FolderImportAsset>* kept, bool pumping)
    {
        AssetPtr<FolderImportAsset> job(new FolderImportAsset(uid));
        if (kept)
            *kept = job;
        job->waitRedispatch()->unlock();
        QElapsedTimer clock;
        clock.start();
        while (!(job->valid() && !job->isQueued())) {
            if (clock.elapsed() > 60000) {
                ADD_FAILURE() << "the import job did not end";
                return -1;
            }
            if (pumping)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            else
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        tasktest::drainNotifications();
        return job->waitList()->error();
    }
    QList<ImportMasterTable::ImportMaster> rowsOf(const QUuid& uid, ImportMasterTable::State state)
    {
        return CatalogTables::instance().importMasterTable().getMasters(uid, state, 0);
    }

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
        if (query.exec() && query.next())
            return query.value(0).toString();
        query.prepare(QStringLiteral("SELECT value FROM settingsDb.NewSettingsMulti WHERE settingsID = ? AND "
                                     "layer = 0 AND name = ? ORDER BY value"));
        query.addBindValue(qint64(v->versionRow().settingID.row()));
        query.addBindValue(name);
        QStringList values;
        if (query.exec()) {
            while (query.next())
                values.append(query.value(0).toString());
        }
        return values.isEmpty() ? QStringLiteral("<none>") : values.join(QLatin1Char('|'));
    }

    QString m_card;
    QString m_library;
};

TEST_F(ImportTest, ACardOfJpegsAndDngsCopiesIntoTheLibraryWithAFirstVersionEach)
{
    card(QStringLiteral("IMG_0001.JPG"), sampleBytes(QStringLiteral("has-lens-info.jpg")));
    card(QStringLiteral("IMG_0002.jpg"), cameratest::makeJpeg(96, 64));
    card(QStringLiteral("DSC_0003.dng"), pictureDng(64, 48));
    card(QStringLiteral("DSC_0004.NEF"), makerfiles::build(makerfiles::Kind::NikonNef).bytes);
    card(QStringLiteral(".hidden.jpg"), cameratest::makeJpeg(32, 32));
    card(QStringLiteral("notes.txt"), "not an image");
    card(QStringLiteral("IMG_0001.JPG.xmp"), "<x:xmpmeta xmlns:x='adobe:ns:meta/'/>");

    ASSERT_EQ(import(copySettings()), 0);

    EXPECT_EQ(libraryFiles(), (QStringList{"DCIM/DSC_0003.dng", "DCIM/DSC_0004.NEF", "DCIM/IMG_0001.JPG",
                                           "DCIM/IMG_0001.JPG.xmp", "DCIM/IMG_0002.jpg"}));
    EXPECT_EQ(liveCount(QStringLiteral("Master")), 4);
    EXPECT_EQ(liveCount(QStringLiteral("Version")), 4);
    EXPECT_EQ(entriesIn(kRootFolder + QStringLiteral("/DCIM")),
              (QStringList{"DSC_0003.dng", "DSC_0004.NEF", "IMG_0001.JPG", "IMG_0002.jpg"}));
    // Each master records the reader that read it.
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from Master where remove = 0 and camera = ''")), 0);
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

TEST_F(ImportTest, BuddyFilesTravelWithTheImageAndFollowItsCollisionName)
{
    card(QStringLiteral("IMG_1.JPG"), cameratest::makeJpeg(64, 48));
    for (const QString& buddy : {QStringLiteral("IMG_1.JPG.xmp"), QStringLiteral("IMG_1.xmp"), QStringLiteral("IMG_1.thm"),
                                 QStringLiteral("IMG_1.wav"), QStringLiteral("IMG_1.JPG.tqx")})
        card(buddy, buddy.toUtf8());
    card(QStringLiteral("IMG_1.tqx"), "legacy");
    ASSERT_EQ(import(copySettings()), 0);
    const QStringList once{"DCIM/IMG_1.JPG", "DCIM/IMG_1.JPG.xmp", "DCIM/IMG_1.thm", "DCIM/IMG_1.tqx",
                           "DCIM/IMG_1.wav", "DCIM/IMG_1.xmp"};
    EXPECT_EQ(libraryFiles(), once);

    // The same names from another card: the image and every buddy take the
    // image's numbered name, and the image is read under it.
    QDir(m_card).removeRecursively();
    QDir().mkpath(m_card);
    card(QStringLiteral("IMG_1.JPG"), cameratest::makeJpeg(80, 60));
    card(QStringLiteral("IMG_1.xmp"), "std");
    card(QStringLiteral("IMG_1.wav"), "sound");
    ASSERT_EQ(import(copySettings()), 0);
    QStringList twice = once + QStringList{"DCIM/IMG_1_1.JPG", "DCIM/IMG_1_1.wav", "DCIM/IMG_1_1.xmp"};
    twice.sort();
    EXPECT_EQ(libraryFiles(), twice);
    EXPECT_EQ(entriesIn(kRootFolder + QStringLiteral("/DCIM")), (QStringList{"IMG_1.JPG", "IMG_1_1.JPG"}));
    const Version renamed = versionOfFile(QStringLiteral("DCIM/IMG_1_1.JPG"));
    ASSERT_TRUE(renamed);
    EXPECT_EQ(wait(renamed), 0);
}

TEST_F(ImportTest, ASecondImportOfTheSameFilesAddsNothing)
{
    card(QStringLiteral("a.jpg"), cameratest::makeJpeg(64, 48));
    card(QStringLiteral("b.jpg"), cameratest::makeJpeg(48, 64));
    ImportSettings inPlace = copySettings();
    inPlace.MoveCopy = 2;
    const QUuid first = addJob(inPlace);
    ASSERT_EQ(runJob(first), 0);
    EXPECT_EQ(liveCount(QStringLiteral("Version")), 2);
    EXPECT_TRUE(libraryFiles().isEmpty()) << "in place: nothing is copied";
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from Master where reference = 1")), 2);
    // The mirror folder stands for the card's own folder.
    PathTableItem mirror;
    PathTableItem own;
    ASSERT_TRUE(CatalogTables::instance().pathTable().doesPathExist(mirror, m_catalog, BString(kRootFolder + m_card)));
    ASSERT_TRUE(CatalogTables::instance().pathTable().doesPathExist(own, m_catalog, BString(m_card)));
    EXPECT_EQ(scalar(QStringLiteral("select reference from ContainerInfo where pathID = %1").arg(mirror.id.row())),
              qint64(own.id.row()));
    EXPECT_EQ(rowsOf(first, ImportMasterTable::Imported).size(), 2);

    const QUuid second = addJob(inPlace);
    ASSERT_EQ(runJob(second), 0);
    EXPECT_EQ(liveCount(QStringLiteral("Version")), 2);
    EXPECT_EQ(liveCount(QStringLiteral("Master")), 2);
    const QList<ImportMasterTable::ImportMaster> rows = rowsOf(second, ImportMasterTable::Imported);
    ASSERT_EQ(rows.size(), 2);
    EXPECT_NE(rows.first().id, 0u);
}

TEST_F(ImportTest, AFlatImportIntoTheRootGoesToFlatImportAndSubfoldersNeedRecurse)
{
    card(QStringLiteral("top.jpg"), cameratest::makeJpeg(64, 48));
    card(QStringLiteral("sub/deep.jpg"), cameratest::makeJpeg(64, 48));
    ImportSettings flat = copySettings();
    flat.Organize = 1;
    ASSERT_EQ(import(flat), 0);
    EXPECT_EQ(libraryFiles(), QStringList{"Flat Import/top.jpg"});

    ImportSettings deep = copySettings();
    deep.Recurse = true;
    ASSERT_EQ(import(deep), 0);
    EXPECT_EQ(libraryFiles(), (QStringList{"DCIM/sub/deep.jpg", "DCIM/top.jpg", "Flat Import/top.jpg"}));
}

TEST_F(ImportTest, ImagesTheProgramRefusesLeaveNoTrace)
{
    card(QStringLiteral("ok.jpg"), cameratest::makeJpeg(64, 48));
    card(QStringLiteral("tiny.jpg"), cameratest::makeJpeg(4, 4));
    card(QStringLiteral("broken.jpg"), QByteArray("\xFF\xD8\xFF\xE0 not really", 16));
    const QUuid uid = addJob(copySettings());
    ASSERT_EQ(runJob(uid), 0);
    EXPECT_EQ(liveCount(QStringLiteral("Version")), 1);
    EXPECT_EQ(entriesIn(kRootFolder + QStringLiteral("/DCIM")), QStringList{"ok.jpg"});
    EXPECT_EQ(liveCount(QStringLiteral("Master")), 1);
    EXPECT_EQ(libraryFiles(), QStringList{"DCIM/ok.jpg"}) << "no copy is left of a refused image";
    EXPECT_TRUE(rowsOf(uid, ImportMasterTable::Found).isEmpty());
}

TEST_F(ImportTest, TheFirstVersionTakesOrientationWhiteBalanceAndTheImportKeywords)
{
    struct Case { const char* name; int orientation; const char* autorotate; };
    const Case cases[] = {{"o3.jpg", 3, "2"}, {"o6.jpg", 6, "3"}, {"o8.jpg", 8, "1"}, {"o1.jpg", 1, "0"}, {"none.jpg", 0, "0"}};
    for (const Case& c : cases) {
        const QString path = card(QLatin1String(c.name), cameratest::makeJpeg(64, 48));
        if (c.orientation) {
            ASSERT_EQ(QProcess::execute(QStringLiteral("exiftool"),
                                        {QStringLiteral("-q"), QStringLiteral("-overwrite_original"),
                                         QStringLiteral("-Orientation#=%1").arg(c.orientation),
                                         QStringLiteral("-Keywords=own"), path}),
                      0);
        }
    }
    ImportSettings settings = copySettings();
    settings.KeywordList = QStringLiteral(" trip ;  day one , family ");
    ASSERT_EQ(import(settings), 0);
    for (const Case& c : cases) {
        const Version v = versionOfFile(QStringLiteral("DCIM/") + QLatin1String(c.name));
        ASSERT_TRUE(v) << c.name;
        EXPECT_EQ(storedOption(v, QStringLiteral("autorotate")), QLatin1String(c.autorotate)) << c.name;
        // The file's own keyword and the import's, normalised (stored one
        // row each).
        EXPECT_EQ(storedOption(v, QStringLiteral("keywordlist")),
                  c.orientation ? QStringLiteral("family|own|trip;day one") : QStringLiteral("family|trip;day one"))
            << c.name;
    }
}

// A transfer that fails a given number of times, then works.
struct FailingTransfer
{
    int failures = 0;
    int calls = 0;
    bool operator()(const QString& source, const QString& destination, bool move, QString& finalPath,
                    const std::function<bool()>& cancelled)
    {
        ++calls;
        if (failures > 0) {
            --failures;
            return false;
        }
        return FolderImportAsset::transferFile(source, destination, move, finalPath, cancelled);
    }
};

TEST_F(ImportTest, AFailedCopyAsksRetryIgnoreOrAbort)
{
    struct Case {
        const char* name;
        int failures;
        QList<UserPrompt::FileAnswer> answers;
        int asked;
        QStringList library;
        int error;
    };
    const Case cases[] = {
        {"retry twice", 2, {UserPrompt::Retry, UserPrompt::Retry}, 2, {"DCIM/a.jpg", "DCIM/b.jpg"}, 0},
        {"ignore", 1, {UserPrompt::Ignore}, 1, {"DCIM/b.jpg"}, 0},
        {"abort", 1, {UserPrompt::Abort}, 1, {}, FolderImportAsset::Cancelled},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(m_library + QStringLiteral("/DCIM")).removeRecursively();
        card(QStringLiteral("a.jpg"), cameratest::makeJpeg(64, 48));
        card(QStringLiteral("b.jpg"), cameratest::makeJpeg(48, 64));
        RecordingPrompt prompt;
        prompt.answers = c.answers;
        UserPrompt::install(&prompt);
        auto transfer = std::make_shared<FailingTransfer>();
        transfer->failures = c.failures;
        FolderImportAsset::installTransfer([transfer](const QString& s, const QString& d, bool m, QString& f,
                                                      const std::function<bool()>& x) { return (*transfer)(s, d, m, f, x); });
        const QUuid uid = addJob(copySettings());
        EXPECT_EQ(runJobPumping(uid), c.error);
        FolderImportAsset::installTransfer(nullptr);
        UserPrompt::install(nullptr);
        EXPECT_EQ(prompt.asked.size(), c.asked);
        if (!prompt.asked.isEmpty()) {
            EXPECT_EQ(prompt.asked.first(), QStringLiteral("Importing folder: |Unable to copy file to Library.\na.jpg"));
        }
        EXPECT_EQ(libraryFiles(), c.library);
        if (c.error) {
            // Abort stopped the job: the file waits, unimported, for a later run.
            EXPECT_EQ(rowsOf(uid, ImportMasterTable::Found).size(), 2);
        }
    }
}

// A task on the gui resource, whose worker may never block.
class QuestionTask : public Asset
{
public:
    QuestionTask() : Asset(BaseAssetPtr(), Asset::s_allocator) {}
    TMResource* resource() const override { return ResourceManager::gui(); }
    bool valid() override { return answer != 0; }
    TMReturnStatus run() override
    {
        ImportProblemMessage message(this);
        message.m_title = QStringLiteral("t");
        message.m_text = QStringLiteral("x");
        answer = message.exec();
        waitList()->lock();
        return TMReturnStatus(TMReturnStatus::Done, waitList());
    }
    std::atomic<int> answer{0};
};

TEST_F(ImportTest, AWorkerThatCannotWaitGetsAbortAndNoLateBox)
{
    RecordingPrompt prompt;
    prompt.answers = {UserPrompt::Retry};
    UserPrompt::install(&prompt);
    AssetPtr<QuestionTask> task(new QuestionTask);
    task->waitRedispatch()->unlock();
    TMMangler::instance()->processTasks(ResourceManager::gui(), 1000);
    tasktest::drainNotifications();
    UserPrompt::install(nullptr);
    EXPECT_EQ(task->answer.load(), int(UserPrompt::Abort));
    EXPECT_TRUE(prompt.asked.isEmpty());
}

TEST_F(ImportTest, CancelAtAnyMomentLeavesEveryImageCompleteOrAbsent)
{
    std::mt19937 random(20261219);
    for (int round = 0; round < 8; ++round) {
        SCOPED_TRACE(round);
        const QString folder = QStringLiteral("R%1").arg(round);
        m_card = m_dir.filePath(folder);
        QDir().mkpath(m_card);
        const int files = 6;
        for (int i = 0; i < files; ++i)
            card(QStringLiteral("c%1.jpg").arg(i), cameratest::makeJpeg(64 + i, 48));
        const int cancelAt = int(random() % (files + 1));
        const bool insideCopy = random() % 2 == 0;
        std::atomic<int> calls{0};
        std::atomic<FolderImportAsset*> running{nullptr};
        FolderImportAsset::installTransfer([&](const QString& s, const QString& d, bool m, QString& f,
                                               const std::function<bool()>& cancelled) {
            if (calls.fetch_add(1) == cancelAt && running.load()) {
                running.load()->setCancel();
                if (!insideCopy)
                    return FolderImportAsset::transferFile(s, d, m, f, {});
            }
            return FolderImportAsset::transferFile(s, d, m, f, cancelled);
        });
        const QUuid uid = addJob(copySettings());
        AssetPtr<FolderImportAsset> job(new FolderImportAsset(uid));
        running.store(job.get());
        ASSERT_EQ(wait(job), 0);
        tasktest::drainNotifications();
        FolderImportAsset::installTransfer(nullptr);

        QStringList present;
        for (const QString& file : libraryFiles()) {
            if (file.startsWith(folder + QLatin1Char('/')))
                present.append(QFileInfo(file).fileName());
        }
        // Complete: a file, its master and version, its folder entry...
        for (const QString& name : present) {
            EXPECT_FALSE(name.startsWith(QLatin1Char('.'))) << "a temporary is left: " << name.toStdString();
            EXPECT_TRUE(versionOfFile(folder + QLatin1Char('/') + name)) << name.toStdString();
        }
        // ... or absent: no entry without its file.
        EXPECT_EQ(entriesIn(kRootFolder + QLatin1Char('/') + folder), present);
        EXPECT_EQ(present.size(), qMin(files, insideCopy ? cancelAt : cancelAt + 1));
        EXPECT_TRUE(job->isCancelled() || cancelAt == files);
    }
}

TEST_F(ImportTest, TheCleanerDeletesTheRowsOfFilesGoneButNotOfAnOfflineFolder)
{
    for (const char* name : {"keep.jpg", "gone.jpg", "also.jpg"})
        card(QLatin1String(name), cameratest::makeJpeg(64, 48));
    ImportSettings inPlace = copySettings();
    inPlace.MoveCopy = 2;
    ASSERT_EQ(import(inPlace), 0);
    ASSERT_EQ(liveCount(QStringLiteral("Version")), 3);
    const QString mirror = kRootFolder + m_card;
    ASSERT_EQ(entriesIn(mirror).size(), 3);
    PathTableItem node;
    ASSERT_TRUE(CatalogTables::instance().pathTable().doesPathExist(node, m_catalog, BString(mirror)));
    const AssetPtr<ContainerAsset> folder(AssetManager::instance()->ioManager()->getAsset(BString(), "container", node.id));
    ASSERT_TRUE(folder);
    ASSERT_EQ(wait(folder), 0);
    auto clean = [&] {
        const BaseAssetPtr cleaner(new FSCleanerAsset(folder->id()));
        return wait(cleaner);
    };
    auto rows = [&](const QString& table) { return scalar(QStringLiteral("select count(*) from %1").arg(table)); };

    // Everything there: nothing changes.
    EXPECT_EQ(clean(), 0);
    EXPECT_EQ(rows(QStringLiteral("Version")), 3);

    // One file deleted: its master, version, settings, entry and browse
    // rows go for good; the others stay.
    const qint64 settingsBefore = scalar(QStringLiteral("select count(distinct settingsID) from settingsDb.NewSettings"));
    ASSERT_TRUE(QFile::remove(m_card + QStringLiteral("/gone.jpg")));
    EXPECT_EQ(clean(), 0);
    EXPECT_EQ(rows(QStringLiteral("Version")), 2);
    EXPECT_EQ(rows(QStringLiteral("Master")), 2);
    EXPECT_EQ(rows(QStringLiteral("MasterFile")), 2);
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from Container where type = 2")), 2);
    EXPECT_EQ(scalar(QStringLiteral("select count(distinct settingsID) from settingsDb.NewSettings")), settingsBefore - 2);
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from metaDb.Browse where childID not in (select id from Version)")), 0);

    // The card pulled (folder gone), then an empty mount point: offline,
    // nothing is deleted.
    const QString away = m_card + QStringLiteral("-away");
    ASSERT_TRUE(QDir().rename(m_card, away));
    EXPECT_EQ(clean(), 0);
    EXPECT_EQ(rows(QStringLiteral("Version")), 2);
    ASSERT_TRUE(QDir().mkpath(m_card));
    EXPECT_EQ(clean(), 0);
    EXPECT_EQ(rows(QStringLiteral("Version")), 2);
}

// Runs the scanner's steps on the test thread: the rows after each step.
QList<int> scanSteps(ImportAssetScanner& scanner, const QUuid& job, int limit = 20)
{
    QList<int> counts;
    for (int i = 0; i < limit && !scanner.valid(); ++i) {
        const TMReturnStatus status = scanner.run();
        if (status.list)
            status.list->unlock();
        if (status.status == TMReturnStatus::Wait) {
            // The path node it waits for: loaded by the test before.
            ADD_FAILURE() << "the scanner waits";
            break;
        }
        counts.append(CatalogTables::instance().importMasterTable().getMasters(job, ImportMasterTable::Found, 0).size());
    }
    return counts;
}

TEST_F(ImportTest, TheScannerListsImagesAHundredAStepAndMarksTheJobScanned)
{
    const QByteArray jpeg = cameratest::makeJpeg(16, 16);
    for (int i = 0; i < 250; ++i)
        card(QStringLiteral("p%1.jpg").arg(i, 3, 10, QLatin1Char('0')), jpeg);
    for (const char* name : {"p000.jpg.xmp", "p000.xmp", "p000.XMP", "p000.jpg.tqx", ".hidden.jpg", "notes.txt", "sub/deep.jpg"})
        card(QLatin1String(name), jpeg);
    auto* paths = dynamic_cast<PathAllocator*>(MemoryManager::instance()->getAllocatorByName("Path"));
    const BaseAssetPtr folder = paths->findAsset(BString(m_card), m_catalog);
    ASSERT_TRUE(folder);
    ASSERT_EQ(wait(folder), 0);
    const ImportSettings settings = copySettings();
    const QUuid uid = addJob(settings);
    ImportAssetScanner scanner(uid, folder->id(), settings, BaseAssetPtr());
    EXPECT_EQ(scanSteps(scanner, uid), (QList<int>{100, 200, 250}));
    EXPECT_TRUE(scanner.valid());
    EXPECT_EQ(CatalogTables::instance().importJobTable().job(uid).state, 1);
}

TEST_F(ImportTest, TheScannerFollowsTheFilterTheFileTypePreferenceAndRecurse)
{
    const QByteArray jpeg = cameratest::makeJpeg(16, 16);
    for (const char* name : {"a.JPG", "b.jpg", "c.jpeg", "d.dng", "sub/e.jpg"})
        card(QLatin1String(name), jpeg);
    auto* paths = dynamic_cast<PathAllocator*>(MemoryManager::instance()->getAllocatorByName("Path"));
    const BaseAssetPtr folder = paths->findAsset(BString(m_card), m_catalog);
    ASSERT_EQ(wait(folder), 0);
    struct Case { const char* name; int fileType; QStringList filter; bool recurse; QStringList listed; };
    const Case cases[] = {
        {"all", 0, {}, false, {"a.JPG", "b.jpg", "c.jpeg", "d.dng"}},
        {"no JPG", 1, {}, false, {"c.jpeg", "d.dng"}},
        {"one name", 0, {"b.jpg"}, false, {"b.jpg"}},
        // Name filters ignore letter case.
        {"recurse", 0, {"*.jpg"}, true, {"a.JPG", "b.jpg", "e.jpg"}},
    };
    const int savedType = globals->fileType;
    for (const Case& c : cases) {
        globals->fileType = c.fileType;
        ImportSettings settings = copySettings();
        settings.FolderFilter = c.filter;
        settings.Recurse = c.recurse;
        const QUuid uid = addJob(settings);
        ImportAssetScanner scanner(uid, folder->id(), settings, BaseAssetPtr());
        scanSteps(scanner, uid);
        QStringList listed;
        for (const auto& row : rowsOf(uid, ImportMasterTable::Found))
            listed.append(QFileInfo(row.path.toQString()).fileName());
        listed.sort();
        EXPECT_EQ(listed, c.listed) << c.name;
    }
    globals->fileType = savedType;
}

TEST_F(ImportTest, ACardPulledMidImportStopsTheJobWithAnError)
{
    for (int i = 0; i < 25; ++i)
        card(QStringLiteral("f%1.jpg").arg(i, 2, 10, QLatin1Char('0')), cameratest::makeJpeg(32, 32));
    const QString away = m_card + QStringLiteral("-pulled");
    std::atomic<int> calls{0};
    FolderImportAsset::installTransfer([&](const QString& s, const QString& d, bool m, QString& f,
                                           const std::function<bool()>& cancelled) {
        const bool ok = FolderImportAsset::transferFile(s, d, m, f, cancelled);
        if (calls.fetch_add(1) == 11)
            QDir().rename(m_card, away);
        return ok;
    });
    const QUuid uid = addJob(copySettings());
    EXPECT_EQ(runJob(uid), int(FolderImportAsset::SourceGone));
    FolderImportAsset::installTransfer(nullptr);
    // The files imported so far are complete; the rest wait, still listed.
    const QStringList entries = entriesIn(kRootFolder + QStringLiteral("/DCIM"));
    EXPECT_EQ(entries.size(), 12);
    EXPECT_EQ(liveCount(QStringLiteral("Version")), 12);
    EXPECT_EQ(rowsOf(uid, ImportMasterTable::Found).size(), 13);
}

class ImportManagerTest : public ImportTest
{
protected:
    void TearDown() override
    {
        ImportJobTable::setJobAddedHook(nullptr);
        FileWatcher::installImportItems(nullptr);
        UserPrompt::install(nullptr);
        ImportTest::TearDown();
    }
    ImportManager* manager() { return ImportManager::instance(); }
    QUuid addJobRow(const ImportSettings& settings, bool tmp)
    {
        ImportJobTable::ImportJob job;
        job.db = DbManager::instance()->guidOf(m_catalog);
        job.tmp = tmp;
        job.data = BString(settings.toString());
        const QUuid uid = BUuid::createUuid();
        CatalogTables::instance().importJobTable().createJob(job, uid);
        return uid;
    }
    bool rowGone(const QUuid& uid) { return CatalogTables::instance().importJobTable().job(uid).uid.isNull(); }
};

TEST_F(ImportManagerTest, AJobWrittenToTheTableRunsAndItsRowsGoWhenItEnds)
{
    card(QStringLiteral("m.jpg"), cameratest::makeJpeg(64, 48));
    manager()->init();
    QList<QPair<QUuid, int>> finished;
    const auto connection = QObject::connect(manager(), &ImportManager::jobFinished,
                                             [&](QUuid uid, int error) { finished.append(qMakePair(uid, error)); });
    const QUuid uid = addJobRow(copySettings(), false);
    ASSERT_TRUE(tasktest::waitUntil([&] { return !finished.isEmpty(); }, 30000));
    EXPECT_EQ(finished.first(), qMakePair(uid, 0));
    EXPECT_TRUE(rowGone(uid));
    EXPECT_TRUE(CatalogTables::instance().importMasterTable().getMasters(uid, ImportMasterTable::Imported, 0).isEmpty());
    EXPECT_EQ(liveCount(QStringLiteral("Version")), 1);
    EXPECT_EQ(manager()->runningJobs(), 0);
    // A wake-up with nothing new starts nothing.
    manager()->jobAdded();
    tasktest::drainNotifications();
    QCoreApplication::processEvents();
    EXPECT_EQ(manager()->runningJobs(), 0);
    QObject::disconnect(connection);
}

TEST_F(ImportManagerTest, AJobThatFailsIsToldToTheUserAndRemovedLikeAFinishedOne)
{
    RecordingPrompt prompt;
    UserPrompt::install(&prompt);
    ImportSettings broken = copySettings();
    broken.LibraryID = 987654;
    int ended = 0;
    const auto connection = QObject::connect(manager(), &ImportManager::jobFinished, [&](QUuid, int) { ++ended; });
    const QUuid uid = addJobRow(broken, false);
    manager()->doJobAdded();
    ASSERT_TRUE(tasktest::waitUntil([&] { return ended == 1; }, 30000));
    EXPECT_TRUE(rowGone(uid));
    ASSERT_EQ(prompt.told.size(), 1);
    EXPECT_TRUE(prompt.told.first().contains(QStringLiteral("error 404"))) << prompt.told.first().toStdString();
    // Cancelling a job that does not run changes nothing.
    manager()->cancelJob(uid);
    manager()->cancelJob(BUuid::createUuid());
    QObject::disconnect(connection);
}

TEST_F(ImportManagerTest, ACancelledJobSaysSoAboveItsCounts)
{
    for (int i = 0; i < 40; ++i)
        card(QStringLiteral("c%1.jpg").arg(i), cameratest::makeJpeg(64, 48));
    RecordingPrompt prompt;
    UserPrompt::install(&prompt);
    int ended = 0;
    const auto connection = QObject::connect(manager(), &ImportManager::jobFinished, [&](QUuid, int) { ++ended; });
    const QUuid uid = addJobRow(copySettings(), false);
    manager()->doJobAdded();
    manager()->cancelJob(uid);
    ASSERT_TRUE(tasktest::waitUntil([&] { return ended == 1; }, 30000));
    QObject::disconnect(connection);
    ASSERT_EQ(prompt.told.size(), 1);
    const QString told = prompt.told.first();
    EXPECT_TRUE(told.contains(QStringLiteral("was cancelled; the files it did not import yet stay where they are")))
        << told.toStdString();
    EXPECT_LT(liveCount(QStringLiteral("Version")), 40);
}

TEST_F(ImportManagerTest, AtMostTwoBrowseJobsRunAndTheTopJobGoesFirst)
{
    card(QStringLiteral("b.jpg"), cameratest::makeJpeg(64, 48));
    QList<QUuid> jobs;
    for (int i = 0; i < 3; ++i)
        jobs.append(addJobRow(copySettings(), true));
    const QUuid top = addJobRow(copySettings(), false);
    manager()->setTopJob(top);
    // A browse job that ends wakes the manager for the one still waiting.
    manager()->init();
    int ended = 0;
    const auto connection = QObject::connect(manager(), &ImportManager::jobFinished, [&](QUuid, int) { ++ended; });
    manager()->doJobAdded();
    EXPECT_EQ(manager()->runningJobs(), 3) << "two browse jobs and the import";
    EXPECT_TRUE(manager()->job(jobs.at(0)));
    EXPECT_TRUE(manager()->job(jobs.at(1)));
    EXPECT_FALSE(manager()->job(jobs.at(2)));
    const AssetPtr<FolderImportAsset> topJob = manager()->job(top);
    ASSERT_TRUE(topJob);
    EXPECT_EQ(manager()->priority(topJob.get()), ImportManager::kBasePriority + ImportManager::kTopJobOffset);
    EXPECT_EQ(manager()->priority(manager()->job(jobs.at(0)).get()), ImportManager::kBasePriority);
    ASSERT_TRUE(tasktest::waitUntil([&] { return ended == 4; }, 60000)) << ended;
    for (const QUuid& uid : jobs)
        EXPECT_TRUE(rowGone(uid));
    manager()->setTopJob(QUuid());
    QObject::disconnect(connection);
}

// What a file template needs: a cache catalog of the test's own, through
// whose masters the card files are read, and the renamer; both are put back,
// and the catalog unmounted, when the scope ends, passed or not.
struct TemplateNaming
{
    explicit TemplateNaming(const QTemporaryDir& dir)
        : cacheFolder(dir.filePath(QStringLiteral("cache"))), renamer(dir.filePath(QStringLiteral("sequences.txt")))
    {
        QDir().mkpath(cacheFolder);
        cache = DbManager::instance()->registerCatalog("cache", "cache", BUuid::createUuid(), BString(cacheFolder), false);
        ready = AssetDB::initializeDb(cache, DbManager::instance()->spec(cache));
        savedCache = std::exchange(DbManager::s_tmpDb, cache);
        savedRenamer = std::exchange(globals->renamer, &renamer);
    }
    ~TemplateNaming()
    {
        globals->renamer = savedRenamer;
        DbManager::s_tmpDb = savedCache;
        DbManager::instance()->unmount(cache);
    }
    TemplateNaming(const TemplateNaming&) = delete;
    TemplateNaming& operator=(const TemplateNaming&) = delete;

    const QString cacheFolder;
    Rename renamer;
    DbIndex cache;
    DbIndex savedCache;
    Rename* savedRenamer = nullptr;
    bool ready = false;
};

TEST_F(ImportTest, TemplateNamesFromHostileMetadataStayInsideTheLibrary)
{
    const TemplateNaming naming(m_dir);
    ASSERT_TRUE(naming.ready);
    const QString outside = m_dir.filePath(QStringLiteral("outside"));
    QDir().mkpath(outside);
    QDir().mkpath(m_library);
    ASSERT_TRUE(QFile::link(outside, m_library + QStringLiteral("/planted")));

    struct Case { const char* file; QStringList tags; };
    const Case cases[] = {
        {"up.jpg", {"-Make=../../x", "-Model=a/b", "-XMP-photoshop:City=.."}},
        {"link.jpg", {"-Make=Canon", "-Model=planted", "-XMP-photoshop:City=planted"}},
        {"plain.jpg", {"-Make=Nikon", "-Model=D1", "-XMP-photoshop:City=Rome"}},
    };
    for (const Case& c : cases) {
        const QString path = card(QLatin1String(c.file), cameratest::makeJpeg(64, 48));
        QStringList arguments{QStringLiteral("-q"), QStringLiteral("-overwrite_original")};
        for (const QString& tag : c.tags)
            arguments.append(tag);
        arguments.append(path);
        ASSERT_EQ(QProcess::execute(QStringLiteral("exiftool"), arguments), 0) << c.file;
    }
    ImportSettings settings = copySettings();
    settings.RenameOn = true;
    settings.FileTemplate = QStringLiteral("[make]_[model]");
    settings.Organize = 2;
    settings.FolderTemplate = QStringLiteral("[city]/[make]");
    const QUuid uid = addJob(settings);
    AssetPtr<FolderImportAsset> job;
    ASSERT_EQ(runJob(uid, &job), 0);

    // Every file lies below the library folder, none went through the link.
    EXPECT_TRUE(QDir(outside).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty());
    QDirIterator it(m_dir.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    const QString root = QFileInfo(m_library).canonicalFilePath() + QLatin1Char('/');
    QStringList imported;
    while (it.hasNext()) {
        const QString file = QFileInfo(it.next()).canonicalFilePath();
        if (file.endsWith(QLatin1String(".jpg")) && !file.startsWith(m_card) && !file.contains(QLatin1String(".cache.noindex")))
            imported.append(file);
    }
    for (const QString& file : imported)
        EXPECT_TRUE(file.startsWith(root)) << file.toStdString();
    EXPECT_EQ(liveCount(QStringLiteral("Version")), qint64(imported.size())) << imported.join(QLatin1Char(' ')).toStdString();
    EXPECT_TRUE(QFileInfo::exists(m_library + QStringLiteral("/Rome/Nikon/Nikon_D1.jpg"))) << imported.join(' ').toStdString();
    EXPECT_TRUE(rowsOf(uid, ImportMasterTable::Found).isEmpty()) << "a refused name removes its row";
    // Each card file came in or is named in the summary.
    const int refused = job->summary().entries(ImportSummary::RefusedName).size();
    EXPECT_EQ(job->summary().imported(), imported.size());
    EXPECT_EQ(refused + imported.size(), int(std::size(cases))) << job->summary().text().toStdString();

}

// A file template reads each card file through a master of the cache
// catalog, whose row goes again once the name is made. Imported twice, the
// second reading meets the first one's master with its row gone: it reads
// the file afresh and leaves no live row behind either.
TEST_F(ImportTest, NamingByTemplateLeavesNoLiveRowInTheCacheCatalog)
{
    const TemplateNaming naming(m_dir);
    ASSERT_TRUE(naming.ready);
    const DbIndex cache = naming.cache;
    card(QStringLiteral("named.jpg"), cameratest::makeJpeg(64, 48));
    ImportSettings settings = copySettings();
    settings.RenameOn = true;
    settings.FileTemplate = QStringLiteral("copy_[filename]");
    const auto cacheRows = [&](const char* which) {
        BSqlQuery query(cache, false);
        EXPECT_TRUE(query.exec(QStringLiteral("SELECT count(*) FROM MasterFile WHERE %1").arg(QLatin1String(which))));
        return query.next() ? query.value(0).toLongLong() : -1;
    };
    for (int run = 1; run <= 2; ++run) {
        SCOPED_TRACE(run);
        ASSERT_EQ(runJob(addJob(settings)), 0);
        EXPECT_EQ(cacheRows("remove = 0"), 0);
        EXPECT_EQ(cacheRows("remove != 0"), run);
    }
}

TEST_F(ImportTest, AFileChangedSinceItsImportIsImportedAgainAsANewMaster)
{
    const QString path = card(QStringLiteral("edit.jpg"), cameratest::makeJpeg(64, 48));
    card(QStringLiteral("same.jpg"), cameratest::makeJpeg(48, 64));
    ImportSettings inPlace = copySettings();
    inPlace.MoveCopy = 2;
    ASSERT_EQ(import(inPlace), 0);
    ASSERT_EQ(liveCount(QStringLiteral("Version")), 2);
    const QString mirror = kRootFolder + m_card;
    ASSERT_EQ(entriesIn(mirror), (QStringList{"edit.jpg", "same.jpg"}));

    // Edited outside the program: a later date and other bytes.
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(cameratest::makeJpeg(96, 64));
    file.close();
    const QDateTime later = QDateTime::currentDateTimeUtc().addSecs(3600);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.setFileTime(later, QFileDevice::FileModificationTime));
    file.close();
    ASSERT_EQ(import(inPlace), 0);
    // The old master and version are marked removed, the file is in again.
    EXPECT_EQ(liveCount(QStringLiteral("Master")), 2);
    EXPECT_EQ(liveCount(QStringLiteral("Version")), 2);
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from Version where remove = 1")), 1);
    EXPECT_EQ(entriesIn(mirror), (QStringList{"edit.jpg", "same.jpg"}));
    EXPECT_EQ(scalar(QStringLiteral("select fileWidth from Master where remove = 0 order by id desc limit 1")), 96);
}

TEST_F(ImportTest, RemovingAMasterKeepsTheOtherVersionOfItsStackInTheFolder)
{
    card(QStringLiteral("one.jpg"), cameratest::makeJpeg(64, 48));
    card(QStringLiteral("two.jpg"), cameratest::makeJpeg(48, 64));
    ImportSettings inPlace = copySettings();
    inPlace.MoveCopy = 2;
    ASSERT_EQ(import(inPlace), 0);
    const QString mirror = kRootFolder + m_card;
    PathTableItem node;
    ASSERT_TRUE(CatalogTables::instance().pathTable().doesPathExist(node, m_catalog, BString(mirror)));
    const AssetPtr<ContainerAsset> folder(AssetManager::instance()->ioManager()->getAsset(BString(), "container", node.id));
    ASSERT_EQ(wait(folder), 0);

    // Stack the two versions, as the stack command leaves them.
    ContainerItem row;
    row.parentID = folder->id();
    ASSERT_TRUE(CatalogTables::instance().containerInfoTable().addItem(row, IDTable::ContainerType, m_catalog));
    ContainerChildItem stackEntry;
    stackEntry.childID = row.id;
    stackEntry.type = 4;
    stackEntry.isStack = true;
    QList<ContainerChildItem> entries{stackEntry};
    ASSERT_TRUE(folder->addChildren(entries, false, true));
    const AssetPtr<ContainerAsset> stack(AssetManager::instance()->getAsset(row.id, ""));
    ASSERT_EQ(wait(stack), 0);
    QList<ContainerChildItem> members;
    for (const ContainerChildItem& child : folder->members()) {
        if (child.type == 2)
            members.append(child);
    }
    ASSERT_EQ(members.size(), 2);
    ASSERT_TRUE(folder->removeChildrenRefs(members, true, false));
    for (ContainerChildItem& member : members) {
        ASSERT_TRUE(CatalogTables::instance().containerTable().removeHID(member.hid));
        member.hid = HID();
    }
    ASSERT_TRUE(stack->addChildren(members, false, false));

    const Version one = find(members.first().childID);
    ASSERT_TRUE(one);
    const Master master(one->imageMaster());
    ASSERT_TRUE(master);
    const QString keptName = members.last().name.toQString();
    deportMaster(master);

    // The other master's version is back in the folder, the stack is gone.
    QStringList types;
    for (const ContainerChildItem& child : folder->members())
        types.append(QStringLiteral("%1:%2").arg(child.type).arg(child.name.toQString()));
    EXPECT_EQ(types, QStringList{QStringLiteral("2:") + keptName});
    EXPECT_EQ(scalar(QStringLiteral("select remove from ContainerInfo where id = %1").arg(row.id.row())), 1);
    EXPECT_EQ(liveCount(QStringLiteral("Version")), 1);
    EXPECT_EQ(liveCount(QStringLiteral("Master")), 1);
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from Container where remove = 0 and type = 2")), 1);
}

TEST_F(ImportManagerTest, AnImageChangedOnDiskIsReadAgainInItsOwnFolder)
{
    card(QStringLiteral("w.jpg"), cameratest::makeJpeg(64, 48));
    const QUuid first = addJob(copySettings());
    ASSERT_EQ(runJob(first), 0);
    // Its row is the manager's to delete; this one ran without it.
    CatalogTables::instance().importJobTable().removeJob(CatalogTables::instance().importJobTable().job(first));
    const QString file = m_library + QStringLiteral("/DCIM/w.jpg");
    QFile bytes(file);
    ASSERT_TRUE(bytes.open(QIODevice::WriteOnly | QIODevice::Truncate));
    bytes.write(cameratest::makeJpeg(80, 40));
    bytes.close();
    ASSERT_TRUE(bytes.open(QIODevice::ReadWrite));
    ASSERT_TRUE(bytes.setFileTime(QDateTime::currentDateTimeUtc().addSecs(3600), QFileDevice::FileModificationTime));
    bytes.close();
    const qint64 pathsBefore = scalar(QStringLiteral("select count(*) from Paths"));

    manager()->init();
    int ended = 0;
    const auto connection = QObject::connect(manager(), &ImportManager::jobFinished, [&](QUuid, int) { ++ended; });
    FileWatcher::ImportItems items;
    items[m_catalog].insert(m_library + QStringLiteral("/DCIM"), qMakePair(HID(), QStringLiteral("w.jpg")));
    FileWatcher::instance()->importItems(items);
    ASSERT_TRUE(tasktest::waitUntil([&] { return ended == 1; }, 30000));
    EXPECT_EQ(liveCount(QStringLiteral("Version")), 1);
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from Version where remove = 1")), 1);
    EXPECT_EQ(scalar(QStringLiteral("select fileWidth from Master where remove = 0")), 80);
    EXPECT_EQ(entriesIn(kRootFolder + QStringLiteral("/DCIM")), QStringList{"w.jpg"});
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from Paths")), pathsBefore) << "no mirror folder is made";
    QObject::disconnect(connection);
}

// An image in the library whose file the folder watcher watches, with a
// version whose rating, keyword and exposure its own sidecar gave it; the
// import manager takes the watcher's change events, as in the program.
class WatchedFileTest : public ImportManagerTest
{
protected:
    void SetUp() override
    {
        ImportManagerTest::SetUp();
        card(QStringLiteral("w.jpg"), cameratest::makeJpeg(64, 48));
        sidecartest::SidecarItem item;
        item.name = QStringLiteral("edited");
        item.settings = sidecartest::exposureSettings(0.5);
        SettingsLayer* base = item.settings.layerByID(Settings::kBaseLayerId);
        ASSERT_TRUE(base->options->setInt(QStringLiteral("rating"), 0, 4));
        ASSERT_TRUE(base->options->setString(QStringLiteral("keywordlist"), 0, QStringLiteral("harbour")));
        sidecartest::writeMeta(m_card + QStringLiteral("/w.jpg.xmp"), sidecartest::buildSidecar({item}));
        const QUuid first = addJob(copySettings());
        ASSERT_EQ(runJob(first), 0);
        // Its row is the manager's to delete; this one ran without it.
        CatalogTables::instance().importJobTable().removeJob(CatalogTables::instance().importJobTable().job(first));
        m_file = m_library + QStringLiteral("/DCIM/w.jpg");
        const Version v = versionOfFile(QStringLiteral("DCIM/w.jpg"));
        ASSERT_TRUE(v);
        ASSERT_EQ(edits(v), kEdits);
        const QList<ContainerChildItem> entries = CatalogTables::instance().containerTable().getCCIsByID(v->id());
        ASSERT_EQ(entries.size(), 1);
        m_hid = entries.first().hid;
        m_master = scalar(QStringLiteral("select id from Master where remove = 0"));

        UserPrompt::install(&m_prompt);
        FileWatcher::setSettleTime(kSettle);
        watcher()->clear();
        watcher()->addItems({{m_file, {m_hid, v->id(), QString()}}});
        // The file's watch is in place once a change of it is heard: its
        // date set again, to the millisecond the catalog records it by.
        QElapsedTimer clock;
        clock.start();
        QString heard;
        const auto probe = QObject::connect(watcher(), &FileWatcher::fileChangedOutside,
                                            [&](const QString& path) { heard = path; });
        FileWatcher::installImportItems([](const FileWatcher::ImportItems&) {});
        while (heard.isEmpty() && clock.elapsed() < 20000) {
            QFile touch(m_file);
            ASSERT_TRUE(touch.open(QIODevice::ReadWrite));
            ASSERT_TRUE(touch.setFileTime(QFileInfo(m_file).lastModified(), QFileDevice::FileModificationTime));
            touch.close();
            tasktest::waitUntil([&] { return !heard.isEmpty(); }, 50);
        }
        // Later events of the probe go to it too.
        tasktest::waitUntil([] { return false; }, 100);
        QObject::disconnect(probe);
        ASSERT_EQ(heard, m_file);
        manager()->init();
        m_finished = QObject::connect(manager(), &ImportManager::jobFinished, [this](QUuid, int) { ++m_ended; });
    }
    void TearDown() override
    {
        tasktest::waitUntil([&] { return manager()->runningJobs() == 0; }, 30000);
        QObject::disconnect(m_finished);
        watcher()->clear();
        FileWatcher::setSettleTime(0);
        ImportManagerTest::TearDown();
    }
    static FileWatcher* watcher() { return FileWatcher::instance(); }
    void write(const QByteArray& bytes, QIODevice::OpenMode mode = QIODevice::WriteOnly | QIODevice::Truncate)
    {
        QFile file(m_file);
        ASSERT_TRUE(file.open(mode));
        ASSERT_EQ(file.write(bytes), bytes.size());
    }
    // Rating, keywords and exposure of a version, as the catalog stores them.
    QString edits(const Version& v)
    {
        if (!v)
            return QStringLiteral("no version");
        return QStringList{storedOption(v, QStringLiteral("rating")), storedOption(v, QStringLiteral("keywordlist")),
                           storedOption(v, QStringLiteral("exposureval"))}
            .join(QLatin1Char(' '));
    }
    // The old master, its version and its folder entry are in the catalog
    // as the first import left them, and the file is watched.
    void expectKept()
    {
        EXPECT_EQ(scalar(QStringLiteral("select id from Master where remove = 0")), m_master);
        EXPECT_EQ(liveCount(QStringLiteral("Version")), 1);
        EXPECT_EQ(scalar(QStringLiteral("select count(*) from Version where remove != 0")), 0);
        EXPECT_EQ(scalar(QStringLiteral("select fileWidth from Master where remove = 0")), 64);
        EXPECT_EQ(entriesIn(kRootFolder + QStringLiteral("/DCIM")), QStringList{"w.jpg"});
        EXPECT_EQ(edits(versionOfFile(QStringLiteral("DCIM/w.jpg"))), kEdits);
        EXPECT_TRUE(watcher()->isWatched(m_hid));
        EXPECT_TRUE(watcher()->watchedFiles().contains(m_file));
    }
    // The file came in again the normal way: a new master of its present
    // content, whose version the sidecar gave the same edits.
    void expectReadAgain(int width)
    {
        EXPECT_EQ(liveCount(QStringLiteral("Master")), 1);
        EXPECT_NE(scalar(QStringLiteral("select id from Master where remove = 0")), m_master);
        EXPECT_EQ(scalar(QStringLiteral("select fileWidth from Master where remove = 0")), width);
        EXPECT_EQ(liveCount(QStringLiteral("Version")), 1);
        EXPECT_EQ(entriesIn(kRootFolder + QStringLiteral("/DCIM")), QStringList{"w.jpg"});
        EXPECT_EQ(edits(versionOfFile(QStringLiteral("DCIM/w.jpg"))), kEdits);
        EXPECT_FALSE(watcher()->retryPending(m_file));
    }
    QString notReadableTold() const
    {
        for (const QString& told : m_prompt.told)
            if (told.contains(QStringLiteral("Not readable")))
                return told;
        return QString();
    }

    static constexpr int kSettle = 400;
    const QString kEdits = QStringLiteral("4 harbour 0.5");
    RecordingPrompt m_prompt;
    QString m_file;
    HID m_hid;
    qint64 m_master = 0;
    int m_ended = 0;
    QMetaObject::Connection m_finished;
};

TEST_F(WatchedFileTest, AnOrdinaryChangeIsImportedAgainAtOnce)
{
    write(cameratest::makeJpeg(96, 64));
    ASSERT_TRUE(tasktest::waitUntil([&] { return scalar(QStringLiteral("select fileWidth from Master where remove = 0")) == 96; },
                                    30000));
    ASSERT_TRUE(tasktest::waitUntil([&] { return manager()->runningJobs() == 0; }, 30000));
    expectReadAgain(96);
    EXPECT_EQ(notReadableTold(), QString());
}

// A slow save: the file is emptied, its first bytes come a few at a time
// with pauses shorter than the settle time, then a pause past it, then the
// rest. The image never leaves the catalog meanwhile, and the finished file
// comes in once it has settled.
TEST_F(WatchedFileTest, APhotoBeingSavedStaysInTheCatalogUntilItsSaveIsDone)
{
    const QByteArray finished = cameratest::makeJpeg(120, 80);
    cameratest::DebugLines log;
    write(QByteArray());
    ASSERT_TRUE(tasktest::waitUntil([&] { return m_ended >= 1; }, 30000)) << "the change is read";
    expectKept();
    EXPECT_TRUE(watcher()->retryPending(m_file));
    const int head = 48;
    for (int at = 0; at < head; at += 8) {
        SCOPED_TRACE(at);
        write(finished.mid(at, 8), QIODevice::WriteOnly | QIODevice::Append);
        tasktest::waitUntil([] { return false; }, kSettle / 4);
        expectKept();
    }
    ASSERT_TRUE(tasktest::waitUntil([&] { return manager()->runningJobs() == 0; }, 30000));
    const int triedWhileWriting = log.count(QStringLiteral("changed but cannot be read now"));
    // Settled though cut short: tried again without a change event, kept.
    tasktest::waitUntil([] { return false; }, kSettle * 2);
    ASSERT_TRUE(tasktest::waitUntil([&] { return manager()->runningJobs() == 0; }, 30000));
    EXPECT_GT(log.count(QStringLiteral("changed but cannot be read now")), triedWhileWriting);
    expectKept();
    write(finished.mid(head), QIODevice::WriteOnly | QIODevice::Append);
    ASSERT_TRUE(tasktest::waitUntil(
        [&] { return scalar(QStringLiteral("select fileWidth from Master where remove = 0")) == 120; }, 30000));
    ASSERT_TRUE(tasktest::waitUntil([&] { return manager()->runningJobs() == 0; }, 30000));
    expectReadAgain(120);
    EXPECT_EQ(notReadableTold(), QString());
}

// A file left damaged: each try keeps the old entry; after the last the
// summary says so, and no further import comes.
TEST_F(WatchedFileTest, AFileThatStaysUnreadableKeepsItsEntryAndIsToldOnce)
{
    const QByteArray damaged = cameratest::makeJpeg(96, 64).left(40);
    cameratest::DebugLines log;
    write(damaged);
    ASSERT_TRUE(tasktest::waitUntil([&] { return !notReadableTold().isEmpty(); },
                                    (FileWatcher::kRetryLimit + 2) * kSettle + 30000));
    ASSERT_TRUE(tasktest::waitUntil([&] { return manager()->runningJobs() == 0; }, 30000));
    const int ended = m_ended;
    // A change event arrives for the write (its size) and may for its date:
    // one or two first reads, then the settled retries.
    EXPECT_GE(ended, 1 + FileWatcher::kRetryLimit);
    EXPECT_LE(ended, 3 + FileWatcher::kRetryLimit);
    const QString told = notReadableTold();
    EXPECT_TRUE(told.contains(m_file)) << told.toStdString();
    EXPECT_TRUE(told.contains(QStringLiteral("still cannot be read"))) << told.toStdString();
    EXPECT_EQ(m_prompt.told.filter(QStringLiteral("Not readable")).size(), 1) << m_prompt.told.join('\n').toStdString();
    EXPECT_GE(log.count(QStringLiteral("changed but cannot be read now")), FileWatcher::kRetryLimit);
    EXPECT_EQ(log.count(QStringLiteral("changed and still cannot be read")), 1);
    expectKept();
    EXPECT_FALSE(watcher()->retryPending(m_file));
    // Nothing more is tried while the file stays as it is.
    tasktest::waitUntil([] { return false; }, kSettle * 4);
    EXPECT_EQ(m_ended, ended);
    // A later save is a new change: it comes in as usual.
    write(cameratest::makeJpeg(80, 40));
    ASSERT_TRUE(tasktest::waitUntil([&] { return scalar(QStringLiteral("select fileWidth from Master where remove = 0")) == 80; },
                                    30000));
    ASSERT_TRUE(tasktest::waitUntil([&] { return manager()->runningJobs() == 0; }, 30000));
    expectReadAgain(80);
}

TEST_F(ImportTest, TwoCardsImportAtOnceIntoOneCatalog)
{
    QList<AssetPtr<FolderImportAsset>> jobs;
    for (const char* name : {"CARD_A", "CARD_B"}) {
        m_card = m_dir.filePath(QLatin1String(name));
        for (int i = 0; i < 15; ++i)
            card(QStringLiteral("%1_%2.jpg").arg(QLatin1String(name)).arg(i), cameratest::makeJpeg(40 + i, 30));
        jobs.append(AssetPtr<FolderImportAsset>(new FolderImportAsset(addJob(copySettings()))));
    }
    cameratest::DebugLines log;
    for (const auto& job : jobs)
        job->waitRedispatch()->unlock();
    for (const auto& job : jobs)
        EXPECT_EQ(wait(job), 0);
    tasktest::drainNotifications();
    EXPECT_EQ(entriesIn(kRootFolder + QStringLiteral("/CARD_A")).size(), 15);
    EXPECT_EQ(entriesIn(kRootFolder + QStringLiteral("/CARD_B")).size(), 15);
    EXPECT_EQ(liveCount(QStringLiteral("Version")), 30);
    EXPECT_FALSE(log.contains(QStringLiteral("readonly")));
}

TEST_F(ImportTest, AMoveTakesTheFilesAlsoAcrossVolumesAndRemovesSourcesAfterTheirCommit)
{
    QTemporaryDir shm(QStringLiteral("/dev/shm/zandrel-card-XXXXXX"));
    struct Case { const char* name; QString folder; };
    const Case cases[] = {{"same volume", m_dir.filePath(QStringLiteral("MOVE"))},
                          {"across volumes", shm.isValid() ? shm.filePath(QStringLiteral("MOVE2")) : QString()}};
    for (const Case& c : cases) {
        if (c.folder.isEmpty())
            continue;
        SCOPED_TRACE(c.name);
        m_card = c.folder;
        const QByteArray image = cameratest::makeJpeg(64, 48);
        card(QStringLiteral("m.jpg"), image);
        card(QStringLiteral("m.jpg.xmp"), "sidecar");
        card(QStringLiteral("m.wav"), "sound");
        card(QStringLiteral("keep.txt"), "not an image");
        ImportSettings move = copySettings();
        move.MoveCopy = 0;
        ASSERT_EQ(import(move), 0);
        const QString name = QFileInfo(c.folder).fileName();
        EXPECT_EQ(QDir(c.folder).entryList(QDir::Files), QStringList{"keep.txt"});
        QFile moved(m_library + QLatin1Char('/') + name + QStringLiteral("/m.jpg"));
        ASSERT_TRUE(moved.open(QIODevice::ReadOnly));
        EXPECT_EQ(moved.readAll(), image);
        EXPECT_TRUE(QFileInfo::exists(m_library + QLatin1Char('/') + name + QStringLiteral("/m.jpg.xmp")));
        EXPECT_TRUE(QFileInfo::exists(m_library + QLatin1Char('/') + name + QStringLiteral("/m.wav")));
        EXPECT_EQ(entriesIn(kRootFolder + QLatin1Char('/') + name), QStringList{"m.jpg"});
    }
}

TEST_F(ImportTest, ImportedImagesGoToTheQueueTheSettingsName)
{
    card(QStringLiteral("q.jpg"), cameratest::makeJpeg(64, 48));
    QStringList heard;
    NotifyBatchQueueItems::installHook([&heard](const QString& queue, const QList<HID>& items) {
        heard.append(QStringLiteral("batch %1 %2").arg(queue).arg(items.size()));
    });
    NotifyPrintQueueItems::installHook([&heard](const QString& queue, const QList<HID>& items) {
        heard.append(QStringLiteral("print %1 %2").arg(queue).arg(items.size()));
    });
    struct Case { int type; bool onlyNew; const char* heard; };
    // The same card each time: new once, then already in the catalog.
    const Case cases[] = {{1, false, "batch Web 1"}, {2, false, "print Web 1"}, {2, true, ""}, {3, false, ""}};
    ImportSettings inPlace = copySettings();
    inPlace.MoveCopy = 2;
    for (const Case& c : cases) {
        heard.clear();
        ImportSettings settings = inPlace;
        settings.QueueType = c.type;
        settings.QueueName = QStringLiteral("Web");
        settings.QueueOnlyNewFiles = c.onlyNew;
        ASSERT_EQ(import(settings), 0);
        EXPECT_EQ(heard.join(QLatin1Char(',')), QLatin1String(c.heard)) << c.type << c.onlyNew;
    }
    NotifyBatchQueueItems::installHook(nullptr);
    NotifyPrintQueueItems::installHook(nullptr);
}

TEST_F(ImportTest, AnOwnSidecarGivesItsVersionsAndCamerasShareTheirDefaults)
{
    card(QStringLiteral("three.jpg"), cameratest::makeJpeg(64, 48));
    QList<sidecartest::SidecarItem> items;
    for (int i = 0; i < 3; ++i) {
        sidecartest::SidecarItem item;
        item.name = QStringLiteral("v%1").arg(i);
        item.settings = sidecartest::exposureSettings(0.25 * i);
        items.append(item);
    }
    sidecartest::writeMeta(m_card + QStringLiteral("/three.jpg.xmp"), sidecartest::buildSidecar(items));
    card(QStringLiteral("a.dng"), pictureDng(64, 48));
    card(QStringLiteral("b.dng"), pictureDng(64, 48));
    card(QStringLiteral("c.jpg"), cameratest::makeJpeg(48, 64));
    cameratest::DebugLines log;
    ASSERT_EQ(import(copySettings()), 0);
    // The sidecar's three versions stand in one stack of the folder.
    QStringList entries;
    AssetPtr<ContainerAsset> stack;
    PathTableItem node;
    ASSERT_TRUE(CatalogTables::instance().pathTable().doesPathExist(node, m_catalog, BString(kRootFolder + "/DCIM")));
    const AssetPtr<ContainerAsset> folder(AssetManager::instance()->ioManager()->getAsset(BString(), "container", node.id));
    ASSERT_EQ(wait(folder), 0);
    for (const ContainerChildItem& child : folder->members()) {
        entries.append(QStringLiteral("%1%2").arg(child.type).arg(child.isStack ? "s" : ""));
        if (child.isStack)
            stack = AssetPtr<ContainerAsset>(AssetManager::instance()->getAsset(child.childID, ""));
    }
    entries.sort();
    EXPECT_EQ(entries, (QStringList{"2", "2", "2", "4s"}));
    ASSERT_TRUE(stack);
    ASSERT_EQ(wait(stack), 0);
    EXPECT_EQ(stack->members().size(), 3);
    EXPECT_EQ(liveCount(QStringLiteral("Version")), 6);
    // The two DNGs of one camera share one load; the JPEG loads its own.
    EXPECT_EQ(log.count(QStringLiteral("defaults: ")), 2) << log.lines().join('\n').toStdString();
}

TEST_F(ImportTest, AJobCancelledFirstOrResumedAfterItsScanListsNothingNew)
{
    card(QStringLiteral("a.jpg"), cameratest::makeJpeg(64, 48));
    card(QStringLiteral("b.jpg"), cameratest::makeJpeg(48, 64));

    // Cancelled before its first run: no scanner, no rows, error 0.
    const QUuid cancelled = addJob(copySettings());
    AssetPtr<FolderImportAsset> job(new FolderImportAsset(cancelled));
    job->setCancel();
    EXPECT_EQ(wait(job), 0);
    EXPECT_TRUE(job->isCancelled());
    EXPECT_EQ(CatalogTables::instance().importMasterTable().getProgress(cancelled).second, 0);
    EXPECT_EQ(liveCount(QStringLiteral("Version")), 0);

    // Scanned already (state 1): only the rows it finds are imported.
    const QUuid resumed = addJob(copySettings(), 1);
    ImportMasterTable::ImportMaster row;
    row.jobUid = resumed;
    row.path = BString(m_card + QStringLiteral("/b.jpg"));
    ASSERT_TRUE(CatalogTables::instance().importMasterTable().addMasters({row}));
    AssetPtr<FolderImportAsset> second;
    EXPECT_EQ(runJob(resumed, &second), 0);
    EXPECT_EQ(entriesIn(kRootFolder + QStringLiteral("/DCIM")), QStringList{"b.jpg"});
    EXPECT_EQ(second->name(), QStringLiteral("Import"));
    EXPECT_EQ(second->totalJobs(), 1);
    EXPECT_TRUE(second->isIdle());

    // Previews are queued for new versions unless a queue takes them.
    const int queued = CatalogTables::instance().importPreviewTable().count();
    EXPECT_EQ(queued, 1);
    ImportSettings toQueue = copySettings();
    toQueue.QueueType = 3;
    card(QStringLiteral("c.jpg"), cameratest::makeJpeg(32, 32));
    ASSERT_EQ(import(toQueue), 0);
    EXPECT_EQ(CatalogTables::instance().importPreviewTable().count(), queued);
}

} // namespace importtest

namespace importtest {

// Standard sidecars of every kind a card may carry, real and hostile.
QByteArray cardXmp(const QByteArray& description)
{
    return "<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>"
           "<rdf:Description rdf:about='' xmlns:dc='http://purl.org/dc/elements/1.1/' xmlns:xmp='http://ns.adobe.com/xap/1.0/'>"
        + description + "</rdf:Description></rdf:RDF></x:xmpmeta>";
}
QByteArray cardSubjects(int count)
{
    QByteArray items;
    items.reserve(count * 40);
    for (int i = 0; i < count; ++i)
        items += "<rdf:li>keyword number " + QByteArray::number(i) + " of many</rdf:li>";
    return cardXmp("<dc:subject><rdf:Bag>" + items + "</rdf:Bag></dc:subject>");
}
QByteArray cardDeep(int depth)
{
    return cardXmp(QByteArray("<dc:s rdf:parseType='Resource'>").repeated(depth) + QByteArray("</dc:s>").repeated(depth));
}
QByteArray cardEntityBomb()
{
    QByteArray entities = "<!ENTITY a0 'lol'>";
    for (int i = 1; i < 10; ++i)
        entities += "<!ENTITY a" + QByteArray::number(i) + " '" + ("&a" + QByteArray::number(i - 1) + ";").repeated(10) + "'>";
    return "<?xml version='1.0'?><!DOCTYPE x:xmpmeta [" + entities + "]>"
        + cardXmp("<dc:title><rdf:Alt><rdf:li xml:lang='x-default'>&a9;</rdf:li></rdf:Alt></dc:title>");
}
// A camera JPEG of about `bytes` bytes: data after its end marker, as some
// cameras leave, is read past.
QByteArray paddedJpeg(int width, int height, int bytes, quint32 seed)
{
    QByteArray jpeg = cameratest::makeJpeg(width, height);
    std::mt19937 noise(seed);
    while (jpeg.size() < bytes)
        jpeg.append(char(noise() & 0xff));
    return jpeg;
}
QByteArray cardRated(int rating)
{
    return cardXmp("<xmp:Rating>" + QByteArray::number(rating) + "</xmp:Rating>");
}

// Counts the log lines that name a refused metadata source, by source.
class RefusalLog
{
public:
    RefusalLog()
    {
        s_counts.clear();
        m_previous = qInstallMessageHandler(&RefusalLog::handle);
    }
    ~RefusalLog() { qInstallMessageHandler(m_previous); }
    static QMap<QString, int> counts() { QMutexLocker locker(&s_lock); return s_counts; }

private:
    static void handle(QtMsgType, const QMessageLogContext&, const QString& message)
    {
        const int start = message.indexOf(QLatin1String(" - the metadata of \""));
        const int end = message.indexOf(QLatin1String("\" is skipped: "));
        if (start < 0 || end < start)
            return;
        QMutexLocker locker(&s_lock);
        ++s_counts[message.mid(start + 20, end - start - 20)];
    }
    QtMessageHandler m_previous = nullptr;
    static QMutex s_lock;
    static QMap<QString, int> s_counts;
};
QMutex RefusalLog::s_lock;
QMap<QString, int> RefusalLog::s_counts;

QStringList summaryFiles(const ImportSummary& summary, ImportSummary::Group group)
{
    QStringList files;
    for (const ImportSummary::Entry& entry : summary.entries(group))
        files.append(QFileInfo(entry.file).fileName());
    files.sort();
    return files;
}

TEST_F(ImportTest, SidecarsPastTheCeilingsAreSkippedWithOneLineAndTheImageComesInWithItsCameraMetadata)
{
    const QByteArray camera = sampleBytes(QStringLiteral("has-lens-info.jpg"));
    struct Case {
        const char* image;
        const char* sidecar;
        QByteArray bytes;
    };
    const Case cases[] = {
        // 43 MB, 600,000 keywords: past the byte ceiling.
        {"huge.jpg", "huge.xmp", cardSubjects(600000)},
        {"items.jpg", "items.xmp", cardSubjects(20000)},
        {"deep.jpg", "deep.xmp", cardDeep(200)},
        {"bomb.jpg", "bomb.xmp", cardEntityBomb()},
        {"long.jpg", "long.xmp", cardXmp("<dc:title><rdf:Alt><rdf:li xml:lang='x-default'>" + QByteArray(3 << 20, 'x')
                                         + "</rdf:li></rdf:Alt></dc:title>")},
        // The program's own sidecar name: no versions are read from it.
        {"own.jpg", "own.jpg.xmp", cardSubjects(20000)},
    };
    card(QStringLiteral("plain.jpg"), camera);
    card(QStringLiteral("fine.jpg"), camera);
    card(QStringLiteral("fine.xmp"), cardXmp("<dc:subject><rdf:Bag><rdf:li>harbour</rdf:li></rdf:Bag></dc:subject>"));
    for (const Case& c : cases) {
        card(QLatin1String(c.image), camera);
        card(QLatin1String(c.sidecar), c.bytes);
    }
    RefusalLog log;
    AssetPtr<FolderImportAsset> job;
    ASSERT_EQ(runJob(addJob(copySettings()), &job), 0);

    const Version plain = versionOfFile(QStringLiteral("DCIM/plain.jpg"));
    ASSERT_TRUE(plain);
    const QString date = storedOption(plain, QStringLiteral("Date"));
    EXPECT_NE(date, QStringLiteral("<none>"));
    EXPECT_EQ(storedOption(versionOfFile(QStringLiteral("DCIM/fine.jpg")), QStringLiteral("keywordlist")),
              QStringLiteral("harbour"));
    QStringList skipped;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.image);
        const Version v = versionOfFile(QStringLiteral("DCIM/") + QLatin1String(c.image));
        ASSERT_TRUE(v);
        EXPECT_EQ(storedOption(v, QStringLiteral("keywordlist")), QStringLiteral("<none>"));
        EXPECT_EQ(storedOption(v, QStringLiteral("title")), QStringLiteral("<none>"));
        EXPECT_EQ(storedOption(v, QStringLiteral("Date")), date);
        // The sidecar still travels with its image.
        EXPECT_EQ(QFileInfo(m_library + QStringLiteral("/DCIM/") + QLatin1String(c.sidecar)).size(), c.bytes.size());
        EXPECT_EQ(log.counts().value(m_card + QLatin1Char('/') + QLatin1String(c.sidecar))
                      + log.counts().value(m_library + QStringLiteral("/DCIM/") + QLatin1String(c.sidecar)),
                  1);
        skipped.append(QLatin1String(c.sidecar));
    }
    skipped.sort();
    EXPECT_EQ(summaryFiles(job->summary(), ImportSummary::SkippedMetadata), skipped);
    EXPECT_EQ(job->summary().imported(), int(std::size(cases)) + 2);
    EXPECT_FALSE(job->summary().text().contains(QLatin1String("keyword number")));
}

TEST_F(ImportManagerTest, AJobEndsWithOneSummaryOfWhatCameInAndWhatWasLeftOut)
{
    const QByteArray good = cameratest::makeJpeg(64, 48);
    // Added in place, so that an image can be in the catalog already.
    ImportSettings inPlace = copySettings();
    inPlace.MoveCopy = 2;
    card(QStringLiteral("before.jpg"), cameratest::makeJpeg(48, 64));
    const QUuid earlier = addJob(inPlace);
    ASSERT_EQ(runJob(earlier), 0);
    // What the manager does with a job that ended.
    CatalogTables::instance().importMasterTable().removeMasters(earlier);
    CatalogTables::instance().importJobTable().removeJob(CatalogTables::instance().importJobTable().job(earlier));

    card(QStringLiteral("a.jpg"), good);
    card(QStringLiteral("b.jpg"), cameratest::makeJpeg(80, 48));
    card(QStringLiteral("b.xmp"), cardSubjects(20000));
    card(QStringLiteral("cut.jpg"), good.left(good.size() / 3));
    card(QStringLiteral("noise.jpg"), QByteArray(4000, '\x5a'));
    {
        // A grey TIFF: one channel, which the program does not take.
        TIFF* tiff = TIFFOpen(QFile::encodeName(m_card + QStringLiteral("/grey.tif")).constData(), "w");
        ASSERT_TRUE(tiff);
        TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, 32);
        TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, 32);
        TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
        TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 1);
        TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
        TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
        std::vector<unsigned char> row(32, 100);
        for (unsigned y = 0; y < 32; ++y)
            TIFFWriteScanline(tiff, row.data(), y, 0);
        TIFFClose(tiff);
    }
    ASSERT_TRUE(QFile::link(m_dir.filePath(QStringLiteral("gone.jpg")), m_card + QStringLiteral("/dangling.jpg")));
    ASSERT_TRUE(QFile::link(m_card + QStringLiteral("/a.jpg"), m_card + QStringLiteral("/again.jpg")));
    RecordingPrompt prompt;
    UserPrompt::install(&prompt);
    manager()->init();
    int ended = 0;
    const auto connection = QObject::connect(manager(), &ImportManager::jobFinished, [&](QUuid, int) { ++ended; });
    addJobRow(inPlace, false);
    ASSERT_TRUE(tasktest::waitUntil([&] { return ended == 1; }, 30000));
    QObject::disconnect(connection);
    ASSERT_EQ(prompt.told.size(), 1) << prompt.told.join("\n---\n").toStdString();
    const QString told = prompt.told.first();
    for (const QString& line :
         {QStringLiteral("Imported: 2"), QStringLiteral("Already in the catalog: 1"),
          QStringLiteral("Not readable as an image: 3"), QStringLiteral("/cut.jpg: "), QStringLiteral("/noise.jpg: "),
          QStringLiteral("/grey.tif: "),
          QStringLiteral("Links skipped: 2"), QStringLiteral("/dangling.jpg: the link points to"),
          QStringLiteral("/again.jpg: the link points to"), QStringLiteral("Imported without the metadata of a sidecar or packet: 1"),
          QStringLiteral("/b.xmp: an array of more than 10000 items")})
        EXPECT_TRUE(told.contains(line)) << line.toStdString() << "\n" << told.toStdString();
    EXPECT_EQ(liveCount(QStringLiteral("Version")), 3);
}

TEST_F(ImportTest, ALinkOnTheCardBringsItsTargetsBytesInEveryModeAndNeverALink)
{
    QTemporaryDir shm(QStringLiteral("/dev/shm/zandrel-links-XXXXXX"));
    struct Case {
        const char* name;
        int moveCopy;
        QString folder;
    };
    const Case cases[] = {{"copy", 1, m_dir.filePath(QStringLiteral("LINKS"))},
                          {"move", 0, m_dir.filePath(QStringLiteral("LINKS2"))},
                          {"move across volumes", 0, shm.isValid() ? shm.filePath(QStringLiteral("LINKS3")) : QString()}};
    for (const Case& c : cases) {
        if (c.folder.isEmpty())
            continue;
        SCOPED_TRACE(c.name);
        QDir(m_library).removeRecursively();
        m_card = c.folder;
        const QString outside = m_dir.filePath(QStringLiteral("outside-") + QFileInfo(c.folder).fileName());
        QDir().mkpath(outside);
        const QByteArray absoluteBytes = cameratest::makeJpeg(64, 48);
        const QByteArray relativeBytes = cameratest::makeJpeg(48, 64);
        const QByteArray realBytes = cameratest::makeJpeg(72, 40);
        {
            QFile target(outside + QStringLiteral("/abs-target.jpg"));
            ASSERT_TRUE(target.open(QIODevice::WriteOnly));
            target.write(absoluteBytes);
            QFile other(outside + QStringLiteral("/rel-target.jpg"));
            ASSERT_TRUE(other.open(QIODevice::WriteOnly));
            other.write(relativeBytes);
        }
        card(QStringLiteral("real.jpg"), realBytes);
        const QString cardFolder = m_card;
        ASSERT_TRUE(QFile::link(outside + QStringLiteral("/abs-target.jpg"), cardFolder + QStringLiteral("/abs.jpg")));
        // Relative: it would dangle one level deeper in the library.
        ASSERT_EQ(::symlink(QFile::encodeName(QDir(cardFolder).relativeFilePath(outside + QStringLiteral("/rel-target.jpg")))
                                .constData(),
                            QFile::encodeName(cardFolder + QStringLiteral("/rel.jpg")).constData()),
                  0);
        ASSERT_TRUE(QFile::link(outside + QStringLiteral("/none.jpg"), cardFolder + QStringLiteral("/dangling.jpg")));
        ASSERT_TRUE(QFile::link(cardFolder + QStringLiteral("/loop2.jpg"), cardFolder + QStringLiteral("/loop1.jpg")));
        ASSERT_TRUE(QFile::link(cardFolder + QStringLiteral("/loop1.jpg"), cardFolder + QStringLiteral("/loop2.jpg")));
        ASSERT_TRUE(QFile::link(cardFolder + QStringLiteral("/real.jpg"), cardFolder + QStringLiteral("/inside.jpg")));
        ImportSettings settings = copySettings();
        settings.MoveCopy = c.moveCopy;
        AssetPtr<FolderImportAsset> job;
        ASSERT_EQ(runJob(addJob(settings), &job), 0);

        const QString folder = QFileInfo(cardFolder).fileName();
        EXPECT_EQ(libraryFiles(), (QStringList{folder + "/abs.jpg", folder + "/real.jpg", folder + "/rel.jpg"}));
        for (const auto& expected : {qMakePair(QStringLiteral("abs.jpg"), absoluteBytes),
                                     qMakePair(QStringLiteral("rel.jpg"), relativeBytes),
                                     qMakePair(QStringLiteral("real.jpg"), realBytes)}) {
            const QString path = m_library + QLatin1Char('/') + folder + QLatin1Char('/') + expected.first;
            EXPECT_FALSE(QFileInfo(path).isSymLink()) << path.toStdString();
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
            EXPECT_EQ(file.readAll(), expected.second) << path.toStdString();
        }
        EXPECT_EQ(entriesIn(kRootFolder + QLatin1Char('/') + folder), (QStringList{"abs.jpg", "real.jpg", "rel.jpg"}));
        EXPECT_EQ(summaryFiles(job->summary(), ImportSummary::SkippedLink),
                  (QStringList{"dangling.jpg", "inside.jpg", "loop1.jpg", "loop2.jpg"}));
        // A link's target is no file of the card: it stays; a move takes
        // the link itself off the card.
        EXPECT_TRUE(QFileInfo::exists(outside + QStringLiteral("/abs-target.jpg")));
        EXPECT_TRUE(QFileInfo::exists(outside + QStringLiteral("/rel-target.jpg")));
        const bool moved = c.moveCopy == 0;
        EXPECT_EQ(QFileInfo(cardFolder + QStringLiteral("/abs.jpg")).isSymLink(), !moved);
        EXPECT_EQ(QFileInfo(cardFolder + QStringLiteral("/rel.jpg")).isSymLink(), !moved);
        EXPECT_EQ(QFileInfo::exists(cardFolder + QStringLiteral("/real.jpg")), !moved);
    }
}

// What a killed process leaves between an image's transfer and its
// buddies': the job's rows still Found, the image (and perhaps its sidecar)
// at its library name. The resumed job takes the copy and brings the rest.
TEST_F(ImportTest, AResumedImportBringsTheBuddiesOfAnImageThatHadArrived)
{
    struct Case {
        const char* name;
        int moveCopy;
        bool sidecarAcross;
    };
    const Case cases[] = {{"copy, no buddy across", 1, false}, {"copy, the sidecar across", 1, true},
                          {"move, no buddy across", 0, false}, {"move, the sidecar across", 0, true}};
    int round = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_card = m_dir.filePath(QStringLiteral("RESUME%1").arg(++round));
        const QString folder = QFileInfo(m_card).fileName();
        const QByteArray image = cameratest::makeJpeg(64, 48 + round);
        const QByteArray sidecar = cardRated(4);
        card(QStringLiteral("a.jpg"), image);
        card(QStringLiteral("a.xmp"), sidecar);
        card(QStringLiteral("a.wav"), "RIFF sound");
        card(QStringLiteral("b.jpg"), cameratest::makeJpeg(48, 64 + round));
        ImportSettings settings = copySettings();
        settings.MoveCopy = c.moveCopy;
        const QUuid uid = addJob(settings, 1);
        QList<ImportMasterTable::ImportMaster> rows;
        for (const char* name : {"a.jpg", "b.jpg"}) {
            ImportMasterTable::ImportMaster row;
            row.jobUid = uid;
            row.path = BString(m_card + QLatin1Char('/') + QLatin1String(name));
            rows.append(row);
        }
        ASSERT_TRUE(CatalogTables::instance().importMasterTable().addMasters(rows));
        const QString placed = m_library + QLatin1Char('/') + folder;
        QDir().mkpath(placed);
        sidecartest::writeFileAt(placed + QStringLiteral("/a.jpg"), image);
        if (c.sidecarAcross)
            sidecartest::writeFileAt(placed + QStringLiteral("/a.xmp"), sidecar);
        // The hidden temporary of the sound note's copy, killed midway.
        sidecartest::writeFileAt(placed + QStringLiteral("/.a.wav.zimport-1b2c"), "RIFF so");

        ASSERT_EQ(runJob(uid), 0);
        QStringList mine;
        for (const QString& file : libraryFiles()) {
            if (file.startsWith(folder + QLatin1Char('/')))
                mine.append(file.mid(folder.size() + 1));
        }
        EXPECT_EQ(mine, (QStringList{"a.jpg", "a.wav", "a.xmp", "b.jpg"}));
        QFile copied(placed + QStringLiteral("/a.xmp"));
        ASSERT_TRUE(copied.open(QIODevice::ReadOnly));
        EXPECT_EQ(copied.readAll(), sidecar);
        // The sidecar was there when the master was made: its rating counts.
        EXPECT_EQ(storedOption(versionOfFile(folder + QStringLiteral("/a.jpg")), QStringLiteral("rating")),
                  QStringLiteral("4"));
        EXPECT_EQ(entriesIn(kRootFolder + QLatin1Char('/') + folder), (QStringList{"a.jpg", "b.jpg"}));
        EXPECT_EQ(QDir(m_card).entryList(QDir::Files).size(), c.moveCopy == 0 ? 0 : 4);
    }
}

// A job cancelled during a buddy's copy leaves no copy of the image
// behind: its row stays Found and its sources where they were.
TEST_F(ImportTest, ACancelDuringABuddyTakesTheImagesCopyBack)
{
    for (int moveCopy : {1, 0}) {
        SCOPED_TRACE(moveCopy);
        m_card = m_dir.filePath(QStringLiteral("ABORT%1").arg(moveCopy));
        card(QStringLiteral("a.jpg"), cameratest::makeJpeg(64, 48));
        card(QStringLiteral("a.xmp"), cardRated(2));
        ImportSettings settings = copySettings();
        settings.MoveCopy = moveCopy;
        AssetPtr<FolderImportAsset> job;
        FolderImportAsset::installTransfer([&job](const QString& s, const QString& d, bool m, QString& f,
                                                  const std::function<bool()>& x) {
            if (!d.endsWith(QLatin1String(".xmp")))
                return FolderImportAsset::transferFile(s, d, m, f, x);
            job->setCancel();
            return false;
        });
        const QUuid uid = addJob(settings);
        EXPECT_EQ(runJob(uid, &job), 0);
        FolderImportAsset::installTransfer(nullptr);
        EXPECT_FALSE(QFileInfo::exists(m_library + QLatin1Char('/') + QFileInfo(m_card).fileName() + QStringLiteral("/a.jpg")));
        EXPECT_EQ(QDir(m_card).entryList(QDir::Files), (QStringList{"a.jpg", "a.xmp"}));
        EXPECT_EQ(rowsOf(uid, ImportMasterTable::Found).size(), 1);
    }
}

std::atomic<int> s_fullDiskFatal{0};

// A library or catalog disk that fills mid-import: the job stops with the
// disk named, the program goes on, the catalog stays whole, and a later
// run once space is freed brings every image exactly once.
TEST_F(ImportTest, AFullDiskStopsTheJobWithItsNameAndALaterRunFinishesTheRest)
{
    struct Case {
        const char* name;
        bool catalogOnDisk;
        int images;
        int side;
    };
    // The library disk: large copies fill it first; the catalog disk:
    // small images, whose catalog rows fill it.
    const Case cases[] = {{"library disk", false, 30, 160}, {"catalog disk", true, 40, 24}};
    AssetHub::setFatalHandler([](const QString&, const QString&) { ++s_fullDiskFatal; });
    s_fullDiskFatal = 0;
    const unsigned long long ownCatalog = m_catalog;
    const QString ownLibrary = m_library;
    int round = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ++round;
        // The library folder itself, or a disk that holds a catalog and
        // with it its library.
        const QString disk = c.catalogOnDisk ? m_dir.filePath(QStringLiteral("disk%1").arg(round)) : ownLibrary;
        ASSERT_TRUE(QDir().mkpath(disk));
        if (::mount("tmpfs", QFile::encodeName(disk).constData(), "tmpfs", 0, "size=6m") != 0)
            GTEST_SKIP() << "no tmpfs can be mounted here (" << std::strerror(errno) << ")";
        struct Unmount {
            QString at;
            // The round's catalog first, so that the disk goes at once.
            unsigned long long catalog = 0;
            ~Unmount()
            {
                if (catalog)
                    DbManager::instance()->unmount(catalog);
                ::umount2(QFile::encodeName(at).constData(), MNT_DETACH);
            }
        } unmount{disk};
        if (c.catalogOnDisk) {
            const QString folder = disk + QStringLiteral("/catalog");
            QDir().mkpath(folder);
            m_catalog = DbManager::instance()->registerCatalog("full", "full", BUuid::createUuid(), BString(folder), false);
            unmount.catalog = m_catalog;
            ASSERT_TRUE(AssetDB::initializeDb(m_catalog, DbManager::instance()->spec(m_catalog)));
            m_library = DbManager::instance()->expandFilesystemPath(m_catalog, BString(kRootFolder)).toQString();
        }
        m_card = m_dir.filePath(QStringLiteral("FULL%1").arg(round));
        QMap<QString, QByteArray> images;
        for (int i = 0; i < c.images; ++i) {
            const QString name = QStringLiteral("f%1.jpg").arg(i, 3, 10, QLatin1Char('0'));
            images.insert(name, paddedJpeg(c.side + i, c.side, c.catalogOnDisk ? 0 : 32 * 1024, quint32(i)));
            card(name, images.value(name));
        }
        // All but a little of the disk is taken.
        const QString filler = QStorageInfo(m_library).rootPath() + QStringLiteral("/filler");
        {
            QStorageInfo storage(m_library);
            QFile file(filler);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            const qint64 leave = c.catalogOnDisk ? 200 * 1024 : 256 * 1024;
            const QByteArray block(64 * 1024, 'f');
            for (qint64 left = storage.bytesAvailable() - leave; left > 0; left -= block.size())
                ASSERT_EQ(file.write(block), block.size());
        }
        AssetPtr<FolderImportAsset> job;
        const QUuid uid = addJob(copySettings());
        EXPECT_EQ(runJob(uid, &job), FolderImportAsset::DiskFull);
        const QString stopped = job->summary().stopped();
        EXPECT_TRUE(stopped.contains(QStorageInfo(m_library).rootPath() + QLatin1Char(' '))) << stopped.toStdString();
        EXPECT_TRUE(stopped.contains(QLatin1String("is full"))) << stopped.toStdString();
        EXPECT_GT(job->summary().imported(), 0);
        EXPECT_LT(job->summary().imported(), c.images);
        EXPECT_EQ(s_fullDiskFatal.load(), 0) << "the disk error ends the program";

        // The job's rows stay, and it starts again as the manager starts
        // the jobs in its table.
        ASSERT_TRUE(QFile::remove(filler));
        EXPECT_EQ(runJob(uid), 0);
        QStringList expected;
        for (auto image = images.cbegin(); image != images.cend(); ++image) {
            expected.append(QStringLiteral("%1/%2").arg(QFileInfo(m_card).fileName(), image.key()));
            QFile file(m_library + QLatin1Char('/') + expected.last());
            ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << image.key().toStdString();
            EXPECT_EQ(file.readAll(), image.value()) << image.key().toStdString();
        }
        EXPECT_EQ(libraryFiles(), expected);
        EXPECT_EQ(liveCount(QStringLiteral("Master")), c.images);
        BSqlQuery check(m_catalog, false);
        ASSERT_TRUE(check.exec(QStringLiteral("PRAGMA integrity_check")) && check.next());
        EXPECT_EQ(check.value(0).toString(), QStringLiteral("ok"));
        m_catalog = ownCatalog;
        m_library = ownLibrary;
    }
    AssetHub::setFatalHandler(&testsupport::ignoreFatalError);
}

// A card as cameras, phones and people leave them, made from a seed:
// camera JPEGs and DNGs of many sizes in nested folders, buddy files,
// duplicates, names with spaces, newlines, tabs, emoji and a leading "-",
// links, damaged files and hostile sidecars; with what an import must make
// of it.
struct PlantedCard
{
    // Card-relative path -> the bytes the library must hold under it.
    QMap<QString, QByteArray> library;
    // What the card must still hold after a move.
    QStringList leftOnCard;
    int images = 0;
    int notReadable = 0;
    int skippedLinks = 0;
    int skippedMetadata = 0;
    int refusedNames = 0;
    // Stays on the card whatever the mode.
    QByteArray unreadableName;
};

PlantedCard plantCard(const QString& root, const QString& outside, unsigned seed,
                      const std::function<QByteArray(int, int)>& dng)
{
    std::mt19937 random(seed);
    const auto pick = [&](int n) { return int(random() % unsigned(n)); };
    PlantedCard planted;
    const auto put = [](const QString& path, const QByteArray& bytes) {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
        file.write(bytes);
    };
    const QStringList folders{QString(), QStringLiteral("100CANON/"), QStringLiteral("sub folder/deeper/")};
    const QStringList hostile{QStringLiteral("IMG 0001"), QStringLiteral("new\nline"), QStringLiteral("tab\there"),
                              QStringLiteral("emoji \U0001F4F7"), QStringLiteral("-dash"), QStringLiteral("x;y'z\"")};
    const QList<QByteArray> badSidecars{cardSubjects(20000), cardDeep(200), cardEntityBomb()};
    QList<QPair<QString, QByteArray>> images;
    for (int i = 0; i < 36; ++i) {
        const QString folder = folders.at(pick(folders.size()));
        const QString base = i < hostile.size() ? hostile.at(i) : QStringLiteral("IMG_%1").arg(i, 4, 10, QLatin1Char('0'));
        const bool raw = pick(5) == 0;
        const QString name = folder + base + (raw ? QStringLiteral(".dng") : pick(2) ? QStringLiteral(".JPG") : QStringLiteral(".jpg"));
        const QByteArray bytes = raw ? dng(32 + pick(64), 24 + pick(48))
                                     : paddedJpeg(16 + pick(200), 16 + pick(150), pick(40000), random());
        put(root + QLatin1Char('/') + name, bytes);
        planted.library.insert(name, bytes);
        images.append(qMakePair(name, bytes));
        ++planted.images;
        // Buddies: a standard sidecar (now and then a hostile one), a
        // sound note, a camera thumbnail.
        const QString stem = root + QLatin1Char('/') + folder + base;
        const int buddies = pick(4);
        if (buddies >= 1) {
            QByteArray sidecar = cardRated(1 + pick(5));
            if (pick(4) == 0) {
                sidecar = badSidecars.at(pick(badSidecars.size()));
                ++planted.skippedMetadata;
            } else if (pick(6) == 0) {
                // Wrong types: read as far as they go, never refused.
                sidecar = cardXmp("<xmp:Rating><rdf:Bag><rdf:li>5</rdf:li></rdf:Bag></xmp:Rating><dc:subject>plain</dc:subject>");
            }
            put(stem + QStringLiteral(".xmp"), sidecar);
            planted.library.insert(folder + base + QStringLiteral(".xmp"), sidecar);
        }
        if (buddies >= 2) {
            const QByteArray sound = "RIFF" + QByteArray::number(quint32(random()));
            put(stem + QStringLiteral(".wav"), sound);
            planted.library.insert(folder + base + QStringLiteral(".wav"), sound);
        }
        if (buddies >= 3) {
            const QByteArray thumb = cameratest::makeJpeg(20, 15);
            put(stem + QStringLiteral(".THM"), thumb);
            planted.library.insert(folder + base + QStringLiteral(".THM"), thumb);
        }
    }
    // Duplicates: the same bytes under another name and folder.
    for (int i = 0; i < 3; ++i) {
        const QPair<QString, QByteArray>& original = images.at(pick(images.size()));
        const QString name = folders.at(pick(folders.size())) + QStringLiteral("copy %1 of ").arg(i)
            + QFileInfo(original.first).fileName();
        put(root + QLatin1Char('/') + name, original.second);
        planted.library.insert(name, original.second);
        ++planted.images;
    }
    // Links: to a file outside (imported as its bytes), to nothing, to a
    // card image (imported once, by itself).
    QDir().mkpath(outside);
    const QByteArray target = paddedJpeg(50, 40, 5000, random());
    put(outside + QStringLiteral("/target.jpg"), target);
    EXPECT_TRUE(QFile::link(outside + QStringLiteral("/target.jpg"), root + QStringLiteral("/linked.jpg")));
    planted.library.insert(QStringLiteral("linked.jpg"), target);
    ++planted.images;
    EXPECT_TRUE(QFile::link(outside + QStringLiteral("/missing.jpg"), root + QStringLiteral("/dangling.jpg")));
    EXPECT_TRUE(QFile::link(root + QLatin1Char('/') + images.first().first, root + QStringLiteral("/again.jpg")));
    planted.skippedLinks = 2;
    planted.leftOnCard << QStringLiteral("again.jpg") << QStringLiteral("dangling.jpg");
    // Damaged files: cut short, and noise under an image's name.
    const QByteArray whole = paddedJpeg(120, 90, 0, 1);
    put(root + QStringLiteral("/cut.jpg"), whole.left(whole.size() / 3));
    put(root + QStringLiteral("/100CANON/noise.JPG"), QByteArray(3000 + pick(3000), char(pick(256))));
    planted.notReadable = 2;
    planted.leftOnCard << QStringLiteral("100CANON/noise.JPG") << QStringLiteral("cut.jpg");
    // A name whose bytes are no text in the system's encoding, which no
    // folder listing gives.
    const QByteArray raw = QFile::encodeName(root) + "/latin1-\xe9t\xe9.jpg";
    const int descriptor = ::open(raw.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    EXPECT_GE(descriptor, 0);
    const QByteArray bytes = cameratest::makeJpeg(30, 20);
    EXPECT_EQ(::write(descriptor, bytes.constData(), size_t(bytes.size())), ssize_t(bytes.size()));
    ::close(descriptor);
    planted.refusedNames = 1;
    planted.unreadableName = raw;
    planted.leftOnCard.sort();
    return planted;
}

// Every file below a folder, relative, links included, sorted.
QStringList treeOf(const QString& root)
{
    QStringList files;
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (!path.contains(QLatin1String(".cache.noindex")))
            files.append(QDir(root).relativeFilePath(path));
    }
    files.sort();
    return files;
}

TEST_F(ImportTest, AGeneratedCardArrivesWholeInEveryMode)
{
    const unsigned seed = qEnvironmentVariableIsSet("ZANDREL_IMPORT_CARD_SEED")
        ? unsigned(qEnvironmentVariableIntValue("ZANDREL_IMPORT_CARD_SEED"))
        : 20261231u;
    QTemporaryDir shm(QStringLiteral("/dev/shm/zandrel-card-XXXXXX"));
    struct Mode {
        const char* name;
        int moveCopy;
        QString folder;
    };
    const Mode modes[] = {{"copy", 1, m_dir.filePath(QStringLiteral("CARD1"))},
                          {"move", 0, m_dir.filePath(QStringLiteral("CARD2"))},
                          {"move across volumes", 0, shm.isValid() ? shm.filePath(QStringLiteral("CARD3")) : QString()}};
    for (const Mode& mode : modes) {
        if (mode.folder.isEmpty())
            continue;
        SCOPED_TRACE(mode.name);
        const QString outside = m_dir.filePath(QStringLiteral("outside-") + QFileInfo(mode.folder).fileName());
        const PlantedCard planted =
            plantCard(mode.folder, outside, seed, [](int w, int h) { return pictureDng(w, h); });
        const QStringList cardBefore = treeOf(mode.folder);
        const QStringList outsideBefore = treeOf(outside);
        const QStringList topBefore = QDir(m_dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
        ImportSettings settings = copySettings();
        settings.ImportPath = mode.folder;
        settings.MoveCopy = mode.moveCopy;
        settings.Recurse = true;
        AssetPtr<FolderImportAsset> job;
        ASSERT_EQ(runJob(addJob(settings), &job), 0);

        // Each image once and byte-equal under its own name, its buddies
        // beside it; nothing else, and no link.
        const QString library = m_library + QLatin1Char('/') + QFileInfo(mode.folder).fileName();
        EXPECT_EQ(treeOf(library), QStringList(planted.library.keys()));
        for (auto file = planted.library.cbegin(); file != planted.library.cend(); ++file) {
            const QString path = library + QLatin1Char('/') + file.key();
            EXPECT_FALSE(QFileInfo(path).isSymLink()) << path.toStdString();
            QFile placed(path);
            ASSERT_TRUE(placed.open(QIODevice::ReadOnly)) << path.toStdString();
            EXPECT_EQ(placed.readAll(), file.value()) << path.toStdString();
        }
        const ImportSummary& summary = job->summary();
        EXPECT_EQ(summary.imported(), planted.images);
        EXPECT_EQ(summary.entries(ImportSummary::NotReadable).size(), planted.notReadable);
        EXPECT_EQ(summary.entries(ImportSummary::SkippedLink).size(), planted.skippedLinks);
        EXPECT_EQ(summary.entries(ImportSummary::SkippedMetadata).size(), planted.skippedMetadata);
        EXPECT_EQ(summary.entries(ImportSummary::RefusedName).size(), planted.refusedNames);
        EXPECT_TRUE(summary.entries(ImportSummary::NotTransferred).isEmpty());
        EXPECT_TRUE(summary.stopped().isEmpty());

        // The card keeps what a move leaves; nothing appears elsewhere.
        EXPECT_EQ(treeOf(mode.folder), mode.moveCopy == 0 ? planted.leftOnCard : cardBefore);
        EXPECT_EQ(::access(planted.unreadableName.constData(), F_OK), 0);
        EXPECT_EQ(treeOf(outside), outsideBefore);
        EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), topBefore);
        BSqlQuery check(m_catalog, false);
        ASSERT_TRUE(check.exec(QStringLiteral("PRAGMA integrity_check")) && check.next());
        EXPECT_EQ(check.value(0).toString(), QStringLiteral("ok"));
    }
    EXPECT_EQ(liveCount(QStringLiteral("Master")), liveCount(QStringLiteral("Version")));
    std::printf("generated card: seed %u\n", seed);
}

} // namespace importtest
