// The run prompts of batch queues: which queues need a job name or a
// destination, the settings action of user, export and download queues
// through recorded prompts, and the catalog check of importing copies on
// real catalogs, with the chooser run while the queue lock is free.
#include "library/output/BatchQueue.h"
#include "library/output/BatchQueuePrompts.h"

#include "catalog/engine/DbManager.h"
#include "core/state/Globals.h"
#include "library/support/ContainerFixture.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

namespace {

// What the prompts were asked, in order, and the answers they give.
struct PromptLog
{
    QStringList asked;
    int dialogResult = 1;
    QString folderAnswer;
    bool libraryAccepts = true;
    DbID libraryAnswer;
    QList<DbID> libraryOpenedAt;
    std::function<void()> whileChoosing;

    void install()
    {
        BatchQueuePrompts prompts;
        prompts.settingsDialog = [this](BatchQueue& queue) {
            asked << QStringLiteral("dialog:") + queue.name();
            return dialogResult;
        };
        prompts.chooseFolder = [this](const QString& caption, const QString& start) {
            asked << QStringLiteral("folder:%1@%2").arg(caption, start);
            return folderAnswer;
        };
        prompts.inform = [this](const QString& text, const QString& id, const QString& detail) {
            asked << QStringLiteral("inform:%1|%2|%3").arg(text, id, detail);
        };
        prompts.chooseLibrary = [this](const DbID& openAt, DbID& chosen, QString& location) {
            asked << QStringLiteral("library");
            libraryOpenedAt << openAt;
            if (whileChoosing)
                whileChoosing();
            chosen = libraryAnswer;
            location = QStringLiteral("/chosen");
            return libraryAccepts;
        };
        prompts.sendSelection = [this](BatchQueue* queue) {
            asked << QStringLiteral("selection:") + queue->name()
                         + (QFileInfo::exists(queue->queueFilePath()) ? QStringLiteral(" saved") : QString());
        };
        prompts.sendFolder = [this](const QString& folder, BatchQueue* queue, int flags) {
            asked << QStringLiteral("sendfolder:%1:%2:%3").arg(folder, queue->name()).arg(flags);
        };
        BatchQueuePrompts::install(prompts);
    }
};

class BatchQueueRunTest : public librarytest::ContainerTest
{
protected:
    void SetUp() override
    {
        ContainerTest::SetUp();
        ASSERT_TRUE(m_home.isValid());
        m_saved = globals;
        m_globals = std::make_unique<Globals>();
        m_globals->userHome = BString(m_home.path());
        m_globals->dbHome = BString(m_home.path() + QStringLiteral("/catalogs"));
        globals = m_globals.get();
        for (const char* key : {"/LastPrompt/downloadSrcDirName", "/Dialogs/CopyOutput/LibraryUuid",
                                "/Dialogs/CopyOutput/LibraryID", "/Dialogs/CopyOutput/LibraryLoc"})
            globals->settings.remove(QLatin1String(key));
        log.install();
    }
    void TearDown() override
    {
        for (DbIndex index : m_mounted)
            DbManager::instance()->unmount(index);
        BatchQueuePrompts::install({});
        BatchQueueBuiltins::install({});
        globals = m_saved;
        ContainerTest::TearDown();
    }

    DbIndex mountedCatalog()
    {
        const DbIndex index = newCatalog();
        DbManager::instance()->mount(index);
        m_mounted << index;
        return index;
    }

    static CopyOutputFormat* importingCopy(BatchQueue& queue)
    {
        auto* copy = new CopyOutputFormat;
        copy->importAfterCopy = true;
        queue.outputs.append(copy);
        return copy;
    }

