// High-pass sharpening: the picture minus its Gaussian blur, centred on
// mid-grey and turned grey, blended back over the picture with a contrast
// mode (overlay, hard light or soft light) at the chosen strength. Detail
// finer than the blur gains contrast; flat areas give a mid-grey layer,
// which those modes leave almost unchanged.
//
// Rows work in bands on the row threads; every row depends only on the
// source, the blurred layer and constant tables, so any thread count gives
// the same bits.
#pragma once

#include "engine/base/BaseCommand.h"
#include "engine/base/BaseData.h"
#include "engine/kernels/BlendModes.h"
#include "engine/commands/CalcHistogramCommand.h"
#include "engine/colour/ColorUtils.h"
#include "engine/base/DataRowIterator.h"
#include "engine/base/EngineCheck.h"
#include "engine/geometry/GaussianBlur.h"
#include "engine/colour/Tetra.h"
#include "primitives/RowThreads.h"

#include <algorithm>
#include <cstring>
#include <type_traits>
#include <vector>

namespace HDREngine {

namespace HighPassDetail {

// The grey table of a sample type: the histogram's table and functor with
// the matching node positions.
template <typename Sample>
struct GreyTables : HistogramDetail::Tables<Sample>
{
    using Samples = std::conditional_t<sizeof(Sample) == 2, CTetraSamples16, CTetraSamples8>;
};

} // namespace HighPassDetail

template <typename T>
class HighPassCommand;

template <typename T>
class HighPassCommand<T const> : public BaseCommand<T const>
{
public:
    static constexpr unsigned FullScale = sizeof(T) == 2 ? 65535 : 255;
    static constexpr int MidGrey = sizeof(T) == 2 ? 32768 : 128;

    HighPassCommand(BaseData<T const>* source, BaseData<T>* result) : m_pSourceData(source), m_pResultBuf(result)
    {
        HDR_ENGINE_CHECK(m_pSourceData, "m_pSourceData");
        HDR_ENGINE_CHECK(m_pResultBuf, "m_pResultBuf");
    }

    bool doImpl() override
    {
        if (!m_pSourceData || !m_pResultBuf || m_pResultBuf->width() != m_pSourceData->width() ||
            m_pResultBuf->height() != m_pSourceData->height())
            return false;
        const int width = m_pSourceData->width();
        const int height = m_pSourceData->height();
        BaseData<T> layer;
        layer.create(width, height, m_pSourceData->colorCount(), true);
        CGaussianBlur<T> blur;
        blur.sigma = m_radius;
        blur.passes = 3;
        blur.tolerance = 0.01;
        blur.channelSet = JChannelsRGB;
        // The result takes a copy of the source after the blur: until then
        // its memory can hold the blur's intermediate passes.
        blur.scratch = m_pResultBuf;
        if (!blur(layer, *m_pSourceData))
            return false;
        doHighPassFilter(layer, *m_pSourceData);
        if (m_greyScale) {
            SColorSpecRGB spec;
            ColorUtils::getSColorSpecRGB(spec);
            BaseData<T> grey;
            grey.create(width, height, 1, true);
            greyScaleDIB(layer, grey, spec);
            Primitives::forEachRowBand(height, [&](int first, int last) {
                for (int y = first; y < last; ++y) {
                    T const* g = DataRowIterator<T>(grey, y, 0).checkedSpan(width);
                    T* out = DataRowIterator<T>(layer, y, 0).checkedSpan(3 * width);
                    for (int x = 0; x < width; ++x)
                        out[3 * x] = out[3 * x + 1] = out[3 * x + 2] = g[x];
                }
            });
        }
        m_pResultBuf->copy(m_pSourceData, false);
        // The strength is a percentage; outside 0 … 100 the opacity would
        // leave the blender's range (and a negative one is no unsigned value).
        const int strength = std::clamp(m_strength, 0, 100);
        doBlend(*m_pResultBuf, layer, m_blendMode, static_cast<unsigned long>(strength * 2.55));
        return true;
    }

