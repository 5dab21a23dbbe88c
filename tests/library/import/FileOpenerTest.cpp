#include "ContainerFixture.h"
#include "TaskTestSupport.h"

#include "common/TestSupport.h"
#include "cameras/readers/CameraReaderFactory.h"
#include "catalog/tables/AssetDB.h"
#include "catalog/engine/BSqlQuery.h"
#include "catalog/joined/CatalogTables.h"
#include "catalog/engine/DbManager.h"
#include "catalog/tables/ImportJobTable.h"
#include "catalog/joined/MasterFileTable.h"
#include "catalog/joined/PathTable.h"
#include "core/files/FileUtils.h"
#include "library/import/CFileOpener.h"
#include "library/containers/ContainerAsset.h"
#include "library/import/FolderImportAsset.h"
#include "tasks/store/AssetManager.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QPointer>

namespace {

using librarytest::ContainerTest;

class FileOpenerTest : public ContainerTest
{
protected:
    void SetUp() override
    {
        ContainerTest::SetUp();
        registerCameraReaders();
        // The import jobs live in the root database.
        DbManager::instance()->openRoot(m_dir.path() + QStringLiteral("/rootdb"));
        ASSERT_TRUE(AssetDB::initializeRootdb(DbManager::instance()->rootConnection()));
        m_savedCache = DbManager::s_tmpDb;
        m_cache = newCatalog();
        DbManager::s_tmpDb = m_cache;
        m_files = m_dir.path() + QStringLiteral("/files");
        QDir().mkpath(m_files + QStringLiteral("/a"));
        QDir().mkpath(m_files + QStringLiteral("/b"));
        CFileOpener::Hooks hooks;
        hooks.importSettingsText = [this](const CFileOpener::FolderImport& import) {
            m_asked.append(import);
            return QStringLiteral("settings of ") + import.folder;
        };
        hooks.installPlugins = [this](const QStringList& archives) {
            m_installed << archives;
            if (onInstall)
                onInstall(archives.first());
        };
        hooks.reportError = [this](const QString& text) { m_errors << text; };
        CFileOpener::installHooks(hooks);
        m_jobsBefore = jobs();
    }
    void TearDown() override
    {
        CFileOpener::installHooks({});
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        DbManager::s_tmpDb = m_savedCache;
        ContainerTest::TearDown();
    }
    QString file(const QString& relative)
    {
        const QString path = m_files + QLatin1Char('/') + relative;
        testsupport::writeFile(path, "JPEG stand-in");
        return path;
    }
    // Runs the opener and the deferred deletions; whether it is still there.
    bool open(const QStringList& files, bool clear, QPointer<CFileOpener>* kept = nullptr)
    {
        auto* opener = new CFileOpener(files, clear);
        QPointer<CFileOpener> alive(opener);
        m_lastError = opener->error();
        m_lastImports = opener->imports();
        m_lastExisting = opener->existingAdded();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (kept)
            *kept = alive;
        return !alive.isNull();
    }
    AssetPtr<ContainerAsset> opened()
    {
        PathTableItem node;
        if (!CatalogTables::instance().pathTable().doesPathExist(node, m_cache, BString(CFileOpener::openedFilesPath())))
            return {};
        AssetPtr<ContainerAsset> container(AssetManager::instance()->ioManager()->getAsset(BString(), "container", node.id));
        wait(container);
        return container;
    }
    // Import jobs in the root database (whatever their catalog).
    int jobs()
    {
        BSqlQuery query(DbManager::instance()->rootConnection(), false);
        return query.exec(QStringLiteral("select count(*) from ImportJob")) && query.next() ? query.value(0).toInt() : -1;
    }
    // The folder the import of `folder`'s files goes to, loaded.
    AssetPtr<ContainerAsset> target(const QString& folder)
    {
        return ContainerTest::folder(m_cache, QStringLiteral("__CATALOG_ROOT__/assets") + makeTmpDBPath(folder));
    }
    // An entry as the import adds it: a new version named after the file.
    void arrive(const AssetPtr<ContainerAsset>& where, const QString& name)
    {
        const HID hid = addVersion(where, 100, 100);
        ContainerChildItem entry = where->members().value(hid);
        entry.name = BString(name);
        QList<ContainerChildItem> announced{entry};
        SnooperHub::postContainerChildrenAdded(where, announced);
        tasktest::drainNotifications();
    }
    // A file the cache catalog knows: its row with today's dates and a
    // master whose first version is entered in a folder.
    HID catalogue(const QString& path)
    {
        const QFileInfo info(path);
        PathTableItem node;
        EXPECT_TRUE(CatalogTables::instance().pathTable().addItems(node, m_cache, BString(info.absolutePath())));
        MasterFileTableItem item(BString(info.fileName()), node.id, BString(info.absolutePath()));
        item.setFileDate(MasterFileTable::readFileDate(BString(path)));
        EXPECT_TRUE(CatalogTables::instance().masterFileTable().addItem(item, m_cache));
        const HID entry = addVersion(target(info.absolutePath()), 100, 100);
        exec(m_cache, QStringLiteral("insert into Master (id, masterVersionHID, remove) values (?, ?, 0)"),
             {item.id.row(), entry.handle()});
        return entry;
    }

