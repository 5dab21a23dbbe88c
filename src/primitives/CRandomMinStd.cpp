#include "primitives/CRandomMinStd.h"

namespace {
constexpr long kModulus = 2147483647L;
constexpr long kMultiplier = 16807L;
constexpr long kQ = 127773L; // kModulus / kMultiplier
constexpr long kR = 2836L;   // kModulus % kMultiplier

// A modulus for a span: 2 for empty or reversed spans, at most 2^31 - 1.
long spanModulus(long span)
{
    if (span <= 0)
        return 2;
    if (span >= kModulus)
        return kModulus;
    return span + 1;
}
}

void CRandomMinStd::Seed(long seed)
{
    if (seed <= 0)
        m_seed = 1;
    else if (seed >= kModulus)
        m_seed = kModulus - 1;
    else
        m_seed = seed;
}

long CRandomMinStd::Get()
{
    long next = kMultiplier * (m_seed % kQ) - kR * (m_seed / kQ);
    if (next <= 0)
        next += kModulus;
    m_seed = next;
    return next;
}

long CRandomMinStd::Get(long n)
{
    return Get() % spanModulus(n);
}

long CRandomMinStd::Get(long a, long b)
{
    return a + Get() % spanModulus(b - a);
}

double CRandomMinStd::Get(double x)
{
    return double(Get()) / 2147483647.0 * x;
}

double CRandomMinStd::Get(double a, double b)
{
    return a + double(Get()) / 2147483647.0 * (b - a);
}
