// File ▸ "Print..." in the program's own window over catalogued photos:
// the browser's selection goes onto the built-in Print queue, its dialog
// opens listing them, and printing from it into a PDF and then into a
// PostScript file gives the pages the dialog was set up for.
#include "PrintRenderFixture.h"

#include "catalog/engine/DbManager.h"
#include "commands/selection/Commander.h"
#include "commands/selection/SelectionList.h"
#include "ui/base/ScreenGeometry.h"
#include "ui/browser/grid/ThumbView.h"
#include "ui/dialogs/FramelessDialog.h"
#include "ui/frame/TarvelMainWindow.h"
#include "ui/frame/TarvelMenuBar.h"
#include "ui/print/PageFormatWidgets.h"
#include "ui/print/PrintProgressDialog.h"
#include "ui/print/PrintProgressWidget.h"
#include "ui/workspace/QueuePopupMenu.h"
#include "ui/workspace/QueueTableView.h"
#include "ui/workspace/QueueToolBox.h"
#include "ui/frame/QueueWidget.h"
#include "ui/frame/UberWindow.h"

#include <QAction>
#include <QApplication>
#include <QDropEvent>
#include <QFile>
#include <QStandardPaths>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <memory>

namespace {

class PrintCommandWindowTest : public printtest::PrintRenderFixture
{
protected:
    void SetUp() override
    {
        PrintRenderFixture::SetUp();
        if (HasFatalFailure())
            return;
        if (!printtest::havePoppler() || QStandardPaths::findExecutable(QStringLiteral("pdftops")).isEmpty())
            GTEST_SKIP() << "poppler-utils (pdfinfo, pdftoppm, pdftops) are needed to read the printed pages";
        openRootDatabase();
        DbManager::instance()->mount(m_catalog);
        m_screens.geometries = {QRect(0, 0, 1600, 1000)};
        m_screens.available = {QRect(0, 0, 1600, 1000)};
        ScreenGeometry::install(&m_screens);
        Commander::instance()->clear();

        // The built-in queue lives for the whole run: it starts here from
        // plain settings on the test's printer.
        // The built-in queue lives as long as the process: it starts each
        // test empty, whatever an earlier test sent to it.
        FilePrintBatch::shutDown();
        m_builtin = FilePrintBatch::instance();
        m_builtin->printerName = QStringLiteral("Photo");
        m_builtin->paperWidth = 8.5;
        m_builtin->paperHeight = 11;
        m_builtin->setMargins(0, 0, 0, 0);
        m_builtin->orientation = 0;
        m_builtin->pageSize = 30;
        m_builtin->dpi = 72;
        m_builtin->fileOutput = false;
        m_builtin->fileName.clear();
        m_builtin->presets.clear();
        m_builtin->profileFile.clear();
        m_builtin->setContinuousPrinting(false);
        m_builtin->changeFormat(PrintQueue::eFixed);
        PrintQueue::queues().append(m_builtin);

        m_main = new TarvelMainWindow;
        m_main->tarvelMenuBar()->newBrowser();
        m_frame = std::make_unique<FramelessDialog>();
        m_main->setParent(m_frame.get());
        m_frame->addWidget(m_main);
        m_frame->resize(1600, 1000);
        m_frame->show();
        QApplication::setActiveWindow(m_frame.get());
        for (int i = 0; i < 5; ++i)
            QApplication::processEvents();
        auto* workspace = static_cast<UberWindow*>(m_main->topWindow());
        ASSERT_TRUE(workspace);
        m_view = qobject_cast<ThumbView*>(workspace->panel(UberWindow::ThumbnailPlace));
        ASSERT_TRUE(m_view);
    }
    void TearDown() override
    {
        runUntilIdle();
        m_frame.reset();
        if (m_builtin)
            FilePrintBatch::shutDown();
        Commander::instance()->setHotness(VersionPtr());
        Commander::instance()->clear();
        ScreenGeometry::install(nullptr);
        PrintRenderFixture::TearDown();
    }
    // Catalogued photos in the image folder, shown by the browser.
    void photos(int count)
    {
        qint64 first = 0;
        for (int i = 0; i < count; ++i) {
            const Version v = catalogued(QStringLiteral("photo%1.jpg").arg(i),
                                         printtest::twoColourJpeg(400, 200, QColor(220, 40, 40), QColor(40, 40, 220)));
            ASSERT_TRUE(v);
            const qint64 hid =
                scalar(QStringLiteral("select hid from Container where childID = %1 and type = 2").arg(v->id().row()));
            exec(QStringLiteral("update Master set masterVersionHID = %1 where id = (select masterID from Version "
                                "where id = %2)")
                     .arg(hid)
                     .arg(v->id().row()));
            if (i == 0)
                first = hid;
        }
        const qint64 folder = scalar(QStringLiteral("select id from Container where hid = %1").arg(first));
        m_view->showContainer(DbID(m_catalog, quint64(folder)));
        ASSERT_TRUE(tasktest::waitUntil([&] {
            QApplication::processEvents();
            return m_view->cellCount() == count;
        }));
    }
    bool printed(PrintQueue* queue)
    {
        const QString done = QStringLiteral("Print batch \"%1\" complete.").arg(queue->name());
        const bool complete = runUntil([&] { return m_messages.contains(done); }) && runUntilIdle();
        m_messages.clear();
        return complete;
    }
    // The cells of the page holding an image, by pdftoppm's rendering.
    int filledCells(const QImage& page, PrintQueue* queue)
    {
        const double d = 72 / 25.4;
        int filled = 0;
        for (const PrintCell& cell : queue->layout()->cells()) {
            const QRect r(int(cell.rect.x() * d), int(cell.rect.y() * d), int(cell.rect.width() * d),
                          int(cell.rect.height() * d));
            const QColor mean = printtest::meanColour(page, QRect(r.x() + 8, r.center().y() - 4, r.width() - 16, 8));
            filled += mean != QColor(Qt::white) ? 1 : 0;
        }
        return filled;
    }

