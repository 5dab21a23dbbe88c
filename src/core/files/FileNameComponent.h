// A name that a user typed or a file carried (a queue's, a preset's), made
// into one component of a file name. The component never holds a
// separator, is never "." or "..", holds no control character and none of
// the characters the settings store reserves for its keys ("=", "\"); each
// of those, "%" itself and a leading "." are written as "%" and two
// hexadecimal digits, so that textOf gives the name back. Texts that cannot
// be one component (empty, not representable in UTF-8, or longer than 255
// bytes with the suffix) are refused.
#pragma once

#include <QString>

namespace filename {

// Whether `name` is one component as it stands, followed by `suffix`: not
// empty, "." or "..", no separator or control character, representable in
// UTF-8 and at most 255 bytes with the suffix. For files named by the text
// itself (presets), which the settings store never keys.
bool isPlainComponent(const QString& name, const QString& suffix = QString());

// The component for `text`, to be followed by `suffix` (".batch"); empty
// when the text is refused.
QString component(const QString& text, const QString& suffix = QString());

// The text a component was made from (a "%" not followed by two
// hexadecimal digits stays as it is).
QString textOf(const QString& component);

} // namespace filename
