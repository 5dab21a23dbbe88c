// The batch queue commands on a private user folder and trash: free names,
// files written, trashed and brought back, the lists told, busy queues never
// freed, a rename whose write fails, queues found by their file (a queue
// shown "Web" whose first name is "Web-en"), and a seeded run of steps,
// undos and redos after which the lists and the files still agree.
#include "commands/catalog/BatchQueueCommands.h"

#include "commands/undo/BUndoStack.h"
#include "core/state/Globals.h"
#include "core/state/Queue.h"
#include "library/output/BatchItem.h"
#include "library/output/BatchQueue.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>
#include <random>

namespace {

class BatchQueueCommandsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        QStandardPaths::setTestModeEnabled(true);
        m_hadDataHome = qEnvironmentVariableIsSet("XDG_DATA_HOME");
        m_oldDataHome = qgetenv("XDG_DATA_HOME");
        qputenv("XDG_DATA_HOME", QFile::encodeName(m_dir.filePath(QStringLiteral("data"))));
        m_saved = globals;
        m_globals = std::make_unique<Globals>();
        m_globals->userHome = BString(m_dir.filePath(QStringLiteral("user")));
        globals = m_globals.get();
        Queue::ListHooks hooks;
        hooks.itemAdded = [this](Queue* q) { heard << QStringLiteral("+") + q->name(); };
        hooks.itemRemoved = [this](Queue* q) { heard << QStringLiteral("-") + q->name(); };
        hooks.itemUpdated = [this](Queue* q) { heard << QStringLiteral("~") + q->name(); };
        Queue::installListHooks(hooks);
        BatchQueueCommands::installPresetMenuRefresh([this] { ++refreshes; });
    }
    void TearDown() override
    {
        m_stack.clear();
        for (BatchQueue* queue : globals->batchQueues()) {
            globals->removeBatchQueue(queue);
            {
                // Let go of the queue's lock before the queue goes.
                std::lock_guard<std::recursive_mutex> locker(queue->itemLock());
                queue->doCancel();
            }
            if (!BatchQueue::isExcluded(queue))
                delete queue;
        }
        BatchQueue::setBuiltinQueues({});
        BatchQueueCommands::installPresetMenuRefresh(nullptr);
        Queue::installListHooks({});
        globals = m_saved;
        if (m_hadDataHome)
            qputenv("XDG_DATA_HOME", m_oldDataHome);
        else
            qunsetenv("XDG_DATA_HOME");
        QStandardPaths::setTestModeEnabled(false);
    }

    QString batches() const { return m_dir.filePath(QStringLiteral("user/batches")); }
    QString fileOf(const QString& name) const { return batches() + QLatin1Char('/') + name + QStringLiteral(".batch"); }

    // A queue made and listed through the new-queue command.
    BatchQueue* newQueue(const QString& name)
    {
        auto* queue = new BatchQueue(BString(name));
        queue->setName(name);
        queue->outputs.append(new FileOutputFormat);
        auto* command = new NewBatchQueueCommand(queue);
        command->setText(QStringLiteral("New batch '%1'").arg(queue->name()));
        EXPECT_TRUE(m_stack.push(command));
        return queue;
    }
    QStringList listedNames() const
    {
        QStringList names;
        for (BatchQueue* queue : globals->batchQueues()) {
            if (!BatchQueue::isExcluded(queue))
                names << queue->name();
        }
        return names;
    }
    QStringList batchFiles() const
    {
        return QDir(batches()).entryList({QStringLiteral("*.batch")}, QDir::Files, QDir::Name);
    }
    static void hold(BatchQueue* queue)
    {
        auto* item = new BatchItem;
        item->queue = queue;
        queue->queueItem(item);
    }

    QTemporaryDir m_dir;
    std::unique_ptr<Globals> m_globals;
    Globals* m_saved = nullptr;
    BUndoStack m_stack;
    QStringList heard;
    int refreshes = 0;
    bool m_hadDataHome = false;
    QByteArray m_oldDataHome;
};

TEST_F(BatchQueueCommandsTest, NewQueueTakesAFreeNameAndUndoTrashesItsFile)
{
    newQueue(QStringLiteral("Prints"));
    newQueue(QStringLiteral("Prints"));
    heard.clear();
    newQueue(QStringLiteral("Prints"));
    EXPECT_EQ(listedNames(), (QStringList{"Prints", "Prints_1", "Prints_2"}));
    EXPECT_EQ(batchFiles(), (QStringList{"Prints.batch", "Prints_1.batch", "Prints_2.batch"}));
    EXPECT_EQ(heard.last(), QStringLiteral("+Prints_2"));

    const int before = refreshes;
    heard.clear();
    m_stack.undo();
    EXPECT_EQ(listedNames(), (QStringList{"Prints", "Prints_1"}));
    EXPECT_FALSE(QFileInfo::exists(fileOf("Prints_2")));
    EXPECT_EQ(heard, QStringList{"-Prints_2"});
    m_stack.redo();
    EXPECT_EQ(listedNames(), (QStringList{"Prints", "Prints_1", "Prints_2"}));
    EXPECT_TRUE(QFileInfo::exists(fileOf("Prints_2")));
    EXPECT_EQ(BatchQueue::loadQueue(fileOf("Prints_2"))->outputs.size(), 1);
    EXPECT_EQ(refreshes, before + 2);
}

