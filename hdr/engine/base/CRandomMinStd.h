// The engines' random generator. One class serves the main program's red-eye
// clustering and the HDR engines (clustering, alignment refinement); it
// lives with the plain C++ primitives both link.
#pragma once

#include "primitives/CRandomMinStd.h"

namespace HDREngine {
using ::CRandomMinStd;
} // namespace HDREngine
