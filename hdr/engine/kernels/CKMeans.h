// The engines' k-means clustering. One class serves the main program's
// red-eye filter and the HDR red-eye engine; it lives with the plain C++
// primitives both link.
#pragma once

#include "primitives/CKMeans.h"

namespace HDREngine {
using ::CKMeans;
} // namespace HDREngine
