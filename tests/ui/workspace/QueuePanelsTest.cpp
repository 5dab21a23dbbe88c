// The queue panels on real catalogs: tables that follow the announcements
// in every open panel, rows that follow the job-status hub's deliveries,
// the remembered selected queue, the queue menus' entries and their
// handlers, and the sending of catalog entries to batch and print queues
// with their prompts, copy passes and progress.
#include "../UiTestSupport.h"

#include "catalog/joined/CatalogTables.h"
#include "catalog/joined/ContainerTable.h"
#include "catalog/tables/IDTable.h"
#include "commands/catalog/BatchQueueCommands.h"
#include "commands/selection/Commander.h"
#include "common/TestSupport.h"
#include "library/output/BatchItem.h"
#include "library/output/BatchQueue.h"
#include "library/output/BatchQueuePrompts.h"
#include "library/output/Rename.h"
#include "library/support/ContainerFixture.h"
#include "TaskTestSupport.h"
#include "tasks/assets/WorkieHub.h"
#include "ui/base/ZandrelStyle.h"
#include "ui/frame/UberWindow.h"
#include "ui/dialogs/CWarningDialog.h"
#include "ui/dialogs/SmallDialogs.h"
#include "ui/output/batch/QueueModel.h"
#include "ui/print/PrintQueue.h"
#include "ui/workspace/QueuePopupMenu.h"
#include "ui/workspace/QueueTableView.h"
#include "ui/frame/QueueWidget.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardPaths>

#include <QDir>

#include <memory>
#include <random>

namespace {

class QueuePanelsTest : public librarytest::ContainerTest
{
protected:
    void SetUp() override
    {
        ContainerTest::SetUp();
        ASSERT_TRUE(m_home.isValid());
        // The catalog manager is made with the test program's own folders.
        m_catalog = newCatalog();
        m_folder = folder(m_catalog, m_dir.path() + QStringLiteral("/photos"));
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_home.filePath(QStringLiteral("config")));
        QStandardPaths::setTestModeEnabled(true);
        m_hadDataHome = qEnvironmentVariableIsSet("XDG_DATA_HOME");
        m_oldDataHome = qgetenv("XDG_DATA_HOME");
        qputenv("XDG_DATA_HOME", QFile::encodeName(m_home.filePath(QStringLiteral("data"))));
        m_saved = globals;
        m_globals = std::make_unique<Globals>();
        globals = m_globals.get();
        globals->adopt(globals->style, ZandrelStyle::Style::makePlatformStyle());
        globals->userHome = BString(m_home.filePath(QStringLiteral("user")));
        globals->dbHome = BString(m_home.filePath(QStringLiteral("catalogs")));
        m_renamer = std::make_unique<Rename>(m_home.filePath(QStringLiteral("user/sequences.txt")));
        globals->renamer = m_renamer.get();
        QueueWidget::installHooks();
        Commander::instance()->clear();
    }
    void TearDown() override
    {
        Commander::instance()->clear();
        m_panels.clear();
        for (BatchQueue* queue : globals->batchQueues()) {
            globals->removeBatchQueue(queue);
            {
                // Let go before the queue, and its lock, are deleted.
                std::lock_guard<std::recursive_mutex> locker(queue->itemLock());
                queue->doCancel();
            }
            delete queue;
        }
        for (PrintQueue* queue : m_printQueues) {
            PrintQueue::queues().removeAll(queue);
            queue->doCancel();
            delete queue;
        }
        Queue::installListHooks({});
        BatchQueuePrompts::install({});
        WorkieHub::setStatusListener(nullptr);
        globals->renamer = nullptr;
        m_renamer.reset();
        globals = m_saved;
        m_globals.reset();
        if (m_hadDataHome)
            qputenv("XDG_DATA_HOME", m_oldDataHome);
        else
            qunsetenv("XDG_DATA_HOME");
        QStandardPaths::setTestModeEnabled(false);
        ContainerTest::TearDown();
    }

