// Reading the text of an int or double option that comes from outside the
// program (XMP, settings text, catalog rows). Text that is no number reads
// as 0, as it always has; a number the option's type cannot hold (beyond
// the int range, or not finite: "nan", "inf", "1e400") is refused, so that
// the caller keeps the option's present value or default instead.
#pragma once

#include <QString>

namespace OptionNumberText {

enum class Reading { Number, NotANumber, Refused };

// value: the number, or 0 for NotANumber; untouched when refused.
Reading readInt(const QString& text, int& value);
Reading readDouble(const QString& text, double& value);

// Logs a refused option text, naming the option and the caller.
void logRefused(const char* where, const QString& option, const QString& text);

} // namespace OptionNumberText
