// Writes to the program's preferences that leave the file alone when the
// value is already stored. QSettings counts every setValue as a change, and
// each change makes it rewrite the whole file (a temporary file, a flush to
// disk, a rename) on the GUI thread at the next turn of the event loop: the
// windows save their whole layout on every resize, almost always with the
// values they just restored.
#pragma once

#include <QSettings>
#include <QString>
#include <QVariant>

// Stores `value` under `key` (relative to the open groups) unless the same
// value is stored there already. True when it wrote.
bool storeSetting(QSettings& settings, const QString& key, const QVariant& value);
