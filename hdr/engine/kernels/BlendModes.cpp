#include "engine/kernels/BlendModes.h"

#include "engine/kernels/BrushMask.h"
#include "engine/colour/ColorUtils.h"

#include <cmath>
#include <cstdlib>

namespace HDREngine {

using BlendMath::divideByMax;
using BlendMath::stepToward;
using BlendMath::u64;

// A fixed generator, not the C library's: the pattern must be the same on
// every platform and no other code may move its sequence.
unsigned char const* dissolveTable()
{
    static unsigned char const* const s_pbyDissolveTable = [] {
        static unsigned char cells[128 * 128];
        CRandom random(1);
        for (unsigned char& cell : cells)
            cell = static_cast<unsigned char>(random.Get(253));
        return cells;
    }();
    return s_pbyDissolveTable;
}

unsigned char const* sqrt256Table()
{
    static unsigned char const* const s_pbySqrt256 = [] {
        static unsigned char roots[256];
        for (int i = 0; i < 256; ++i)
            roots[i] = static_cast<unsigned char>(255.0 * std::sqrt(i / 255.0));
        return roots;
    }();
    return s_pbySqrt256;
}

namespace BlendColour {

template <typename T, int HueFrom, int SatFrom, int LightFrom>
void trueMode(T* out, T const* dst, T const* src)
{
    const double unit = 1.0 / double(BlendMath::Scale<T>::M);
    double hsl[2][3];
    ColorUtils::ClassicRGBtoHSL(dst[0] * unit, dst[1] * unit, dst[2] * unit, hsl[0][0], hsl[0][1], hsl[0][2]);
    ColorUtils::ClassicRGBtoHSL(src[0] * unit, src[1] * unit, src[2] * unit, hsl[1][0], hsl[1][1], hsl[1][2]);
    double r, g, b;
    ColorUtils::ClassicHSLtoRGB(hsl[HueFrom][0], hsl[SatFrom][1], hsl[LightFrom][2], r, g, b);
    out[0] = toSample<T>(r);
    out[1] = toSample<T>(g);
    out[2] = toSample<T>(b);
}

template <typename T, int HueFrom, int SatFrom, int LumaFrom>
void legacyMode(T* out, T const* dst, T const* src)
{
    constexpr int shift = sizeof(T) == 2 ? 8 : 0;
    long hsy[2][3];
    ColorUtils::RGB_to_HSY_Fract(long(dst[0] >> shift), long(dst[1] >> shift), long(dst[2] >> shift), &hsy[0][0],
                                 &hsy[0][1], &hsy[0][2]);
    ColorUtils::RGB_to_HSY_Fract(long(src[0] >> shift), long(src[1] >> shift), long(src[2] >> shift), &hsy[1][0],
                                 &hsy[1][1], &hsy[1][2]);
    unsigned char rgb[3];
    ColorUtils::HSY_Fract_to_RGB(hsy[HueFrom][0], hsy[SatFrom][1], hsy[LumaFrom][2], &rgb[0], &rgb[1], &rgb[2]);
    const unsigned widen = sizeof(T) == 2 ? 257 : 1;
    for (int k = 0; k < 3; ++k)
        out[k] = T(rgb[k] * widen);
}

// The colour classes of the header call these for both depths.
#define HDR_BLEND_COLOUR_MODES(T)                                                                                      \
    template void trueMode<T, 1, 0, 0>(T*, T const*, T const*);                                                        \
    template void trueMode<T, 0, 1, 0>(T*, T const*, T const*);                                                        \
    template void trueMode<T, 1, 1, 0>(T*, T const*, T const*);                                                        \
    template void trueMode<T, 0, 0, 1>(T*, T const*, T const*);                                                        \
    template void legacyMode<T, 1, 0, 0>(T*, T const*, T const*);                                                      \
    template void legacyMode<T, 0, 1, 0>(T*, T const*, T const*);                                                      \
    template void legacyMode<T, 1, 1, 0>(T*, T const*, T const*);                                                      \
    template void legacyMode<T, 0, 0, 1>(T*, T const*, T const*);
HDR_BLEND_COLOUR_MODES(unsigned char)
HDR_BLEND_COLOUR_MODES(unsigned short)
#undef HDR_BLEND_COLOUR_MODES

} // namespace BlendColour

namespace {

// The per-pixel weights of the modes that mix after blending: effective
// alpha g, coverage L (1 … 2^b), opacity weight O (1 … 2^b).
template <typename T>
struct BlendPixelWeights
{
    static constexpr unsigned Bits = BlendMath::Scale<T>::Bits;
    static constexpr u64 M = BlendMath::Scale<T>::M;

