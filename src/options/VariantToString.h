// Process-wide registry that turns QVariant values of the program's own
// value types into text (catalog rows, XMP, debug output). Built-in Qt types
// use QVariant::toString().
#pragma once

#include <QString>
#include <QVariant>

using VariantToStringFunction = QString (*)(const QVariant&);

// Installs the text function of a user type, replacing an earlier one for
// the same id. Safe from any thread.
void registerVariantToStringFunction(int typeId, VariantToStringFunction function);

// The text of a value; a null string (and a debug line) for a user type
// without a registered function.
QString variantToString(const QVariant& value);
