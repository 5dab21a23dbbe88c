#include "engine/commands/OptimizatedCommand.h"

#include "primitives/RowThreads.h"

#include <vector>

namespace HDREngine {

namespace {

// A 1- or 3-channel float image of the given size, owning its pixels.
std::unique_ptr<BaseData<float>> floatImage(int width, int height, int channels)
{
    std::unique_ptr<BaseData<float>> image(new BaseData<float>());
    image->create(width, height, channels, true);
    return image;
}

} // namespace

template <typename T>
bool OptimizatedCommand<T>::doImpl()
{
    if (!m_target || !m_radiance || m_target->colorCount() != 3)
        return false;
    HDR_ENGINE_CHECK(m_optMode == 0 || m_optMode == 1, "!\"Unsupport optMode!\"");
    if (m_optMode == 0 && !m_baseLayer)
        return false;
    HDRRect<int> const& source = m_params.sourceRect;
    HDRRect<int> const& target = m_params.targetRect;
    const int sw = std::max(0, source.width()), sh = std::max(0, source.height());
    const int tw = std::max(0, target.width()), th = std::max(0, target.height());
    const ToneConstants tone = ToneConstants::from(m_params);

    // The detail curve of the three local values (identity when all are 0).
    PravikUtils::HMS hms{};
    hms.highlight[0] = m_params.detailHighlight;
    hms.midtone[0] = m_params.detailMidtone;
    hms.shadow[0] = m_params.detailShadow;
    void* returned = nullptr;
    if (!PravikUtils::u32TuAction(100, 4, &hms, 32, nullptr, nullptr, &returned) || !returned)
        return false;
    unsigned char curve[256];
    std::copy(static_cast<unsigned char*>(returned), static_cast<unsigned char*>(returned) + 256, curve);
    delete[] static_cast<unsigned char*>(returned);

    float lo = 0, hi = 0;
    BaseData<float>* intensityRaw = nullptr;
    std::unique_ptr<BaseData<float>> intensity;
    if (m_optMode == 1) {
        const bool ranged = getLImageAndMaxMin(intensityRaw, m_radiance, lo, hi);
        intensity.reset(intensityRaw);
        if (!ranged)
            return false;
    } else if (!ImageUtils::getMaxMin(hi, lo, m_baseLayer, false)) {
        return false;
    }
    const bool flat = hi == lo;
    const float range = hi - lo;
    const float logContrast = std::log10(tone.targetContrast);
    const float compression = range > logContrast ? float(double(logContrast) / double(range) - 1.0) : 0.0f;
    const float scale = float(1.0 / std::pow(10.0, double((1.0f + compression) * hi)));
    BaseData<float> const* layer = m_optMode == 1 ? intensity.get() : m_baseLayer;

    auto map = [&](BaseData<T>* into, BaseData<float> const* rgb, BaseData<float> const* second,
                   HDRRect<int> const& rect) {
        return m_optMode == 0
                   ? toneMapping_FastReduceContrast(into, rgb, second, curve, rect, flat, tone.midtonePower, lo, hi,
                                                    scale, compression, tone.blackLevel, tone.whiteLevel,
                                                    m_params.grayScaled)
                   : hdr_ReduceContrast(into, rgb, second, rect, tone.midtonePower, lo, hi, scale, compression,
                                        tone.blackLevel, tone.whiteLevel, m_params.grayScaled);
    };
    const std::uint32_t sourceArea = std::uint32_t(sw) * std::uint32_t(sh);
    const std::uint32_t targetArea = std::uint32_t(tw) * std::uint32_t(th);
    bool mapped;
    if (sw == tw && sh == th) {
        mapped = map(m_target, m_radiance, layer, source);
    } else if (targetArea <= sourceArea) {
        // Reduce first, so the per-pixel work runs at the target size.
        auto rgb = floatImage(tw, th, 3);
        auto second = floatImage(tw, th, 1);
        const HDRRect<int> whole{0, 0, tw, th};
        mapped = ImageUtils::resize<float>(source, whole, m_radiance, rgb.get(), 1) &&
                 ImageUtils::resize<float>(source, whole, layer, second.get(), 1) &&
                 map(m_target, rgb.get(), second.get(), whole);
    } else {
        BaseData<T> middle;
        middle.create(sw, sh, 3, true);
        mapped = map(&middle, m_radiance, layer, source) &&
                 ImageUtils::resize<T>(HDRRect<int>{0, 0, sw, sh}, target, &middle, m_target, 1);
    }
    intensity.reset();
    if (!mapped)
        return false;
    if (m_optMode == 1)
        return getHDRCLAHEImage(m_radiance, &m_params, m_target);
    return true;
}

template <typename T>
bool OptimizatedCommand<T>::getLImageAndMaxMin(BaseData<float>*& intensity, BaseData<float> const* radiance,
                                               float& minimum, float& maximum)
{
    if (!radiance)
        return false;
    intensity = new BaseData<float>();
    intensity->create(radiance->width(), radiance->height(), 1, true);
    if (!ImageUtils::getIntensityImage(intensity, radiance) || !ImageUtils::getMaxMin(maximum, minimum, intensity, false))
        return false;
    maximum = std::log10(maximum);
    minimum = std::log10(minimum);
    return true;
}

template <typename T>
bool OptimizatedCommand<T>::toneMapping_FastReduceContrast(BaseData<T>* target, BaseData<float> const* rgb,
                                                           BaseData<float> const* base, unsigned char const* curve,
                                                           HDRRect<int> const& rect, bool flat, float midtonePower,
                                                           float minimum, float maximum, float scale,
                                                           float compression, float blackLevel, float whiteLevel,
                                                           bool gray)
{
    if (!target || !rgb || !base || !curve || target->colorCount() != 3)
        return false;
    const int rows = rect.bottom - rect.top;
    const int columns = rect.right - rect.left;
    HDR_ENGINE_CHECK(rect.left >= 0 && rect.top >= 0 && rect.right <= rgb->width() && rect.bottom <= rgb->height() &&
                         rect.right <= base->width() && rect.bottom <= base->height() &&
                         columns <= target->width() && rows <= target->height(),
                     "index < m_maxIndex && \"Out of range!\"");
    const DisplayMapping<T> display(compression, minimum, maximum, blackLevel, whiteLevel, midtonePower,
                                    DisplayMapping<T>::worthATable(std::uint64_t(rows) * std::uint64_t(columns) * 3));
    // Where the curve is clipped, the detail keeps growing (or falling)
    // across the clipped stretch.
    int offset[256];
    for (int i = 0; i < 256; ++i) {
        int o = 0;
        if (curve[i] == 255)
            for (int j = i; j >= 0 && curve[j] == 255; --j)
                ++o;
        else if (curve[i] == 0)
            for (int j = i; j < 256 && curve[j] == 0; ++j)
                --o;
        offset[i] = o;
    }
    const double logScale = std::log10(double(scale));
    if (this->m_event && this->m_event->m_stopped)
        return false;
    auto work = [&](int first, int last) {
        for (int y = rect.top + first; y < rect.top + last; ++y) {
            float const* in = rowOf(rgb, y, rect.right * 3);
            float const* layer = rowOf(base, y, rect.right);
            T* out = DataRowIterator<T>(*target, y - rect.top, 0).checkedSpan(columns * 3);
            for (int x = rect.left; x < rect.right; ++x) {
                float const* p = in + 3 * x;
                T* q = out + 3 * (x - rect.left);
                if (flat) {
                    for (int c = 0; c < 3; ++c)
                        q[c] = static_cast<T>(std::min(top(), std::max(0.0f, p[c])));
                    continue;
                }
                const float lum = 0.299f * p[0] + 0.587f * p[1] + 0.114f * p[2];
                const float b = layer[x];
                const float t = (b - minimum) / (maximum - minimum);
                const int i = std::min(255, std::max(0, int(255.0f * t)));
                const float m = float(curve[i]);
                const float d = std::log10(lum) - b;
                const float compressed = float(double(b * compression) + logScale);
                const double v = double(compressed + b + d * (m - 255.0f * t + float(offset[i]) + 255.0f) / 255.0f);
                const double lit = std::pow(10.0, v);
                for (int c = 0; c < 3; ++c) {
                    const float xc = gray ? float(lit) : float(lit * double(p[c] / lum));
                    q[c] = display(xc);
                }
            }
        }
    };
    // Progress (per finished rows) and stopping come from the calling thread.
    auto report = [&](int done) {
        if (!this->m_event)
            return true;
        if (this->m_event->progressHandler(ProgressData(std::uint32_t(double(done) * (1.0 / rows) * 100.0))))
            return true;
        this->m_event->m_stopped = true;
        return false;
    };
    return Primitives::forEachRowBand(rows, work, report);
}

template <typename T>
bool OptimizatedCommand<T>::hdr_ReduceContrast(BaseData<T>* target, BaseData<float> const* rgb,
                                               BaseData<float> const* intensity, HDRRect<int> const& rect,
                                               float midtonePower, float minimum, float maximum, float scale,
                                               float compression, float blackLevel, float whiteLevel, bool gray)
{
    if (!target || !rgb || !intensity || target->colorCount() != 3)
        return false;
    const int rows = rect.bottom - rect.top;
    const int columns = rect.right - rect.left;
    HDR_ENGINE_CHECK(rect.left >= 0 && rect.top >= 0 && rect.right <= rgb->width() && rect.bottom <= rgb->height() &&
                         rect.right <= intensity->width() && rect.bottom <= intensity->height() &&
                         columns <= target->width() && rows <= target->height(),
                     "index < m_maxIndex && \"Out of range!\"");
    const DisplayMapping<T> display(compression, minimum, maximum, blackLevel, whiteLevel, midtonePower,
                                    DisplayMapping<T>::worthATable(std::uint64_t(rows) * std::uint64_t(columns) * 3));
    const double logScale = std::log10(double(scale));
    auto work = [&](int first, int last) {
        for (int y = rect.top + first; y < rect.top + last; ++y) {
            float const* in = rowOf(rgb, y, rect.right * 3);
            float const* lums = rowOf(intensity, y, rect.right);
            T* out = DataRowIterator<T>(*target, y - rect.top, 0).checkedSpan(columns * 3);
            for (int x = rect.left; x < rect.right; ++x) {
                float const* p = in + 3 * x;
                const float l = lums[x];
                const float logL = std::log10(l);
                const double v = double(float(double(logL * compression) + logScale) + logL);
                const double lit = std::pow(10.0, v);
                T* q = out + 3 * (x - rect.left);
                for (int c = 0; c < 3; ++c)
                    q[c] = display(gray ? float(lit) : float(lit * double(p[c] / l)));
            }
        }
    };
    // A refusal is noted for the caller, but every row is still mapped.
    auto report = [&](int done) {
        if (this->m_event && !this->m_event->progressHandler(ProgressData(std::uint32_t(double(done) / double(rows) * 100.0))))
            this->m_event->m_stopped = true;
        return true;
    };
    Primitives::forEachRowBand(rows, work, report);
    return true;
}

template <typename T>
bool OptimizatedCommand<T>::getHDRCLAHEImage(BaseData<float> const* radiance, SVOKHDROptParams* params,
                                             BaseData<T>* target)
{
    if (!radiance || !target || !params)
        return false;
    SColorSpecRGB spec;
    ColorUtils::getSColorSpecRGB(spec);
    VTetra *l8 = nullptr, *c8 = nullptr, *l16 = nullptr, *c16 = nullptr;
    buildTetrasForCLAHE(std::is_same<T, unsigned short>::value, spec, l8, c8, l16, c16);
    const float fw = float(std::max(0, params->sourceRect.width())) / float(radiance->width());
    const float fh = float(std::max(0, params->sourceRect.height())) / float(radiance->height());
    CClahe<T>* clahe = nullptr;
    prepareClarifyFilterHDR(*target, clahe, spec, fw, fh, params->blockSize);
    std::unique_ptr<CClahe<T>> owner(clahe);
    const float clip = (float(params->strength) - 1.0f) * 0.075f + 1.1f;
    clahe->BuildBlockLUTs(double(clip));
    clahe->ProcessImage0(*target, l8, c8, l16, c16);
    for (VTetra* table : {l8, c8, l16, c16})
        ClaheDetail::destroy(table);
    return true;
}

template <typename T>
bool OptimizatedCommand<T>::prepareClarifyFilterHDR(BaseData<T>& image, CClahe<T>*& clahe, SColorSpecRGB& spec,
                                                    float widthFraction, float heightFraction, int blocks)
{
    int across = blocks, down = blocks;
    if (widthFraction < 0.99f || heightFraction < 0.99f) {
        across = int(double(widthFraction * float(blocks)) + 0.5);
        down = int(double(heightFraction * float(blocks)) + 0.5);
        across = across == 0 ? 1 : across;
        down = down == 0 ? 1 : down;
    }
    clahe = new CClahe<T>(image.width(), image.height(), across, down);
    clahe->BuildBlockHistograms(image, spec);
    return true;
}

template <typename T>
void OptimizatedCommand<T>::buildTetrasForCLAHE(bool sixteenBit, SColorSpecRGB spec, VTetra*& lightness8,
                                                VTetra*& colour8, VTetra*& lightness16, VTetra*& colour16)
{
    if (!sixteenBit) {
        if (!lightness8)
            lightness8 = ClaheDetail::newLightnessTable8(spec);
        if (!colour8)
            colour8 = ClaheDetail::newColourTable8(spec, 14);
    } else {
        if (!lightness16)
            lightness16 = ClaheDetail::newLightnessTable16(spec);
        if (!colour16)
            colour16 = ClaheDetail::newColourTable16(spec, 14);
    }
}

template class OptimizatedCommand<unsigned char>;
template class OptimizatedCommand<unsigned short>;

} // namespace HDREngine