    DbIndex m_cache = 0;
    DbIndex m_savedCache = 0;
    QString m_files;
    QList<CFileOpener::FolderImport> m_asked;
    QStringList m_installed;
    QStringList m_errors;
    std::function<void(const QString&)> onInstall;
    int m_lastError = 0;
    QList<CFileOpener::FolderImport> m_lastImports;
    int m_lastExisting = 0;
    int m_jobsBefore = 0;
};

TEST_F(FileOpenerTest, UnsupportedFilesLeaveNothingBehind)
{
    testsupport::writeFile(m_files + QStringLiteral("/notes.txt"), "text");
    EXPECT_FALSE(open({m_files + QStringLiteral("/notes.txt"), m_files + QStringLiteral("/a")}, false));
    EXPECT_FALSE(opened()) << "no container is made for nothing";
    EXPECT_EQ(jobs(), m_jobsBefore);
}

// Two files from one folder and one from another: two jobs, each naming
// its folder's files; a name given twice counts once.
TEST_F(FileOpenerTest, NewFilesAreImportedOneJobPerFolder)
{
    const QString one = file(QStringLiteral("a/one.jpg"));
    const QString two = file(QStringLiteral("a/two.JPG"));
    const QString three = file(QStringLiteral("b/three.jpg"));
    QPointer<CFileOpener> opener;
    EXPECT_TRUE(open({three, one, two, one}, false, &opener));
    EXPECT_EQ(m_lastError, 0);
    ASSERT_EQ(m_lastImports.size(), 2);
    EXPECT_EQ(m_lastImports[0].folder, m_files + QStringLiteral("/a"));
    EXPECT_EQ(m_lastImports[0].names, (QStringList{"one.jpg", "two.JPG"}));
    EXPECT_EQ(m_lastImports[1].names, QStringList{QStringLiteral("three.jpg")});
    EXPECT_EQ(m_lastImports[0].catalog, DbManager::instance()->guidOf(m_cache));
    for (const CFileOpener::FolderImport& import : m_lastImports) {
        const ImportJobTable::ImportJob job = CatalogTables::instance().importJobTable().job(import.job);
        EXPECT_EQ(job.uid, import.job);
        EXPECT_EQ(job.db, import.catalog);
        EXPECT_TRUE(job.tmp);
        EXPECT_EQ(job.state, 0);
        EXPECT_TRUE(job.data.toQString().startsWith(QLatin1String("settings of ")));
    }
    EXPECT_TRUE(opener->isListening());

    // The imports deliver: the entries join "Opened Files", and the opener
    // goes once the last awaited file is there.
    AssetPtr<ContainerAsset> intoA = target(m_files + QStringLiteral("/a"));
    arrive(intoA, QStringLiteral("one.jpg"));
    arrive(intoA, QStringLiteral("elsewhere.jpg"));
    arrive(intoA, QStringLiteral("two.JPG"));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(opener);
    EXPECT_EQ(opened()->members().size(), 2);
    arrive(target(m_files + QStringLiteral("/b")), QStringLiteral("three.jpg"));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(opener);
    EXPECT_EQ(opened()->members().size(), 3);
}

// A file the import puts into a stack (with its buddy) brings the stack's
// entry, once.
TEST_F(FileOpenerTest, AFileImportedIntoAStackAddsTheStack)
{
    const QString one = file(QStringLiteral("a/one.jpg"));
    QPointer<CFileOpener> opener;
    EXPECT_TRUE(open({one}, false, &opener));
    const AssetPtr<ContainerAsset> into = target(m_files + QStringLiteral("/a"));
    const AssetPtr<ContainerAsset> stack = addStack(into, 0, nullptr);
    for (const char* name : {"one.jpg", "one.tif"}) {
        const HID hid = addVersion(stack, 100, 100);
        ContainerChildItem member = stack->members().value(hid);
        member.name = BString(QString::fromUtf8(name));
        ASSERT_TRUE(stack->updateChild(member));
    }
    ContainerChildItem stackEntry;
    for (const ContainerChildItem& entry : into->members())
        if (entry.isStack)
            stackEntry = entry;
    ASSERT_TRUE(stackEntry.isStack);
    QList<ContainerChildItem> announced{stackEntry, stackEntry};
    SnooperHub::postContainerChildrenAdded(into, announced);
    tasktest::drainNotifications();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(opener);
    const QMap<HID, ContainerChildItem> shown = opened()->members();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown.first().childID, stack->id());
}