    static u64 effectiveAlpha(u64 alpha, u64 opacity) { return (alpha * (opacity * 257 + 1)) >> 16; }
    static u64 coverage(u64 g) { return ((g << Bits) + M / 2) / M; }
    static u64 opacityWeight(u64 opacity) { return Bits == 16 ? opacity * 257 + 1 : opacity + 1; }
};

template <typename T>
struct BlendRows
{
    BlendRows(DataRowIterator<T> const& dst, DataRowIterator<T> const& src)
    {
        count = std::max(0, dst.columnCount());
        d = count ? dst.checkedSpan(3 * count) : nullptr;
        s = count ? src.checkedSpan(4 * count) : nullptr;
    }
    int count;
    T* d;
    T* s;
};

} // namespace

template <typename T>
void TBlendNormal(DataRowIterator<T> const& dst, DataRowIterator<T> const& src, u64 opacity)
{
    constexpr unsigned Bits = BlendMath::Scale<T>::Bits;
    const BlendRows<T> rows(dst, src);
    for (int i = 0; i < rows.count; ++i) {
        T* d = rows.d + 3 * i;
        T const* s = rows.s + 4 * i;
        // The 8-bit quotient by 255 in both depths: w is one short of full at
        // 16 bits, and α = 0 still gives weight 1 (kept as the blend is
        // specified).
        const u64 k = opacity * s[3];
        const u64 w = divideByMax<8>(k) + 1;
        for (int c = 0; c < 3; ++c)
            d[c] = T(stepToward<Bits>(d[c], s[c], w));
    }
}

// Calls blend(destination pixel, layer pixel, α, g, L) for every pixel the
// layer covers (g > 0); the others are left as they are.
template <typename T, typename Blend>
void blendCoveredPixels(DataRowIterator<T> const& dst, DataRowIterator<T> const& src, u64 opacity, Blend const& blend)
{
    using Weights = BlendPixelWeights<T>;
    const BlendRows<T> rows(dst, src);
    for (int i = 0; i < rows.count; ++i) {
        T* d = rows.d + 3 * i;
        T const* s = rows.s + 4 * i;
        const u64 alpha = s[3];
        const u64 g = Weights::effectiveAlpha(alpha, opacity);
        if (g == 0)
            continue;
        blend(d, s, alpha, g, Weights::coverage(g));
    }
}

template <typename T, template <typename> class Mode>
void TBlendGeneric(DataRowIterator<T> const& dst, DataRowIterator<T> const& src, u64 opacity)
{
    using Weights = BlendPixelWeights<T>;
    constexpr unsigned Bits = Weights::Bits;
    constexpr bool difference = std::is_same<Mode<T>, CDifference<T>>::value;
    const u64 O = Weights::opacityWeight(opacity);
    blendCoveredPixels(dst, src, opacity, [O](T* d, T const* s, u64 alpha, u64, u64 L) {
        for (int c = 0; c < 3; ++c) {
            const u64 b = d[c];
            u64 t;
            if (difference)
                t = Mode<T>::Apply(b, (u64(s[c]) * O) >> Bits);
            else
                t = stepToward<Bits>(b, Mode<T>::Apply(b, s[c]), O);
            const u64 u = stepToward<Bits>(b, t, alpha + 1);
            d[c] = T(stepToward<Bits>(u, t, L));
        }
    });
}

template <typename T, template <typename> class Mode>
void TBlendGenericMisc(DataRowIterator<T> const& dst, DataRowIterator<T> const& src, u64 opacity)
{
    constexpr u64 M = BlendPixelWeights<T>::M;
    blendCoveredPixels(dst, src, opacity, [](T* d, T const* s, u64, u64 g, u64 L) {
        for (int c = 0; c < 3; ++c)
            d[c] = T(Mode<T>::Apply(d[c], M, s[c], L, g, M));
    });
}

template <typename T, template <typename> class Mode>
void TBlendHSL(DataRowIterator<T> const& dst, DataRowIterator<T> const& src, u64 opacity)
{
    constexpr unsigned Bits = BlendPixelWeights<T>::Bits;
    blendCoveredPixels(dst, src, opacity, [](T* d, T const* s, u64 alpha, u64, u64 L) {
        T blended[3];
        Mode<T>::Apply(blended, d, s);
        for (int c = 0; c < 3; ++c) {
            const u64 u = stepToward<Bits>(d[c], blended[c], alpha + 1);
            d[c] = T(stepToward<Bits>(u, blended[c], L));
        }
    });
}

template <typename T>
void TBlendDissolve(DataRowIterator<T> const& dst, DataRowIterator<T> const& src, u64 opacity,
                    HDRPoint<int> const& position)
{
    constexpr unsigned Bits = BlendMath::Scale<T>::Bits;
    unsigned char const* table = dissolveTable();
    const int row = ((position.y % 128) + 128) % 128;
    unsigned char const* thresholds = table + row * 128;
    const int column = ((position.x % 128) + 128) % 128;
    const BlendRows<T> rows(dst, src);
    for (int i = 0; i < rows.count; ++i) {
        T* d = rows.d + 3 * i;
        T const* s = rows.s + 4 * i;
        const u64 w = divideByMax<Bits>(opacity * s[3]);
        if (thresholds[(column + i) % 128] <= w) {
            d[0] = s[0];
            d[1] = s[1];
            d[2] = s[2];
        }
    }
}

template <typename T>
void RowBlend<T>::operator()(DataRowIterator<T> const& dst, DataRowIterator<T> const& src) const
{
    switch (blendMode) {
    case Normal:
        return TBlendNormal<T>(dst, src, opacity);
    case Darken:
        return TBlendGeneric<T, CDarken>(dst, src, opacity);
    case Lighten:
        return TBlendGeneric<T, CLighten>(dst, src, opacity);
    case LegacyHue:
        return TBlendHSL<T, CLegacyHue>(dst, src, opacity);
    case LegacySaturation:
        return TBlendHSL<T, CLegacySaturation>(dst, src, opacity);
    case LegacyColor:
        return TBlendHSL<T, CLegacyColor>(dst, src, opacity);
    case LegacyLuminosity:
        return TBlendHSL<T, CLegacyLuminosity>(dst, src, opacity);
    case Multiply:
        return TBlendGeneric<T, CMultiply>(dst, src, opacity);
    case Screen:
        return TBlendGeneric<T, CScreen>(dst, src, opacity);
    case Dissolve:
        return TBlendDissolve<T>(dst, src, opacity, position);
    case Overlay:
        return TBlendGeneric<T, COverlay>(dst, src, opacity);
    case HardLight:
        return TBlendGeneric<T, CHardLight>(dst, src, opacity);
    case SoftLight:
        return TBlendGenericMisc<T, CSoftLight>(dst, src, opacity);
    case Difference:
        return TBlendGeneric<T, CDifference>(dst, src, opacity);
    case Dodge:
        return TBlendGenericMisc<T, CDodge>(dst, src, opacity);
    case Burn:
        return TBlendGenericMisc<T, CBurn>(dst, src, opacity);
    case Exclusion:
        return TBlendGeneric<T, CExclusion>(dst, src, opacity);
    case TrueHue:
        return TBlendHSL<T, CTrueHue>(dst, src, opacity);
    case TrueSaturation:
        return TBlendHSL<T, CTrueSaturation>(dst, src, opacity);
    case TrueColor:
        return TBlendHSL<T, CTrueColor>(dst, src, opacity);
    case TrueLightness:
        return TBlendHSL<T, CTrueLightness>(dst, src, opacity);
    case PaintBehind:
        return TBlendPaintBehind<T>(dst, src, opacity);
    }
    HDR_ENGINE_CHECK(false, "Unsupport blend mode!");
}

template struct RowBlend<unsigned char>;
template struct RowBlend<unsigned short>;

} // namespace HDREngine
