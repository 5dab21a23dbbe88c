// The folder import end to end: cards (temporary folders of camera JPEGs,
// DNGs, buddy files, hidden files and subfolders) imported into a real
// catalog by the real job on the real task manager, read back from the
// catalog, the library folder and the images themselves.
#include "CameraTestSupport.h"
#include "TaskTestSupport.h"
#include "WriterFixture.h"

#include "catalog/AssetDB.h"
#include "catalog/BSqlQuery.h"
#include "catalog/CatalogTables.h"
#include "catalog/DbManager.h"
#include "catalog/ImportJobTable.h"
#include "catalog/ImportMasterTable.h"
#include "catalog/PathTable.h"
#include "core/base/BUuid.h"
#include "library/ContainerAsset.h"
#include "library/FolderImportAsset.h"
#include "library/ImportAssetScanner.h"
#include "library/ImportManager.h"
#include "library/ImportSettings.h"
#include "library/VersionAsset.h"
#include "library/ImportProblemMessage.h"
#include "tasks/AssetManager.h"
#include "tasks/ResourceManager.h"
#include "tasks/TMMangler.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSqlError>

#include <atomic>
#include <memory>
#include <random>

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
    ProblemAnswer abortRetryIgnore(const QString& title, const QString& text) override
    {
        asked.append(title + "|" + text);
        return answers.isEmpty() ? Abort : answers.takeFirst();
    }
    QList<ProblemAnswer> answers;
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
    // Runs a job while the test thread keeps delivering notifications (the
    // problem question is answered there); its completion code.
    int runJobPumping(const QUuid& uid, AssetPtr<FolderImportAsset>* kept = nullptr)
    {
        AssetPtr<FolderImportAsset> job(new FolderImportAsset(uid));
        if (kept)
            *kept = job;
        job->waitRedispatch()->unlock();
        EXPECT_TRUE(tasktest::waitUntil([&] { return job->valid() && !job->isQueued(); }, 60000));
        tasktest::drainNotifications();
        // A job that ended counts as valid whatever its code: its list
        // keeps the code.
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
        QList<UserPrompt::ProblemAnswer> answers;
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

} // namespace importtest