    BatchQueue* listedQueue(const QString& name, int outputs = OutputFormat::eFile)
    {
        auto* queue = new BatchQueue(BString(name));
        queue->setName(name);
        if (outputs)
            queue->outputs.append(outputs == OutputFormat::eCopy ? static_cast<OutputFormat*>(new CopyOutputFormat)
                                                                  : new FileOutputFormat);
        EXPECT_TRUE(queue->saveQueue());
        globals->addBatchQueue(queue);
        Queue::notifyItemAdded(queue);
        return queue;
    }
    BatchQueueDWidget* openPanel()
    {
        m_panels.push_back(std::make_unique<BatchQueueDWidget>(nullptr));
        return m_panels.back().get();
    }
    static QueueTableView* tableOf(BatchQueueDWidget* panel) { return panel->queueWidget()->queueTableView(); }
    static QStringList rows(QueueTableView* table)
    {
        QStringList names;
        for (int row = 0; row < table->queueModel()->rowCount(); ++row)
            names << table->queueModel()->index(row, 1).data(Qt::EditRole).toString();
        return names;
    }
    // A second version of the master of `entry`, entered in the folder.
    HID secondVersionOf(const HID& entry)
    {
        ContainerChildItem row;
        row.hid = entry;
        EXPECT_TRUE(CatalogTables::instance().containerTable().getItemByHid(row));
        IDTable& ids = CatalogTables::instance().idTable();
        const DbID version = ids.addID(IDTable::VersionType, m_catalog, 0);
        const DbID settings = ids.addID(IDTable::SettingsType, m_catalog, 0);
        exec(m_catalog, QStringLiteral("insert into Version (id, masterID, settingID, remove) values (?, ?, ?, 0)"),
             {version.row(), row.master.row(), settings.row()});
        ContainerChildItem child;
        child.childID = version;
        child.type = 2;
        child.master = row.master;
        QList<ContainerChildItem> children{child};
        EXPECT_TRUE(m_folder->addChildren(children, false, true));
        return children.first().hid;
    }
    void setMasterVersion(const HID& entry)
    {
        ContainerChildItem row;
        row.hid = entry;
        ASSERT_TRUE(CatalogTables::instance().containerTable().getItemByHid(row));
        exec(m_catalog, QStringLiteral("update Master set masterVersionHID = ? where id = ?"),
             {entry.handle(), row.master.row()});
    }
    // The entries of the items waiting in a queue, with "*" for a copy pass.
    static QStringList waitingEntries(BatchQueue* queue)
    {
        QStringList entries;
        std::lock_guard<std::recursive_mutex> locker(queue->itemLock());
        while (BatchItem* item = queue->getNextRunable()) {
            entries << QString::number(item->entryID.handle()) + (item->copyPass ? QStringLiteral("*") : QString());
            queue->makeActiveItem(item);
        }
        return entries;
    }
    static QString detailOf(QDialog& warning)
    {
        auto* label = warning.findChild<QLabel*>(QStringLiteral("lblInfoText"));
        return label ? label->text() : QString();
    }
    // Answers question boxes and information messages with `button`,
    // recording their texts.
    void answerBoxes(QMessageBox::StandardButton button)
    {
        m_runner.onExec = [this, button](QDialog& dialog) {
            if (auto* box = qobject_cast<QMessageBox*>(&dialog)) {
                boxes << box->text();
                if (QAbstractButton* answer = box->button(button))
                    answer->click();
                else if (!box->buttons().isEmpty())
                    box->buttons().first()->click();
            } else if (auto* warning = qobject_cast<CWarningDialog*>(&dialog)) {
                boxes << detailOf(*warning);
                warning->accept();
            }
        };
    }

    QTemporaryDir m_home;
    uitest::FakeRunner m_runner;
    std::unique_ptr<Globals> m_globals;
    Globals* m_saved = nullptr;
    std::unique_ptr<Rename> m_renamer;
    DbIndex m_catalog = 0;
    AssetPtr<ContainerAsset> m_folder;
    std::vector<std::unique_ptr<BatchQueueDWidget>> m_panels;
    QList<PrintQueue*> m_printQueues;
    QStringList boxes;
    bool m_hadDataHome = false;
    QByteArray m_oldDataHome;
};

