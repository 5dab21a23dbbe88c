// What start-up's "Pipes" step does, for tests that render through the real
// pipes: every stage creator and the version's children registered, and the
// program's working-space profiles laid out in a support folder that the
// state object points at, with a user folder beside it.
#pragma once

#include "core/base/BString.h"

#include <QPair>
#include <QString>

namespace programpipes {

// Under `root`: "support/Profiles" with the profiles, and "user". Returns
// the state object's support and user folders as they were, for restore().
QPair<BString, BString> prepare(const QString& root);
void restore(const QPair<BString, BString>& homes);
// The full path of one of the laid-out profiles.
QString profilePath(const QString& root, const QString& fileName);

} // namespace programpipes
