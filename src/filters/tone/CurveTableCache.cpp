#include "filters/tone/CurveTableCache.h"

#include "color/CGammaLut.h"
#include "color/Spline.h"
#include "options/FactoryOptionTable.h"
#include "options/OptionList.h"
#include "pipe/engine/Darodere.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <vector>

namespace {

template <typename Array>
bool sameArray(const Array& a, const Array& b)
{
    if (a.isEmpty() || b.isEmpty())
        return a.isEmpty() == b.isEmpty();
    return a.rows == b.rows && a.cols == b.cols && std::equal(a.data, a.data + size_t(a.rows) * a.cols, b.data);
}

template <typename Array>
Array arrayOption(OptionList const* options, int id)
{
    bool ok = false;
    return qvariant_cast<Array>(options->getVariant(id, 0, ok));
}

// The spline's capacity.
constexpr int kMaxPoints = 299;

} // namespace

CurveTableCache::Arrays CurveTableCache::Arrays::read(OptionList const* options)
{
    Arrays a;
    if (!options)
        return a;
    a.count = arrayOption<int2Array>(options, FactoryOption::curves_m_cn);
    a.x = arrayOption<int2Array>(options, FactoryOption::curves_m_cx);
    a.y = arrayOption<int2Array>(options, FactoryOption::curves_m_cy);
    a.inLow = arrayOption<int2Array>(options, FactoryOption::curves_m_ilo);
    a.inHigh = arrayOption<int2Array>(options, FactoryOption::curves_m_ihi);
    a.outLow = arrayOption<int2Array>(options, FactoryOption::curves_m_olo);
    a.outHigh = arrayOption<int2Array>(options, FactoryOption::curves_m_ohi);
    a.gamma = arrayOption<float2Array>(options, FactoryOption::curves_m_imid);
    return a;
}

bool CurveTableCache::Arrays::operator==(const Arrays& o) const
{
    return sameArray(count, o.count) && sameArray(x, o.x) && sameArray(y, o.y) && sameArray(inLow, o.inLow)
           && sameArray(inHigh, o.inHigh) && sameArray(outLow, o.outLow) && sameArray(outHigh, o.outHigh)
           && sameArray(gamma, o.gamma);
}

void CurveTableCache::build(const Arrays& a, quint16* tables)
{
    const quint16* lin = Darodere::sRgbLut() ? Darodere::sRgbLut()->linearisingTable() : nullptr;
    auto L = [lin](quint16 v) { return lin ? double(lin[v]) : double(v); };
    Spline spline;
    std::vector<double> xs, ys;
    for (int j = 0; j < 4; ++j) {
        quint16* table = tables + size_t(j) * kEntries;
        // Only the points the arrays hold (no reading into the next row's).
        const int n = std::min({int(a.count.get(0, j)), int(a.x.cols), int(a.y.cols), kMaxPoints});
        if (a.count.isEmpty() || n <= 0) {
            for (int v = 0; v < kEntries; ++v)
                table[v] = quint16(v);
            continue;
        }
        xs.resize(size_t(n));
        ys.resize(size_t(n));
        for (int k = 0; k < n; ++k) {
            xs[size_t(k)] = L(a.x.get(k, j));
            ys[size_t(k)] = L(a.y.get(k, j));
        }
        spline.init(n, xs.data(), ys.data());
        const double ilo = L(a.inLow.get(0, j)), ihi = L(a.inHigh.get(0, j));
        const double olo = L(a.outLow.get(0, j)), ohi = L(a.outHigh.get(0, j));
        const double gamma = a.gamma.get(0, j);
        for (int v = 0; v < kEntries; ++v) {
            double u = ihi == ilo ? 65535.0 : (v - ilo) * 65536.0 / (ihi - ilo);
            u = std::min(std::max(u, 0.0), 65535.0);
            if (gamma != 1.0)
                u = std::pow(u / 65535.0, gamma) * 65535.0;
            double s = 0.0;
            spline.applySpline(n, u, s);
            const double w = std::trunc(s * (ohi - olo) / 65536.0 + olo + 0.5);
            // NaN (a gamma that is no number) ends at 0.
            table[v] = w >= 65535.0 ? quint16(65535) : w > 0.0 ? quint16(w) : quint16(0);
        }
    }
}

bool CurveTableCache::current(int layerId, const Arrays& arrays) const
{
    const auto it = m_blocks.find(layerId);
    return it != m_blocks.end() && !it->second.rebuild && it->second.builtFrom == arrays;
}

void CurveTableCache::withTables(int layerId, const Arrays& arrays, const std::function<void(const quint16*)>& map)
{
    {
        std::shared_lock<std::shared_mutex> reader(m_lock);
        if (current(layerId, arrays)) {
            map(m_blocks.find(layerId)->second.tables.get());
            return;
        }
    }
    // A tile that rebuilds maps under the write lock too: between the two
    // locks another tile (of an older or newer revision) may rebuild again,
    // and this tile must see the tables of its own arrays.
    std::unique_lock<std::shared_mutex> writer(m_lock);
    Block& block = m_blocks[layerId];
    if (!block.tables) {
        block.tables.reset(new quint16[size_t(4) * kEntries]);
        block.rebuild = true;
    }
    if (block.rebuild || !(block.builtFrom == arrays)) {
        build(arrays, block.tables.get());
        block.builtFrom = arrays;
        block.rebuild = false;
    }
    map(block.tables.get());
}

void CurveTableCache::invalidateAll()
{
    std::unique_lock<std::shared_mutex> writer(m_lock);
    for (auto& entry : m_blocks)
        entry.second.rebuild = true;
}