TEST_F(QueuePanelsTest, EveryOpenPanelFollowsTheCommandsAndHiddenQueuesStayOut)
{
    BatchQueue hidden(BString("Export Files"));
    hidden.setName(QStringLiteral("Export Files"));
    BatchQueue::setBuiltinQueues({&hidden});
    globals->addBatchQueue(&hidden);
    listedQueue(QStringLiteral("Web"));
    BatchQueueDWidget* first = openPanel();
    BatchQueueDWidget* second = openPanel();
    EXPECT_EQ(first->objectName(), QStringLiteral("batch_output_dwidget"));
    EXPECT_EQ(first->queueWidget()->objectName(), QStringLiteral("Batch Output"));
    EXPECT_EQ(rows(tableOf(first)), QStringList{"Web"});

    auto* made = new BatchQueue(BString("Web"));
    made->setName(QStringLiteral("Web"));
    Commander::instance()->push(new NewBatchQueueCommand(made));
    for (BatchQueueDWidget* panel : {first, second})
        EXPECT_EQ(rows(tableOf(panel)), (QStringList{"Web", "Web_1"}));
    EXPECT_EQ(tableOf(first)->selectedItemName(), QString()); // the marker only
    EXPECT_EQ(tableOf(first)->currentIndex().row(), 1);

    Commander::instance()->undo();
    for (BatchQueueDWidget* panel : {first, second})
        EXPECT_EQ(rows(tableOf(panel)), QStringList{"Web"});

    // A closed panel hears nothing more.
    m_panels.pop_back();
    EXPECT_EQ(BatchQueueWidget::batchQueueWidgets().size(), 1);
    Commander::instance()->redo();
    EXPECT_EQ(rows(tableOf(first)), (QStringList{"Web", "Web_1"}));
    globals->removeBatchQueue(&hidden);
    BatchQueue::setBuiltinQueues({});
}

TEST_F(QueuePanelsTest, RowsFollowTheHubsDeliveriesUntilTheRunEnds)
{
    BatchQueue* web = listedQueue(QStringLiteral("Web"));
    BatchQueueDWidget* panel = openPanel();
    QueueModel* model = tableOf(panel)->queueModel();
    QSignalSpy changed(model, &QAbstractItemModel::dataChanged);
    for (int i = 0; i < 5; ++i) {
        auto* item = new BatchItem;
        item->queue = web;
        web->queueItem(item);
    }
    tasktest::drainNotifications();
    EXPECT_EQ(model->index(0, 1).data().toString(), QStringLiteral("Web (0 of 5)"));
    {
        testsupport::ApplicationFont font(testsupport::fixtureFont());
        panel->resize(220, 160);
        panel->show();
        uitest::saveScreenshot(*panel, QStringLiteral("batch-output-panel-in-progress"));
        panel->hide();
    }
    changed.clear();
    // The controller's side, on this thread for the test: every item runs
    // and is handed back.
    QList<BatchItem*> taken;
    {
        std::lock_guard<std::recursive_mutex> locker(web->itemLock());
        while (BatchItem* item = web->getNextRunable()) {
            web->makeActiveItem(item);
            taken << item;
        }
    }
    for (BatchItem* item : taken)
        web->removeItem(item);
    tasktest::drainNotifications();
    EXPECT_EQ(model->index(0, 1).data().toString(), QStringLiteral("Web"));
    EXPECT_FALSE(changed.isEmpty()) << "the row was not told that the run ended";
}

TEST_F(QueuePanelsTest, ANewViewShowsTheRememberedQueue)
{
    listedQueue(QStringLiteral("A"));
    listedQueue(QStringLiteral("B"));
    listedQueue(QStringLiteral("C"));
    globals->settings.setValue(QStringLiteral("/LastRun/Queues/BatchQueue/Selected"), QStringLiteral("B"));
    EXPECT_EQ(tableOf(openPanel())->currentIndex().row(), 1);
    globals->settings.setValue(QStringLiteral("/LastRun/Queues/BatchQueue/Selected"), QStringLiteral("gone"));
    EXPECT_EQ(tableOf(openPanel())->currentIndex().row(), 2);

    // A click selects and is remembered.
    QueueTableView* table = tableOf(m_panels.back().get());
    table->selectRow(0);
    EXPECT_EQ(globals->settings.value(QStringLiteral("/LastRun/Queues/BatchQueue/Selected")).toString(),
              QStringLiteral("A"));
    EXPECT_EQ(table->selectedItemName(), QStringLiteral("A"));
}