TEST_F(FileOpenerTest, KnownFilesAreAddedAtOnceStaleOnesImported)
{
    const QString known = file(QStringLiteral("a/known.jpg"));
    catalogue(known);
    EXPECT_FALSE(open({known}, false)) << "nothing awaited: the opener goes";
    EXPECT_EQ(m_lastExisting, 1);
    EXPECT_EQ(jobs(), m_jobsBefore);
    EXPECT_EQ(opened()->members().size(), 1);
    // Opened again: already there, not added twice.
    EXPECT_FALSE(open({known}, false));
    EXPECT_EQ(opened()->members().size(), 1);

    // Touched since: imported again.
    QFile touched(known);
    ASSERT_TRUE(touched.open(QIODevice::ReadWrite));
    ASSERT_TRUE(touched.setFileTime(QDateTime::currentDateTimeUtc().addSecs(60), QFileDevice::FileModificationTime));
    touched.close();
    EXPECT_TRUE(open({known}, true));
    ASSERT_EQ(m_lastImports.size(), 1);
    EXPECT_EQ(m_lastImports[0].names, QStringList{QStringLiteral("known.jpg")});
    // Opening with clearContainer emptied the container first.
    EXPECT_TRUE(opened()->members().isEmpty());
}

TEST_F(FileOpenerTest, WorkQueuesAddTheFilesTheyList)
{
    const QString listed = file(QStringLiteral("b/listed.jpg"));
    const QString direct = file(QStringLiteral("a/direct.jpg"));
    testsupport::writeFile(m_files + QStringLiteral("/q.WORK"),
                           ("My queue\nCtrl+1\n" + listed + "\n\n" + direct + "\n" + m_files + "/missing.txt\n").toUtf8());
    EXPECT_TRUE(open({direct, m_files + QStringLiteral("/q.WORK")}, false));
    ASSERT_EQ(m_lastImports.size(), 2);
    EXPECT_EQ(m_lastImports[0].names, QStringList{QStringLiteral("direct.jpg")});
    EXPECT_EQ(m_lastImports[1].names, QStringList{QStringLiteral("listed.jpg")});
}

// Archives are asked about one at a time: one handed over while a question
// is open waits for it; one given twice is asked about once.
TEST_F(FileOpenerTest, ArchivesAreInstalledOneQuestionAtATime)
{
    const QString first = m_files + QStringLiteral("/first.qmzplug");
    const QString second = m_files + QStringLiteral("/second.QMZPLUG");
    QStringList pendingDuringFirst;
    onInstall = [&](const QString& archive) {
        if (archive != first)
            return;
        // A second start hands over both while the first question is open.
        EXPECT_FALSE(open({second, first, second}, false));
        pendingDuringFirst = CFileOpener::pendingArchives();
    };
    EXPECT_FALSE(open({first, first}, false));
    EXPECT_EQ(pendingDuringFirst, QStringList{second});
    EXPECT_EQ(m_installed, (QStringList{first, second}));
    EXPECT_TRUE(CFileOpener::pendingArchives().isEmpty());
    EXPECT_EQ(jobs(), m_jobsBefore);
}

TEST_F(FileOpenerTest, AFolderThatCannotBePreparedIsSkipped)
{
    CFileOpener::Hooks hooks;
    hooks.importSettingsText = [](const CFileOpener::FolderImport&) { return QString(); };
    CFileOpener::installHooks(hooks);
    EXPECT_FALSE(open({file(QStringLiteral("a/one.jpg"))}, false)) << "nothing can be awaited";
    EXPECT_TRUE(m_lastImports.isEmpty());
    EXPECT_EQ(jobs(), m_jobsBefore);
}

TEST_F(FileOpenerTest, AMissingCacheTopIsReported)
{
    DbManager::s_tmpDb = 999;
    EXPECT_FALSE(open({file(QStringLiteral("a/one.jpg"))}, false));
    EXPECT_TRUE(m_lastError == CFileOpener::kNoContainer || m_lastError == CFileOpener::kNotValidated) << m_lastError;
    EXPECT_EQ(m_errors.size(), 1);
    DbManager::s_tmpDb = m_cache;
}

} // namespace
