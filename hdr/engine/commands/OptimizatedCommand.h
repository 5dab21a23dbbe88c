// Tone mapping of a radiance map to a displayable image. Mode 0 compresses
// the base layer in the log domain and keeps (or shapes per tonal zone) the
// detail; mode 1 compresses the log intensity globally, then equalises the
// lightness locally (clarity). Both end in the same display mapping.
#pragma once

#include "engine/base/BaseCommand.h"
#include "engine/kernels/Clahe.h"
#include "engine/colour/ColorUtils.h"
#include "engine/base/DataRowIterator.h"
#include "engine/base/HDRGeometry.h"
#include "engine/geometry/ImageUtils.h"
#include "engine/kernels/PravikUtils.h"
#include "primitives/CodeTable.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <type_traits>

namespace HDREngine {

struct SVOKHDROptParams
{
    int coarseContrast = 0;
    int coarseHighlight = 0;
    int coarseMidtone = 0;
    int coarseShadow = 0;
    int detailHighlight = 0;
    int detailMidtone = 0;
    int detailShadow = 0;
    int strength = 0;
    int blockSize = 8;
    bool grayScaled = false;
    HDRRect<int> sourceRect{0, 0, 0, 0};
    HDRRect<int> targetRect{0, 0, 0, 0};
};

// The coarse values turned into the mapping's constants.
struct ToneConstants
{
    float targetContrast;
    float whiteLevel;
    float blackLevel;
    float midtoneGamma;
    float midtonePower;

    static ToneConstants from(SVOKHDROptParams const& p)
    {
        ToneConstants c;
        const float contrast = p.coarseContrast > 0 ? 0.9f * float(p.coarseContrast) : float(p.coarseContrast);
        c.targetContrast = (contrast - 100.0f) * -0.25f + 1.0f;
        c.whiteLevel = float(p.coarseHighlight + 250) / 255.0f;
        c.blackLevel = float(p.coarseShadow + 5) / 255.0f;
        c.midtoneGamma = p.coarseMidtone == 0
                             ? 1.0f
                             : float(double(std::log10(float(p.coarseMidtone + 128) * (1.0f / 256.0f))) / std::log10(0.5));
        c.midtonePower = 1.0f / (1.0f / c.midtoneGamma + 0.3f);
        return c;
    }
};

// The display mapping: a power of 4/9, a stretch from the black display
// value to [B, W], and the midtone power; NaN and negatives give 0. For many
// samples it can answer from a table of the first input of every code,
// which gives the same codes as long as the mapping never falls; where it
// could (a stretch or power that is not positive, an even power that folds
// the negative bases of the darkest inputs up again) it always computes.
template <typename T>
class DisplayMapping
{
public:
    DisplayMapping(float compression, float lo, float hi, float black, float white, float power,
                   bool tabled = false)
        : m_black(black), m_power(power)
    {
        m_beta = float(std::pow(double(float(std::pow(10.0, double((1.0f + compression) * (lo - hi))))), double(Exponent)));
        m_stretch = (white - black) / (1.0f - m_beta);
        const bool risesOrClips = (0.0f - m_beta) * m_stretch + m_black >= 0.0f || !(std::pow(-0.5, double(m_power)) >= 0);
        m_tabled = tabled && m_stretch > 0 && m_power > 0 && std::isfinite(m_stretch) && std::isfinite(m_power) &&
                   risesOrClips;
        if (m_tabled)
            m_table = Primitives::CodeTable(int(top()), [this](float x) { return compute(x); });
    }

    T operator()(float x) const
    {
        if (m_tabled && Primitives::CodeTable::covers(x))
            return static_cast<T>(m_table(x));
        return compute(x);
    }

    T compute(float x) const
    {
        const float g = float(std::pow(double(x), double(Exponent)));
        const float y = float(std::pow(double((g - m_beta) * m_stretch + m_black), double(m_power)));
        const float value = std::is_same<T, unsigned char>::value ? 255.0f * y : (255.0f * y) * 257.0f;
        if (std::isnan(value) || value < 0)
            return 0;
        if (value > top())
            return static_cast<T>(top());
        return static_cast<T>(value);
    }

    bool tabled() const { return m_tabled; }

    // Enough samples to repay building the table (about 24 evaluations per code).
    static bool worthATable(std::uint64_t samples) { return samples >= 64 * std::uint64_t(top()); }

private:
    static constexpr float top() { return std::is_same<T, unsigned char>::value ? 255.0f : 65535.0f; }
    static constexpr float Exponent = 0.4444444477558136f;
    float m_beta;
    float m_stretch;
    float m_black;
    float m_power;
    bool m_tabled = false;
    Primitives::CodeTable m_table;
};

template <typename T>
class OptimizatedCommand : public BaseCommand<T>
{
    static_assert(std::is_same<T, unsigned char>::value || std::is_same<T, unsigned short>::value,
                  "8 or 16-bit results");

public:
    bool doImpl() override;

    bool getLImageAndMaxMin(BaseData<float>*& intensity, BaseData<float> const* radiance, float& minimum,
                            float& maximum);
    bool toneMapping_FastReduceContrast(BaseData<T>* target, BaseData<float> const* rgb, BaseData<float> const* base,
                                        unsigned char const* curve, HDRRect<int> const& rect, bool flat,
                                        float midtonePower, float minimum, float maximum, float scale,
                                        float compression, float blackLevel, float whiteLevel, bool gray);
    bool hdr_ReduceContrast(BaseData<T>* target, BaseData<float> const* rgb, BaseData<float> const* intensity,
                            HDRRect<int> const& rect, float midtonePower, float minimum, float maximum, float scale,
                            float compression, float blackLevel, float whiteLevel, bool gray);
    bool getHDRCLAHEImage(BaseData<float> const* radiance, SVOKHDROptParams* params, BaseData<T>* target);
    bool prepareClarifyFilterHDR(BaseData<T>& image, CClahe<T>*& clahe, SColorSpecRGB& spec, float widthFraction,
                                 float heightFraction, int blocks);
    void buildTetrasForCLAHE(bool sixteenBit, SColorSpecRGB spec, VTetra*& lightness8, VTetra*& colour8,
                             VTetra*& lightness16, VTetra*& colour16);

    SVOKHDROptParams m_params;
    int m_optMode = 0;
    BaseData<float> const* m_radiance = nullptr;
    BaseData<float> const* m_baseLayer = nullptr;
    BaseData<T>* m_target = nullptr;

private:
    static constexpr float top() { return std::is_same<T, unsigned char>::value ? 255.0f : 65535.0f; }
    static float const* rowOf(BaseData<float> const* image, int y, int count)
    {
        HDR_ENGINE_CHECK(y >= 0 && y < image->height() && count <= image->stride(),
                         "index < m_maxIndex && \"Out of range!\"");
        return image->data() + std::ptrdiff_t(y) * image->stride();
    }
};

} // namespace HDREngine