TEST_F(QueuePanelsTest, QueueMenuEntriesFollowTheQueue)
{
    BatchQueue* plain = listedQueue(QStringLiteral("Plain"));
    plain->dstDirMode = BatchQueue::eFixed;
    BatchQueue* asking = listedQueue(QStringLiteral("Asking"));
    asking->dstDirMode = BatchQueue::eAskOnce;
    asking->outputs.first()->renameTemplate = BString(QStringLiteral("[jobname]_[oname]"));
    BatchQueueDWidget* panel = openPanel();
    QueuePopupMenu* menu = tableOf(panel)->queuePopupMenu();

    menu->setQueue(plain);
    menu->updateMenu();
    EXPECT_EQ(menu->entry("Start")->text(), QStringLiteral("Run"));
    EXPECT_TRUE(menu->entry("Settings")->isEnabled());
    EXPECT_FALSE(menu->jobNameMenu()->isEnabled());
    EXPECT_FALSE(menu->destinationMenu()->isEnabled());
    // A folder job can be sent to any queue that is set.
    EXPECT_TRUE(menu->entry("ProcessFolder")->isEnabled());

    menu->setQueue(asking);
    menu->updateMenu();
    EXPECT_TRUE(menu->jobNameMenu()->isEnabled());
    EXPECT_TRUE(menu->destinationMenu()->isEnabled());
    EXPECT_EQ(menu->destinationMenu()->title(), QStringLiteral("Destination Folder"));
    m_runner.folderAnswer = QStringLiteral("/chosen");
    menu->entry("DestSet")->trigger();
    EXPECT_EQ(asking->promptedDestination, QStringLiteral("/chosen"));
    menu->updateMenu();
    EXPECT_EQ(menu->destinationMenu()->title(), QStringLiteral("Destination Folder (set)"));
    menu->entry("DestClear")->trigger();
    EXPECT_TRUE(asking->promptedDestination.isNull());

    // The job name set from the menu, its counter reset.
    m_renamer->counters.insert(QStringLiteral("job:Wedding"), 40);
    m_runner.onExec = [](QDialog& dialog) {
        if (auto* prompt = qobject_cast<JobNamePrompt*>(&dialog)) {
            prompt->m_JobNameCombo->setCurrentText(QStringLiteral("Wedding"));
            prompt->m_resetJobSeq->setChecked(true);
            prompt->accept();
        }
    };
    menu->entry("JobSet")->trigger();
    EXPECT_EQ(asking->rememberedJobName, QStringLiteral("Wedding"));
    EXPECT_EQ(m_renamer->counters.value(QStringLiteral("job:Wedding")), 1);
    EXPECT_EQ(globals->settings.value(QStringLiteral("/Dialogs/JobNamePrompt/jobName")).toString(),
              QStringLiteral("Wedding"));
    menu->entry("JobClear")->trigger();
    EXPECT_TRUE(asking->rememberedJobName.isNull());

    // The empty-area menu: "New..." and a separator.
    QueueUberPopupMenu* empty = tableOf(panel)->queueUberPopupMenu();
    ASSERT_EQ(empty->actions().size(), 2);
    EXPECT_EQ(empty->actions().at(0)->text(), QStringLiteral("New..."));
    EXPECT_TRUE(empty->actions().at(1)->isSeparator());

    testsupport::ApplicationFont font(testsupport::fixtureFont());
    menu->setQueue(asking);
    menu->updateMenu();
    menu->popup(QPoint(20, 20));
    uitest::saveScreenshot(*menu, QStringLiteral("batch-queue-menu"));
    menu->hide();
}

TEST_F(QueuePanelsTest, DeleteRefusesBusyQueuesAndAsksBeforeTheRest)
{
    BatchQueue* web = listedQueue(QStringLiteral("Web"));
    BatchQueueDWidget* panel = openPanel();
    QueuePopupMenu* menu = tableOf(panel)->queuePopupMenu();
    auto* item = new BatchItem;
    item->queue = web;
    web->queueItem(item);
    answerBoxes(QMessageBox::Ok);
    menu->setQueue(web);
    menu->entry("DelQueue")->trigger();
    EXPECT_EQ(boxes, QStringList{"The batch could not be deleted because it contains items."});
    EXPECT_EQ(rows(tableOf(panel)), QStringList{"Web"});
    {
        std::lock_guard<std::recursive_mutex> locker(web->itemLock());
        web->doCancel();
    }

    boxes.clear();
    answerBoxes(QMessageBox::Cancel);
    menu->setQueue(web);
    menu->entry("DelQueue")->trigger();
    EXPECT_EQ(boxes, QStringList{"Are you sure you want to delete this batch?"});
    EXPECT_EQ(rows(tableOf(panel)), QStringList{"Web"});

    answerBoxes(QMessageBox::Ok);
    const QString file = web->queueFilePath();
    menu->setQueue(web);
    menu->entry("DelQueue")->trigger();
    EXPECT_TRUE(rows(tableOf(panel)).isEmpty());
    EXPECT_FALSE(QFileInfo::exists(file));
    EXPECT_EQ(Commander::instance()->undoText(), QStringLiteral("Delete batch 'Web'"));
    Commander::instance()->undo();
    EXPECT_EQ(rows(tableOf(panel)), QStringList{"Web"});
    EXPECT_TRUE(QFileInfo::exists(file));
}

