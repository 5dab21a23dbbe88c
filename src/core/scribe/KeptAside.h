// A user file that exists but cannot be read is never overwritten by the
// empty collection its owner fell back to: before the first save it moves
// aside as "<file>.bak" (or ".bak2", ".bak3", ... when that is taken), so
// the user can still recover it.
#pragma once

#include <QString>

namespace KeptAside {

// True when the file is gone or was moved aside; `operation` names the
// caller in the log line ("CKeywordsController::saveKeywords").
bool keepUnreadableFile(const QString& file, const QString& operation);

} // namespace KeptAside
