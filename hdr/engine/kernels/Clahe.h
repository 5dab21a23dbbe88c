// Contrast-limited adaptive histogram equalisation of the lightness of an RGB
// image (Zuiderveld's clipping and redistribution): a grid of blocks, a
// clipped 256-bin lightness histogram and a 2560-entry lookup table per
// block, bilinear interpolation between the tables of the four surrounding
// block centres, and the colour rebuilt from the pixel's own R, G, B and the
// new lightness, so hue and saturation follow the lightness change.
#pragma once

#include "engine/base/BaseData.h"
#include "engine/colour/ColorUtils.h"
#include "engine/base/EngineCheck.h"
#include "primitives/RowThreads.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <type_traits>
#include <vector>

namespace HDREngine {

class VTetra;

// The tetrahedral tables live behind these calls: Tetra.h and BaseData.h
// cannot meet in one translation unit (both name HDREngine::Private).
namespace ClaheDetail {
// RGB -> lightness tables with nodes spaced evenly in lightness.
VTetra* newLightnessTable8(SColorSpecRGB const& spec);
VTetra* newLightnessTable16(SColorSpecRGB const& spec);
// R, G, B, L -> R, G, B tables with `nodes` evenly spaced nodes per axis.
VTetra* newColourTable8(SColorSpecRGB const& spec, int nodes);
VTetra* newColourTable16(SColorSpecRGB const& spec, int nodes);
// R, G, B, L -> R, G, B tables with 14 nodes per axis spaced evenly in
// lightness (the local tone mapping's colour table).
VTetra* newLightnessSampledColourTable8(SColorSpecRGB const& spec);
VTetra* newLightnessSampledColourTable16(SColorSpecRGB const& spec);
void transform(VTetra const* table, void const* src, void* dst, int count, int srcStride, int dstStride);
void destroy(VTetra* table);
} // namespace ClaheDetail

template <typename T>
class CClahe
{
    static_assert(std::is_same<T, unsigned char>::value || std::is_same<T, unsigned short>::value,
                  "8 or 16-bit samples");

public:
    static constexpr int Bins = 256;
    static constexpr int LutSize = 2560;
    static constexpr int MaxBlocksX = 256;

    CClahe() = default;
    CClahe(int width, int height, int blocksX, int blocksY)
        : m_width(width), m_height(height), m_blocksX(blocksX), m_blocksY(blocksY)
    {
        CClaheI();
        m_lightnessTable = nullptr;
        m_colourTable = nullptr;
        std::memset(&m_tableSpec, 0, sizeof m_tableSpec);
    }
    ~CClahe()
    {
        ClaheDetail::destroy(m_lightnessTable);
        m_lightnessTable = nullptr;
        ClaheDetail::destroy(m_colourTable);
        m_colourTable = nullptr;
    }
    CClahe(CClahe const&) = delete;
    CClahe& operator=(CClahe const&) = delete;

    // Derives the geometry and allocates zeroed histograms and tables. The
    // block counts are kept within 1 ... the image's side (at most 256
    // across): 0 blocks, or blocks narrower than a pixel, would divide by
    // zero. An empty image gets no blocks and is left alone.
    void CClaheI()
    {
        if (empty()) {
            m_blocksX = m_blocksY = 0;
            m_lastBlockX = m_lastBlockY = m_blockWidth = m_blockHeight = 0;
            m_histograms.clear();
            m_luts.clear();
            return;
        }
        m_blocksX = std::max(1, std::min({m_blocksX, m_width, MaxBlocksX}));
        m_blocksY = std::max(1, std::min(m_blocksY, m_height));
        m_lastBlockX = m_blocksX - 1;
        m_lastBlockY = m_blocksY - 1;
        m_blockWidth = m_width / m_blocksX;
        m_blockHeight = m_height / m_blocksY;
        m_histograms.assign(std::size_t(m_blocksX) * std::size_t(m_blocksY) * Bins, 0.0);
        m_luts.assign(std::size_t(m_blocksX) * std::size_t(m_blocksY) * LutSize, 0);
    }

    template <typename U>
    bool BuildBlockHistograms(BaseData<U> const& image, SColorSpecRGB& spec);
    bool ClipLimitBlockHistogram(int bx, int by, double clip, double* out) const;
    bool CalculateBlockwLUT(int bx, int by, double* histogram);
    bool BuildBlockLUTs(double clip)
    {
        std::vector<double> h(Bins);
        for (int by = 0; by < m_blocksY; ++by)
            for (int bx = 0; bx < m_blocksX; ++bx) {
                ClipLimitBlockHistogram(bx, by, clip, h.data());
                CalculateBlockwLUT(bx, by, h.data());
            }
        return true;
    }
    // Maps the lightness of every pixel of source through the interpolated
    // block tables into result (same size), keeping each pixel's hue. The
    // two colour tables are built on first use and again only when the
    // colour space changes.
    template <typename U>
    bool ProcessImage(BaseData<U> const& source, BaseData<T>& result, SColorSpecRGB& spec);
    bool ProcessImage0(BaseData<T>& image, VTetra* lightness8, VTetra* colour8, VTetra* lightness16,
                       VTetra* colour16);

