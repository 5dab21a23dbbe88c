// The inverse of a piecewise-linear table, shared by the alignment's
// brightness matching and the one-click correction.
#pragma once

namespace HDREngine {

// Position of `value` in a monotonic table of `count` entries, 0 … 1,
// interpolated between the entries that enclose it.
double InvLutLinear(double value, double const* table, int count);

} // namespace HDREngine
