// The print batch commands on a private user folder and trash: free names
// (the built-in queue never clashing), files written, trashed and brought
// back, the lists told, busy queues never freed, writes that fail pushing
// nothing, typed names never leaving the layouts folder, and a seeded run of
// steps after which the list, the files and the trash still agree.
#include "ui/print/PrintQueueCommands.h"

#include "PrintTestSupport.h"

#include "commands/undo/BUndoStack.h"
#include "core/state/Globals.h"
#include "core/state/Queue.h"
#include "core/state/UserPrompt.h"
#include "ui/print/PrintQueue.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QKeySequence>
#include <QSet>
#include <QUrl>
#include <QVector>
#include <gtest/gtest.h>

#include <random>

namespace {

class RecordingPrintPrompt : public UserPrompt
{
public:
    void inform(Severity, const QString& title, const QString& text) override { shown << title + QLatin1Char('|') + text; }
    bool confirm(const QString&, const QString&) override { return false; }
    bool chooseFolders(QString&, QString&) override { return false; }
    QStringList shown;
};

class PrintQueueCommandsTest : public printtest::PrintFixture
{
protected:
    void SetUp() override
    {
        PrintFixture::SetUp();
        m_hadDataHome = qEnvironmentVariableIsSet("XDG_DATA_HOME");
        m_oldDataHome = qgetenv("XDG_DATA_HOME");
        qputenv("XDG_DATA_HOME", QFile::encodeName(dataHome()));
        ASSERT_TRUE(QDir().mkpath(layoutsFolder()));
        m_savedList = PrintQueue::queues();
        PrintQueue::queues().clear();
        PrintQueue::queues().append(FilePrintBatch::instance());
        m_builtinFile = readAll(FilePrintBatch::instance()->queueFilePath());
        Queue::ListHooks hooks;
        hooks.itemAdded = [this](Queue* q) { heard << QStringLiteral("+") + q->name(); };
        hooks.itemRemoved = [this](Queue* q) { heard << QStringLiteral("-") + q->name(); };
        hooks.itemUpdated = [this](Queue* q) { heard << QStringLiteral("~") + q->name(); };
        Queue::installListHooks(hooks);
        UserPrompt::install(&m_prompt);
    }
    void TearDown() override
    {
        m_stack.clear();
        for (PrintQueue* queue : PrintQueue::queues()) {
            queue->doCancel();
            if (queue->isOnHeap())
                delete queue;
        }
        PrintQueue::queues() = m_savedList;
        UserPrompt::install(nullptr);
        Queue::installListHooks({});
        if (m_hadDataHome)
            qputenv("XDG_DATA_HOME", m_oldDataHome);
        else
            qunsetenv("XDG_DATA_HOME");
        PrintFixture::TearDown();
    }

    QString dataHome() const { return m_dir.filePath(QStringLiteral("data")); }
    QString trashFiles() const { return dataHome() + QStringLiteral("/Trash/files"); }
    QString fileOf(const QString& name) const { return layoutsFolder() + QLatin1Char('/') + name + QStringLiteral(".queue"); }

    PrintQueue* newQueue(const QString& name, bool expectPushed = true)
    {
        auto* queue = new PrintQueue(BString(name));
        queue->setName(name);
        EXPECT_EQ(m_stack.push(new NewPrintQueueCommand(queue)), expectPushed) << name.toStdString();
        return expectPushed ? queue : nullptr;
    }
    bool rename(PrintQueue* queue, const QString& name) { return m_stack.push(new RenamePrintQueueCommand(queue, name)); }
    bool duplicate(const QString& name)
    {
        return m_stack.push(new DuplicatePrintQueueCommand(PrintQueue::buildFilename(name)));
    }
    bool remove(const QString& name) { return m_stack.push(new DeletePrintQueueCommand({PrintQueue::buildFilename(name)})); }

    // One step of the stack; false when it failed (the index stays).
    bool undo()
    {
        const int at = m_stack.index();
        m_stack.undo();
        return m_stack.index() != at;
    }
    bool redo()
    {
        const int at = m_stack.index();
        m_stack.redo();
        return m_stack.index() != at;
    }