    double const* histogram(int bx, int by) const { return &m_histograms[blockIndex(bx, by) * Bins]; }
    unsigned short const* lut(int bx, int by) const { return &m_luts[blockIndex(bx, by) * LutSize]; }

    int m_width = 0;
    int m_height = 0;
    int m_blocksX = 0;
    int m_blocksY = 0;
    int m_lastBlockX = 0;
    int m_lastBlockY = 0;
    int m_blockWidth = 0;
    int m_blockHeight = 0;
    std::vector<double> m_histograms;
    std::vector<unsigned short> m_luts;
    // Tables cached by the local tone mapping, owned here.
    VTetra* m_lightnessTable = nullptr;
    VTetra* m_colourTable = nullptr;
    SColorSpecRGB m_tableSpec{};

private:
    static bool sameColourSpace(SColorSpecRGB const& a, SColorSpecRGB const& b)
    {
        if (a.transfer != b.transfer || a.gamma != b.gamma)
            return false;
        for (int i = 0; i < 9; ++i)
            if (a.toXYZ[i] != b.toXYZ[i] || a.fromXYZ[i] != b.fromXYZ[i])
                return false;
        return true;
    }
    // Tone table lookup interpolated between the blocks around a pixel.
    double mapLightness(int k, int b0, double wx, int r0, double wy) const
    {
        unsigned short const* tab = lut(b0, r0);
        if (b0 < m_lastBlockX && r0 < m_lastBlockY) {
            unsigned short const* tbb = lut(b0 + 1, r0);
            unsigned short const* tac = lut(b0, r0 + 1);
            unsigned short const* tbc = lut(b0 + 1, r0 + 1);
            const double top = tab[k] + (tbb[k] - tab[k]) * wx;
            const double bottom = tac[k] + (tbc[k] - tac[k]) * wx;
            return top + (bottom - top) * wy;
        }
        if (b0 == m_lastBlockX) {
            double v = tab[k];
            if (r0 != m_lastBlockY)
                v = v + (lut(b0, r0 + 1)[k] - v) * wy;
            return v;
        }
        return tab[k] + (lut(b0 + 1, r0)[k] - tab[k]) * wx;
    }
    bool empty() const { return m_width <= 0 || m_height <= 0; }
    std::size_t blockIndex(int bx, int by) const
    {
        HDR_ENGINE_CHECK(bx >= 0 && bx < m_blocksX && by >= 0 && by < m_blocksY, "block inside the grid");
        return std::size_t(by) * std::size_t(m_blocksX) + std::size_t(bx);
    }
    // Block index below the pixel and the weight toward the next block.
    static void weight(int position, int blockSide, int lastBlock, int& b0, double& w)
    {
        const int q = 2 * position / blockSide;
        b0 = std::min((q - 1) / 2, lastBlock);
        const int b1 = std::min((q + 1) / 2, lastBlock);
        if (b0 < 0)
            b0 = 0;
        if (b0 == b1) {
            w = 0;
            return;
        }
        const int t = position - b0 * blockSide - blockSide / 2;
        w = t < 0 ? 0.0 : double(std::min(t, blockSide)) / double(blockSide);
    }
};

template <typename T>
template <typename U>
bool CClahe<T>::BuildBlockHistograms(BaseData<U> const& image, SColorSpecRGB& spec)
{
    using Sample = std::remove_const_t<U>;
    if (empty() || m_blocksX == 0)
        return true;
    const int format = image.format();
    const int width = std::min(image.width(), m_blocksX * m_blockWidth);
    const int rows = std::min(image.height(), m_blocksY * m_blockHeight);
    Sample const* data = image.data();
    std::unique_ptr<VTetra, void (*)(VTetra*)> table(nullptr, &ClaheDetail::destroy);
    std::vector<unsigned char> grey;
    if (format == 3 && sizeof(Sample) == 1) {
        table.reset(ClaheDetail::newLightnessTable8(spec));
    } else if (format == 6 && sizeof(Sample) == 2) {
        table.reset(ClaheDetail::newLightnessTable16(spec));
    } else if (image.colorCount() == 1) {
        const int largest = sizeof(Sample) == 1 ? 255 : 65535;
        grey.resize(std::size_t(largest) + 1);
        for (int v = 0; v <= largest; ++v) {
            const double l = std::trunc(ColorUtils::DtoL(double(v) / largest, spec) * 255.9999);
            grey[std::size_t(v)] = static_cast<unsigned char>(std::clamp(l, 0.0, 255.0));
        }
    } else {
        HDR_ENGINE_CHECK(false, "!\"Unspuuort image format!\"");
    }
    // Bands of rows count into histograms of their own block rows, added to
    // the blocks' afterwards: whole counts, so the sums are exact in any
    // order and for any split.
    std::mutex merge;
    Primitives::forEachRowBand(rows, [&](int first, int last) {
        const int firstBlockRow = std::min(first / m_blockHeight, m_lastBlockY);
        const int lastBlockRow = std::min((last - 1) / m_blockHeight, m_lastBlockY);
        const std::size_t rowBins = std::size_t(m_blocksX) * Bins;
        std::vector<std::uint32_t> counts(std::size_t(lastBlockRow - firstBlockRow + 1) * rowBins, 0);
        std::vector<unsigned char> bins(std::size_t(std::max(width, 1)));
        std::vector<unsigned short> lightness(format == 6 ? bins.size() : 0);
        for (int y = first; y < last; ++y) {
            Sample const* row = data + std::size_t(y) * std::size_t(image.stride());
            if (format == 3 && sizeof(Sample) == 1) {
                ClaheDetail::transform(table.get(), row, bins.data(), width, 3, 1);
            } else if (format == 6 && sizeof(Sample) == 2) {
                ClaheDetail::transform(table.get(), row, lightness.data(), width, 3, 1);
                for (int x = 0; x < width; ++x)
                    bins[std::size_t(x)] = static_cast<unsigned char>(lightness[std::size_t(x)] >> 8);
            } else {
                for (int x = 0; x < width; ++x)
                    bins[std::size_t(x)] = grey[std::size_t(row[x])];
            }
            const int blockRow = std::min(y / m_blockHeight, m_lastBlockY);
            std::uint32_t* base = &counts[std::size_t(blockRow - firstBlockRow) * rowBins];
            for (int x = 0; x < width; ++x) {
                const int blockColumn = std::min(x / m_blockWidth, m_lastBlockX);
                ++base[std::size_t(blockColumn) * Bins + bins[std::size_t(x)]];
            }
        }
        std::lock_guard<std::mutex> guard(merge);
        double* target = &m_histograms[std::size_t(firstBlockRow) * rowBins];
        for (std::size_t i = 0; i < counts.size(); ++i)
            target[i] += counts[i];
    });
    return true;
}

template <typename T>
bool CClahe<T>::ClipLimitBlockHistogram(int bx, int by, double clip, double* h) const
{
    double const* stored = histogram(bx, by);
    std::copy(stored, stored + Bins, h);
    const double limit = double(m_blockWidth) * double(m_blockHeight) * clip / Bins;
    double excess = 0;
    for (int i = 0; i < Bins; ++i)
        if (h[i] - limit > 0)
            excess += h[i] - limit;
    const double increment = excess / Bins;
    const double upper = limit - increment;
    for (int i = 0; i < Bins; ++i) {
        if (h[i] > limit) {
            h[i] = limit;
        } else if (h[i] > upper) {
            excess -= h[i] - upper;
            h[i] = limit;
        } else {
            h[i] += increment;
            excess -= increment;
        }
    }
    for (int start = 0; start < Bins && excess > 0; ++start) {
        const int step = std::max(1, int(std::trunc(Bins / excess + 0.5)));
        for (int i = start; i < Bins && excess > 0; i += step)
            if (h[i] <= limit) {
                h[i] += 1;
                excess -= 1;
            }
    }
    return true;
}

template <typename T>
bool CClahe<T>::CalculateBlockwLUT(int bx, int by, double* h)
{
    const double n = double(m_blockWidth) * double(m_blockHeight);
    double shares[Bins];
    double sum = 0;
    for (int i = 0; i < Bins; ++i) {
        sum += h[i];
        shares[i] = std::min(1.0, sum * (1.0 / n));
        if (i >= 1 && shares[i] == 0)
            shares[i] = 0.1;
    }
    unsigned short* table = &m_luts[blockIndex(bx, by) * LutSize];
    for (int i = 1; i < Bins; ++i) {
        const double value = std::trunc((((shares[i] - shares[i - 1]) / 10) * 10 + shares[i - 1]) * 65535);
        std::fill(table + 10 * (i - 1), table + 10 * i, static_cast<unsigned short>(value));
    }
    table[2550] = static_cast<unsigned short>(std::trunc(shares[Bins - 1] * 65535));
    return true;
}

template <typename T>
bool CClahe<T>::ProcessImage0(BaseData<T>& image, VTetra* lightness8, VTetra* colour8, VTetra* lightness16,
                              VTetra* colour16)
{
    if (empty() || m_blocksX == 0)
        return true;
    const int format = image.format();
    const bool eight = format == 3;
    HDR_ENGINE_CHECK(format == 3 || format == 6, "!\"Unsupport image format!\"");
    VTetra* lightness = eight ? lightness8 : lightness16;
    VTetra* colour = eight ? colour8 : colour16;
    HDR_ENGINE_CHECK(lightness && colour, "lightness && colour");
    const int width = image.width();
    std::vector<int> columnBlock(static_cast<std::size_t>(width));
    std::vector<double> columnWeight(static_cast<std::size_t>(width));
    for (int x = 0; x < width; ++x)
        weight(x, m_blockWidth, m_lastBlockX, columnBlock[std::size_t(x)], columnWeight[std::size_t(x)]);
    // Rows are independent: each band of rows has its own work row.
    Primitives::forEachRowBand(image.height(), [&](int first, int last) {
        std::vector<T> work(std::size_t(width) * 4);
        for (int y = first; y < last; ++y) {
            int r0;
            double wy;
            weight(y, m_blockHeight, m_lastBlockY, r0, wy);
            T* row = image.data() + std::size_t(y) * std::size_t(image.stride());
            ClaheDetail::transform(lightness, row, work.data() + 3, width, 3, 4);
            for (int x = 0; x < width; ++x) {
                T* px = work.data() + 4 * std::size_t(x);
                px[0] = row[3 * x];
                px[1] = row[3 * x + 1];
                px[2] = row[3 * x + 2];
                const int k = eight ? 10 * int(px[3]) : int(std::trunc(px[3] / 25.7));
                const int b0 = columnBlock[std::size_t(x)];
                const double v = mapLightness(k, b0, columnWeight[std::size_t(x)], r0, wy);
                px[3] = static_cast<T>(eight ? std::trunc(v / 256) : std::trunc(v));
            }
            ClaheDetail::transform(colour, work.data(), row, width, 4, 3);
        }
    });
    return true;
}

template <typename T>
template <typename U>
bool CClahe<T>::ProcessImage(BaseData<U> const& source, BaseData<T>& result, SColorSpecRGB& spec)
{
    if (empty() || m_blocksX == 0)
        return true;
    const bool eight = sizeof(T) == 1;
    HDR_ENGINE_CHECK(source.format() == (eight ? 3 : 6) && result.format() == source.format(),
                     "!\"Unsupport image format\"");
    HDR_ENGINE_CHECK(result.width() == source.width() && result.height() == source.height(),
                     "result.width() == source.width() && result.height() == source.height()");
    if (!m_lightnessTable || !sameColourSpace(m_tableSpec, spec)) {
        m_tableSpec = spec;
        ClaheDetail::destroy(m_lightnessTable);
        m_lightnessTable = nullptr;
        ClaheDetail::destroy(m_colourTable);
        m_colourTable = nullptr;
        m_lightnessTable = eight ? ClaheDetail::newLightnessTable8(spec) : ClaheDetail::newLightnessTable16(spec);
        m_colourTable = eight ? ClaheDetail::newLightnessSampledColourTable8(spec)
                              : ClaheDetail::newLightnessSampledColourTable16(spec);
    }
    const int width = source.width();
    std::vector<unsigned char> columnBlock(static_cast<std::size_t>(width));
    std::vector<double> columnWeight(static_cast<std::size_t>(width));
    for (int x = 0; x < width; ++x) {
        int b0;
        weight(x, m_blockWidth, m_lastBlockX, b0, columnWeight[std::size_t(x)]);
        columnBlock[std::size_t(x)] = static_cast<unsigned char>(b0);
    }
    // Rows are independent: each band of rows has its own work row.
    Primitives::forEachRowBand(source.height(), [&](int first, int last) {
        std::vector<T> work(std::size_t(width) * 4);
        for (int y = first; y < last; ++y) {
            int r0;
            double wy;
            weight(y, m_blockHeight, m_lastBlockY, r0, wy);
            T const* in = source.data() + std::size_t(y) * std::size_t(source.stride());
            T* out = result.data() + std::size_t(y) * std::size_t(result.stride());
            ClaheDetail::transform(m_lightnessTable, in, work.data() + 3, width, 3, 4);
            for (int x = 0; x < width; ++x) {
                T* px = work.data() + 4 * std::size_t(x);
                px[0] = in[3 * x];
                px[1] = in[3 * x + 1];
                px[2] = in[3 * x + 2];
                const int k = eight ? 10 * int(px[3]) : int(std::trunc(px[3] / 25.7));
                const double v = mapLightness(k, columnBlock[std::size_t(x)], columnWeight[std::size_t(x)], r0, wy);
                px[3] = static_cast<T>(eight ? std::trunc(v * 0.00390625) : std::trunc(v));
            }
            ClaheDetail::transform(m_colourTable, work.data(), out, width, 4, 3);
        }
    });
    return true;
}

} // namespace HDREngine
