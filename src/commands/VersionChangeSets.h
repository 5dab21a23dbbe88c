// Shared by the version commands: their progress dialogs, the sidecar rule,
// and the replay of per-version change sets.
#pragma once

#include "catalog/BUndoData.h"
#include "core/base/DbID.h"

#include <QMap>
#include <QString>

#include <memory>

class QProgressDialog;

namespace versioncmd {

// A progress dialog without parent or cancel button that shows after a
// second of work; `showNow` shows it at once. Events are processed once
// without user input, so a click cannot start another command meanwhile.
std::unique_ptr<QProgressDialog> progressDialog(const QString& label, int maximum, bool showNow);

// Whether a master's own sidecar follows a change in this catalog: always
// in the browsed-folders catalog, elsewhere as the preference says.
bool sidecarFollows(quint64 catalog);

// Replays change sets, one catalog at a time: the sets of one catalog are
// merged into one record and replayed in one transaction, so a catalog's
// sets change together or not at all. When a later catalog fails, the
// catalogs replayed before it are replayed back. True when every catalog
// replayed; the sets' first-redo flags are then cleared after a forward
// replay.
bool replayChangeSets(QMap<DbID, BUndoData>& sets, bool forward);

} // namespace versioncmd
