#include "core/scribe/KeySequenceText.h"

namespace keytext {

bool read(const QString& text, QKeySequence::SequenceFormat format, QKeySequence* key)
{
    const QString trimmed = text.trimmed();
    const QKeySequence parsed = QKeySequence::fromString(trimmed, format);
    if (parsed.toString(format) != trimmed) {
        *key = QKeySequence();
        return false;
    }
    *key = parsed;
    return true;
}

} // namespace keytext