TEST_F(QueuePanelsTest, RenameInPlaceAndDuplicateGoThroughTheUndoStack)
{
    BatchQueue* web = listedQueue(QStringLiteral("Web"));
    BatchQueueDWidget* panel = openPanel();
    QueueTableView* table = tableOf(panel);
    ASSERT_TRUE(table->queueModel()->setData(table->queueModel()->index(0, 1), QStringLiteral("Portfolio")));
    EXPECT_EQ(web->name(), QStringLiteral("Portfolio"));
    EXPECT_EQ(Commander::instance()->undoText(), QStringLiteral("Rename batch 'Web'"));
    EXPECT_EQ(rows(table), QStringList{"Portfolio"});
    // An empty text renames nothing and pushes nothing.
    const int pushed = Commander::instance()->count();
    table->queueModel()->setData(table->queueModel()->index(0, 1), QString());
    EXPECT_EQ(Commander::instance()->count(), pushed);
    table->doDupe(web);
    EXPECT_EQ(rows(table), (QStringList{"Portfolio", "Portfolio copy"}));
    EXPECT_EQ(Commander::instance()->undoText(), QStringLiteral("Duplicate batch 'Portfolio'"));
    Commander::instance()->undo();
    Commander::instance()->undo();
    EXPECT_EQ(rows(table), QStringList{"Web"});
}

// The print panel's menu reaches the print batch commands: New, in-place
// rename, Duplicate and Delete each make one undo step named after the
// queue, and undo takes them back through the panel's rows and the files.
TEST_F(QueuePanelsTest, ThePrintMenuCreatesRenamesDuplicatesAndDeletesPrintBatches)
{
    PrintQueue::queues().clear();
    PrintQueue::queues().append(FilePrintBatch::instance());
    PrintQueueDWidget panel(nullptr);
    QueueTableView* table = panel.queueWidget()->queueTableView();
    QueuePopupMenu* menu = table->queuePopupMenu();
    menu->setQueue(nullptr);
    menu->updateMenu();
    EXPECT_TRUE(menu->entry("NewQueue")->isEnabled());

    menu->entry("NewQueue")->trigger();
    EXPECT_EQ(rows(table), QStringList{"new batch"});
    EXPECT_EQ(Commander::instance()->undoText(), QStringLiteral("New batch 'new batch'"));
    auto* made = dynamic_cast<PrintQueue*>(table->queueModel()->queueForRow(0));
    ASSERT_TRUE(made);
    const QString madeFile = PrintQueue::buildFilename(QStringLiteral("new batch"));
    EXPECT_TRUE(QFileInfo::exists(madeFile));

    ASSERT_TRUE(table->queueModel()->setData(table->queueModel()->index(0, 1), QStringLiteral("Proofs")));
    EXPECT_EQ(Commander::instance()->undoText(), QStringLiteral("Rename batch 'Proofs'"));
    EXPECT_FALSE(QFileInfo::exists(madeFile));
    EXPECT_TRUE(QFileInfo::exists(PrintQueue::buildFilename(QStringLiteral("Proofs"))));

    menu->setQueue(made);
    menu->updateMenu();
    for (const char* key : {"DupQueue", "RenQueue", "DelQueue"})
        EXPECT_TRUE(menu->entry(QLatin1String(key))->isEnabled()) << key;
    menu->entry("DupQueue")->trigger();
    EXPECT_EQ(rows(table), (QStringList{"Proofs", "Proofs copy"}));
    EXPECT_EQ(Commander::instance()->undoText(), QStringLiteral("Duplicate batch 'Proofs'"));

    answerBoxes(QMessageBox::Ok);
    menu->setQueue(made);
    menu->entry("DelQueue")->trigger();
    EXPECT_EQ(rows(table), QStringList{"Proofs copy"});
    EXPECT_EQ(Commander::instance()->undoText(), QStringLiteral("Delete batch 'Proofs'"));

    for (int step = 0; step < 4; ++step)
        Commander::instance()->undo();
    EXPECT_TRUE(rows(table).isEmpty());
    EXPECT_EQ(PrintQueue::userQueues(), QList<Queue*>());
    EXPECT_EQ(QDir(QFileInfo(madeFile).absolutePath()).entryList({QStringLiteral("*.queue")}, QDir::Files), QStringList());
    Commander::instance()->clear();
    PrintQueue::queues().clear();
}

