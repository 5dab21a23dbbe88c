// The print queue's printer object, printing into a file, and the system
// print sheet.
#include "ui/print/PrintQueue.h"

#include "ui/base/ModalRunner.h"
#include "ui/dialogs/CWarningDialog.h"
#include "ui/print/PrintController.h"
#include "ui/print/PrintProgressDialog.h"
#include "ui/print/PrintProgressWidget.h"
#include "ui/print/PrinterSystem.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QPageLayout>
#include <QPageSize>
#include <QPrintDialog>
#include <QPrinter>
#include <QSignalBlocker>

#include <cmath>

namespace {

QString printerTr(const char* text)
{
    return QCoreApplication::translate("PrintQueue", text);
}

} // namespace

void PrintQueue::applyMargins()
{
    m_printer->setPageMargins(QMarginsF(marginLeft, marginTop, marginRight, marginBottom), QPageLayout::Inch);
}

void PrintQueue::applyPaper()
{
    // The paper goes as an exact custom size in inches with the orientation
    // beside it, so a PDF page and a printer's page both measure the stored
    // width and height whatever the device resolution.
    if (paperWidth > 0 && paperHeight > 0)
        m_printer->setPageSize(
            QPageSize(QSizeF(paperWidth, paperHeight), QPageSize::Inch, QString(), QPageSize::ExactMatch));
    m_printer->setPageOrientation(orientation == 1 ? QPageLayout::Landscape : QPageLayout::Portrait);
}

void PrintQueue::rebuildPrinter(bool force)
{
    PrinterSystem& system = PrinterSystem::current();
    if (!(paperWidth > 0) || !(paperHeight > 0))
        setDefaultMetrics(printerName);
    const bool hadPrinter = m_printer != nullptr;
    if (!m_printer || force) {
        // Modal loops run GUI tasks: a job may still be open on the old one.
        if (m_printer)
            if (PrintControllerAsset* controller = PrintControllerAsset::existing())
                controller->printerReplaced(this);
        m_printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
        const QString chosen = system.isInstalled(printerName) ? printerName : system.defaultPrinterName();
        if (!chosen.isEmpty())
            system.selectPrinter(*m_printer, chosen);
        m_printSheetPending = true;
    }
    m_printer->setOutputFileName(QString());
    if (system.printerNameOf(*m_printer) != printerName) {
        if (system.isInstalled(printerName))
            system.selectPrinter(*m_printer, printerName);
        else
            printerName = system.printerNameOf(*m_printer);
    }
    m_printer->setResolution(dpi);
    if (!hadPrinter)
        m_printer->setCopyCount(copies);
    m_printer->setColorMode(colorMode == 0 ? QPrinter::GrayScale : QPrinter::Color);
    m_printer->setPaperSource(QPrinter::PaperSource(paperSource));
    applyPaper();
    applyMargins();
    if (!hadPrinter) {
        takeLayout();
        updateNumPages();
    }
}

void PrintQueue::setDefaultMetrics(const QString& name)
{
    const PrinterSystem::PaperDefaults defaults = PrinterSystem::current().defaultsOf(name);
    paperWidth = defaults.paperInches.width();
    paperHeight = defaults.paperInches.height();
    marginLeft = defaults.marginsInches.left();
    marginTop = defaults.marginsInches.top();
    marginRight = defaults.marginsInches.right();
    marginBottom = defaults.marginsInches.bottom();
    orientation = defaults.orientation;
}

void PrintQueue::setMargins(double left, double top, double right, double bottom)
{
    marginLeft = left;
    marginTop = top;
    marginRight = right;
    marginBottom = bottom;
}

void PrintQueue::getMargins(double& left, double& top, double& right, double& bottom) const
{
    left = marginLeft;
    top = marginTop;
    right = marginRight;
    bottom = marginBottom;
}

void PrintQueue::enablePrintingToFile(bool on)
{
    if (!on || !m_printer) {
        rebuildPrinter(false);
        if (!on)
            return;
    }
    // Qt writes PDF only; a PostScript file is made from the PDF when the
    // run ends, so the printer always writes PDF.
    m_printer->setOutputFormat(QPrinter::PdfFormat);
    m_printer->setResolution(dpi);
    applyPaper();
    applyMargins();
}

bool PrintQueue::showGetPrintFileName()
{
    const QString chosen = ModalRunner::current().chooseSaveFile(
        nullptr, printerTr("Print to file"), fileName, QStringLiteral("PDF file (*.pdf);;PostScript file (*.ps)"));
    if (chosen.isEmpty())
        return false;
    fileName = chosen;
    fileOutput = true;
    saveQueue();
    return true;
}

