// Readers of metadata and develop settings kept outside the catalog: the old
// ".tqx" sidecar beside an image (rating, pick flag and IPTC fields) and the
// settings XMP files of presets and default settings. Nothing here writes a
// file; the old sidecar is read-only for the whole program.
#pragma once

#include <QString>

class OptionList;
class Settings;

namespace tarvel {

// Sets the options the sidecar at `path` names on `list` (owner 0, present);
// options it does not name stay as they were. True when the file could be
// opened, whatever it held; false (and the list untouched) for a missing or
// unreadable file, a file too large to be a sidecar, or a null list.
bool loadTqxFile(QString path, OptionList* list);

// Reads a settings XMP file ("tqx:settings") into `settings`. True only when
// the file was read and parsed, held the settings and the settings reader
// succeeded; the settings may be partly filled on false.
bool loadSettings(QString path, Settings* settings);

} // namespace tarvel