// Print batch steps in a seeded mix through the panel's own handlers and
// the undo stack: after each, the panel's rows are the user's print queues
// and the layouts folder holds exactly their files.
TEST_F(QueuePanelsTest, SeededPrintStepsKeepThePanelTheListAndTheFilesInStep)
{
    PrintQueue::queues().clear();
    PrintQueue::queues().append(FilePrintBatch::instance());
    PrintQueueDWidget panel(nullptr);
    auto* table = static_cast<PrintQueueTableView*>(panel.queueWidget()->queueTableView());
    answerBoxes(QMessageBox::Ok);
    const QString layouts = QFileInfo(PrintQueue::buildFilename(QStringLiteral("x"))).absolutePath();
    std::mt19937 random(1690);
    const QStringList names{"Proofs", "Proofs_1", "new batch", "Print"};
    for (int step = 0; step < 120; ++step) {
        const QList<Queue*> users = PrintQueue::userQueues();
        auto* some = users.isEmpty() ? nullptr : static_cast<PrintQueue*>(users.at(int(random() % unsigned(users.size()))));
        switch (random() % 6) {
        case 0:
            table->doNew();
            break;
        case 1:
            if (some)
                table->doRename(some, 1, names.at(int(random() % unsigned(names.size()))));
            break;
        case 2:
            if (some)
                table->doDupe(some);
            break;
        case 3:
            if (some) {
                QueuePopupMenu* menu = table->queuePopupMenu();
                menu->setQueue(some);
                menu->entry("DelQueue")->trigger();
            }
            break;
        case 4:
            Commander::instance()->undo();
            break;
        case 5:
            Commander::instance()->redo();
            break;
        }
        QStringList listed;
        QStringList files;
        for (Queue* queue : PrintQueue::userQueues()) {
            listed << queue->name();
            files << QFileInfo(PrintQueue::buildFilename(queue->name())).fileName();
        }
        QStringList shown = rows(table);
        shown.sort();
        listed.sort();
        files.sort();
        ASSERT_EQ(shown, listed) << step;
        ASSERT_EQ(QDir(layouts).entryList({QStringLiteral("*.queue")}, QDir::Files, QDir::Name), files) << step;
    }
    Commander::instance()->clear();
    for (Queue* queue : PrintQueue::userQueues())
        m_printQueues << static_cast<PrintQueue*>(queue);
    PrintQueue::queues().clear();
}

