// The settings tables, and the stand-in shape as the program's polygon
// kind, so readers of sidecars and catalog rows create it.
#pragma once

namespace regionstest {

void ensureRegionKinds();

} // namespace regionstest
