// Trace lines of the geometry engines (the sizes a mapper or a resampling
// pass settles on). Debug builds write them to the standard log stream;
// release builds drop them.
#pragma once

#include <string>

#ifndef NDEBUG
#include <iostream>
#endif

namespace HDREngine {

inline void engineDebug(std::string const& line)
{
#ifndef NDEBUG
    std::clog << line << '\n';
#else
    (void)line;
#endif
}

} // namespace HDREngine
