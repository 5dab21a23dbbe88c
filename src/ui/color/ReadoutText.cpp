#include "ui/color/ReadoutText.h"

#include <charconv>
#include <cstring>

namespace {

// Writes `text` of `length` characters right-aligned in `width` at `out`;
// returns the end.
char* readoutAligned(char* out, const char* text, int length, int width)
{
    for (int pad = width - length; pad > 0; --pad)
        *out++ = ' ';
    std::memcpy(out, text, size_t(length));
    return out + length;
}

// printf's "%.Pd": at least `digits` digits, the sign before them.
int readoutDigits(char* out, int value, int digits)
{
    const long long wide = value;
    const unsigned long long magnitude =
        wide < 0 ? 0ULL - static_cast<unsigned long long>(wide) : static_cast<unsigned long long>(wide);
    char raw[24];
    const std::to_chars_result done = std::to_chars(raw, raw + sizeof(raw), magnitude);
    const int length = int(done.ptr - raw);
    char* at = out;
    if (wide < 0)
        *at++ = '-';
    for (int pad = digits - length; pad > 0; --pad)
        *at++ = '0';
    std::memcpy(at, raw, size_t(length));
    return int(at + length - out);
}

// Qt's own fixed notation, as its printf uses it (ties rounded away from
// zero, no sign on a negative zero); it is never shorter than three
// characters with a decimal, so the width never pads it.
QString readoutDecimals(double value, int decimals)
{
    return QString::number(value, 'f', decimals);
}

} // namespace

QString readoutInteger(int value)
{
    char digits[24];
    const int length = readoutDigits(digits, value, 1);
    char text[32];
    const char* end = readoutAligned(text, digits, length, 3);
    return QString::fromLatin1(text, int(end - text));
}

QString readoutPercent(double value)
{
    return readoutDecimals(value, 1) + QLatin1Char('%');
}

QString readoutHundredths(double value)
{
    return readoutDecimals(value, 2);
}

QString readoutPosition(int x, int y)
{
    char text[64];
    char* at = text;
    char digits[24];
    *at++ = 'X';
    *at++ = ' ';
    at = readoutAligned(at, digits, readoutDigits(digits, x, 4), 4);
    for (const char c : {' ', ' ', 'Y', ' '})
        *at++ = c;
    at = readoutAligned(at, digits, readoutDigits(digits, y, 4), 4);
    return QString::fromLatin1(text, int(at - text));
}
