// The widest vector instructions the program's kernels may use, chosen in
// one place. It is what the processor offers, lowered by the environment
// variable ZANDREL_SIMD (sse2, ssse3, sse4.1, avx2, avx512) so that one
// machine can run every kernel's narrower paths, and by setCap() so that a
// test can compare a kernel's paths in one process. Plain C++: the HDR
// engines, which use no Qt, ask it too.
#pragma once

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace simd {

// Each level includes the ones before it. Avx512 is F with BW; Avx512Vbmi
// adds VBMI's byte permutes.
enum class Level : int { Sse2, Ssse3, Sse41, Avx2, Avx512, Avx512Vbmi };

inline Level processorLevel()
{
#if defined(__x86_64__) || defined(__i386__)
    // Static initialisers may ask before the runtime's own processor probe.
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw"))
        return __builtin_cpu_supports("avx512vbmi") ? Level::Avx512Vbmi : Level::Avx512;
    if (__builtin_cpu_supports("avx2"))
        return Level::Avx2;
    if (__builtin_cpu_supports("sse4.1"))
        return Level::Sse41;
    if (__builtin_cpu_supports("ssse3"))
        return Level::Ssse3;
#endif
    return Level::Sse2;
}

// The level ZANDREL_SIMD names; the highest level when it is unset or names
// none, so that a misspelt value never narrows the program unnoticed in one
// run and not in another.
inline Level environmentCap()
{
    const char* value = std::getenv("ZANDREL_SIMD");
    if (!value)
        return Level::Avx512Vbmi;
    struct Name {
        const char* name;
        Level level;
    };
    static const Name names[] = {{"sse2", Level::Sse2},     {"ssse3", Level::Ssse3}, {"sse4.1", Level::Sse41},
                                 {"avx2", Level::Avx2},     {"avx512", Level::Avx512Vbmi}};
    for (const Name& n : names) {
        if (std::strcmp(value, n.name) == 0)
            return n.level;
    }
    return Level::Avx512Vbmi;
}

namespace detail {
inline std::atomic<int>& cap()
{
    static std::atomic<int> value{int(environmentCap())};
    return value;
}
inline Level offered()
{
    static const Level value = processorLevel();
    return value;
}
} // namespace detail

inline Level level()
{
    const int offered = int(detail::offered());
    const int cap = detail::cap().load(std::memory_order_relaxed);
    return Level(offered < cap ? offered : cap);
}

inline bool has(Level wanted) { return int(level()) >= int(wanted); }

// Lowers (or raises back, never above the processor) the level for the
// whole process; returns the cap it replaced.
inline Level setCap(Level cap) { return Level(detail::cap().exchange(int(cap))); }

// A cap for one scope, given back when it ends.
class ScopedCap
{
public:
    explicit ScopedCap(Level cap) : m_previous(setCap(cap)) {}
    ~ScopedCap() { setCap(m_previous); }
    ScopedCap(const ScopedCap&) = delete;
    ScopedCap& operator=(const ScopedCap&) = delete;

private:
    Level m_previous;
};

} // namespace simd
