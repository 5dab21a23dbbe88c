#include "options/OptionNumberText.h"

#include <QDebug>

#include <cmath>
#include <limits>

namespace OptionNumberText {

Reading readInt(const QString& text, int& value)
{
    bool ok = false;
    const int number = text.toInt(&ok, 10);
    if (ok) {
        value = number;
        return Reading::Number;
    }
    // Text that reads as a number only beyond the int range, or as no finite
    // number at all, names a value the option cannot take.
    bool isNumber = false;
    const double wide = text.toDouble(&isNumber);
    if (!std::isfinite(wide)
        || (isNumber && (wide > double(std::numeric_limits<int>::max())
                         || wide < double(std::numeric_limits<int>::min()))))
        return Reading::Refused;
    value = 0;
    return Reading::NotANumber;
}

Reading readDouble(const QString& text, double& value)
{
    bool ok = false;
    const double number = text.toDouble(&ok);
    // Overflowing text ("1e400") reads as an infinity that is not ok.
    if (!std::isfinite(number))
        return Reading::Refused;
    value = ok ? number : 0.0;
    return ok ? Reading::Number : Reading::NotANumber;
}

void logRefused(const char* where, const QString& option, const QString& text)
{
    qDebug().noquote() << QStringLiteral("%1: refused the value \"%2\" of %3: not a finite number the option can hold")
                              .arg(QLatin1String(where), text.left(64), option);
}

} // namespace OptionNumberText
