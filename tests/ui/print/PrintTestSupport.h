// The print tests' set-up: a user data folder and a support folder of their
// own, and printers that exist only in the test.
#pragma once

#include "UiTestSupport.h"

#include "ui/print/PrinterSystem.h"

#include <QHash>
#include <QPrinter>
#include <QStringList>

namespace printtest {

// Printers named by the test; each has the paper the test gives it. With no
// names the machine has no printer.
class FakePrinters : public PrinterSystem
{
public:
    FakePrinters() { install(this); }
    ~FakePrinters() override { install(nullptr); }

    QStringList printerNames() override { return names; }
    // `defaultName` when set, else the first printer.
    QString defaultPrinterName() override { return defaultName.isEmpty() ? names.value(0) : defaultName; }
    PaperDefaults defaultsOf(const QString& name) override;
    // Printing goes into a PDF, so a test reads the page back.
    void selectPrinter(QPrinter& printer, const QString& name) override;
    // Jobs go into whatever PDF the printer names.
    void prepareJob(QPrinter& printer) override { printer.setOutputFormat(QPrinter::PdfFormat); }
    // Qt keeps no name for a PDF printer, so the fake remembers it.
    QString printerNameOf(const QPrinter& printer) override { return m_chosen.value(&printer); }

    QStringList names;
    QString defaultName;
    PaperDefaults paper{QSizeF(8.5, 11), QMarginsF(0.25, 0.25, 0.25, 0.25), 0};
    // A second printer's paper, for names after the first.
    PaperDefaults otherPaper{QSizeF(8.27, 11.69), QMarginsF(0.1, 0.2, 0.3, 0.4), 1};
    QStringList selected;

private:
    QHash<const QPrinter*, QString> m_chosen;
};

class PrintFixture : public uitest::UiFixture
{
protected:
    void SetUp() override;

    QString userFolder() const { return m_dir.filePath(QStringLiteral("user")); }
    QString layoutsFolder() const { return userFolder() + QStringLiteral("/layouts"); }
    // Writes `text` into `path`, making its folder.
    static void writeText(const QString& path, const QByteArray& text);

    FakePrinters m_printers;
};

// A PDF printer whose printable area is exactly width × height millimetres.
void setPdfPage(QPrinter& printer, double widthMM, double heightMM);

} // namespace printtest
