// The retouch engines' selection mask and fill runs. One class serves the
// main program's red-eye filter and the HDR engines; it lives with the plain
// C++ primitives both link.
#pragma once

#include "primitives/CFillRanges.h"
#include "primitives/CMask08.h"

namespace HDREngine {
using ::CFillRange;
using ::CFillRanges;
using ::CMask08;
} // namespace HDREngine
