#include "engine/kernels/ExposureHistory.h"

#include "engine/base/EngineCheck.h"

#include <algorithm>
#include <cstddef>
#include <vector>

namespace HDREngine {

CExposureHistory::CExposureHistory(int n) : m_count(n)
{
    HDR_ENGINE_CHECK(n > 0, "n > 0");
    m_offsets.reset(new unsigned[std::size_t(n)]);
    for (int i = 0; i < n; ++i)
        m_offsets[std::size_t(i)] = unsigned(i) * unsigned(n) * 256u;
    for (auto& table : m_tables)
        table.reset(new unsigned[std::size_t(n) * std::size_t(n) * 256]());
}

unsigned* CExposureHistory::recordOf(int channel, int exposure, unsigned level) const
{
    HDR_ENGINE_CHECK(channel >= 0 && channel < 3 && exposure >= 0 && exposure < m_count && level < 256,
                     "channel, exposure and level in range");
    return m_tables[channel].get() + m_offsets[std::size_t(exposure)] + std::size_t(m_count) * level;
}

unsigned const* CExposureHistory::record(int channel, int exposure, unsigned level) const
{
    return recordOf(channel, exposure, level);
}

void CExposureHistory::InitializeExposureHistory(unsigned const* red, unsigned const* green, unsigned const* blue)
{
    const int n = m_count;
    unsigned const* histograms[3] = {red, green, blue};
    std::vector<unsigned> levels(static_cast<std::size_t>(n)), previous(static_cast<std::size_t>(n)), work(static_cast<std::size_t>(n));
    for (int c = 0; c < 3; ++c) {
        unsigned const* h = histograms[c];
        std::fill(previous.begin(), previous.end(), 0u);
        for (unsigned v = 0; v < 256; ++v) {
            levels[0] = v;
            for (int k = 1; k < n; ++k) {
                unsigned const* hk = h + 256 * k;
                unsigned m = v;
                while (m < 255 && hk[m] < h[v])
                    ++m;
                levels[std::size_t(k)] = m;
            }
            SetInterpolatedPixels(n, c, levels.data(), previous.data(), work.data());
            previous = levels;
        }
    }
}

void CExposureHistory::SetPixel_I(int n, int channel, unsigned const* levels)
{
    HDR_ENGINE_CHECK(n == m_count, "n == count");
    for (int i = 1; i < n; ++i)
        if (levels[i] < levels[i - 1])
            return;
    for (int i = 0; i < n; ++i) {
        unsigned* rec = recordOf(channel, i, levels[i]);
        if (rec[0])
            continue;
        rec[0] = 1;
        int word = 1;
        for (int e = 0; e < n; ++e)
            if (e != i)
                rec[word++] = levels[e];
    }
}

void CExposureHistory::SetInterpolatedPixels(int n, int channel, unsigned const* current, unsigned const* previous,
                                             unsigned* work)
{
    SetPixel_I(n, channel, current);
    int jump = 1;
    int which = -1;
    for (int k = 1; k < n; ++k) {
        const int d = int(current[k]) - int(previous[k]);
        if (d > jump) {
            jump = d;
            which = k;
        }
    }
    if (which < 0)
        return;
    for (int d = 1; d < jump; ++d) {
        const float fraction = float(d) / float(jump);
        for (int i = 0; i < n; ++i) {
            if (i == which)
                work[i] = previous[i] + unsigned(d);
            else
                work[i] = unsigned(int(previous[i]) + int(float(int(current[i]) - int(previous[i])) * fraction));
        }
        SetPixel_I(n, channel, work);
    }
}

void CExposureHistory::fillFrom(unsigned const* rec, int owner, unsigned* levels, int keep1, int keep2) const
{
    int word = 1;
    for (int e = 0; e < m_count; ++e) {
        if (e == owner)
            continue;
        if (e != keep1 && e != keep2)
            levels[e] = rec[word];
        ++word;
    }
}

bool CExposureHistory::GetPixel(int n, int channel, unsigned* levels, int first, int last) const
{
    HDR_ENGINE_CHECK(n == m_count, "n == count");
    if (first == -1)
        return true;
    unsigned const* a = recordOf(channel, first, levels[first]);
    if (last == -1) {
        if (!a[0])
            return false;
        fillFrom(a, first, levels, first, first);
        return true;
    }
    unsigned const* b = recordOf(channel, last, levels[last]);
    if (!a[0] && !b[0])
        return false;
    if (a[0] && !b[0]) {
        fillFrom(a, first, levels, first, first);
    } else if (!a[0]) {
        fillFrom(b, last, levels, last, last);
    } else {
        const int middle = n / 2;
        const int df = first > middle ? first - middle : middle - first;
        const int dl = last > middle ? last - middle : middle - last;
        if (df <= dl)
            fillFrom(a, first, levels, first, last);
        else
            fillFrom(b, last, levels, first, last);
    }
    return true;
}

} // namespace HDREngine