TEST_F(QueuePanelsTest, SendingAsksWhatTheQueueLacksAndRemembersAsItsModeSays)
{
    const HID first = addVersion(m_folder, 100, 80);
    const HID second = addVersion(m_folder, 100, 80);
    BatchQueue* queue = listedQueue(QStringLiteral("Web"));
    queue->outputs.first()->renameTemplate = BString(QStringLiteral("[jobname]-[oname]"));
    queue->dstDirMode = BatchQueue::eAsk;

    // A cancelled job-name prompt queues nothing.
    int prompts = 0;
    QStringList warnings;
    m_runner.onExec = [&](QDialog& dialog) {
        if (auto* prompt = qobject_cast<JobNamePrompt*>(&dialog)) {
            ++prompts;
            if (prompts > 1) {
                prompt->m_JobNameCombo->setCurrentText(QStringLiteral("Spring"));
                prompt->accept();
            }
        } else if (qobject_cast<CWarningDialog*>(&dialog)) {
            warnings << detailOf(dialog);
            dialog.accept();
        }
    };
    BatchQueueTableView::staticQueueItems({}, {first, second}, queue, true);
    EXPECT_EQ(queue->totalCount(), 0);
    EXPECT_EQ(warnings, QStringList{"Please enter a job name."});

    // Then the name is asked and kept; the destination is asked at every
    // send in mode ask.
    m_runner.folderAnswer = QStringLiteral("/out/one");
    BatchQueueTableView::staticQueueItems({}, {first, second, HID(m_catalog, 0)}, queue, true);
    EXPECT_EQ(prompts, 2);
    EXPECT_EQ(queue->totalCount(), 2);
    EXPECT_EQ(queue->rememberedJobName, QStringLiteral("Spring"));
    EXPECT_TRUE(queue->promptedDestination.isNull());
    m_runner.folderStart.clear();
    BatchQueueTableView::staticQueueItems({}, {first}, queue, false);
    EXPECT_EQ(prompts, 2);
    EXPECT_EQ(m_runner.folderStart, QStringLiteral("/out/one")); // the last prompted folder
    EXPECT_EQ(queue->totalCount(), 3);

    // Ask once: the second send uses the first answer.
    queue->dstDirMode = BatchQueue::eAskOnce;
    m_runner.folderAnswer = QStringLiteral("/out/two");
    BatchQueueTableView::staticQueueItems({}, {first}, queue, false);
    m_runner.folderAnswer = QStringLiteral("/out/never");
    BatchQueueTableView::staticQueueItems({}, {second}, queue, false);
    std::lock_guard<std::recursive_mutex> locker(queue->itemLock());
    QStringList destinations;
    QStringList jobs;
    while (BatchItem* item = queue->getNextRunable()) {
        destinations << item->destinationFolder.toQString();
        jobs << item->jobName.toQString();
        EXPECT_EQ(item->queueName.toQString(), QStringLiteral("Web"));
        queue->makeActiveItem(item);
    }
    EXPECT_EQ(destinations, (QStringList{"/out/one", "/out/one", "/out/one", "/out/two", "/out/two"}));
    EXPECT_EQ(jobs, (QStringList{"Spring", "Spring", "Spring", "Spring", "Spring"}));
}

TEST_F(QueuePanelsTest, CopyOutputsBringInTheMasterVersion)
{
    const HID master = addVersion(m_folder, 100, 80);
    setMasterVersion(master);
    const HID other = secondVersionOf(master);
    const HID alsoOther = secondVersionOf(master);
    const QString m = QString::number(master.handle());
    const QString o = QString::number(other.handle());

    // Copies only: the other versions give way to the master version.
    BatchQueue* copies = listedQueue(QStringLiteral("Copies"), OutputFormat::eCopy);
    BatchQueueTableView::staticQueueItems({}, {other, alsoOther}, copies, false);
    EXPECT_EQ(waitingEntries(copies), QStringList{m + "*"});
    BatchQueueTableView::staticQueueItems({}, {master, other}, copies, false);
    EXPECT_EQ(waitingEntries(copies), QStringList{m});

    // A copy beside a rendered output: the version, then its master's.
    BatchQueue* mixed = listedQueue(QStringLiteral("Mixed"), OutputFormat::eCopy);
    mixed->outputs.append(new FileOutputFormat);
    BatchQueueTableView::staticQueueItems({}, {other}, mixed, false);
    EXPECT_EQ(waitingEntries(mixed), (QStringList{o, m + "*"}));

    // An empty list still asks what the queue needs, then queues nothing.
    mixed->dstDirMode = BatchQueue::eAsk;
    m_runner.folderAnswer = QStringLiteral("/out");
    m_runner.folderCaption.clear();
    BatchQueueTableView::staticQueueItems({}, {}, mixed, true);
    EXPECT_EQ(m_runner.folderCaption, QStringLiteral("Select a destination"));
    EXPECT_EQ(mixed->totalCount(), 0);
}

TEST_F(QueuePanelsTest, PrintSendsSkipBrokenEntriesAndNumberTheSubmission)
{
    const HID first = addVersion(m_folder, 100, 80);
    const HID third = addVersion(m_folder, 100, 80);
    auto* prints = new PrintQueue(BString("Prints"));
    prints->setName(QStringLiteral("Prints"));
    m_printQueues << prints;
    PrintQueueTableView::staticQueueItems({}, {first, HID(m_catalog, 0), third}, prints, false);
    ASSERT_EQ(prints->waitingItems().size(), 2);
    EXPECT_EQ(prints->waitingItems().at(0)->entry, first);
    EXPECT_EQ(prints->waitingItems().at(1)->entry, third);
    EXPECT_FALSE(prints->waitingItems().at(0)->clearedToPrint);
    const int submission = prints->waitingItems().at(0)->batch;
    PrintQueueTableView::staticQueueItems({}, {first}, prints, false);
    EXPECT_EQ(prints->waitingItems().last()->batch, submission + 1);
}

