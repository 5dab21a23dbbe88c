#include "engine/base/EngineCheck.h"

#include <cstdio>
#include <cstdlib>

namespace HDREngine {

void failedCheck(const char* text, const char* file, int line)
{
    std::fprintf(stderr, "HDR engine precondition failed: %s (%s:%d)\n", text, file, line);
    std::abort();
}

} // namespace HDREngine
