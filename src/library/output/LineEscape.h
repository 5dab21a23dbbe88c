// Free text (names the user typed, templates) kept on one line of a
// line-based file. Line breaks and the escape character are written as
// %0A, %0D and %25, and "|" as %7C where the text stands before a separator
// made of bars; reading turns exactly those codes back, and any other "%"
// text reads as it stands, as files written before these codes did.
#pragma once

#include <QString>

namespace lineescape {

QString escaped(const QString& text, bool bars = false);
QString unescaped(const QString& text);

} // namespace lineescape
