// The minimal standard linear congruential generator x <- 16807 x mod
// (2^31 - 1). Its sequence is part of the alignment's results (every
// refinement starts from the same seed), so it must never change.
#pragma once

#include <cstdint>

namespace HDREngine {

class CRandomMinStd
{
public:
    explicit CRandomMinStd(long seed = 1) { Seed(seed); }

    void Seed(long seed)
    {
        if (seed <= 0)
            m_state = 1;
        else if (seed > Modulus - 1)
            m_state = Modulus - 1;
        else
            m_state = seed;
    }
    long GetSeed() const { return long(m_state); }

    long Get() { return long(next()); }
    double Get(double scale) { return scale * double(next()) / double(Modulus); }
    double Get(double a, double b) { return a + (b - a) * double(next()) / double(Modulus); }
    long Get(long n) { return long(next() % range(n)); }
    long Get(long a, long b) { return a + long(next() % range(b - a)); }

private:
    static constexpr std::int64_t Modulus = 2147483647;

    static std::int64_t range(long n)
    {
        if (n <= 0)
            return 2;
        if (n <= Modulus - 1)
            return std::int64_t(n) + 1;
        return Modulus;
    }

    // Schrage's decomposition keeps every product inside 32 bits.
    std::int64_t next()
    {
        std::int64_t x = 16807 * (m_state % 127773) - 2836 * (m_state / 127773);
        if (x <= 0)
            x += Modulus;
        m_state = x;
        return x;
    }

    std::int64_t m_state = 1;
};

} // namespace HDREngine
