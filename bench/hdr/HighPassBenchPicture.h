// The pictures and brush tips shared by the high-pass, row blend and dab
// benchmarks and their libvips anchors: the 6000 x 4000 picture of the
// one-click correction at 16 bits and its high bytes at 8 bits, a layer of
// four channels (colour and a varying alpha) for the row blends, and the
// mask of a dab's tip.
#pragma once

#include "hdr/SmartBenchPicture.h"

#include "engine/retouch/BrushCommand.h"
#include "engine/kernels/BrushMask.h"

#include <cstddef>
#include <vector>

namespace highpassbench {

using smartbench::Height;
using smartbench::Width;

inline std::vector<unsigned short>& picture16()
{
    return smartbench::picture();
}

inline std::vector<unsigned char>& picture8()
{
    static std::vector<unsigned char> data = [] {
        std::vector<unsigned char> v(picture16().size());
        for (std::size_t i = 0; i < v.size(); ++i)
            v[i] = static_cast<unsigned char>(picture16()[i] >> 8);
        return v;
    }();
    return data;
}

// R, G, B from the picture mirrored left to right, alpha a slow ramp.
template <typename T>
std::vector<T>& layer()
{
    static std::vector<T> data = [] {
        std::vector<T> v(std::size_t(Width) * Height * 4);
        const unsigned full = sizeof(T) == 2 ? 65535 : 255;
        for (int y = 0; y < Height; ++y)
            for (int x = 0; x < Width; ++x) {
                const std::size_t to = (std::size_t(y) * Width + x) * 4;
                const std::size_t from = (std::size_t(y) * Width + (Width - 1 - x)) * 3;
                for (int c = 0; c < 3; ++c)
                    v[to + std::size_t(c)] = sizeof(T) == 2 ? T(picture16()[from + std::size_t(c)])
                                                            : T(picture8()[from + std::size_t(c)]);
                v[to + 3] = T(full * (0.3 + 0.7 * x / Width));
            }
        return v;
    }();
    return data;
}

// A round tip of hardness 50: its mask box as a dab lays it.
struct BenchTip
{
    explicit BenchTip(int size) : box(HDREngine::buildBrushTip(mask, 0, size, 100, 50, 0)) {}
    int width() const { return box.right - box.left; }
    int height() const { return box.bottom - box.top; }
    std::vector<unsigned char> values() const
    {
        auto& buffer = HDREngine::brushTipBuffer(const_cast<HDREngine::CBrushMask&>(mask));
        std::vector<unsigned char> out;
        for (int r = box.top; r < box.bottom; ++r)
            for (int c = box.left; c < box.right; ++c)
                out.push_back(buffer.data()[std::size_t(r) * std::size_t(buffer.actualSize()) + std::size_t(c)]);
        return out;
    }
    HDREngine::CBrushMask mask;
    HDREngine::HDRRect<int> box;
};

} // namespace highpassbench