TEST_F(BatchQueueCommandsTest, BusyQueuesAreNeverFreed)
{
    // Undo of a new queue.
    BatchQueue* made = newQueue(QStringLiteral("Web"));
    hold(made);
    m_stack.undo();
    EXPECT_EQ(listedNames(), QStringList{"Web"});
    EXPECT_TRUE(QFileInfo::exists(fileOf("Web")));

    // A delete keeps the busy queue and its file.
    DeleteBatchQueueCommand refused({fileOf("Web")});
    EXPECT_EQ(listedNames(), QStringList{"Web"});
    EXPECT_TRUE(QFileInfo::exists(fileOf("Web")));

    // Undo of a duplicate whose copy got work.
    DuplicateBatchQueueCommand duplicate(fileOf("Web"));
    BatchQueue* copy = BatchQueueCommands::findByFile(fileOf("Web copy"));
    ASSERT_TRUE(copy);
    hold(copy);
    EXPECT_FALSE(duplicate.undo());
    EXPECT_TRUE(BatchQueueCommands::findByFile(fileOf("Web copy")));

    // Redo of a delete whose queue came back and got work.
    {
        std::lock_guard<std::recursive_mutex> locker(made->itemLock());
        made->doCancel();
    }
    DeleteBatchQueueCommand remove({fileOf("Web")});
    EXPECT_TRUE(remove.redo()); // the first redo does nothing
    EXPECT_FALSE(BatchQueueCommands::findByFile(fileOf("Web")));
    ASSERT_TRUE(remove.undo());
    BatchQueue* back = BatchQueueCommands::findByFile(fileOf("Web"));
    ASSERT_TRUE(back);
    hold(back);
    EXPECT_FALSE(remove.redo());
    EXPECT_EQ(BatchQueueCommands::findByFile(fileOf("Web")), back);
    EXPECT_TRUE(QFileInfo::exists(fileOf("Web")));
}

TEST_F(BatchQueueCommandsTest, RenameWritesTheNewFileFirst)
{
    BatchQueue* web = newQueue(QStringLiteral("Web"));
    newQueue(QStringLiteral("Print"));
    const QByteArray printBefore = [this] {
        QFile file(fileOf("Print"));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }();

    // To the name of another queue: a suffix, and the other file untouched.
    RenameBatchQueueCommand clash(web, QStringLiteral("Print"));
    EXPECT_EQ(web->name(), QStringLiteral("Print_1"));
    EXPECT_EQ(batchFiles(), (QStringList{"Print.batch", "Print_1.batch"}));
    QFile print(fileOf("Print"));
    ASSERT_TRUE(print.open(QIODevice::ReadOnly));
    EXPECT_EQ(print.readAll(), printBefore);

    // To its own name: written again, nothing removed.
    QFile::remove(fileOf("Print_1"));
    RenameBatchQueueCommand same(web, QStringLiteral("Print_1"));
    EXPECT_EQ(web->name(), QStringLiteral("Print_1"));
    EXPECT_TRUE(QFileInfo::exists(fileOf("Print_1")));

    // To the name of a hidden built-in queue: no suffix.
    BatchQueue download(BString("Download"));
    download.setName(QStringLiteral("Download"));
    BatchQueue::setBuiltinQueues({&download});
    globals->addBatchQueue(&download);
    RenameBatchQueueCommand hidden(web, QStringLiteral("Download"));
    EXPECT_EQ(web->name(), QStringLiteral("Download"));
    EXPECT_TRUE(hidden.undo());
    EXPECT_EQ(web->name(), QStringLiteral("Print_1"));
    EXPECT_TRUE(QFileInfo::exists(fileOf("Print_1")));
    EXPECT_FALSE(QFileInfo::exists(fileOf("Download")));
    globals->removeBatchQueue(&download);

    // A write that fails (a folder stands where the new file would go):
    // the old name and file stay.
    ASSERT_TRUE(QDir().mkpath(fileOf("Blocked")));
    RenameBatchQueueCommand failed(web, QStringLiteral("Blocked"));
    EXPECT_FALSE(failed.renamed());
    EXPECT_EQ(web->name(), QStringLiteral("Print_1"));
    EXPECT_TRUE(QFileInfo(fileOf("Print_1")).isFile());
    EXPECT_EQ(BatchQueue::loadQueue(fileOf("Print_1"))->name(), QStringLiteral("Print_1"));
}

