// The settings tables and the program's region kinds, so readers of
// sidecars and catalog rows create the real shapes.
#pragma once

namespace regionstest {

void ensureRegionKinds();

} // namespace regionstest
