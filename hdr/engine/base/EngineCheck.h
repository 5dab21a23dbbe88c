// Preconditions of the engine frame. They are checked in every build, where a
// row, rectangle or call is entered: a broken one stops the program with its
// text instead of reading or writing outside a buffer (release builds define
// NDEBUG, which would remove a plain assert).
#pragma once

namespace HDREngine {

[[noreturn]] void failedCheck(const char* text, const char* file, int line);

} // namespace HDREngine

#define HDR_ENGINE_CHECK(condition, text)                                                                              \
    do {                                                                                                               \
        if (!(condition))                                                                                              \
            ::HDREngine::failedCheck(text, __FILE__, __LINE__);                                                        \
    } while (false)