TEST_F(BatchQueueCommandsTest, QueuesAreFoundByTheFileOfTheirFirstName)
{
    // Shown as "Web", filed under its English name "Web-en".
    auto* queue = new BatchQueue(BString("Web"));
    queue->names[0] = QStringLiteral("Web-en");
    ASSERT_TRUE(queue->saveQueue());
    globals->addBatchQueue(queue);
    ASSERT_TRUE(QFileInfo::exists(fileOf("Web-en")));
    EXPECT_EQ(BatchQueueCommands::findByFile(fileOf("Web-en")), queue);
    EXPECT_EQ(BatchQueueCommands::findByFile(fileOf("Web")), nullptr);

    DeleteBatchQueueCommand remove({queue->queueFilePath()});
    EXPECT_TRUE(listedNames().isEmpty());
    EXPECT_TRUE(batchFiles().isEmpty());
    EXPECT_TRUE(remove.undo());
    // Loaded back, it is named in the current language (English here).
    EXPECT_EQ(listedNames(), QStringList{"Web-en"});
    EXPECT_TRUE(BatchQueueCommands::findByFile(fileOf("Web-en")));

    // A missing file: nothing held, nothing removed.
    DeleteBatchQueueCommand missing({fileOf("Nothing")});
    EXPECT_EQ(listedNames(), QStringList{"Web-en"});
    EXPECT_TRUE(missing.undo());
}

TEST_F(BatchQueueCommandsTest, DuplicatesTakeCopyNamesAndNoHotkey)
{
    BatchQueue* web = newQueue(QStringLiteral("Web"));
    web->setHotkey(QKeySequence(QStringLiteral("Ctrl+Shift+W")));
    ASSERT_TRUE(web->saveQueue());
    QFile source(fileOf("Web"));
    ASSERT_TRUE(source.open(QIODevice::ReadOnly));
    const QByteArray sourceBytes = source.readAll();
    source.close();

    DuplicateBatchQueueCommand first(fileOf("Web"));
    DuplicateBatchQueueCommand second(fileOf("Web"));
    EXPECT_EQ(listedNames(), (QStringList{"Web", "Web copy", "Web copy_1"}));
    for (const char* name : {"Web copy", "Web copy_1"}) {
        BatchQueue* copy = BatchQueueCommands::findByFile(fileOf(name));
        ASSERT_TRUE(copy) << name;
        EXPECT_TRUE(copy->hotkey().isEmpty()) << name;
        EXPECT_TRUE(BatchQueue::loadQueue(fileOf(name))->hotkey().isEmpty()) << name;
    }
    EXPECT_TRUE(second.undo());
    EXPECT_EQ(batchFiles(), (QStringList{"Web copy.batch", "Web.batch"}));
    EXPECT_TRUE(second.redo()); // the first redo
    EXPECT_TRUE(second.redo());
    EXPECT_EQ(listedNames(), (QStringList{"Web", "Web copy", "Web copy_1"}));
    ASSERT_TRUE(source.open(QIODevice::ReadOnly));
    EXPECT_EQ(source.readAll(), sourceBytes);
}

// Random steps on a stack: after each, every listed user queue has its own
// file that loads under its name, every file belongs to a listed queue, and
// a queue holding items is still listed.
TEST_F(BatchQueueCommandsTest, SeededStepsKeepListsAndFilesInStep)
{
    std::mt19937 random(168);
    QList<BatchQueue*> busy;
    for (int step = 0; step < 160; ++step) {
        const QStringList names = listedNames();
        auto pick = [&]() -> BatchQueue* {
            return names.isEmpty() ? nullptr
                                   : BatchQueueCommands::findByFile(BatchQueue::buildFilename(
                                         names.at(int(random() % unsigned(names.size())))));
        };
        switch (random() % 8) {
        case 0:
            newQueue(random() % 2 ? QStringLiteral("Web") : QStringLiteral("Print"));
            break;
        case 1:
            if (BatchQueue* q = pick())
                m_stack.push(new DuplicateBatchQueueCommand(q->queueFilePath()));
            break;
        case 2:
            if (BatchQueue* q = pick())
                m_stack.push(new RenameBatchQueueCommand(q, random() % 2 ? QStringLiteral("Web") : QStringLiteral("Kept")));
            break;
        case 3:
            if (BatchQueue* q = pick())
                m_stack.push(new DeleteBatchQueueCommand({q->queueFilePath()}));
            break;
        case 4:
        case 5:
            m_stack.undo();
            break;
        case 6:
            m_stack.redo();
            break;
        case 7:
            if (BatchQueue* q = pick()) {
                if (busy.contains(q)) {
                    std::lock_guard<std::recursive_mutex> locker(q->itemLock());
                    q->doCancel();
                    busy.removeAll(q);
                } else {
                    hold(q);
                    busy << q;
                }
            }
            break;
        }
        const QList<BatchQueue*> listed = globals->batchQueues();
        for (BatchQueue* q : busy)
            ASSERT_TRUE(listed.contains(q)) << "step " << step;
        QStringList expected;
        for (BatchQueue* q : listed) {
            ASSERT_TRUE(QFileInfo(q->queueFilePath()).isFile()) << q->name().toStdString() << " step " << step;
            std::unique_ptr<BatchQueue> loaded(BatchQueue::loadQueue(q->queueFilePath()));
            EXPECT_EQ(loaded->name(), q->name()) << "step " << step;
            expected << QFileInfo(q->queueFilePath()).fileName();
        }
        expected.sort();
        ASSERT_EQ(batchFiles(), expected) << "step " << step;
    }
}

} // namespace
