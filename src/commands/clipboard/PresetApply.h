// Applying a preset to versions: the one undoable step the presets panel
// pushes, built here so that every caller applies a preset alike.
#pragma once

#include "core/base/DbID.h"

#include <QList>
#include <QString>

class BulkSettingsChangedCmd;
class Settings;

namespace presetapply {

// The step that applies `preset` to `versions` under `text`; null when there
// is no version or the one version's settings cannot be had (logged). A
// single version working on a layer above the base gets the preset's main
// layer there, without what only the base layer can hold. Throws what the
// command's constructor throws.
BulkSettingsChangedCmd* command(const Settings& preset, QList<DbID> versions, const QString& text);

} // namespace presetapply
