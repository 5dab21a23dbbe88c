// The File menu's batch commands in the program's own window: the preset
// submenu lists the user's queues (not the hidden ones) with their
// shortcuts and sends the selection to the chosen one; "New Batch Preset"
// makes a queue through the batch settings dialog as one undo step; the
// Export submenu runs the export queue of its mode; and a shortcut set from
// a queue's menu reaches the queue file and the submenu.
#include "../UiTestSupport.h"

#include "commands/catalog/BatchQueueCommands.h"
#include "commands/selection/Commander.h"
#include "core/state/Queue.h"
#include "library/output/BatchQueue.h"
#include "library/output/BatchQueuePrompts.h"
#include "ui/frame/HotkeyDialog.h"
#include "ui/frame/TarvelMainWindow.h"
#include "ui/frame/TarvelMenuBar.h"
#include "ui/output/batch/NewBatchSettingsDialog.h"
#include "ui/output/batch/QueueModel.h"
#include "ui/workspace/QueuePopupMenu.h"
#include "ui/workspace/QueueTableView.h"
#include "ui/workspace/QueueToolBox.h"
#include "ui/frame/QueueWidget.h"
#include "ui/frame/UberWindow.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QTest>

#include <memory>

namespace {

class BatchMenusTest : public uitest::UiFixture
{
protected:
    void SetUp() override
    {
        UiFixture::SetUp();
        m_hadDataHome = qEnvironmentVariableIsSet("XDG_DATA_HOME");
        m_oldDataHome = qgetenv("XDG_DATA_HOME");
        qputenv("XDG_DATA_HOME", QFile::encodeName(m_dir.filePath(QStringLiteral("data"))));
        globals->userHome = BString(m_dir.filePath(QStringLiteral("user")));
        QDir().mkpath(globals->userHome.toQString());
        globals->systemHome = BString(m_dir.path());
        TarvelMainWindow::Hooks hooks;
        hooks.batchPresets = [] {
            QList<TarvelMainWindow::BatchPreset> presets;
            for (BatchQueue* queue : globals->batchQueues())
                presets << TarvelMainWindow::BatchPreset{queue->name(), queue->hotkey(), BatchQueue::isExcluded(queue),
                                                         queue->importJobId};
            return presets;
        };
        TarvelMainWindow::installHooks(hooks);
        QueueWidget::installHooks();
        BatchQueueCommands::installPresetMenuRefresh([] {
            if (globals->mainWindow)
                globals->mainWindow->tarvelMenuBar()->updateExprotPresetMenu();
        });
        Commander::instance()->clear();
        m_window = std::make_unique<TarvelMainWindow>();
        m_window->tarvelMenuBar()->newBrowser();
    }
    void TearDown() override
    {
        Commander::instance()->clear();
        m_window.reset();
        for (BatchQueue* queue : globals->batchQueues()) {
            globals->removeBatchQueue(queue);
            if (!BatchQueue::isExcluded(queue))
                delete queue;
        }
        BatchQueue::setBuiltinQueues({});
        BatchQueueBuiltins::install({});
        BatchQueuePrompts::install({});
        BatchQueueCommands::installPresetMenuRefresh(nullptr);
        Queue::installListHooks({});
        TarvelMainWindow::installHooks({});
        if (m_hadDataHome)
            qputenv("XDG_DATA_HOME", m_oldDataHome);
        else
            qunsetenv("XDG_DATA_HOME");
        UiFixture::TearDown();
    }

    BatchQueue* listedQueue(const QString& name)
    {
        auto* queue = new BatchQueue(BString(name));
        queue->setName(name);
        queue->dstDirMode = BatchQueue::eFixed;
        queue->dstDir = BString(m_dir.filePath(QStringLiteral("out")));
        queue->outputs.append(new FileOutputFormat);
        EXPECT_TRUE(queue->saveQueue());
        globals->addBatchQueue(queue);
        Queue::notifyItemAdded(queue);
        return queue;
    }
    TarvelMenuBar* bar() const { return m_window->tarvelMenuBar(); }
    // The submenu's entries by their shown text and shortcut.
    QStringList presetEntries() const
    {
        QStringList entries;
        for (QAction* entry : bar()->batchPresetMenu()->actions()) {
            const QString text = entry->text().isEmpty() ? entry->iconText() : entry->text();
            entries << text + (entry->shortcut().isEmpty() ? QString() : QStringLiteral(" ") + entry->shortcut().toString());
        }
        return entries;
    }