    // layer = source − blurred + mid, limited to the sample range, in place.
    bool doHighPassFilter(BaseData<T>& blurred, BaseData<T const> const& source) const
    {
        const int width = std::min(blurred.width(), source.width());
        const int count = 3 * width;
        Primitives::forEachRowBand(std::min(blurred.height(), source.height()), [&](int first, int last) {
            for (int y = first; y < last; ++y) {
                T* b = DataRowIterator<T>(blurred, y, 0).checkedSpan(count);
                T const* s = DataRowIterator<T const>(source, y, 0).checkedSpan(count);
                for (int i = 0; i < count; ++i)
                    b[i] = T(std::clamp(int(s[i]) - int(b[i]) + MidGrey, 0, int(FullScale)));
            }
        });
        return true;
    }

    // The luminance of every layer pixel into the one-channel grey plane,
    // through a 30-node table of the grey formula.
    bool greyScaleDIB(BaseData<T> const& layer, BaseData<T>& grey, SColorSpecRGB const& spec) const
    {
        if (!layer.data() || !grey.data() || layer.width() != grey.width() || layer.height() != grey.height() ||
            grey.colorCount() != 1)
            return false;
        const int width = layer.width();
        if (layer.colorCount() == 1) {
            grey.copy(&layer, false);
            return true;
        }
        HDR_ENGINE_CHECK(layer.colorCount() == 3, "Unsupport format!");
        using Tables = HighPassDetail::GreyTables<T>;
        typename Tables::Samples samples(30, 30, 30, 2, 2);
        for (int axis = 0; axis < 3; ++axis)
            ColorUtils::BuildTetraSamples(samples, axis, spec, 0, T(FullScale));
        typename Tables::Functor functor;
        const typename Tables::Table table(3, 1, samples, functor);
        Primitives::forEachRowBand(layer.height(), [&](int first, int last) {
            for (int y = first; y < last; ++y)
                table.transform(DataRowIterator<T>(layer, y, 0).checkedSpan(3 * width),
                                DataRowIterator<T>(grey, y, 0).checkedSpan(width), width, 3, 1, true);
        });
        return true;
    }

    // The layer (opaque) over the base, row by row. The layer row gets a
    // full alpha channel; the base row is blended where it lies.
    bool doBlend(BaseData<T>& base, BaseData<T> const& layer, EJBlendMode mode, unsigned long opacity) const
    {
        if (std::max(0, base.width()) != std::max(0, layer.width()) ||
            std::max(0, base.height()) != std::max(0, layer.height()))
            return false;
        const int width = base.width();
        RowBlend<T> blend;
        blend.opacity = opacity;
        blend.blendMode = mode;
        blend.position = {0, 0};
        Primitives::forEachRowBand(base.height(), [&](int first, int last) {
            BaseData<T> top;
            top.create(width, 1, 4, true);
            T* alpha = DataRowIterator<T>(top, 0, 0).checkedSpan(4 * width);
            for (int x = 0; x < width; ++x)
                alpha[4 * x + 3] = T(FullScale);
            for (int y = first; y < last; ++y) {
                T const* l = DataRowIterator<T>(layer, y, 0).checkedSpan(3 * width);
                for (int x = 0; x < width; ++x) {
                    alpha[4 * x] = l[3 * x];
                    alpha[4 * x + 1] = l[3 * x + 1];
                    alpha[4 * x + 2] = l[3 * x + 2];
                }
                blend(DataRowIterator<T>(base, y, 0), DataRowIterator<T>(top, 0, 0));
            }
        });
        return true;
    }

    BaseData<T const>* m_pSourceData;
    BaseData<T>* m_pResultBuf;
    double m_radius = 1.0;
    bool m_greyScale = true;
    int m_strength = 70;
    EJBlendMode m_blendMode = HardLight;
};

} // namespace HDREngine
