// The outputs the batch dialogs store: a page stores only what its pages
// show, so what no page shows (the output profile, presets) is carried
// over from the output the page was loaded from; a new file or gallery
// output starts in sRGB, as a queue file without a profile reads.
#pragma once

#include "library/output/OutputFormat.h"

#include <memory>

namespace outputcopies {

// A copy of `output` of its own kind; null for a kind no class answers.
std::unique_ptr<OutputFormat> copyOf(const OutputFormat& output);
// A new output of `type` (1 file, 2 gallery, 3 copy); null for another.
std::unique_ptr<OutputFormat> newOf(int type);
// The output a page of `type` stores into: a copy of `loaded` when that is
// of the same kind, else a new one.
std::unique_ptr<OutputFormat> baseFor(int type, const OutputFormat* loaded);

} // namespace outputcopies
