#include "engine/commands/CalcWhitePointCommand.h"

#include "engine/colour/ColorUtils.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace HDREngine {

namespace {

double labCurve(double t)
{
    return t <= 0.008856 ? 7.787 * t + 0.137931 : std::pow(t, 0.333333);
}

// CIE L* relative to the D65 white, truncated toward zero; `fy` receives the
// curve of Y that a* and b* use.
int lightnessOf(double Y, double& fy)
{
    fy = labCurve(Y);
    return int(Y <= 0.008856 ? 903.3 * Y : 116 * fy - 16);
}

// CIE a* and b* relative to the D65 white, each truncated toward zero.
void opponentsOf(double X, double fy, double Z, int& a, int& b)
{
    const double fx = labCurve(X / 0.9505), fz = labCurve(Z / 1.0891);
    a = int(500 * (fx - fy));
    b = int(200 * (fy - fz));
}

} // namespace

template <typename T>
bool CLabHistogram<T>::CreateHistogram(BaseData<T const>* source)
{
    m_source = source;
    m_buckets.clear();
    m_buckets.resize(Buckets);
    m_keyIndex.assign(Buckets, {});
    m_maxBucket = 0;
    m_sampleCount = 0;
    if (!source || !source->data())
        return true;
    const int width = source->width(), height = source->height();
    const double d = double(width) * double(height) / m_maxSamples;
    int rowStep = 1, columnStep = 1;
    if (d >= 1) {
        const double s = std::sqrt(d);
        rowStep = int(s);
        columnStep = std::max(2, int(s));
    }
    // The decoding from a table made once, and a* and b* only for samples
    // in the lightness window: the same values, without six powers a sample.
    double const* linear = sizeof(T) == 1 ? ColorUtils::MonitorLinear8() : ColorUtils::MonitorLinear16();
    for (int y = 0; y < height; y += rowStep) {
        T const* row = source->data() + std::ptrdiff_t(y) * source->stride();
        for (int x = 0; x < width; x += columnStep) {
            T const* p = row + 3 * x;
            double X, Y, Z;
            ColorUtils::MonitorLinear2XYZ(linear[p[0]], linear[p[1]], linear[p[2]], X, Y, Z);
            double fy;
            const int L = lightnessOf(Y, fy);
            if (L > m_maxLightness || L < m_minLightness)
                continue;
            int a, b;
            opponentsOf(X, fy, Z, a, b);
            if (!AddSampledPixel(p[0], p[1], p[2], L, a, b))
                return false;
        }
    }
    return true;
}

template <typename T>
bool CLabHistogram<T>::AddSampledPixel(unsigned short red, unsigned short green, unsigned short blue, int L, int a,
                                       int b)
{
    if (L > m_maxLightness || L < m_minLightness)
        return true;
    const int k = int(10 * std::sqrt(double(a * a + b * b)));
    if (k > Buckets - 1 || m_buckets.empty())
        return false;
    std::unique_ptr<Bucket>& bucket = m_buckets[std::size_t(k)];
    if (!bucket) {
        bucket.reset(new Bucket);
        bucket->entries.reserve(std::size_t(bucket->capacity));
    }
    std::unordered_map<std::int64_t, int>& keys = m_keyIndex[std::size_t(k)];
    const std::int64_t colour = key(red, green, blue);
    auto known = keys.find(colour);
    if (known != keys.end()) {
        ++bucket->entries[std::size_t(known->second)].count;
        ++m_sampleCount;
        return true;
    }
    // Grown by 1000 entries at a time; the storage itself grows
    // geometrically, so a crowded bucket is not copied over and over.
    if (int(keys.size()) == bucket->capacity)
        bucket->capacity += 1000;
    const int n = int(keys.size());
    bucket->entries.push_back(Entry{1, red, green, blue, L, a, b});
    m_maxBucket = std::max(m_maxBucket, k);
    ++m_sampleCount;
    keys.emplace(colour, n);
    return true;
}

template <typename T>
bool CLabHistogram<T>::GetFirstNNO(unsigned short (&out)[3]) const
{
    if (m_buckets.empty())
        return false;
    const std::int64_t chromaLimit = (std::int64_t(m_chromaPercent) * m_maxBucket) / 100;
    const std::int64_t countLimit = (std::int64_t(m_countPercent) * m_sampleCount) / 100;
    std::int64_t n = 0, red = 0, green = 0, blue = 0;
    for (int i = 0; i <= m_maxBucket; ++i) {
        Bucket const* bucket = m_buckets[std::size_t(i)].get();
        if (!bucket)
            continue;
        if (i > chromaLimit && n > countLimit)
            break;
        bool enough = false;
        for (Entry const& e : bucket->entries) {
            n += e.count;
            red += std::int64_t(e.count) * e.red;
            green += std::int64_t(e.count) * e.green;
            blue += std::int64_t(e.count) * e.blue;
            if (i > chromaLimit && n > countLimit) {
                enough = true;
                break;
            }
        }
        if (enough)
            break;
    }
    if (n == 0)
        return false;
    out[0] = static_cast<unsigned short>(red / n);
    out[1] = static_cast<unsigned short>(green / n);
    out[2] = static_cast<unsigned short>(blue / n);
    return true;
}

template <typename T>
bool CalcWhitePointCommand<T const>::doImpl()
{
    CLabHistogram<T> histogram;
    if (!histogram.CreateHistogram(m_source))
        return false;
    unsigned short white[3];
    m_found = histogram.GetFirstNNO(white);
    if (m_found) {
        m_red = white[0];
        m_green = white[1];
        m_blue = white[2];
    }
    return true;
}

template class CLabHistogram<unsigned char>;
template class CLabHistogram<unsigned short>;
template class CalcWhitePointCommand<unsigned char const>;
template class CalcWhitePointCommand<unsigned short const>;

} // namespace HDREngine
