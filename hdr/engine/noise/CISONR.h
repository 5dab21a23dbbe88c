// The noise filter of the fine-tune step. Each luma/chroma channel is split
// into a coarse level (0.35 of the size), a middle level (half size) and the
// fine level; each level's detail is smoothed along the local edge direction,
// dropped where the measured noise explains the local variation and
// attenuated elsewhere; the levels are recombined, blended with the
// unfiltered channel by a per-pixel weight, optionally sharpened, written back
// and finally converted to RGB. The caller measures the noise and builds the
// tables (NoiseRemovalCommand).
#pragma once

#include "engine/base/BaseData.h"
#include "engine/colour/ColorUtils.h"
#include "engine/base/DataRowIterator.h"
#include "engine/base/EngineCheck.h"
#include "engine/base/FloatPlane.h"
#include "engine/noise/NoiseImageUtils.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <type_traits>
#include <vector>

namespace HDREngine {

// The float work of the filter, shared by both sample depths.
class CISONRCore
{
public:
    CISONRCore();
    virtual ~CISONRCore();
    CISONRCore(CISONRCore const&) = delete;
    CISONRCore& operator=(CISONRCore const&) = delete;

    // Edge-directed smoothing of one level's detail (see the .cpp). Reads
    // m_cutoffSquared; overwrites the four mean planes and result.
    void smoothingAlongEdges(int width, int height, int radius, float** meanH, float** meanD, float** meanV,
                             float** meanA, float** luminance, float** detail, float** result, float* noise,
                             float* attenuation);
    // The border rule for one pixel (criteria in the order V, A, H, D).
    float combine(float luminance, float value, float* noise, float* attenuation, float meanH, float meanD,
                  float meanV, float meanA, float momentH, float momentD, float momentV, float momentA,
                  float criterionV, float criterionA, float criterionH, float criterionD) const;

    // Releases every plane; the next set-up allocates again.
    void end();

    int m_width = 0, m_height = 0;
    int m_coarseWidth = 0, m_coarseHeight = 0;
    int m_halfWidth = 0, m_halfHeight = 0;
    FloatPlane m_ppChannel, m_ppWorkA, m_ppWorkB, m_ppWorkC, m_ppCoarse, m_ppCorrection, m_ppLuma;
    FloatPlane m_ppCoarseLuma, m_ppHalfLuma, m_ppHalf;
    // Four scratch planes over one block per row (4 × width floats), so the
    // four values of a pixel lie together; addressed through row pointers.
    FloatPlane m_ppRowBlocks;
    std::vector<float*> m_ppScratch1, m_ppScratch2, m_ppScratch3, m_ppScratch4;
    int m_cutoff[3] = {-1, -1, -1};
    int m_cutoffSquared = 0;
    float m_detailDeviation[3][3][256] = {};
    float m_residualDeviation[3][3][256] = {};

protected:
    // Captures cutoffs and tables on first use and allocates the planes for
    // a new size.
    void initCore(int width, int height, int channels, float** attenuation, float*** detailDeviation,
                  float*** residualDeviation);
    float** scratch(int k)
    {
        std::vector<float*>* planes[4] = {&m_ppScratch1, &m_ppScratch2, &m_ppScratch3, &m_ppScratch4};
        return planes[k - 1]->data();
    }

    // The levels of one channel on float planes; `u` and `coarseOffset` per
    // channel, `level` receives the stored middle level and `levelBack` reads
    // it again (at the sample depth of the image).
    void filterChannel(int ch, float u, float coarseOffset, double const* sigmas, float* sharpeningGains,
                       float** attenuation, std::function<void(float**)> const& storeLevel,
                       std::function<void(float**)> const& loadLevel);

    // Local variance of `plane` (w × h) over (2k + 1)² windows into scratch 4.
    void localVariance(int w, int h, int k, float** plane);
};

template <typename T>
class CISONR : public CISONRCore
{
    static_assert(std::is_same<T, unsigned char>::value || std::is_same<T, unsigned short>::value, "8 or 16 bits");

public:
    CISONR() = default;
    ~CISONR() override { end(); }

    bool iISONoiseRemovalTiled(BaseData<T const> const& source, BaseData<T>& result, float blendFraction,
                               float*** detailDeviation, float*** residualDeviation, double* sigmas,
                               float* sharpeningGains, float** attenuation, unsigned char** hueLightness);
    void init(BaseData<T const> const& source, float** attenuation, float*** detailDeviation,
              float*** residualDeviation)
    {
        initCore(source.width(), source.height(), source.colorCount(), attenuation, detailDeviation,
                 residualDeviation);
        if (!m_levelImage || m_levelImage->width() != m_width || m_levelImage->height() != m_height) {
            m_levelImage = std::make_unique<BaseData<T>>();
            m_levelImage->create(m_width, m_height, 1, true);
        }
    }
    void iCreateCorrectionVector(BaseData<T const> const& source, float percent, unsigned char** hueLightness,
                                 float** weights);
    void iCopyIteratorToArray(float** plane, BaseData<T> const& image, int channel);
    void iCopyFArrayToIterator(BaseData<T>& image, float** plane, float offset, int channel);

