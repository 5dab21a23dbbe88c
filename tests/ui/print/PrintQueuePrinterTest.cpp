#include "PrintTestSupport.h"

#include "ui/dialogs/CWarningDialog.h"
#include "ui/print/PrintQueue.h"

#include <QFileInfo>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <memory>

namespace {

using printtest::PrintFixture;

class PrintQueuePrinterTest : public PrintFixture
{
protected:
    void SetUp() override
    {
        PrintFixture::SetUp();
        m_printers.names = QStringList{QStringLiteral("Photo"), QStringLiteral("Office")};
    }

    std::unique_ptr<PrintQueue> letterQueue()
    {
        auto queue = std::make_unique<PrintQueue>(BString("Letter"));
        queue->setName(QStringLiteral("Letter"));
        queue->printerName = QStringLiteral("Photo");
        queue->paperWidth = 8.5;
        queue->paperHeight = 11;
        queue->setMargins(0, 0, 0, 0);
        return queue;
    }

    // pdfinfo's "Page size:" line of the file, or empty without the tool.
    static QString pdfPageSize(const QString& path)
    {
        const QString tool = QStandardPaths::findExecutable(QStringLiteral("pdfinfo"));
        if (tool.isEmpty())
            return QString();
        QProcess info;
        info.start(tool, {path});
        info.waitForFinished(20000);
        for (const QString& line : QString::fromUtf8(info.readAllStandardOutput()).split(QLatin1Char('\n')))
            if (line.startsWith(QLatin1String("Page size:")))
                return line.mid(10).simplified();
        return QStringLiteral("no page size");
    }
};

TEST_F(PrintQueuePrinterTest, LandscapeLetterMeasuresItsInchesOnThePrinterAndInThePdf)
{
    std::unique_ptr<PrintQueue> queue = letterQueue();
    queue->orientation = 1;
    queue->dpi = 600;
    queue->rebuildPrinter(true);
    QPrinter* printer = queue->printer();
    ASSERT_NE(printer, nullptr);
    EXPECT_EQ(printer->resolution(), 600);
    EXPECT_EQ(printer->paperRect(QPrinter::DevicePixel).size().toSize(), QSize(6600, 5100));

    queue->fileOutput = true;
    queue->enablePrintingToFile(true);
    EXPECT_EQ(printer->outputFormat(), QPrinter::PdfFormat);
    const QString pdf = m_dir.filePath(QStringLiteral("letter.pdf"));
    printer->setOutputFileName(pdf);
    {
        QPainter painter;
        ASSERT_TRUE(painter.begin(printer));
        painter.fillRect(QRect(0, 0, 600, 600), Qt::black);
    }
    const QString size = pdfPageSize(pdf);
    if (size.isEmpty()) {
        QFile file(pdf);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_TRUE(file.readAll().contains("/MediaBox [0 0 792 612]"));
    } else {
        EXPECT_TRUE(size.startsWith(QStringLiteral("792 x 612 pts"))) << size.toStdString();
    }
}

TEST_F(PrintQueuePrinterTest, TheFirstBuildTakesTheDefaultPaperAndAMissingPrintersPlaceGoesToTheDefault)
{
    PrintQueue queue(BString("New"));
    queue.printerName = QStringLiteral("Gone");
    queue.rebuildPrinter(false);
    EXPECT_EQ(queue.printerName, QStringLiteral("Photo"));
    EXPECT_DOUBLE_EQ(queue.paperWidth, 8.5);
    EXPECT_DOUBLE_EQ(queue.paperHeight, 11);
    double l, t, r, b;
    queue.getMargins(l, t, r, b);
    EXPECT_DOUBLE_EQ(l, 0.25);
    EXPECT_DOUBLE_EQ(b, 0.25);
    EXPECT_TRUE(queue.printSheetPending());
    // The first build lays out the current format for the new printer.
    ASSERT_NE(queue.layout(), nullptr);
    EXPECT_FALSE(queue.layout()->isEmpty());
    // A forced rebuild keeps one copy; the first build takes the stored count.
    PrintQueue copies(BString("Copies"));
    copies.copies = 3;
    copies.rebuildPrinter(false);
    EXPECT_EQ(copies.printer()->copyCount(), 3);
    copies.rebuildPrinter(true);
    EXPECT_EQ(copies.printer()->copyCount(), 1);
}

TEST_F(PrintQueuePrinterTest, WithoutPrintersThePrintSheetIsReplacedByANotice)
{
    m_printers.names.clear();
    std::unique_ptr<PrintQueue> queue = letterQueue();
    QString shown;
    m_runner.onExec = [&](QDialog& dialog) {
        shown = dialog.metaObject()->className();
        dialog.setResult(QDialog::Accepted);
    };
    EXPECT_FALSE(queue->showPrintDialog(true));
    EXPECT_EQ(shown, QStringLiteral("CWarningDialog"));
    EXPECT_EQ(m_runner.execs, 1);
}

TEST_F(PrintQueuePrinterTest, AnUnchangedSheetOnlyConfirmsAndAnotherPrinterTakesItsDefaultsAndTheSheetsChanges)
{
    std::unique_ptr<PrintQueue> queue = letterQueue();
    queue->rebuildPrinter(true);
    const QString path = queue->queueFilePath();
    m_runner.onExec = [](QDialog& dialog) { dialog.setResult(QDialog::Accepted); };
    EXPECT_TRUE(queue->showPrintDialog(true));
    EXPECT_FALSE(queue->printSheetPending());
    EXPECT_FALSE(QFileInfo::exists(path));

    // Declined: nothing changes.
    m_runner.onExec = nullptr;
    queue->rebuildPrinter(true);
    EXPECT_FALSE(queue->showPrintDialog(true));
    EXPECT_TRUE(queue->printSheetPending());

    // Another printer, and in the sheet landscape paper.
    m_runner.onExec = [this](QDialog& dialog) {
        QPrinter* printer = static_cast<QPrintDialog&>(dialog).printer();
        m_printers.selectPrinter(*printer, QStringLiteral("Office"));
        printer->setPageOrientation(QPageLayout::Landscape);
        dialog.setResult(QDialog::Accepted);
    };
    EXPECT_TRUE(queue->showPrintDialog(true));
    EXPECT_EQ(queue->printerName, QStringLiteral("Office"));
    // The other printer's margins; the sheet's orientation equals that
    // printer's default, and its paper is the queue's letter paper turned.
    double l, t, r, b;
    queue->getMargins(l, t, r, b);
    EXPECT_DOUBLE_EQ(t, 0.2);
    EXPECT_DOUBLE_EQ(b, 0.4);
    EXPECT_EQ(queue->orientation, 1);
    EXPECT_NEAR(queue->paperWidth, 8.27, 1e-9);
    EXPECT_FALSE(queue->printSheetPending());
    EXPECT_TRUE(QFileInfo::exists(path));
}

TEST_F(PrintQueuePrinterTest, ASheetThatSavesIntoAFileUsesTheQueuesOwnFileOrAsksForOne)
{
    std::unique_ptr<PrintQueue> queue = letterQueue();
    queue->rebuildPrinter(true);
    queue->fileName = m_dir.filePath(QStringLiteral("mine.pdf"));
    m_runner.onExec = [this](QDialog& dialog) {
        static_cast<QPrintDialog&>(dialog).printer()->setOutputFileName(m_dir.filePath(QStringLiteral("typed.pdf")));
        dialog.setResult(QDialog::Accepted);
    };
    EXPECT_TRUE(queue->showPrintDialog(true));
    EXPECT_TRUE(queue->fileOutput);
    EXPECT_EQ(queue->fileName, m_dir.filePath(QStringLiteral("mine.pdf")));

    // Without a usable file name the chooser asks; cancelling it cancels all.
    std::unique_ptr<PrintQueue> unnamed = letterQueue();
    unnamed->rebuildPrinter(true);
    unnamed->fileName = m_dir.filePath(QStringLiteral("no/folder/x.pdf"));
    EXPECT_FALSE(unnamed->showPrintDialog(true));
    EXPECT_FALSE(unnamed->fileOutput);
    EXPECT_EQ(m_runner.fileCaption, QStringLiteral("Print to file"));
    m_runner.saveAnswer = m_dir.filePath(QStringLiteral("chosen.ps"));
    EXPECT_TRUE(unnamed->showPrintDialog(true));
    EXPECT_TRUE(unnamed->fileOutput);
    EXPECT_EQ(unnamed->fileName, m_dir.filePath(QStringLiteral("chosen.ps")));
    EXPECT_EQ(m_runner.fileFilter, QStringLiteral("PDF file (*.pdf);;PostScript file (*.ps)"));
}

} // namespace
