// Reading a stored shortcut text. Qt parses some texts into a sequence that
// holds empty keys ("F5, Ctrl+Ctrl"); written back, such a sequence gives
// another text, which reads as yet another key after the next start. Only a
// text that survives the round trip is taken.
#pragma once

#include <QKeySequence>
#include <QString>

namespace keytext {

// The sequence for `text` (trimmed) in `format` when writing it back gives
// the same text; otherwise false, and `key` is set empty. The empty text
// reads as the empty sequence.
bool read(const QString& text, QKeySequence::SequenceFormat format, QKeySequence* key);

} // namespace keytext
