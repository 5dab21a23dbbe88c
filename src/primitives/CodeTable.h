// A table that answers a monotone map from non-negative floats to integer
// codes 0 ... top with the same codes as the map itself, without evaluating
// it per sample: the map is asked only for the smallest input of each code
// (found by bisection over the ordered bit patterns of floats), and a sample
// is then placed between those inputs, starting from the code at the start
// of its group of 65536 neighbouring floats.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace Primitives {

class CodeTable
{
public:
    CodeTable() = default;

    // code(x) must never decrease as x grows over 0 ... +infinity and must
    // answer 0 ... top.
    template <typename Map>
    CodeTable(int top, Map const& code) : m_firsts(std::size_t(std::max(0, top)), Beyond)
    {
        auto at = [&](std::int64_t bits) {
            const auto pattern = std::uint32_t(bits);
            float x;
            std::memcpy(&x, &pattern, sizeof x);
            return std::int64_t(code(x));
        };
        const std::int64_t atInfinity = std::min<std::int64_t>(top, at(Infinity));
        if (atInfinity >= 1)
            split(at, -1, Infinity, 1, atInfinity);
        m_groupStarts.resize((Infinity >> GroupShift) + 1);
        for (std::size_t g = 0; g < m_groupStarts.size(); ++g)
            m_groupStarts[g] = std::uint32_t(std::upper_bound(m_firsts.begin(), m_firsts.end(),
                                                              std::uint32_t(g << GroupShift)) -
                                             m_firsts.begin());
    }

    // Only for inputs that covers() accepts.
    int operator()(float x) const
    {
        std::uint32_t bits;
        std::memcpy(&bits, &x, sizeof bits);
        std::size_t code = m_groupStarts[bits >> GroupShift];
        while (code < m_firsts.size() && m_firsts[code] <= bits)
            ++code;
        return int(code);
    }

    // +0 ... +infinity (not -0, negatives or NaN).
    static bool covers(float x)
    {
        std::uint32_t bits;
        std::memcpy(&bits, &x, sizeof bits);
        return bits <= Infinity;
    }

private:
    static constexpr std::uint32_t Infinity = 0x7F800000u;
    static constexpr std::uint32_t Beyond = 0x7F800001u;
    static constexpr unsigned GroupShift = 16;

    // The first inputs of codes from ... to all lie in (low, high].
    template <typename At>
    void split(At const& at, std::int64_t low, std::int64_t high, std::int64_t from, std::int64_t to)
    {
        while (from <= to) {
            if (high - low == 1) {
                for (std::int64_t c = from; c <= to; ++c)
                    m_firsts[std::size_t(c - 1)] = std::uint32_t(high);
                return;
            }
            const std::int64_t middle = low + (high - low) / 2;
            const std::int64_t c = at(middle);
            // Codes up to c start at or below the middle.
            if (c >= from)
                split(at, low, middle, from, std::min(c, to));
            low = middle;
            from = std::max(from, c + 1);
        }
    }

    std::vector<std::uint32_t> m_firsts;       // first input of codes 1 ... top
    std::vector<std::uint32_t> m_groupStarts;  // code of each group's first input
};

} // namespace Primitives
