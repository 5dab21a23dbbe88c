// The start-up step that gives the region kinds whose items live here their
// item makers, the shape items their context popups and the shapes their
// heads-up popups (idempotent).
#pragma once

namespace RegionItemKinds {
void install();
}
