#include "engine/commands/SmartAdjustCommand.h"

#include "engine/geometry/ConvolveMatrix.h"
#include "engine/kernels/TableRows.h"
#include "engine/colour/Tetra.h"

#include <algorithm>
#include <cstring>
#include <type_traits>

namespace HDREngine {

namespace {

// The lookup table of a record's correction, its nodes concentrated between
// each channel's smallest and largest value in the image.
template <typename T>
struct SmartAdjustTable;

template <>
struct SmartAdjustTable<unsigned short>
{
    using Samples = CTetraSamples16;
    using Functor = RGBtoRGB16;
    using Table = CTetra16;
    static constexpr int Top = 65535;
    static constexpr double Scale = 65535.9999;
};

template <>
struct SmartAdjustTable<unsigned char>
{
    using Samples = CTetraSamples8;
    using Functor = RGBtoRGB8;
    using Table = CTetra8;
    static constexpr int Top = 255;
    static constexpr double Scale = 255.9999;
};

int smartAdjustBound(double v, double scale, int top)
{
    if (!(v > 0))
        return 0;
    const double s = v * scale;
    return s >= top ? top : int(s);
}

} // namespace

template <typename T>
bool smartAdjustFilter(BaseData<T const> const* source, BaseData<T>* result, SmartAdjust& record, CommandEvent* event)
{
    using Kind = SmartAdjustTable<T>;
    HDR_ENGINE_CHECK(source->format() == 3 * int(sizeof(T)) && source->colorCount() == 3,
                     "!\"Unsupport image format!\"");
    optimizeBalance(record);
    optimizeShadowHighlight(record, false);
    typename Kind::Samples samples(30, 30, 30, 2, 2);
    for (int c = 0; c < 3; ++c)
        ColorUtils::BuildTetraSamples(samples, c, record.m_colorSpec,
                                      static_cast<T>(smartAdjustBound(record.m_channelMin[c], Kind::Scale, Kind::Top)),
                                      static_cast<T>(smartAdjustBound(record.m_channelMax[c], Kind::Scale, Kind::Top)));
    typename Kind::Functor functor(record);
    typename Kind::Table table(3, 3, samples, functor);
    // Every pixel of the result comes from the source through the table, so
    // the result needs no copy of the source first.
    return mapRowsThroughTable(&table, source, result, event);
}

void sharpeningKernel(int amount, double* kernel)
{
    const bool second = amount > 50;
    const double a = second ? (amount - 50) / 50.0 : amount / 50.0;
    const double divisor = second ? 96 : 6;
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 5; ++x) {
            const int ring = std::max(std::abs(x - 2), std::abs(y - 2));
            const bool cross = ring == 1 && (x == 2 || y == 2);
            double base, sharp;
            if (!second) {
                base = ring == 0 ? 6 : 0;
                sharp = ring == 0 ? 10 : cross ? -1 : 0;
            } else {
                base = ring == 0 ? 160 : cross ? -16 : 0;
                sharp = ring == 0 ? 192 : ring == 1 ? -6 : -3;
            }
            kernel[y * 5 + x] = (base + a * (sharp - base)) / divisor;
        }
}

template <typename T>
bool sharpening(BaseData<T>* source, BaseData<T>* target, int amount)
{
    ConvolveMatrix<T> convolve;
    convolve.kernel.resize(25);
    sharpeningKernel(amount, convolve.kernel.data());
    convolve.kernelWidth = 5;
    convolve.kernelHeight = 5;
    convolve.divisor = 1.0;
    convolve.anchorX = 2;
    convolve.anchorY = 2;
    convolve.edgeMode = EdgeReplicate;
    convolve.edgeValue = 0;
    convolve.channelSet = JChannelsRGB;
    convolve.bias = 0;
    convolve.tolerance = 0.05;
    return convolve(*target, *source);
}

template <typename T>
SmartAdjustCommand<T const>::SmartAdjustCommand(BaseData<T const>* source, BaseData<T>* result)
    : m_smartAdjust(), m_pSourceData(source), m_pResultBuf(result)
{
    HDR_ENGINE_CHECK(m_pSourceData, "m_pSourceData");
    HDR_ENGINE_CHECK(m_pResultBuf, "m_pResultBuf");
    for (SmartAdjustRefColor& ref : m_smartAdjust.m_refs)
        ref.x = ref.y = 0;
}

template <typename T>
bool SmartAdjustCommand<T const>::doImpl()
{
    SmartAdjust& r = m_smartAdjust;
    if (!m_pSourceData || !m_pResultBuf || m_pResultBuf->width() != m_pSourceData->width() ||
        m_pResultBuf->height() != m_pSourceData->height())
        return false;
    if (r.m_blackPoint < 0 || r.m_whitePoint > 100 || r.m_blackPoint >= r.m_whitePoint)
        return false;
    for (int v : {r.m_brightness, r.m_shadow, r.m_highlight, r.m_saturation})
        if (v < -100 || v > 100)
            return false;
    r.m_flags = 31;
    smartRefillColorSpec(r.m_colorSpec);
    if (r.m_sharpening < 1 || r.m_sharpening > 100)
        return smartAdjustFilter<T>(m_pSourceData, m_pResultBuf, r, this->m_event);
    // The sharpening reads the filtered picture from a buffer of its own:
    // filtered there directly, it needs no copy of the result.
    const int width = m_pSourceData->width(), height = m_pSourceData->height();
    BaseData<T> filtered(new T[std::size_t(Layout::stride(width * 3, sizeof(T))) * std::size_t(height)], width, height, 3,
                         true);
    const BaseData<T const>* source = m_pSourceData;
    if (!smartAdjustFilter<T>(source, &filtered, r, this->m_event))
        return false;
    return sharpening<T>(&filtered, m_pResultBuf, r.m_sharpening);
}

template bool smartAdjustFilter<unsigned char>(BaseData<unsigned char const> const*, BaseData<unsigned char>*,
                                               SmartAdjust&, CommandEvent*);
template bool smartAdjustFilter<unsigned short>(BaseData<unsigned short const> const*, BaseData<unsigned short>*,
                                                SmartAdjust&, CommandEvent*);
template bool sharpening<unsigned char>(BaseData<unsigned char>*, BaseData<unsigned char>*, int);
template bool sharpening<unsigned short>(BaseData<unsigned short>*, BaseData<unsigned short>*, int);
template SmartAdjustCommand<unsigned char const>::SmartAdjustCommand(BaseData<unsigned char const>*,
                                                                     BaseData<unsigned char>*);
template SmartAdjustCommand<unsigned short const>::SmartAdjustCommand(BaseData<unsigned short const>*,
                                                                      BaseData<unsigned short>*);
template bool SmartAdjustCommand<unsigned char const>::doImpl();
template bool SmartAdjustCommand<unsigned short const>::doImpl();

} // namespace HDREngine
