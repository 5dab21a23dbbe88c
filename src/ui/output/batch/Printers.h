// Printer look-up for the print queues and the print dialog.
#pragma once

#include <QString>
#include <QStringList>

namespace tarvel {

// True when a printer of exactly this name (case-sensitive) is available;
// false for an empty name.
bool printerExists(const QString& name);

// The same test against a given list of printer names.
bool printerNamed(const QString& name, const QStringList& available);

} // namespace tarvel