bool PrintQueue::doShowPrintDialog()
{
    if (!m_printer)
        rebuildPrinter(true);
    PrinterSystem& system = PrinterSystem::current();
    if (system.printerNames().isEmpty()) {
        CWarningDialog box(printerTr("No Printer Available"), QStringLiteral("no printer"), nullptr,
                           printerTr("You must configure a printer."));
        box.setIgnoreWarning(false);
        box.runInform();
        return false;
    }
    QPrintDialog sheet(m_printer.get(), m_dialog);
    if (ModalRunner::current().exec(sheet) != QDialog::Accepted)
        return false;

    bool fileSetUp = false;
    if (!m_printer->outputFileName().isEmpty()) {
        m_printer->setOutputFileName(QString());
        if (fileName.isEmpty() || !QFileInfo(fileName).absoluteDir().exists()) {
            if (!showGetPrintFileName())
                return false;
        }
        fileOutput = true;
        fileSetUp = true;
    }
    const QString sheetPrinter = system.printerNameOf(*m_printer);
    const QSizeF sheetPaper = m_printer->paperRect(QPrinter::Inch).size();
    const QMarginsF sheetMargins = m_printer->pageLayout().margins(QPageLayout::Inch);
    const int sheetOrientation = m_printer->pageLayout().orientation() == QPageLayout::Landscape ? 1 : 0;
    const int sheetSource = int(m_printer->paperSource());
    // The paper as the queue holds it, turned as the sheet shows it.
    const bool paperChanged =
        std::fabs((sheetOrientation == 1 ? sheetPaper.height() : sheetPaper.width()) - paperWidth) >= 0.01
        || std::fabs((sheetOrientation == 1 ? sheetPaper.width() : sheetPaper.height()) - paperHeight) >= 0.01;
    const bool marginsChanged = sheetMargins.left() != marginLeft || sheetMargins.top() != marginTop
                                || sheetMargins.right() != marginRight || sheetMargins.bottom() != marginBottom;
    const bool orientationChanged = sheetOrientation != orientation;
    const bool sourceChanged = sheetSource != paperSource;
    const bool printerChanged = sheetPrinter != printerName;

    if (printerChanged) {
        printerName = sheetPrinter;
        setDefaultMetrics(printerName);
    }
    if (paperChanged) {
        paperWidth = sheetOrientation == 1 ? sheetPaper.height() : sheetPaper.width();
        paperHeight = sheetOrientation == 1 ? sheetPaper.width() : sheetPaper.height();
        pageSize = int(m_printer->pageLayout().pageSize().id());
    }
    if (marginsChanged)
        setMargins(sheetMargins.left(), sheetMargins.top(), sheetMargins.right(), sheetMargins.bottom());
    if (orientationChanged)
        orientation = sheetOrientation;
    if (sourceChanged)
        paperSource = sheetSource;
    if (!printerChanged && !paperChanged && !marginsChanged && !orientationChanged && !sourceChanged && !fileSetUp) {
        m_printSheetPending = false;
        return true;
    }
    rebuildPrinter(false);
    if (m_dialog) {
        const QSignalBlocker blocker(m_dialog->form()->m_printerComboBox);
        const int index = m_dialog->form()->m_printerComboBox->findText(printerName);
        if (index >= 0)
            m_dialog->form()->m_printerComboBox->setCurrentIndex(index);
        m_dialog->printToFileEditingFinished();
    }
    saveQueue();
    if (m_printer) {
        takeLayout();
        updateNumPages();
    }
    m_printSheetPending = false;
    return true;
}

bool PrintQueue::showPrintDialog(bool force)
{
    if (!m_printer)
        rebuildPrinter(true);
    if (force && !fileOutput)
        return doShowPrintDialog();
    if (!m_continuous)
        return true;
    const int n = m_layout ? m_layout->numImages() : 0;
    if (m_waiting.size() >= n && m_printSheetPending)
        return doShowPrintDialog();
    return true;
}

void PrintQueue::checkShowPrintDialog()
{
    if (totalCount() == 0 || !m_layout || m_layout->isEmpty() || !m_continuous)
        return;
    const int n = m_layout->numImages();
    if ((m_waiting.size() >= n || clearedToPrintCount() > 0) && !fileOutput && m_printSheetPending)
        doShowPrintDialog();
}
