// Radiance recovery from aligned exposures: the camera response curves (a
// ".CCF" file: a 520-byte wide-character name block, then 256 little-endian
// floats g(Z) = ln exposure for each of red, green and blue) and the weights
// of pixel values. 16-bit sources use the red response for all channels,
// interpolated to 65536 entries.
#pragma once

#include "engine/kernels/ComposeData.h"
#include "engine/base/HDRGeometry.h"

#include <cstdio>
#include <memory>
#include <type_traits>
#include <vector>

namespace HDREngine {

class CwRecoverHDRI
{
public:
    static constexpr int NameChars = 260;
    static constexpr int NameBytes = 520;
    static constexpr int CurveBytes = 3072;

    CwRecoverHDRI();
    ~CwRecoverHDRI();
    CwRecoverHDRI(CwRecoverHDRI const&) = delete;
    CwRecoverHDRI& operator=(CwRecoverHDRI const&) = delete;

    // False when the file cannot be opened or either block is short; the
    // file is closed on every path.
    bool readCameraCurveW(const wchar_t* path);
    // The same from an open file, which stays open.
    bool readCameraCurveFile(FILE* file);
    void updateCameraCurve16();

    float weight(unsigned char z);
    float weight16(unsigned short v);

    // The radiance map of aligned exposures ordered from the shortest to the
    // longest, into a 3-channel float image at least the first source's size.
    // Inside the rectangle (widened by half its size left, right and up),
    // pixels with painted remove masks (list entries 2k) take values the
    // exposure history predicts from the unmasked exposures. False, leaving
    // `result` alone, without sources, with a mask list not of 2 n entries,
    // or with masks but no histograms. T is the (possibly const) element.
    template <typename T>
    bool constructHDRI(BaseData<float>* result, std::vector<ComposeData<T>*> const& sources,
                       HDRRect<int> const* rect, CExposureHistograms<std::remove_const_t<T>> const* histograms,
                       std::vector<BaseData<unsigned char>*> const* masks);

    char16_t const* curveName() const { return m_name; }
    float const* curves() const { return m_curves; }      // 768: red, green, blue
    float const* curves16() const { return m_curves16.get(); }  // 3 x 65536

private:
    char16_t m_name[NameChars];
    float m_curves[768];
    std::unique_ptr<float[]> m_curves16;
    std::unique_ptr<float[]> m_weights;
    std::unique_ptr<float[]> m_weights16;
};

} // namespace HDREngine
