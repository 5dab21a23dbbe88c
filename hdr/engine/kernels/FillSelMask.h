// Selection by colour similarity: a soft-edged mask of the 4-connected area
// around a seed pixel whose colours lie near the seed's. The difference to
// the seed is evaluated only at the nodes of a 3-D lookup table (placed where
// the mask changes), turned into a weight by a tolerance and a soft ramp,
// and spread by a scanline fill with a bounded segment stack.
#pragma once

#include "engine/base/BaseData.h"
#include "engine/colour/ColorUtils.h"
#include "engine/base/DataRowIterator.h"
#include "engine/base/HDRGeometry.h"
#include "engine/colour/Tetra.h"

#include <vector>

namespace HDREngine {

// Buffer formats by their bytes per pixel.
enum ImageFormat { FormatGrey8 = 1, FormatGrey16 = 2, FormatRGB24 = 3, FormatRGB48 = 6 };

// How a colour is compared with the seed colour.
enum EMatchMode {
    MatchAll = 0,            // everything matches
    MatchRGB = 1,            // largest channel difference
    MatchHueSaturation = 2,  // hue and saturation
    MatchLuma = 3,           // luma
    MatchOpacity = 4,        // by the seed's opacity alone
    MatchOpacityLevel = 5,   // the seed opacity's distance from 1
    MatchHue = 6,            // hue only
    MatchRGBAndDifferences = 7,  // channels and their pairwise differences
    MatchLab = 8,            // CIE76 in Lab, per hundred
    MatchLightness = 9,      // lightness
    MatchChromaticityLightness = 10  // xy chromaticity and lightness
};

// The state of one comparison. The seed values start as RGB (0 ... 1); the
// first comparison of a mode that works in another space converts them once.
struct SColorCompare
{
    int mode = MatchAll;
    SColorSpecRGB spec{};
    bool converted = false;
    double seedOpacity = 1.0;
    double seed[3] = {0, 0, 0};
};

// The difference (0 ... about 1) of r, g, b (0 ... 1) from the seed.
double ColorDifference(double r, double g, double b, SColorCompare& compare);

// Lookup-table functors: one pixel's samples to its difference, scaled to
// the sample range.
class ColorDifference16 : public VUserFunctor16
{
public:
    ColorDifference16(SColorCompare const& compare, int format) : m_compare(compare), m_format(format) {}
    void operator()(unsigned short* in, unsigned short* out) override;

private:
    SColorCompare m_compare;
    int m_format;
};

class ColorDifference08 : public VUserFunctor8
{
public:
    ColorDifference08(SColorCompare const& compare, int format) : m_compare(compare), m_format(format) {}
    void operator()(unsigned char* in, unsigned char* out) override;

private:
    SColorCompare m_compare;
    int m_format;
};

// Adds the table nodes that the mode's mask needs (around the seed, along
// tolerance distances or lightness steps).
void CreateSamples(CTetraSamples16& samples, int format, int mode, SColorSpecRGB const& spec, int tolerance,
                   int softness, unsigned short s0, unsigned short s1, unsigned short s2);
void CreateSamples(CTetraSamples8& samples, int format, int mode, SColorSpecRGB const& spec, int tolerance,
                   int softness, unsigned char s0, unsigned char s1, unsigned char s2);

// Difference (table code) to weight: 255 up to the tolerance less the
// softness, a falling ramp to the tolerance plus the softness, 0 beyond.
// 65536 entries for 16-bit tables, 256 for 8-bit ones.
void BuildDiffToMaskTable(int tolerance, int softness, unsigned char* table, bool sixteen);

// The weight of the pixel at `column` of a row: through the row's table
// (the 8-bit one when `row8` is given) to a difference, then to a weight.
unsigned char GetMaskValue(unsigned char const* row8, CTetra8 const* table8, unsigned short const* row16,
                           CTetra16 const* table16, unsigned char const* diffToMask, int column, int channels);

template <typename T>
class CGenerateFillSelMask
{
public:
    // Selects from `seed` into the zero-filled one-channel `mask` (image
    // size) and returns the number of pixels set; `box` receives their
    // bounding rectangle (right and bottom exclusive). With a limit mask the
    // fill stays inside `limitRect` where that mask is non-zero. The stack
    // holds at most 65535 segments; segments beyond it are dropped, so a
    // very ragged area can be selected only in part.
    static int BuildContiguousMatchColorMask(HDRPoint<int> const& seed, BaseData<T> const& image,
                                             BaseData<unsigned char>& mask, HDRRect<int> const& limitRect,
                                             BaseData<unsigned char> const* limitMask, int mode, int tolerance,
                                             int softness, DataRowIterator<T> const& seedPixel, HDRRect<int>& box,
                                             SColorSpecRGB const& spec);
};

extern template class CGenerateFillSelMask<unsigned short>;
extern template class CGenerateFillSelMask<unsigned char>;

} // namespace HDREngine
