#include "PrintRenderFixture.h"

#include "ui/print/PrintPreviewWidget.h"
#include "ui/print/PrintProgressDialog.h"
#include "ui/print/PrintProgressWidget.h"
#include "ui/print/PrintQueue.h"

#include <QPushButton>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <memory>

namespace {

using printtest::PrintRenderFixture;

// With the task manager: a queue's dialog draws its preview page.
class PrintQueueTest : public PrintRenderFixture
{
protected:

    // A queue of 2 × 2 N-up pages on a printer.
    std::unique_ptr<PrintQueue> fourUp()
    {
        auto queue = std::make_unique<PrintQueue>(BString("Four"));
        queue->setName(QStringLiteral("Four"));
        auto* nup = static_cast<NxMPrintFormat*>(queue->format(PrintQueue::eNxM));
        nup->rows = 2;
        nup->cols = 2;
        queue->changeFormat(PrintQueue::eNxM);
        queue->rebuildPrinter(true);
        return queue;
    }

    static PrintItem* item(const char* name, int batch = 0)
    {
        auto* each = new PrintItem;
        each->name = BString(name);
        each->batch = batch;
        return each;
    }

    static QStringList names(const QList<PrintItem*>& items)
    {
        QStringList list;
        for (const PrintItem* each : items)
            list << each->name.toQString();
        return list;
    }
};

TEST_F(PrintQueueTest, PagesCountFullPagesOfWaitingItemsPlusThePrintingPage)
{
    std::unique_ptr<PrintQueue> queue = fourUp();
    ASSERT_NE(queue->layout(), nullptr);
    ASSERT_EQ(queue->layout()->numImages(), 4);
    for (const char* name : {"a", "b", "c", "d", "e", "f"})
        queue->queueItem(item(name));
    queue->makeActiveItem(queue->waitingItems().first());
    queue->updateNumPages();
    EXPECT_EQ(queue->waitingCount(), 5);
    EXPECT_EQ(queue->numPages(), 3);
    queue->removeItem(queue->printingItems().first(), true);
    EXPECT_EQ(queue->numPages(), 2);
    EXPECT_TRUE(queue->isRunnable());

    // A layout without cells takes one item a page.
    queue->changeFormat(PrintQueue::eCustom);
    EXPECT_EQ(queue->numPages(), 5);
    EXPECT_FALSE(queue->isRunnable());

    // The preview's page follows the count.
    queue->changeFormat(PrintQueue::eNxM);
    PrintProgressDialog* dialog = queue->dialog();
    PrintPreviewWidget* preview = dialog->form()->m_previewWidget;
    preview->setCurrentPage(4);
    queue->updateNumPages();
    EXPECT_EQ(preview->currentPage(), 2);
    preview->setCurrentPage(0);
    queue->updateNumPages();
    EXPECT_EQ(preview->currentPage(), 1);
    EXPECT_EQ(dialog->form()->m_pageLabel->text(), QStringLiteral("Page 1  of 2"));
}

TEST_F(PrintQueueTest, FormatChangesOutOfRangeAndWithoutPrinterRegenerateNothing)
{
    PrintQueue queue(BString("Bare"));
    queue.changeFormat(4);
    EXPECT_EQ(queue.formatIndex(), PrintQueue::eFixed);
    queue.changeFormat(PrintQueue::eNxM);
    EXPECT_EQ(queue.formatIndex(), PrintQueue::eNxM);
    EXPECT_EQ(queue.layout(), nullptr);
    queue.updateNumPages();
    EXPECT_EQ(queue.numPages(), 0);
    EXPECT_FALSE(queue.isRunnable());
}

TEST_F(PrintQueueTest, RemoveTakesOnlyWaitingRowsAndClearEmptiesTheWaitingListFromTheEnd)
{
    std::unique_ptr<PrintQueue> queue = fourUp();
    for (const char* name : {"p", "a", "b", "c"})
        queue->queueItem(item(name));
    queue->makeActiveItem(queue->waitingItems().first());
    PrintProgressDialog* dialog = queue->dialog();
    QTreeWidget* view = dialog->form()->m_listView;
    ASSERT_EQ(view->topLevelItemCount(), 4);
    EXPECT_EQ(view->topLevelItem(0)->text(0), QStringLiteral("p"));
    EXPECT_EQ(view->topLevelItem(1)->text(1), QStringLiteral("Batched"));
    view->topLevelItem(0)->setSelected(true);
    view->topLevelItem(1)->setSelected(true);
    view->topLevelItem(2)->setSelected(true);
    queue->doRemove();
    EXPECT_EQ(names(queue->printingItems()), QStringList{QStringLiteral("p")});
    EXPECT_EQ(names(queue->waitingItems()), QStringList{QStringLiteral("c")});
    ASSERT_EQ(view->topLevelItemCount(), 2);
    EXPECT_FALSE(view->topLevelItem(0)->isSelected());

    for (const char* name : {"d", "e"})
        queue->queueItem(item(name));
    QStringList seen;
    Queue::ListHooks hooks;
    hooks.itemUpdated = [&](Queue*) { seen << names(queue->waitingItems()).join(QLatin1Char(',')); };
    Queue::installListHooks(hooks);
    queue->doCancel();
    Queue::installListHooks(Queue::ListHooks());
    EXPECT_EQ(seen, QStringList({QStringLiteral("c,d"), QStringLiteral("c"), QString()}));
    EXPECT_EQ(names(queue->printingItems()), QStringList{QStringLiteral("p")});
}

TEST_F(PrintQueueTest, RowsSortPrintingItemsFirstThenWaitingItemsTenPlacesOn)
{
    std::unique_ptr<PrintQueue> queue = fourUp();
    for (int i = 0; i < 13; ++i)
        queue->queueItem(item("x"));
    for (int i = 0; i < 11; ++i)
        queue->makeActiveItem(queue->waitingItems().first());
    PrintProgressDialog* dialog = queue->dialog();
    auto row = [&](PrintItem* each) { return each->row; };
    PrintItem* firstPrinting = queue->printingItems().at(0);
    PrintItem* eleventhPrinting = queue->printingItems().at(10);
    PrintItem* firstWaiting = queue->waitingItems().at(0);
    PrintItem* secondWaiting = queue->waitingItems().at(1);
    EXPECT_EQ(row(firstPrinting)->compare(row(secondWaiting)), -1);
    EXPECT_EQ(row(secondWaiting)->compare(row(firstPrinting)), 1);
    EXPECT_EQ(row(eleventhPrinting)->compare(row(firstWaiting)), 0);
    EXPECT_EQ(row(firstWaiting)->compare(row(secondWaiting)), -1);
    EXPECT_EQ(dialog->form()->m_listView->topLevelItemCount(), 13);
}

TEST_F(PrintQueueTest, PausingShowsEachWaitingItemsStateAndAFailedStartLeavesThemBatched)
{
    std::unique_ptr<PrintQueue> queue = fourUp();
    PrintProgressDialog* dialog = queue->dialog();
    queue->queueItem(item("a", 0));
    queue->queueItem(item("b", 0));
    queue->queueItem(item("c", 1));
    QTreeWidget* view = dialog->form()->m_listView;
    queue->setPaused(false);
    EXPECT_EQ(view->topLevelItem(0)->text(1), QStringLiteral("Paused"));
    queue->hitPrintButton();
    EXPECT_EQ(queue->clearedToPrintCount(), 3);
    EXPECT_FALSE(dialog->form()->frameL->isEnabled());
    queue->setPaused(false);
    EXPECT_EQ(view->topLevelItem(0)->text(1), QStringLiteral("Ready to print"));
    EXPECT_FALSE(dialog->form()->m_pauseButton->isEnabled());
    queue->setPaused(true);
    EXPECT_EQ(view->topLevelItem(2)->text(1), QStringLiteral("Batched"));
    EXPECT_TRUE(dialog->form()->m_pauseButton->isEnabled());

    queue->setPaused(false);
    dialog->form()->m_pauseButton->setText(QStringLiteral("Pause"));
    queue->handlePrintError();
    EXPECT_TRUE(queue->isPaused());
    EXPECT_EQ(queue->clearedToPrintCount(), 0);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(view->topLevelItem(i)->text(1), QStringLiteral("batched"));
    EXPECT_EQ(dialog->form()->m_pauseButton->text(), QStringLiteral("Print"));
}

TEST_F(PrintQueueTest, ThePrintCommandClearsFromTheFirstWaitingItemsBatchOn)
{
    std::unique_ptr<PrintQueue> queue = fourUp();
    queue->hitPrintButton();
    EXPECT_TRUE(queue->partialPage());
    queue->queueItem(item("late", 2));
    queue->queueItem(item("early", 1));
    queue->queueItem(item("later", 3));
    queue->setPartialPage(false);
    queue->hitPrintButton();
    EXPECT_TRUE(queue->partialPage());
    QStringList cleared;
    for (const PrintItem* each : queue->waitingItems())
        if (each->clearedToPrint)
            cleared << each->name.toQString();
    EXPECT_EQ(cleared, QStringList({QStringLiteral("late"), QStringLiteral("later")}));
}

TEST_F(PrintQueueTest, TheStartRuleFollowsContinuousPrintingAndThePrintSheet)
{
    // Continuous printing into a file, four images a page.
    std::unique_ptr<PrintQueue> queue = fourUp();
    queue->setContinuousPrinting(true);
    queue->fileOutput = true;
    for (int i = 0; i < 3; ++i)
        queue->queueItem(item("x", 0));
    EXPECT_FALSE(queue->hasWorkToDo());
    EXPECT_TRUE(queue->isPaused());
    queue->queueItem(item("x", 1));
    EXPECT_TRUE(queue->hasWorkToDo());
    EXPECT_EQ(queue->clearedToPrintCount(), 4);
    EXPECT_FALSE(queue->isPaused());

    std::unique_ptr<PrintQueue> six = fourUp();
    six->setContinuousPrinting(true);
    six->fileOutput = true;
    for (int i = 0; i < 6; ++i)
        six->queueItem(item("x", 0));
    EXPECT_TRUE(six->hasWorkToDo());
    EXPECT_EQ(six->clearedToPrintCount(), 4);

    // To the printer the sheet must be confirmed first.
    std::unique_ptr<PrintQueue> sheet = fourUp();
    sheet->setContinuousPrinting(true);
    for (int i = 0; i < 4; ++i)
        sheet->queueItem(item("x", 0));
    ASSERT_TRUE(sheet->printSheetPending());
    EXPECT_FALSE(sheet->hasWorkToDo());
    m_runner.onExec = [](QDialog& dialog) { dialog.setResult(QDialog::Accepted); };
    EXPECT_TRUE(sheet->doShowPrintDialog());
    EXPECT_FALSE(sheet->printSheetPending());
    EXPECT_TRUE(sheet->hasWorkToDo());

    // Without continuous printing only cleared items on a partial page go.
    std::unique_ptr<PrintQueue> manual = fourUp();
    PrintProgressDialog* dialog = manual->dialog();
    manual->queueItem(item("x", 0));
    EXPECT_FALSE(manual->hasWorkToDo());
    EXPECT_TRUE(dialog->form()->frameL->isEnabled());
    manual->hitPrintButton();
    EXPECT_TRUE(manual->hasWorkToDo());
    EXPECT_FALSE(dialog->form()->frameL->isEnabled());
    manual->setPartialPage(false);
    EXPECT_FALSE(manual->hasWorkToDo());
    EXPECT_EQ(manual->clearedToPrintCount(), 0);
    EXPECT_TRUE(manual->isPaused());
    EXPECT_TRUE(manual->partialPage());

    // Nothing queued: paused, controls back.
    manual->doCancel();
    manual->setPaused(false);
    EXPECT_FALSE(manual->hasWorkToDo());
    EXPECT_TRUE(manual->isPaused());
    EXPECT_TRUE(dialog->form()->frameL->isEnabled());
}

} // namespace
