// The pixel readout's number texts, the same as QString::asprintf writes
// them with the readout's formats ("%3d", "%3.1f%%", "%3.2f" and
// "X %4.4d  Y %4.4d") but without parsing a format string on every pointer
// move, which took most of a move's time.
#pragma once

#include <QString>

// "%3d": the value right-aligned in at least three characters.
QString readoutInteger(int value);
// "%3.1f%%": one decimal, at least three characters, then a percent sign.
QString readoutPercent(double value);
// "%3.2f": two decimals, at least three characters.
QString readoutHundredths(double value);
// "X %4.4d  Y %4.4d": both coordinates with at least four digits.
QString readoutPosition(int x, int y);
