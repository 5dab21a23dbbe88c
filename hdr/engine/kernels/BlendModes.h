// Layer blending of one row: a four-channel layer row (red, green, blue,
// alpha) over an opaque three-channel image row, in place, in one of 22
// modes. An opacity of 0 … 255 scales the whole layer. All arithmetic is on
// unsigned integers with the divisions by the sample range done as shifts
// (the products reach 2^32 − 1 only just, so the wider terms are 64-bit);
// only the HSL colour modes go through doubles.
#pragma once

#include "engine/base/DataRowIterator.h"
#include "engine/base/EngineCheck.h"
#include "engine/base/HDRGeometry.h"

#include <algorithm>
#include <cstdint>
#include <type_traits>

namespace HDREngine {

// The numbers are stored in options and maps; they never change.
enum EJBlendMode {
    Normal = 0,
    Darken = 1,
    Lighten = 2,
    LegacyHue = 3,
    LegacySaturation = 4,
    LegacyColor = 5,
    LegacyLuminosity = 6,
    Multiply = 7,
    Screen = 8,
    Dissolve = 9,
    Overlay = 10,
    HardLight = 11,
    SoftLight = 12,
    Difference = 13,
    Dodge = 14,
    Burn = 15,
    Exclusion = 16,
    TrueHue = 17,
    TrueSaturation = 18,
    TrueColor = 19,
    TrueLightness = 20,
    PaintBehind = 21
};

enum { BlendModeCount = 22 };

namespace BlendMath {

using u64 = std::uint64_t;

// b bits per sample: M = 2^b − 1, H = 2^(b − 1).
template <typename T>
struct Scale
{
    static constexpr unsigned Bits = 8 * sizeof(T);
    static constexpr u64 M = (u64(1) << Bits) - 1;
    static constexpr u64 H = u64(1) << (Bits - 1);
};

// p / M to the nearest integer for a product of two samples.
template <unsigned Bits>
inline u64 divideByMax(u64 p)
{
    constexpr u64 half = u64(1) << (Bits - 1);
    return (p + ((p + half) >> Bits) + half) >> Bits;
}

// x moved toward y by the weight W in units of 1 / 2^b (2^b reaches y).
template <unsigned Bits>
inline u64 stepToward(u64 x, u64 y, u64 W)
{
    constexpr u64 half = u64(1) << (Bits - 1);
    if (y > x)
        return x + (((y - x) * W + half) >> Bits);
    return x - (((x - y) * W + half) >> Bits);
}

} // namespace BlendMath

// The 128 × 128 dissolve thresholds (0 … 253), the same for both depths.
unsigned char const* dissolveTable();
// ⌊255 · √(i / 255)⌋ for the 8-bit soft light.
unsigned char const* sqrt256Table();

// Separable mode formulas F(Cb, Cs) at the sample's scale.
template <typename T>
struct CDarken
{
    static BlendMath::u64 Apply(BlendMath::u64 b, BlendMath::u64 s) { return std::min(b, s); }
};
template <typename T>
struct CLighten
{
    static BlendMath::u64 Apply(BlendMath::u64 b, BlendMath::u64 s) { return std::max(b, s); }
};
template <typename T>
struct CMultiply
{
    static BlendMath::u64 Apply(BlendMath::u64 b, BlendMath::u64 s)
    {
        return BlendMath::divideByMax<BlendMath::Scale<T>::Bits>(b * s);
    }
};
template <typename T>
struct CScreen
{
    static BlendMath::u64 Apply(BlendMath::u64 b, BlendMath::u64 s)
    {
        constexpr BlendMath::u64 M = BlendMath::Scale<T>::M;
        return M - BlendMath::divideByMax<BlendMath::Scale<T>::Bits>((M - b) * (M - s));
    }
};
template <typename T>
struct CHardLight
{
    static BlendMath::u64 Apply(BlendMath::u64 b, BlendMath::u64 s)
    {
        constexpr BlendMath::u64 M = BlendMath::Scale<T>::M;
        constexpr BlendMath::u64 H = BlendMath::Scale<T>::H;
        if (s < H)
            return b * s / H;
        return M - (M - b) * (M - s) / H;
    }
};
// The same formula as hard light, the branch chosen by the layer's sample.
template <typename T>
struct COverlay
{
    static BlendMath::u64 Apply(BlendMath::u64 b, BlendMath::u64 s) { return CHardLight<T>::Apply(b, s); }
};
template <typename T>
struct CExclusion
{
    static BlendMath::u64 Apply(BlendMath::u64 b, BlendMath::u64 s)
    {
        constexpr BlendMath::u64 M = BlendMath::Scale<T>::M;
        return BlendMath::divideByMax<BlendMath::Scale<T>::Bits>((M - s) * b + (M - b) * s);
    }
};
// The opacity scales the layer before the difference (see TBlendGeneric).
template <typename T>
struct CDifference
{
    static BlendMath::u64 Apply(BlendMath::u64 b, BlendMath::u64 s) { return b > s ? b - s : s - b; }
};

// Modes that fold alpha and opacity into the layer sample themselves:
// Apply(Cb, M, Cs, L, g, M) → the blended sample.
template <typename T>
struct CDodge
{
    static BlendMath::u64 Apply(BlendMath::u64 b, BlendMath::u64 M, BlendMath::u64 s, BlendMath::u64, BlendMath::u64 g,
                                BlendMath::u64)
    {
        const BlendMath::u64 faded = BlendMath::divideByMax<BlendMath::Scale<T>::Bits>(s * g);
        if (b == 0)
            return 0;
        if (faded == M)
            return M;
        return std::min(M, b * M / (M - faded));
    }
};
template <typename T>
struct CBurn
{
    static BlendMath::u64 Apply(BlendMath::u64 b, BlendMath::u64 M, BlendMath::u64 s, BlendMath::u64, BlendMath::u64 g,
                                BlendMath::u64)
    {
        const BlendMath::u64 D = M - BlendMath::divideByMax<BlendMath::Scale<T>::Bits>((M - s) * g);
        if (b == M)
            return M;
        if (D == 0)
            return 0;
        return M - std::min((M - b) * M / D, M);
    }
};
template <typename T>
struct CSoftLight;
template <>
struct CSoftLight<unsigned char>
{
    static BlendMath::u64 Apply(BlendMath::u64 b, BlendMath::u64, BlendMath::u64 s, BlendMath::u64 L, BlendMath::u64,
                                BlendMath::u64)
    {
        using BlendMath::divideByMax;
        std::int64_t S;
        if (s <= 128) {
            // 255 − 2·Cs is −1 at Cs = 128; the sum stays non-negative.
            const std::int64_t sum = (255 - 2 * std::int64_t(s)) * std::int64_t(divideByMax<8>(b * b)) +
                                     2 * std::int64_t(s) * std::int64_t(b);
            S = std::int64_t(divideByMax<8>(BlendMath::u64(sum)));
        } else {
            S = std::int64_t(divideByMax<8>(2 * ((255 - s) * b + (s - 128) * sqrt256Table()[b])));
        }
        return BlendMath::stepToward<8>(b, BlendMath::u64(S), L);
    }
};
// 16-bit samples blend their high bytes with the one quadratic formula and
// widen the 8-bit result by 257.
template <>
struct CSoftLight<unsigned short>
{
    static BlendMath::u64 Apply(BlendMath::u64 b, BlendMath::u64, BlendMath::u64 s, BlendMath::u64 L, BlendMath::u64,
                                BlendMath::u64)
    {
        using BlendMath::divideByMax;
        const std::int64_t e = std::int64_t(b >> 8);
        const std::int64_t s2 = 2 * std::int64_t(s >> 8);
        const std::int64_t sum = (255 - s2) * std::int64_t(divideByMax<8>(BlendMath::u64(e * e))) + s2 * e;
        const BlendMath::u64 S = divideByMax<8>(BlendMath::u64(sum));
        const BlendMath::u64 r = BlendMath::stepToward<16>(BlendMath::u64(e), S, L);
        return r * 257;
    }
};

// Colour modes: Apply(result, destination, source), three samples each.
namespace BlendColour {

template <typename T>
inline T toSample(double v)
{
    constexpr double M = double(BlendMath::Scale<T>::M);
    const double scaled = v * M;
    const double rounded = scaled < 0 ? scaled - 0.5 : scaled + 0.5;
    return T(std::clamp(double(long(rounded)), 0.0, M));
}

// Hue, saturation, lightness from (h), (s), (l): 0 destination, 1 source.
template <typename T, int HueFrom, int SatFrom, int LightFrom>
void trueMode(T* out, T const* dst, T const* src);

// Hue, saturation, luma of the HSY form on 8-bit values.
template <typename T, int HueFrom, int SatFrom, int LumaFrom>
void legacyMode(T* out, T const* dst, T const* src);

} // namespace BlendColour

template <typename T>
struct CTrueHue
{
    static void Apply(T* out, T const* dst, T const* src) { BlendColour::trueMode<T, 1, 0, 0>(out, dst, src); }
};
template <typename T>
struct CTrueSaturation
{
    static void Apply(T* out, T const* dst, T const* src) { BlendColour::trueMode<T, 0, 1, 0>(out, dst, src); }
};
template <typename T>
struct CTrueColor
{
    static void Apply(T* out, T const* dst, T const* src) { BlendColour::trueMode<T, 1, 1, 0>(out, dst, src); }
};
template <typename T>
struct CTrueLightness
{
    static void Apply(T* out, T const* dst, T const* src) { BlendColour::trueMode<T, 0, 0, 1>(out, dst, src); }
};
template <typename T>
struct CLegacyHue
{
    static void Apply(T* out, T const* dst, T const* src) { BlendColour::legacyMode<T, 1, 0, 0>(out, dst, src); }
};
template <typename T>
struct CLegacySaturation
{
    static void Apply(T* out, T const* dst, T const* src) { BlendColour::legacyMode<T, 0, 1, 0>(out, dst, src); }
};
template <typename T>
struct CLegacyColor
{
    static void Apply(T* out, T const* dst, T const* src) { BlendColour::legacyMode<T, 1, 1, 0>(out, dst, src); }
};
template <typename T>
struct CLegacyLuminosity
{
    static void Apply(T* out, T const* dst, T const* src) { BlendColour::legacyMode<T, 0, 0, 1>(out, dst, src); }
};

// The blend functions over a destination row (3 samples a pixel, its
// column count pixels) and a layer row (4 samples a pixel).
template <typename T>
void TBlendNormal(DataRowIterator<T> const& dst, DataRowIterator<T> const& src, BlendMath::u64 opacity);
template <typename T, template <typename> class Mode>
void TBlendGeneric(DataRowIterator<T> const& dst, DataRowIterator<T> const& src, BlendMath::u64 opacity);
template <typename T, template <typename> class Mode>
void TBlendGenericMisc(DataRowIterator<T> const& dst, DataRowIterator<T> const& src, BlendMath::u64 opacity);
template <typename T, template <typename> class Mode>
void TBlendHSL(DataRowIterator<T> const& dst, DataRowIterator<T> const& src, BlendMath::u64 opacity);
template <typename T>
void TBlendDissolve(DataRowIterator<T> const& dst, DataRowIterator<T> const& src, BlendMath::u64 opacity,
                    HDRPoint<int> const& position);
// The destination is opaque, so a layer behind it shows nowhere.
template <typename T>
void TBlendPaintBehind(DataRowIterator<T> const&, DataRowIterator<T> const&, BlendMath::u64)
{
}

// One row's blend: filled by the caller, the position set before each row
// (only dissolve reads it).
template <typename T>
struct RowBlend
{
    std::uint64_t opacity = 255;
    EJBlendMode blendMode = Normal;
    HDRPoint<int> position = {0, 0};

    // A mode outside 0 … 21 is the caller's programming error.
    void operator()(DataRowIterator<T> const& dst, DataRowIterator<T> const& src) const;
};

extern template struct RowBlend<unsigned char>;
extern template struct RowBlend<unsigned short>;

} // namespace HDREngine
