// The start-up step that gives the region kinds whose items live here their
// item makers (idempotent).
#pragma once

namespace RegionItemKinds {
void install();
}
