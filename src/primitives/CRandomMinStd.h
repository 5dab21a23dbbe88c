// The minimal-standard multiplicative generator (multiplier 16807, modulus
// 2^31 - 1), stepped with Schrage's decomposition so no product overflows.
// Its sequence is part of results (the red-eye clustering's starting means,
// the alignment's random refinement), so it must never change.
#pragma once

class CRandomMinStd
{
public:
    explicit CRandomMinStd(long seed = 1) { Seed(seed); }

    // Seeds outside 1 .. 2^31 - 2 are pulled to the nearest end.
    void Seed(long seed);
    long GetSeed() const { return m_seed; }
    // The next value, 1 .. 2^31 - 2.
    long Get();
    // 0 .. n.
    long Get(long n);
    // a .. b.
    long Get(long a, long b);
    // next / (2^31 - 1) scaled to x, or to a .. b.
    double Get(double x);
    double Get(double a, double b);

private:
    long m_seed = 1;
};