    PromptLog log;
    QTemporaryDir m_home;
    std::unique_ptr<Globals> m_globals;
    Globals* m_saved = nullptr;
    QList<DbIndex> m_mounted;
};

TEST_F(BatchQueueRunTest, JobNameAndDestinationNeeds)
{
    struct Case
    {
        const char* what;
        const char* dstDir;
        const char* subfolder;
        const char* name;
        int moveCopy;
        int organize;
        const char* folderTemplate;
        bool needs;
    } cases[] = {
        {"nothing", "out", "web", "[oname]", 1, 0, "", false},
        {"destination, any case", "x/JobName", "", "", 1, 0, "", true},
        {"job sequence token", "", "", "a_[jobseq]", 1, 0, "", true},
        {"subfolder", "", "JOBNAME", "", 1, 0, "", true},
        {"import template when moving and organising", "", "", "", 3, 2, "[jobname]/x", true},
        {"import template while not organising", "", "", "", 3, 1, "[jobname]/x", false},
        {"import template while copying", "", "", "", 1, 2, "[jobname]/x", false},
    };
    for (const Case& c : cases) {
        BatchQueue queue(BString("q"));
        queue.dstDir = BString(QString::fromUtf8(c.dstDir));
        auto* file = new FileOutputFormat;
        file->subfolder = BString(QString::fromUtf8(c.subfolder));
        file->renameTemplate = BString(QString::fromUtf8(c.name));
        queue.outputs.append(file);
        CopyOutputFormat* copy = importingCopy(queue);
        copy->importSettings.MoveCopy = c.moveCopy;
        copy->importSettings.Organize = c.organize;
        copy->importSettings.FolderTemplate = QString::fromUtf8(c.folderTemplate);
        EXPECT_EQ(queue.needsJobName(), c.needs) << c.what;
    }
    const bool asks[] = {false, false, true, true};
    for (quint32 mode = 0; mode < 4; ++mode) {
        BatchQueue queue(BString("q"));
        queue.dstDirMode = mode;
        EXPECT_EQ(queue.needsDstDir(), asks[mode]) << mode;
    }
    BatchQueue queue(BString("q"));
    EXPECT_TRUE(queue.needsSrcDir());
    queue.srcDirMode = BatchQueue::eSourceFixed;
    EXPECT_FALSE(queue.needsSrcDir());
}

TEST_F(BatchQueueRunTest, SettingsActionSavesOnlyAcceptedDialogsAndSendsForBuiltins)
{
    BatchQueue user(BString("Web"));
    user.setName(QStringLiteral("Web"));
    BatchQueue exports(BString("Export Files"));
    exports.setName(QStringLiteral("Export Files"));
    BatchQueue download(BString("Download"));
    download.setName(QStringLiteral("Download"));
    BatchQueueBuiltins lookups;
    lookups.exportQueueOf = [&exports](int mode) { return mode == 0 ? &exports : nullptr; };
    lookups.downloadQueueOf = [&download] { return &download; };
    BatchQueueBuiltins::install(lookups);

    log.dialogResult = 0;
    user.runDialog();
    EXPECT_EQ(log.asked, QStringList{"dialog:Web"});
    EXPECT_FALSE(QFileInfo::exists(user.queueFilePath()));

    log.asked.clear();
    log.dialogResult = 1;
    user.runDialog();
    EXPECT_EQ(log.asked, QStringList{"dialog:Web"});
    EXPECT_TRUE(QFileInfo::exists(user.queueFilePath()));

    // The export queue is saved before its selection is sent.
    log.asked.clear();
    exports.runDialog();
    EXPECT_EQ(log.asked, (QStringList{"dialog:Export Files", "selection:Export Files saved"}));

    // The download queue asks for its folder first; a cancel ends there.
    log.asked.clear();
    log.folderAnswer.clear();
    download.runDialog();
    const QString catalogStart = globals->dbHome.toQString();
    EXPECT_EQ(log.asked,
              (QStringList{"folder:Select a directory to download from@" + catalogStart,
                           "inform:The batch was not processed.|batchNoDestDir|Please set a source directory for the batch."}));
    EXPECT_FALSE(QFileInfo::exists(download.queueFilePath()));

    log.asked.clear();
    log.folderAnswer = QStringLiteral("/media/card");
    download.runDialog();
    EXPECT_EQ(log.asked, (QStringList{"folder:Select a directory to download from@" + catalogStart, "dialog:Download",
                                      "sendfolder:/media/card:Download:0"}));
    EXPECT_EQ(download.srcDir.toQString(), QStringLiteral("/media/card"));
    // The next download starts in the folder chosen last.
    log.asked.clear();
    log.dialogResult = 0;
    download.runDialog();
    EXPECT_EQ(log.asked.value(0), QStringLiteral("folder:Select a directory to download from@/media/card"));
}

TEST_F(BatchQueueRunTest, LibraryPromptFollowsTheStoredCatalogAndTheKeepAnswerFlag)
{
    const DbIndex catalog = mountedCatalog();
    const QString guid = DbManager::instance()->spec(catalog).guid.toString();
    log.libraryAnswer = DbID(catalog, 7);

    // A mounted catalog and no prompting: no chooser.
    {
        BatchQueue queue(BString("q"));
        CopyOutputFormat* copy = importingCopy(queue);
        copy->importSettings.LibraryUuid = guid;
        copy->importSettings.LibraryID = 3;
        EXPECT_TRUE(queue.promptForLibrary(false));
        EXPECT_TRUE(log.asked.isEmpty());
        EXPECT_EQ(copy->importSettings.LibraryID, 3u);
    }
    // Prompting, answer not kept: the chooser at every send, opened at the
    // stored folder.
    {
        BatchQueue queue(BString("q"));
        CopyOutputFormat* copy = importingCopy(queue);
        copy->importSettings.LibraryUuid = guid;
        copy->importSettings.LibraryID = 3;
        copy->promptForLibrary = true;
        EXPECT_TRUE(queue.promptForLibrary(false));
        EXPECT_TRUE(queue.promptForLibrary(false));
        EXPECT_EQ(log.asked.size(), 2);
        EXPECT_EQ(log.libraryOpenedAt.value(0), DbID(catalog, 3));
        EXPECT_EQ(log.libraryOpenedAt.value(1), DbID(catalog, 7));
        EXPECT_TRUE(copy->promptForLibrary);
        EXPECT_EQ(copy->importSettings.LibraryID, 7u);
        EXPECT_EQ(copy->importSettings.LibraryLoc, QStringLiteral("/chosen"));
        EXPECT_EQ(globals->settings.value("/Dialogs/CopyOutput/LibraryUuid").toString(), guid);
    }
    // Kept: only the first call asks.
    log.asked.clear();
    {
        BatchQueue queue(BString("q"));
        CopyOutputFormat* copy = importingCopy(queue);
        copy->importSettings.LibraryUuid = guid;
        copy->importSettings.LibraryID = 3;
        copy->promptForLibrary = true;
        EXPECT_TRUE(queue.promptForLibrary(true));
        EXPECT_TRUE(queue.promptForLibrary(true));
        EXPECT_EQ(log.asked.size(), 1);
        EXPECT_FALSE(copy->promptForLibrary);
    }
}

TEST_F(BatchQueueRunTest, LibraryPromptForAGoneCatalogOpensAtTheFirstAndACancelStopsImporting)
{
    mountedCatalog();
    const DbSpec expected = DbManager::instance()->firstSpec();
    ASSERT_NE(expected.index, DbSpec::Invalid.index);

    BatchQueue queue(BString("q"));
    CopyOutputFormat* copy = importingCopy(queue);
    copy->importSettings.LibraryUuid = QUuid::createUuid().toString(); // no such catalog
    copy->importSettings.LibraryID = 5;
    log.libraryAccepts = false;
    EXPECT_FALSE(queue.promptForLibrary(false));
    EXPECT_EQ(log.libraryOpenedAt, QList<DbID>{DbID(expected.index, 1)});
    EXPECT_FALSE(copy->importAfterCopy);
    EXPECT_TRUE(copy->importSettings.LibraryUuid.isEmpty());
    EXPECT_EQ(copy->importSettings.LibraryID, 0u);

    // The output no longer imports, so the next send checks nothing.
    log.asked.clear();
    EXPECT_TRUE(queue.promptForLibrary(false));
    EXPECT_TRUE(log.asked.isEmpty());

    // An accepted chooser without a folder is as good as a cancel.
    copy->importAfterCopy = true;
    log.libraryAccepts = true;
    log.libraryAnswer = DbID();
    EXPECT_FALSE(queue.promptForLibrary(false));
    EXPECT_FALSE(copy->importAfterCopy);
}

TEST_F(BatchQueueRunTest, TheChooserRunsWithTheQueueLockFree)
{
    const DbIndex catalog = mountedCatalog();
    BatchQueue queue(BString("q"));
    CopyOutputFormat* copy = importingCopy(queue);
    copy->promptForLibrary = true;
    log.libraryAnswer = DbID(catalog, 2);
    // What a controller pass does on a worker while the chooser is open: it
    // must get the queue lock, or the pass (and every GUI delivery waiting
    // on the controller) would stand still until the user answers.
    std::atomic<bool> workerGotLock{false};
    log.whileChoosing = [&] {
        std::thread worker([&] {
            if (queue.itemLock().try_lock()) {
                workerGotLock = true;
                queue.itemLock().unlock();
            }
        });
        worker.join();
    };
    EXPECT_TRUE(queue.promptForLibrary(false));
    EXPECT_TRUE(workerGotLock.load());
    EXPECT_EQ(copy->importSettings.LibraryID, 2u);
}

} // namespace
