// The record of one exposure or one result image of the merge: pixels plus
// the exposure facts and the ghost masks painted for it, and the per-exposure
// histograms that the ghost prediction learns its mapping from.
#pragma once

#include "engine/base/BaseData.h"
#include "engine/base/DataRowIterator.h"

#include <cstdint>
#include <vector>

namespace HDREngine {

// Masks are borrowed from their owner; only an owned pixel buffer is freed.
struct ComposeFacts
{
    BaseData<unsigned char>* m_removeMask = nullptr;  // where the source is left out
    BaseData<unsigned char>* m_addMask = nullptr;     // carried along, not read by the merge
    float m_exposureTime = -1;                        // seconds; -1 when unknown
    float m_mean = 0;                                 // the radiance map's mean
};

template <typename T>
class ComposeData : public BaseData<T>, public ComposeFacts
{
public:
    ComposeData() = default;
    ComposeData(T* pixels, int width, int height, int colorCount, bool owns)
        : BaseData<T>(pixels, width, height, colorCount, owns)
    {
    }
};

template <typename T>
class ComposeData<T const> : public BaseData<T const>, public ComposeFacts
{
public:
    ComposeData(T const* pixels, int width, int height, int colorCount)
        : BaseData<T const>(pixels, width, height, colorCount)
    {
    }
    virtual ~ComposeData() = default;
};

// Three arrays (red, green, blue) of m_count x 256 counters; image i uses
// entries 256 i ... 256 i + 255. Whoever creates the record allocates the
// arrays zero-filled and frees them.
template <typename T>
struct CExposureHistograms
{
    int m_count = 0;
    std::uint32_t* m_red = nullptr;
    std::uint32_t* m_green = nullptr;
    std::uint32_t* m_blue = nullptr;

    std::uint32_t* channel(int c) const { return c == 0 ? m_red : c == 1 ? m_green : m_blue; }

    // Counts the 8-bit level (16-bit: the high byte) of each channel over the
    // size of image 0, then turns every histogram into its running sum.
    void CalculateLDRHistograms(std::vector<BaseData<T>*>& images)
    {
        const int n = m_count;
        HDR_ENGINE_CHECK(n >= 0 && int(images.size()) >= n, "images.size() >= count");
        if (n == 0)
            return;
        const int width = images[0]->width();
        const int height = images[0]->height();
        constexpr int shift = sizeof(T) == 1 ? 0 : 8;
        for (int i = 0; i < n; ++i) {
            BaseData<T> const& image = *images[std::size_t(i)];
            const int cc = image.colorCount();
            HDR_ENGINE_CHECK(cc >= 3, "colorCount >= 3");
            std::uint32_t* bins[3] = {m_red + 256 * i, m_green + 256 * i, m_blue + 256 * i};
            for (int y = 0; y < height; ++y) {
                T const* row = DataRowIterator<T>(image, y, 0).checkedSpan(width * cc);
                for (int x = 0; x < width; ++x)
                    for (int c = 0; c < 3; ++c)
                        ++bins[c][unsigned(row[x * cc + c]) >> shift];
            }
            for (int c = 0; c < 3; ++c)
                for (int v = 1; v < 256; ++v)
                    bins[c][v] += bins[c][v - 1];
        }
    }
};

} // namespace HDREngine
