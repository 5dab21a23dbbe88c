// The settings tables and the program's region kinds, so readers of
// sidecars and catalog rows create the real shapes.
#pragma once

#include "OwnSidecarSupport.h"

#include <QString>

namespace regionstest {

void ensureRegionKinds();

// A field ("jreg:" + name) of a region's text form, or "<absent>".
QString storedField(const QString& text, const char* name);

// The sidecar of `item` written in a folder of its own, validated by
// exiftool without a warning (checked here), and exiftool's full listing.
sidecartest::ToolRun exiftoolOfSidecar(const sidecartest::SidecarItem& item);

} // namespace regionstest
