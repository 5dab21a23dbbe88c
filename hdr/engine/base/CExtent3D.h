// The 37-slab convex extent of the engines (colour ranges of the retouch
// tools, the region of allowed tone settings of the one-click correction).
// One class serves the main program and the HDR engines; it lives with the
// plain C++ primitives both link.
#pragma once

#include "primitives/CExtent3D.h"

namespace HDREngine {
using ::CExtent3D;
} // namespace HDREngine