// Random steps through two open panels while items come and go as the
// controller would take them: new, duplicate, rename in place, delete from
// the menu, undo, redo and sends. After each step both tables list the
// registry's queues in its order, every listed queue has its own file and
// every file its queue, and a queue holding items is still listed.
TEST_F(QueuePanelsTest, SeededStepsKeepBothPanelsTheRegistryAndTheFilesInStep)
{
    const QList<HID> entries{addVersion(m_folder, 60, 40), addVersion(m_folder, 60, 40), addVersion(m_folder, 60, 40)};
    BatchQueueDWidget* first = openPanel();
    BatchQueueDWidget* second = openPanel();
    answerBoxes(QMessageBox::Ok);
    std::mt19937 random(1168);
    auto listed = [] {
        QList<BatchQueue*> queues;
        for (BatchQueue* queue : globals->batchQueues()) {
            if (!BatchQueue::isExcluded(queue))
                queues << queue;
        }
        return queues;
    };
    QList<BatchItem*> running;
    for (int step = 0; step < 150; ++step) {
        const QList<BatchQueue*> queues = listed();
        QList<BatchQueue*> busy;
        for (BatchQueue* queue : queues) {
            if (!queue->isComplete())
                busy << queue;
        }
        BatchQueue* some = queues.isEmpty() ? nullptr : queues.at(int(random() % unsigned(queues.size())));
        QueueTableView* table = tableOf(random() % 2 ? first : second);
        switch (random() % 9) {
        case 0: {
            auto* made = new BatchQueue(BString(random() % 2 ? "Web" : "Print"));
            made->setName(made->Queue::name());
            made->dstDirMode = BatchQueue::eFixed;
            made->dstDir = BString(QStringLiteral("/tmp/out"));
            made->outputs.append(new FileOutputFormat);
            auto* command = new NewBatchQueueCommand(made);
            command->setText(QStringLiteral("New"));
            Commander::instance()->push(command);
            break;
        }
        case 1:
            if (some)
                table->doDupe(some);
            break;
        case 2:
            if (some) {
                const QModelIndex cell = table->queueModel()->indexForQueueName(some->name(), 1);
                table->queueModel()->setData(cell, random() % 2 ? QStringLiteral("Kept") : QStringLiteral("Web"));
            }
            break;
        case 3:
            if (some) {
                table->queuePopupMenu()->setQueue(some);
                table->queuePopupMenu()->entry(QStringLiteral("DelQueue"))->trigger();
            }
            break;
        case 4:
            Commander::instance()->undo();
            break;
        case 5:
            Commander::instance()->redo();
            break;
        case 6:
            if (some)
                BatchQueueTableView::staticQueueItems({}, entries, some, false);
            break;
        case 7:
            // The controller takes an item of each busy queue.
            for (BatchQueue* queue : queues) {
                std::lock_guard<std::recursive_mutex> locker(queue->itemLock());
                if (BatchItem* item = queue->getNextRunable()) {
                    queue->makeActiveItem(item);
                    running << item;
                }
            }
            break;
        case 8:
            // ... and hands the running ones back.
            for (BatchItem* item : running)
                item->queue->removeItem(item);
            running.clear();
            break;
        }
        tasktest::drainNotifications();
        const QList<BatchQueue*> now = listed();
        QStringList names;
        QStringList files;
        for (BatchQueue* queue : now) {
            names << queue->name();
            ASSERT_TRUE(QFileInfo(queue->queueFilePath()).isFile()) << queue->name().toStdString() << " step " << step;
            files << QFileInfo(queue->queueFilePath()).fileName();
        }
        files.sort();
        for (BatchQueueDWidget* panel : {first, second})
            ASSERT_EQ(rows(tableOf(panel)), names) << "step " << step;
        ASSERT_EQ(QDir(globals->userHome.toQString() + QStringLiteral("/batches"))
                      .entryList({QStringLiteral("*.batch")}, QDir::Files, QDir::Name),
                  files)
            << "step " << step;
        for (BatchItem* item : running)
            ASSERT_TRUE(now.contains(item->queue)) << "a queue was freed under its items at step " << step;
        for (BatchQueue* queue : busy)
            ASSERT_TRUE(now.contains(queue)) << "a queue holding items went at step " << step;
    }
    for (BatchItem* item : running)
        item->queue->removeItem(item);
}

} // namespace
