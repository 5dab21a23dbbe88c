#include "ui/output/batch/Printers.h"

#include <QPrinterInfo>

namespace tarvel {

bool printerNamed(const QString& name, const QStringList& available)
{
    return !name.isEmpty() && available.contains(name, Qt::CaseSensitive);
}

bool printerExists(const QString& name)
{
    if (name.isEmpty())
        return false;
    return printerNamed(name, QPrinterInfo::availablePrinterNames());
}

} // namespace tarvel
