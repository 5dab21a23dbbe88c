#include "ui/print/PrinterSystem.h"

#include <QPrinter>
#include <QPrinterInfo>

namespace {

class QtPrinterSystem : public PrinterSystem
{
public:
    QStringList printerNames() override { return QPrinterInfo::availablePrinterNames(); }
    QString defaultPrinterName() override { return QPrinterInfo::defaultPrinterName(); }

    PaperDefaults defaultsOf(const QString& name) override
    {
        QPrinter printer(QPrinter::ScreenResolution);
        if (isInstalled(name))
            printer.setPrinterName(name);
        PaperDefaults defaults;
        defaults.paperInches = printer.paperRect(QPrinter::Inch).size();
        defaults.marginsInches = printer.pageLayout().margins(QPageLayout::Inch);
        defaults.orientation = printer.pageLayout().orientation() == QPageLayout::Landscape ? 1 : 0;
        return defaults;
    }

    void selectPrinter(QPrinter& printer, const QString& name) override { printer.setPrinterName(name); }
    QString printerNameOf(const QPrinter& printer) override { return printer.printerName(); }
    void prepareJob(QPrinter& printer) override { printer.setOutputFileName(QString()); }
};

PrinterSystem* installedPrinterSystem = nullptr;

} // namespace

PrinterSystem::~PrinterSystem() = default;

PrinterSystem& PrinterSystem::current()
{
    static QtPrinterSystem system;
    return installedPrinterSystem ? *installedPrinterSystem : system;
}

void PrinterSystem::install(PrinterSystem* system)
{
    installedPrinterSystem = system;
}