    ScreenLayout m_screens;
    std::unique_ptr<FramelessDialog> m_frame;
    TarvelMainWindow* m_main = nullptr;
    ThumbView* m_view = nullptr;
    FilePrintBatch* m_builtin = nullptr;
};

TEST_F(PrintCommandWindowTest, PrintQueuesTheSelectionOnThePrintQueueAndItsDialogPrintsIntoPdfAndPostScript)
{
    photos(3);
    m_main->tarvelMenuBar()->selectAllAction()->trigger();
    ASSERT_EQ(m_view->selection()->selected().size(), 3);
    QAction* print = m_main->action(134);
    ASSERT_TRUE(print);
    EXPECT_EQ(print->shortcut(), QKeySequence(QStringLiteral("Ctrl+P")));
    print->trigger();

    PrintProgressDialog* dialog = m_builtin->existingDialog();
    ASSERT_TRUE(dialog);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Print Settings"));
    EXPECT_EQ(dialog->parentWidget(), m_main);
    PrintProgressWidget* form = dialog->form();
    QTreeWidget* list = form->m_listView;
    ASSERT_EQ(list->topLevelItemCount(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(list->topLevelItem(i)->text(1), QStringLiteral("Batched")) << i;
    EXPECT_EQ(m_builtin->totalCount(), 3);

    // N-up 2 × 2 into a PDF chosen in the file chooser, then Print.
    form->m_formatCombo->setCurrentIndex(PrintQueue::eNxM);
    form->m_nxMFormatWidget->m_colsSpin->setValue(2);
    form->m_nxMFormatWidget->m_rowsSpin->setValue(2);
    ASSERT_EQ(m_builtin->layout()->numImages(), 4);
    EXPECT_EQ(form->m_pageLabel->text(), QStringLiteral("Page 1  of 1"));
    m_runner.saveAnswer = m_dir.filePath(QStringLiteral("prints.pdf"));
    form->m_printToFileCheck->setChecked(true);
    dialog->setGeometry(0, 0, 860, 600);
    QApplication::processEvents();
    runUntil([&] { return !form->m_previewWidget->rendering(); });
    uitest::saveScreenshot(*dialog, QStringLiteral("print-dialog-from-file-menu"));
    form->m_pauseButton->click();
    ASSERT_TRUE(printed(m_builtin));
    EXPECT_EQ(m_runner.execs, 0) << "printing into a file asks nothing";
    const QString pdf = m_dir.filePath(QStringLiteral("prints.pdf"));
    EXPECT_EQ(printtest::pdfInfo(pdf).value(QStringLiteral("Pages")), QStringLiteral("1"));
    const QImage page = printtest::renderPdfPage(pdf, 1, 72, m_dir.filePath(QStringLiteral("prints-page")));
    ASSERT_EQ(page.size(), QSize(612, 792));
    EXPECT_EQ(filledCells(page, m_builtin), 3);
    EXPECT_EQ(list->topLevelItemCount(), 0);

    // Again into PostScript: the selection is queued anew by the command.
    m_runner.saveAnswer = m_dir.filePath(QStringLiteral("prints.ps"));
    form->m_printToFileButton->click();
    EXPECT_EQ(form->m_printToFileEdit->text(), m_runner.saveAnswer);
    print->trigger();
    ASSERT_EQ(list->topLevelItemCount(), 3);
    form->m_pauseButton->click();
    ASSERT_TRUE(printed(m_builtin));
    QFile ps(m_dir.filePath(QStringLiteral("prints.ps")));
    ASSERT_TRUE(ps.open(QIODevice::ReadOnly));
    const QByteArray text = ps.readAll();
    EXPECT_TRUE(text.startsWith("%!PS-Adobe"));
    EXPECT_TRUE(text.contains("%%Pages: 1"));

    // The queue file holds what the dialog set.
    const std::unique_ptr<PrintQueue> stored(PrintQueue::loadQueue(m_builtin->queueFilePath()));
    EXPECT_EQ(stored->formatIndex(), PrintQueue::eNxM);
    EXPECT_TRUE(stored->fileOutput);
    EXPECT_EQ(stored->fileName, m_dir.filePath(QStringLiteral("prints.ps")));
}

TEST_F(PrintCommandWindowTest, ABatchMadeInThePrintingPanelOpensItsDialogWhichTakesADroppedSelection)
{
    photos(3);
    m_main->tarvelMenuBar()->selectAllAction()->trigger();
    // The panel of the Output tab, made as the tab first shows.
    ASSERT_TRUE(m_main->topWindow() && m_main->topWindow()->toolBox());
    m_main->topWindow()->toolBox()->setCurrentTab(2);
    auto* panel = m_main->findChild<PrintQueueDWidget*>();
    ASSERT_TRUE(panel);
    auto* table = static_cast<PrintQueueTableView*>(panel->queueWidget()->queueTableView());
    table->doNew();
    ASSERT_EQ(PrintQueue::userQueues().size(), 1);
    auto* made = static_cast<PrintQueue*>(PrintQueue::userQueues().first());
    PrintProgressDialog* dialog = made->existingDialog();
    ASSERT_TRUE(dialog);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Print Settings - new batch"));
    EXPECT_EQ(dialog->form()->m_formatCombo->currentText(), QStringLiteral("Contact Sheet"));
    dialog->hide();

    table->doRename(made, 1, QStringLiteral("Proofs"));
    QueuePopupMenu* menu = table->queuePopupMenu();
    menu->setQueue(made);
    menu->updateMenu();
    menu->entry("Settings")->trigger();
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Print Settings - Proofs"));

    // The browser's selection dropped on the dialog goes onto its queue.
    SelectionMime mime(*m_view->selection());
    QDragEnterEvent enter(QPoint(30, 30), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(dialog, &enter);
    ASSERT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(30, 30), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(dialog, &drop);
    EXPECT_EQ(made->totalCount(), 3);
    EXPECT_EQ(dialog->form()->m_listView->topLevelItemCount(), 3);
    EXPECT_EQ(m_builtin->totalCount(), 0);

    // Undone, the name goes back, and the queue holding images stays.
    Commander::instance()->undo();
    EXPECT_EQ(made->name(), QStringLiteral("new batch"));
    dialog->show();
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Print Settings - new batch"));
    Commander::instance()->undo();
    EXPECT_TRUE(PrintQueue::userQueues().contains(made)) << "a queue holding images is not taken away";
    EXPECT_EQ(made->existingDialog(), dialog);
    Commander::instance()->clear();
    for (Queue* queue : PrintQueue::userQueues())
        delete queue;
}

TEST_F(PrintCommandWindowTest, WithoutASelectionTheDialogOpensOnAnEmptyQueue)
{
    photos(1);
    m_main->action(134)->trigger();
    PrintProgressDialog* dialog = m_builtin->existingDialog();
    ASSERT_TRUE(dialog);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(m_builtin->totalCount(), 0);
    EXPECT_EQ(dialog->form()->m_pageLabel->text(), QStringLiteral("no pages"));
    // Called other than by its action, the command does nothing.
    dialog->hide();
    m_main->tarvelMenuBar()->FilePrint();
    EXPECT_FALSE(dialog->isVisible());
}

} // namespace
