// The correction of one row, written once for any lane width. Each source
// file that compiles it for an instruction set includes it with its own lane
// type in an anonymous namespace, so every instance is built for its set and
// stays private to its file. Everything here is a template or a constant
// for that reason.
//
// A lane type `L` gives: `F` (the float vector, with the compiler's vector
// arithmetic), `kWidth`, `set`, `min`, `max`, `greater`, `less`,
// `notLess`, `both` (masks), `select`, `lookup` (a table at kWidth
// samples), `scaleAt` (the interpolated luminance scale) and `store` (into
// rounded, clamped samples or floats).
#pragma once

#include "autocorrect/CorrectionPixels.h"

namespace kit {
namespace lanes {

constexpr float kLumRed = 0.2126f, kLumGreen = 0.7152f, kLumBlue = 0.0722f;
constexpr float kDark = 1e-6f; // luminances and maxima below it are left alone
constexpr float kScaleIndex = kScaleEntries / kScaleTop;
constexpr float kLastEntry = kScaleEntries - 1;

template <class L>
struct Rgb
{
    typename L::F r, g, b;
};

// Inlined into the row loop, so that one block's table loads overlap the
// previous block's arithmetic.
template <class L>
__attribute__((always_inline)) inline Rgb<L> correct(const PixelCorrection& c, const uint16_t* red,
                                                     const uint16_t* green, const uint16_t* blue)
{
    using F = typename L::F;
    const F dark = L::set(kDark), one = L::set(1.0f);
    const F r = L::lookup(c.channel[0], red), g = L::lookup(c.channel[1], green), b = L::lookup(c.channel[2], blue);
    const F l = kLumRed * r + kLumGreen * g + kLumBlue * b;
    const F at = L::min(l * kScaleIndex, L::set(float(kScaleEntries)));
    const F scale = L::select(L::greater(l, dark), L::scaleAt(c.scale, at), one);
    // Vibrancy grows with how unsaturated a colour is: min / max is one
    // minus its saturation, and unchanged by the scale.
    const F mx = L::max(L::max(r, g), b), mn = L::min(L::min(r, g), b);
    const F v = c.vibrancy * L::select(L::greater(mx, dark), mn / L::max(mx, dark), one);
    Rgb<L> p{scale * (r + (r - l) * v), scale * (g + (g - l) * v), scale * (b + (b - l) * v)};
    if (c.skin) {
        // As skinLike, lane by lane.
        const F green1 = L::max(p.g, dark);
        const F rg = p.r / green1, bg = p.b / green1;
        auto m = L::both(L::greater(p.r, p.g), L::greater(p.g, p.b));
        m = L::both(m, L::notLess(p.r, L::set(0.02f)));
        m = L::both(m, L::both(L::greater(rg, L::set(1.15f)), L::less(rg, L::set(2.2f))));
        m = L::both(m, L::both(L::greater(bg, L::set(0.45f)), L::less(bg, L::set(0.95f))));
        const F eased = p.r + c.skinPull * (c.skinRatio * p.g - p.r);
        p = {L::select(m, eased * c.skinGain[0], p.r), L::select(m, p.g * c.skinGain[1], p.g),
             L::select(m, p.b * c.skinGain[2], p.b)};
    }
    return p;
}

// Corrects `n` pixels into samples or floats (`Out`); the output rows may be
// the input rows. The correction is copied so that, as far as the compiler
// knows, the stores cannot change it, and it stays in registers.
template <class L, class Out>
void correctRowInto(const PixelCorrection& correction, const uint16_t* red, const uint16_t* green,
                    const uint16_t* blue, Out* outRed, Out* outGreen, Out* outBlue, int n)
{
    const PixelCorrection c = correction;
    int x = 0;
    for (; x + L::kWidth <= n; x += L::kWidth) {
        const Rgb<L> p = correct<L>(c, red + x, green + x, blue + x);
        L::store(outRed + x, p.r);
        L::store(outGreen + x, p.g);
        L::store(outBlue + x, p.b);
    }
    for (; x < n; ++x)
        correctPixel(c, red[x], green[x], blue[x], outRed + x, outGreen + x, outBlue + x);
}

// The AVX2 instances, in their own file.
void correctInPlaceAvx2(const PixelCorrection& c, uint16_t* red, uint16_t* green, uint16_t* blue, int n);
void correctToFloatsAvx2(const PixelCorrection& c, const uint16_t* red, const uint16_t* green, const uint16_t* blue,
                         float* outRed, float* outGreen, float* outBlue, int n);

} // namespace lanes
} // namespace kit