    static PrintQueue* queueNamed(const QString& name)
    {
        for (PrintQueue* queue : PrintQueue::queues()) {
            if (queue != FilePrintBatch::instance() && queue->name() == name)
                return queue;
        }
        return nullptr;
    }
    static QStringList listedNames()
    {
        QStringList names;
        for (Queue* queue : PrintQueue::userQueues())
            names << queue->name();
        return names;
    }
    QStringList layoutFiles() const
    {
        return QDir(layoutsFolder()).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    }
    // Every file below the temporary folder, outside the trash and the
    // built-in queue's file: all must be in the layouts folder.
    QStringList filesOutsideLayouts() const
    {
        QStringList stray;
        QDirIterator it(m_dir.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            if (QFileInfo(path).absolutePath() == QFileInfo(layoutsFolder()).absoluteFilePath())
                continue;
            if (path.startsWith(dataHome()) || path == FilePrintBatch::instance()->queueFilePath())
                continue;
            stray << path;
        }
        return stray;
    }
    static QByteArray readAll(const QString& path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    static void hold(PrintQueue* queue)
    {
        auto* item = new PrintItem;
        item->name = BString(QStringLiteral("held.jpg"));
        queue->queueItem(item);
    }

    BUndoStack m_stack;
    RecordingPrintPrompt m_prompt;
    QStringList heard;
    QList<PrintQueue*> m_savedList;
    QByteArray m_builtinFile;
    bool m_hadDataHome = false;
    QByteArray m_oldDataHome;
};

TEST_F(PrintQueueCommandsTest, NewQueuesTakeFreeNamesAndUndoRedoGoThroughTheTrash)
{
    // The built-in queue is named "Print" and never counts as a clash.
    newQueue(QStringLiteral("Print"));
    newQueue(QStringLiteral("Print"));
    newQueue(QStringLiteral("Print"));
    EXPECT_EQ(listedNames(), (QStringList{"Print", "Print_1", "Print_2"}));
    EXPECT_EQ(layoutFiles(), (QStringList{"Print.queue", "Print_1.queue", "Print_2.queue"}));
    EXPECT_EQ(PrintQueue::queues().last(), FilePrintBatch::instance());
    EXPECT_EQ(heard, (QStringList{"+Print", "+Print_1", "+Print_2"}));

    heard.clear();
    ASSERT_TRUE(undo());
    EXPECT_EQ(listedNames(), (QStringList{"Print", "Print_1"}));
    EXPECT_FALSE(QFileInfo::exists(fileOf(QStringLiteral("Print_2"))));
    EXPECT_EQ(QDir(trashFiles()).entryList(QDir::Files), QStringList{"Print_2.queue"});
    ASSERT_TRUE(redo());
    EXPECT_EQ(listedNames(), (QStringList{"Print", "Print_1", "Print_2"}));
    EXPECT_TRUE(QFileInfo::exists(fileOf(QStringLiteral("Print_2"))));
    EXPECT_TRUE(QDir(trashFiles()).entryList(QDir::Files).isEmpty());
    EXPECT_EQ(heard, (QStringList{"-Print_2", "+Print_2"}));
    EXPECT_EQ(PrintQueue::queues().last(), FilePrintBatch::instance());
    EXPECT_EQ(readAll(FilePrintBatch::instance()->queueFilePath()), m_builtinFile);
}

TEST_F(PrintQueueCommandsTest, RenamesTakeFreeNamesWriteFirstAndUndoFindsTheQueueByItsFile)
{
    PrintQueue* a = newQueue(QStringLiteral("A"));
    newQueue(QStringLiteral("B"));
    newQueue(QStringLiteral("B_1"));
    const int before = m_stack.count();

    struct Case
    {
        const char* to;
        const char* expected;
        QStringList files;
    };
    const Case cases[] = {
        // Its own name: rewritten in place, still a step.
        {"A", "A", {"A.queue", "B.queue", "B_1.queue"}},
        // Another queue's names: the next free number.
        {"B", "B_2", {"B.queue", "B_1.queue", "B_2.queue"}},
        {"Portrait", "Portrait", {"B.queue", "B_1.queue", "Portrait.queue"}},
    };
    for (const Case& c : cases) {
        const QString to = QString::fromUtf8(c.to);
        ASSERT_TRUE(rename(a, to)) << c.to;
        EXPECT_EQ(a->name(), QString::fromUtf8(c.expected)) << c.to;
        QStringList files = c.files;
        files.sort();
        EXPECT_EQ(layoutFiles(), files) << c.to;
        EXPECT_EQ(readAll(fileOf(a->name())).count(c.expected), 6) << c.to;
        EXPECT_EQ(heard.last(), QStringLiteral("~") + QString::fromUtf8(c.expected));
        ASSERT_TRUE(undo()) << c.to;
        EXPECT_EQ(a->name(), QStringLiteral("A")) << c.to;
        EXPECT_EQ(layoutFiles(), (QStringList{"A.queue", "B.queue", "B_1.queue"})) << c.to;
        ASSERT_TRUE(redo()) << c.to;
        ASSERT_TRUE(undo()) << c.to;
    }
    EXPECT_EQ(m_stack.count(), before + 1);

    // The renamed queue follows another in the list: undo still finds it.
    PrintQueue* b1 = queueNamed(QStringLiteral("B_1"));
    ASSERT_TRUE(rename(b1, QStringLiteral("C")));
    ASSERT_TRUE(undo());
    EXPECT_EQ(listedNames(), (QStringList{"A", "B", "B_1"}));
}

TEST_F(PrintQueueCommandsTest, DuplicatesAreFreeCopiesWithoutAHotkey)
{
    PrintQueue* portrait = newQueue(QStringLiteral("Portrait"));
    portrait->setHotkey(QKeySequence(QStringLiteral("Ctrl+Alt+P")));
    portrait->dpi = 240;
    ASSERT_TRUE(portrait->saveQueue());

    ASSERT_TRUE(duplicate(QStringLiteral("Portrait")));
    ASSERT_TRUE(duplicate(QStringLiteral("Portrait")));
    EXPECT_EQ(listedNames(), (QStringList{"Portrait", "Portrait copy", "Portrait copy_1"}));
    for (const char* name : {"Portrait copy", "Portrait copy_1"}) {
        PrintQueue* copy = queueNamed(QString::fromUtf8(name));
        ASSERT_TRUE(copy) << name;
        EXPECT_TRUE(copy->hotkey().isEmpty()) << name;
        EXPECT_EQ(copy->dpi, 240) << name;
        EXPECT_EQ(copy->names(), QVector<QString>(Globals::kLanguageCount, QString::fromUtf8(name)).toList()) << name;
        std::unique_ptr<PrintQueue> reread(PrintQueue::loadQueue(fileOf(QString::fromUtf8(name))));
        EXPECT_TRUE(reread->hotkey().isEmpty()) << name;
    }

    // Undo deletes the copy's file outright; redo copies again.
    ASSERT_TRUE(undo());
    EXPECT_FALSE(QFileInfo::exists(fileOf(QStringLiteral("Portrait copy_1"))));
    EXPECT_FALSE(QDir(trashFiles()).exists() && !QDir(trashFiles()).isEmpty());
    ASSERT_TRUE(redo());
    EXPECT_TRUE(queueNamed(QStringLiteral("Portrait copy_1")));

    // With no queue left for the source file, a redo has nothing to copy.
    ASSERT_TRUE(undo());
    portrait->setName(QStringLiteral("Moved"));
    ASSERT_TRUE(portrait->saveQueue());
    EXPECT_FALSE(redo());
    EXPECT_EQ(listedNames(), (QStringList{"Moved", "Portrait copy"}));
    EXPECT_FALSE(QFileInfo::exists(fileOf(QStringLiteral("Portrait copy_1"))));
}

TEST_F(PrintQueueCommandsTest, DeletesTrashAndRestoreAndAMissingFileChangesNothing)
{
    newQueue(QStringLiteral("Keep"));
    newQueue(QStringLiteral("Gone"));
    const int steps = m_stack.count();

    // The file is already gone: nothing happens, nothing is pushed.
    ASSERT_TRUE(QFile::remove(fileOf(QStringLiteral("Gone"))));
    EXPECT_FALSE(remove(QStringLiteral("Gone")));
    EXPECT_EQ(listedNames(), (QStringList{"Keep", "Gone"}));
    EXPECT_EQ(m_stack.count(), steps);
    EXPECT_TRUE(m_prompt.shown.isEmpty());

    const QByteArray kept = readAll(fileOf(QStringLiteral("Keep")));
    ASSERT_TRUE(remove(QStringLiteral("Keep")));
    EXPECT_EQ(listedNames(), QStringList{"Gone"});
    EXPECT_EQ(QDir(trashFiles()).entryList(QDir::Files), QStringList{"Keep.queue"});
    ASSERT_TRUE(undo());
    EXPECT_EQ(listedNames(), (QStringList{"Gone", "Keep"}));
    EXPECT_EQ(readAll(fileOf(QStringLiteral("Keep"))), kept);
    ASSERT_TRUE(redo());

    // The trash was emptied: undo fails and brings back no queue.
    ASSERT_TRUE(QDir(dataHome() + QStringLiteral("/Trash")).removeRecursively());
    EXPECT_FALSE(undo());
    EXPECT_EQ(listedNames(), QStringList{"Gone"});
    EXPECT_TRUE(m_prompt.shown.isEmpty());
}

TEST_F(PrintQueueCommandsTest, FailedFileStepsPushNothingAndKeepWhatWasStored)
{
    PrintQueue* a = newQueue(QStringLiteral("A"));
    const QByteArray stored = readAll(fileOf(QStringLiteral("A")));
    const int steps = m_stack.count();

    // The new name's file cannot be written (a file stands where the
    // layouts folder's parent would be): nothing changes.
    const QString blocker = m_dir.filePath(QStringLiteral("blocker"));
    printtest::PrintFixture::writeText(blocker, "x");
    globals->userHome = BString(blocker);
    auto* fresh = new PrintQueue(BString(QStringLiteral("Fresh")));
    fresh->setName(QStringLiteral("Fresh"));
    EXPECT_FALSE(m_stack.push(new NewPrintQueueCommand(fresh)));
    EXPECT_FALSE(rename(a, QStringLiteral("Other")));
    EXPECT_FALSE(duplicate(QStringLiteral("A")));
    globals->userHome = BString(userFolder());

    EXPECT_EQ(a->name(), QStringLiteral("A"));
    EXPECT_EQ(listedNames(), QStringList{"A"});
    EXPECT_EQ(layoutFiles(), QStringList{"A.queue"});
    EXPECT_EQ(readAll(fileOf(QStringLiteral("A"))), stored);
    EXPECT_EQ(m_stack.count(), steps);

    // A copy over a file that no listed queue owns is refused; that file
    // stays as it was.
    printtest::PrintFixture::writeText(fileOf(QStringLiteral("A copy")), "[queue]\nname-en=Stray\n");
    EXPECT_FALSE(duplicate(QStringLiteral("A")));
    EXPECT_EQ(readAll(fileOf(QStringLiteral("A copy"))), QByteArray("[queue]\nname-en=Stray\n"));

    // The trash cannot be made (its parent is a file): the delete keeps the
    // file and its queue, says so once and pushes nothing.
    qputenv("XDG_DATA_HOME", QFile::encodeName(blocker + QStringLiteral("/data")));
    EXPECT_FALSE(remove(QStringLiteral("A")));
    qputenv("XDG_DATA_HOME", QFile::encodeName(dataHome()));
    EXPECT_EQ(m_prompt.shown, QStringList{"Zandrel 2|Error Deleting Queue files"});
    EXPECT_EQ(readAll(fileOf(QStringLiteral("A"))), stored);
    EXPECT_EQ(listedNames(), QStringList{"A"});
}

TEST_F(PrintQueueCommandsTest, TypedNamesNeverLeaveTheLayoutsFolder)
{
    PrintQueue* target = newQueue(QStringLiteral("Target"));
    for (const char* name : {"../x", "a/b", "..", ""}) {
        const QString text = QString::fromUtf8(name);
        const bool nameable = !PrintQueue::buildFilename(text).isEmpty();
        PrintQueue* made = newQueue(text, nameable);
        EXPECT_EQ(rename(target, text), nameable) << name;
        if (nameable) {
            EXPECT_TRUE(duplicate(text)) << name;
            ASSERT_TRUE(made) << name;
            EXPECT_TRUE(QFileInfo::exists(PrintQueue::buildFilename(made->name()))) << name;
        }
        EXPECT_EQ(filesOutsideLayouts(), QStringList()) << name;
        EXPECT_FALSE(QFileInfo::exists(m_dir.filePath(QStringLiteral("user/x.queue")))) << name;
    }
    // Every file of the layouts folder is a listed queue's.
    QStringList expected;
    for (Queue* queue : PrintQueue::userQueues())
        expected << QFileInfo(PrintQueue::buildFilename(queue->name())).fileName();
    expected.sort();
    EXPECT_EQ(layoutFiles(), expected);
}

TEST_F(PrintQueueCommandsTest, AQueueHoldingItemsIsNeverFreed)
{
    PrintQueue* fresh = newQueue(QStringLiteral("Fresh"));
    hold(fresh);
    EXPECT_FALSE(undo()) << "undoing the new queue would drop its item";
    EXPECT_EQ(queueNamed(QStringLiteral("Fresh")), fresh);
    EXPECT_TRUE(QFileInfo::exists(fileOf(QStringLiteral("Fresh"))));

    // The delete constructor keeps a busy queue and its file.
    EXPECT_FALSE(remove(QStringLiteral("Fresh")));
    EXPECT_EQ(queueNamed(QStringLiteral("Fresh")), fresh);

    // Deleted while empty, brought back, then given an item: redo refuses.
    fresh->doCancel();
    ASSERT_TRUE(remove(QStringLiteral("Fresh")));
    ASSERT_TRUE(undo());
    PrintQueue* back = queueNamed(QStringLiteral("Fresh"));
    ASSERT_TRUE(back);
    hold(back);
    EXPECT_FALSE(redo());
    EXPECT_EQ(queueNamed(QStringLiteral("Fresh")), back);

    // A duplicate holding items is not undone either.
    back->doCancel();
    ASSERT_TRUE(duplicate(QStringLiteral("Fresh")));
    hold(queueNamed(QStringLiteral("Fresh copy")));
    EXPECT_FALSE(undo());
    EXPECT_TRUE(queueNamed(QStringLiteral("Fresh copy")));
}

// Steps, undos and redos in a seeded mix, with items queued and taken in
// between: the layouts folder holds exactly the listed queues' files, names
// are unique, the trash holds exactly what the steps deleted, and the
// built-in queue is untouched.
TEST_F(PrintQueueCommandsTest, ASeededRunKeepsTheListTheFilesAndTheTrashInStep)
{
    std::mt19937 random(169);
    const QStringList bases{"Proof", "Proof_1", "Print", "Big copy", "Big"};
    auto pick = [&](int n) { return int(random() % unsigned(n)); };
    for (int step = 0; step < 200; ++step) {
        const QList<Queue*> users = PrintQueue::userQueues();
        auto* some = users.isEmpty() ? nullptr : static_cast<PrintQueue*>(users.at(pick(users.size())));
        const QString label = QStringLiteral("step %1").arg(step);
        switch (pick(8)) {
        case 0:
            newQueue(bases.at(pick(bases.size())));
            break;
        case 1:
            if (some)
                rename(some, bases.at(pick(bases.size())));
            break;
        case 2:
            if (some)
                duplicate(some->name());
            break;
        case 3:
            if (some)
                remove(some->name());
            break;
        case 4:
        case 5:
            undo();
            break;
        case 6:
            redo();
            break;
        case 7:
            if (some) {
                if (some->totalCount() > 0)
                    some->doCancel();
                else
                    hold(some);
            }
            break;
        }
        QStringList expected;
        QSet<QString> names;
        for (Queue* queue : PrintQueue::userQueues()) {
            EXPECT_FALSE(names.contains(queue->name())) << label.toStdString();
            names.insert(queue->name());
            expected << QFileInfo(PrintQueue::buildFilename(queue->name())).fileName();
        }
        expected.sort();
        ASSERT_EQ(layoutFiles(), expected) << label.toStdString();
        // The trash holds only files that came from the layouts folder, each
        // with its record.
        const QString trash = dataHome() + QStringLiteral("/Trash");
        const QStringList infos = QDir(trash + QStringLiteral("/info")).entryList({QStringLiteral("*.trashinfo")}, QDir::Files);
        EXPECT_EQ(infos.size(), QDir(trashFiles()).entryList(QDir::Files).size()) << label.toStdString();
        for (const QString& info : infos) {
            const QString text = QString::fromUtf8(readAll(trash + QStringLiteral("/info/") + info));
            const int at = text.indexOf(QStringLiteral("Path="));
            ASSERT_GE(at, 0) << info.toStdString();
            const QString from = QUrl::fromPercentEncoding(text.mid(at + 5).section(QLatin1Char('\n'), 0, 0).toUtf8());
            EXPECT_EQ(QFileInfo(from).absolutePath(), QFileInfo(layoutsFolder()).absoluteFilePath()) << label.toStdString();
        }
        EXPECT_EQ(PrintQueue::queues().last(), FilePrintBatch::instance()) << label.toStdString();
        EXPECT_EQ(PrintQueue::queues().count(FilePrintBatch::instance()), 1) << label.toStdString();
    }
    EXPECT_EQ(readAll(FilePrintBatch::instance()->queueFilePath()), m_builtinFile);
    EXPECT_TRUE(m_prompt.shown.isEmpty());
}

} // namespace
