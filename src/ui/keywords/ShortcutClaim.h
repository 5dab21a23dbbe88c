// Taking a keyboard shortcut for a keyword or a keyword set: when another
// holder (a menu action, a queue, a copy set, another keyword) has the key,
// the user is asked "Replace existing shortcut?" and, on yes, the holder
// loses it.
#pragma once

#include <QKeySequence>

class QWidget;

namespace keywordShortcuts {

// True when the key is free, empty or was handed over.
bool claim(const QKeySequence& key, QWidget* dialogParent);

} // namespace keywordShortcuts
