// Phase numbers of the merge step's phase images. Fixed values for now; the
// phase registry hands out the same numbers when it is built.
#pragma once

namespace MergeEnginePhases {

unsigned int const Aligned = 1001;
unsigned int const Brushed = 1004;

} // namespace MergeEnginePhases