    std::unique_ptr<TarvelMainWindow> m_window;
    bool m_hadDataHome = false;
    QByteArray m_oldDataHome;
};

TEST_F(BatchMenusTest, ThePresetSubmenuListsUserQueuesAndNewPresetMakesOneUndoStep)
{
    BatchQueue hidden(BString("Download"));
    hidden.setName(QStringLiteral("Download"));
    BatchQueue::setBuiltinQueues({&hidden});
    globals->addBatchQueue(&hidden);
    BatchQueue* web = listedQueue(QStringLiteral("Web"));
    web->setHotkey(QKeySequence(QStringLiteral("Ctrl+Alt+W")));
    bar()->updateExprotPresetMenu();
    EXPECT_EQ(presetEntries(), (QStringList{"New Batch Preset", "Web Ctrl+Alt+W"}));

    // The entry finds its queue by name and sends the (empty) selection:
    // nothing is queued and nothing is asked.
    QAction* entry = bar()->batchPresetMenu()->actions().value(1);
    ASSERT_TRUE(entry);
    bar()->DoSendToBatch(entry);
    EXPECT_EQ(web->totalCount(), 0);
    EXPECT_EQ(m_runner.execs, 0);

    // "New Batch Preset": the dialog named "new queue", renamed there,
    // accepted; one undo step, its file, a row and an entry.
    int dialogs = 0;
    m_runner.onExec = [&](QDialog& dialog) {
        if (auto* settings = qobject_cast<NewBatchSettingsDialog*>(&dialog)) {
            ++dialogs;
            auto* name = settings->findChild<QLineEdit*>(QStringLiteral("m_batchEdit"));
            EXPECT_EQ(name->text(), QStringLiteral("new queue"));
            name->setText(QStringLiteral("Proofs"));
            settings->accept();
        }
    };
    bar()->DoSendToBatch(m_window->action(TarvelMainWindow::NewBatchPresetAction));
    EXPECT_EQ(dialogs, 1);
    EXPECT_EQ(Commander::instance()->undoText(), QStringLiteral("New batch 'Proofs'"));
    EXPECT_TRUE(QFileInfo::exists(BatchQueue::buildFilename(QStringLiteral("Proofs"))));
    EXPECT_EQ(presetEntries(), (QStringList{"New Batch Preset", "Web Ctrl+Alt+W", "Proofs"}));
    auto* workspace = static_cast<UberWindow*>(m_window->topWindow());
    ASSERT_TRUE(workspace);
    QueueTableView* table =
        workspace->toolBox()->batchQueuePanel()->queueWidget()->queueTableView();
    EXPECT_EQ(table->queueModel()->rowCount(), 2);
    EXPECT_TRUE(table->queueModel()->queueForName(QStringLiteral("Proofs")));

    Commander::instance()->undo();
    EXPECT_EQ(presetEntries(), (QStringList{"New Batch Preset", "Web Ctrl+Alt+W"}));
    EXPECT_EQ(table->queueModel()->rowCount(), 1);

    // A cancelled dialog leaves nothing.
    m_runner.onExec = [](QDialog& dialog) { dialog.reject(); };
    const int steps = Commander::instance()->count();
    bar()->DoSendToBatch(m_window->action(TarvelMainWindow::NewBatchPresetAction));
    EXPECT_EQ(Commander::instance()->count(), steps);
    EXPECT_EQ(table->queueModel()->rowCount(), 1);
    globals->removeBatchQueue(&hidden);
}

TEST_F(BatchMenusTest, TheExportSubmenuRunsTheQueueOfItsMode)
{
    BatchQueue exports[3] = {BatchQueue(BString("Export Files")), BatchQueue(BString("Make a Copy")),
                             BatchQueue(BString("Create a Web Gallery"))};
    BatchQueueBuiltins lookups;
    lookups.exportQueueOf = [&exports](int mode) { return &exports[mode]; };
    BatchQueueBuiltins::install(lookups);
    BatchQueuePrompts prompts = BatchQueuePrompts::current();
    QStringList ran;
    prompts.settingsDialog = [&ran](BatchQueue& queue) {
        ran << queue.name();
        return 0;
    };
    BatchQueuePrompts::install(prompts);
    for (int mode = 0; mode < 3; ++mode)
        bar()->FileExport(m_window->action(152 + mode));
    bar()->FileExport(m_window->action(TarvelMainWindow::NewBatchPresetAction));
    EXPECT_EQ(ran, (QStringList{"Export Files", "Make a Copy", "Create a Web Gallery"}));
    // The submenu holds the three entries.
    QStringList texts;
    for (QAction* action : bar()->exportMenu()->actions())
        texts << action->text();
    EXPECT_EQ(texts, (QStringList{"Export Files", "Make a Copy", "Create a Web Gallery"}));
}

TEST_F(BatchMenusTest, AShortcutSetFromTheQueueMenuReachesTheFileAndTheSubmenu)
{
    BatchQueue* web = listedQueue(QStringLiteral("Web"));
    auto* workspace = static_cast<UberWindow*>(m_window->topWindow());
    QueueTableView* table =
        workspace->toolBox()->batchQueuePanel()->queueWidget()->queueTableView();
    m_runner.onExec = [](QDialog& dialog) {
        if (qobject_cast<HotkeyDialog*>(&dialog)) {
            QTest::keyClick(&dialog, Qt::Key_J, Qt::ControlModifier | Qt::ShiftModifier);
            dialog.accept();
        }
    };
    QueuePopupMenu* menu = table->queuePopupMenu();
    menu->setQueue(web);
    menu->updateMenu();
    menu->entry(QStringLiteral("Hotkey"))->trigger();
    EXPECT_EQ(web->hotkey(), QKeySequence(QStringLiteral("Ctrl+Shift+J")));
    QFile file(web->queueFilePath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.readAll().contains("hotkey=Ctrl+Shift+J"));
    EXPECT_EQ(presetEntries(), (QStringList{"New Batch Preset", "Web Ctrl+Shift+J"}));
    EXPECT_EQ(table->queueModel()->index(0, 0).data().toString(), QStringLiteral("Ctrl+Shift+J"));
}

} // namespace
