// The settings tables and the program's region kinds, so readers of
// sidecars and catalog rows create the real shapes.
#pragma once

#include <QString>

namespace regionstest {

void ensureRegionKinds();

// A field ("jreg:" + name) of a region's text form, or "<absent>".
QString storedField(const QString& text, const char* name);

} // namespace regionstest