    std::unique_ptr<BaseData<T>> m_levelImage;
};

template <typename T>
void CISONR<T>::iCreateCorrectionVector(BaseData<T const> const& source, float percent, unsigned char** hueLightness,
                                        float** weights)
{
    const float f = percent * 0.01f;
    const int format = source.format();
    if (format != 1 && format != 2 && format != 3 && format != 6)
        return;
    const int cc = source.colorCount();
    const int shift = sizeof(T) == 2 ? 8 : 0;
    NoiseMath::forEachFixedBand(source.height(), 64, [&](int first, int last) {
        for (int y = first; y < last; ++y) {
            const DataRowIterator<T const> cursor(source, y, 0);
            T const* px = cursor.checkedSpan(source.width() * cc);
            for (int x = 0; x < source.width(); ++x, px += cc) {
                if (cc >= 3) {
                    unsigned char h, s, l;
                    ColorUtils::RGB_to_HSL(static_cast<unsigned char>(px[0] >> shift),
                                           static_cast<unsigned char>(px[1] >> shift),
                                           static_cast<unsigned char>(px[2] >> shift), h, s, l);
                    weights[y][x] = float(hueLightness[l][h]) * f;
                } else {
                    weights[y][x] = float(hueLightness[px[0] >> shift][0]) * f;
                }
            }
        }
    });
}

template <typename T>
void CISONR<T>::iCopyIteratorToArray(float** plane, BaseData<T> const& image, int channel)
{
    const int format = image.format();
    HDR_ENGINE_CHECK(format == 1 || format == 2, "!\"Unsupport image format!\"");
    const int cc = image.colorCount();
    NoiseMath::forEachFixedBand(image.height(), 64, [&](int first, int last) {
        for (int y = first; y < last; ++y) {
            const DataRowIterator<T> cursor(image, y, 0);
            T const* px = cursor.checkedSpan(image.width() * cc);
            for (int x = 0; x < image.width(); ++x)
                plane[y][x] = format == 1 ? float(px[x * cc + channel]) : float(double(px[x * cc + channel]) / 257.0);
        }
    });
}

template <typename T>
void CISONR<T>::iCopyFArrayToIterator(BaseData<T>& image, float** plane, float offset, int channel)
{
    const int format = image.format();
    HDR_ENGINE_CHECK(format == 1 || format == 2 || format == 3 || format == 6, "!\"Unsupport image format!\"");
    const bool eight = format == 1 || format == 3;
    const float o = offset - 0.5f;
    const int cc = image.colorCount();
    NoiseMath::forEachFixedBand(image.height(), 64, [&](int first, int last) {
        for (int y = first; y < last; ++y) {
            const DataRowIterator<T> cursor(image, y, 0);
            T* px = cursor.checkedSpan(image.width() * cc);
            float const* p = plane[y];
            for (int x = 0; x < image.width(); ++x) {
                const int v = eight ? std::clamp(NoiseMath::roundHalfAway(p[x] + o), 0, 255)
                                    : std::clamp(NoiseMath::roundHalfAway((p[x] + o) * 257.0f), 0, 65535);
                px[x * cc + channel] = static_cast<T>(v);
            }
        }
    });
}

template <typename T>
bool CISONR<T>::iISONoiseRemovalTiled(BaseData<T const> const& source, BaseData<T>& result, float blendFraction,
                                      float*** detailDeviation, float*** residualDeviation, double* sigmas,
                                      float* sharpeningGains, float** attenuation, unsigned char** hueLightness)
{
    // A side below 3 pixels leaves no coarse grid: the result stays the
    // source's copy.
    if (std::trunc(0.35 * source.width()) < 1 || std::trunc(0.35 * source.height()) < 1)
        return true;
    init(source, attenuation, detailDeviation, residualDeviation);
    iCreateCorrectionVector(source, blendFraction, hueLightness, m_ppCorrection);
    const int channels = std::min(3, source.colorCount());
    const HDRRect<int> whole{0, 0, m_width, m_height};
    for (int ch = 0; ch < channels; ++ch) {
        ImageUtils::converToYCrCB(source, ch, m_ppChannel.rows(), whole);
        float u;
        if (ch == 0) {
            ImageUtils::averaging(m_width, m_height, 1, 1, m_ppChannel, m_ppLuma);
            u = 0.5f;
        } else {
            u = sizeof(T) == 2 ? 0.25f : 0.0f;
        }
        const float coarseOffset = ch == 0 ? 1.0f : 1.5f;
        filterChannel(
            ch, u, coarseOffset, sigmas, sharpeningGains, attenuation,
            [&](float** plane) { iCopyFArrayToIterator(*m_levelImage, plane, 0.0f, 0); },
            [&](float** plane) { iCopyIteratorToArray(plane, *m_levelImage, 0); });
        iCopyFArrayToIterator(result, m_ppWorkC, 0.0f, ch);
    }
    if (source.colorCount() >= 3)
        ImageUtils::convertToRGB(result);
    return true;
}

} // namespace HDREngine
