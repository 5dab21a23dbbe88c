// The platform's printers as the print queues see them: the installed
// printers' names, the default printer, a printer's default paper, and
// pointing a printer object at one of them. The program asks Qt's printer
// information (the system's print service); tests install their own.
#pragma once

#include <QMarginsF>
#include <QSizeF>
#include <QString>
#include <QStringList>

class QPrinter;

class PrinterSystem
{
public:
    virtual ~PrinterSystem();

    struct PaperDefaults
    {
        QSizeF paperInches;
        // Left, top, right, bottom.
        QMarginsF marginsInches;
        // 0 portrait, 1 landscape.
        int orientation = 0;
    };

    // None when no printer is installed.
    virtual QStringList printerNames() = 0;
    // Empty when no printer is installed.
    virtual QString defaultPrinterName() = 0;
    // The paper of the named printer, or of the default printer when the
    // name is not installed.
    virtual PaperDefaults defaultsOf(const QString& name) = 0;
    // Points `printer` at the named installed printer.
    virtual void selectPrinter(QPrinter& printer, const QString& name) = 0;
    // The installed printer `printer` points at; empty for none.
    virtual QString printerNameOf(const QPrinter& printer) = 0;
    // Readies `printer` for a print job on its printer, just before the job
    // begins: the output goes to the printer, not into a file.
    virtual void prepareJob(QPrinter& printer) = 0;

    // The installed system, or Qt's printer information when none is.
    static PrinterSystem& current();
    // Installs `system` (not owned), or Qt's printer information with null.
    static void install(PrinterSystem* system);

    bool isInstalled(const QString& name) { return !name.isEmpty() && printerNames().contains(name); }
};
