// One dab of the clone brush (or of the suntan brush, the same dab with the
// source on the destination and the soft-light mode): the pixels under the
// tip's mask are taken from the source point and blended over the
// destination point, row by row, each row only along its run of non-zero
// mask values. Source and result are usually the same pixels; rows are
// painted top to bottom, each reading its source before it is written.
#pragma once

#include "engine/base/BaseCommand.h"
#include "engine/base/BaseData.h"
#include "engine/kernels/BlendModes.h"
#include "engine/kernels/BrushMask.h"
#include "engine/base/DataRowIterator.h"
#include "engine/base/EngineCheck.h"
#include "engine/base/HDRGeometry.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace HDREngine {

// Builds a tip's mask as every dab lays it (the original stamp, then the
// adjusted one, which shares its dither generator) and returns the box of
// its non-zero values. Measuring a tip the same way keeps the region kept
// for undo equal to the pixels a dab can change.
inline HDRRect<int> buildBrushTip(CBrushMask& mask, int shape, int size, int thickness, int hardness, int rotation)
{
    SBrushTipData tip;
    tip.shape = shape;
    tip.size = size;
    tip.hardness = hardness;
    tip.step = 0;
    tip.thickness = thickness;
    tip.rotation = rotation;
    mask.InitFromStruct(tip);
    mask.InitializeOriginalMask();
    mask.InitializeAdjustedMask();
    HDRRect<int> box = {0, 0, 0, 0};
    mask.AdjustImpressionRect(box, true);
    return box;
}

// The stamp buffer that holds a built tip's values.
inline CBrushMaskBuffer& brushTipBuffer(CBrushMask& mask)
{
    return mask.adjustedMask().data() && mask.adjustedMask().actualSize() > 0 ? mask.adjustedMask()
                                                                              : mask.originalMask();
}

template <typename T>
class BrushCommand : public BaseCommand<T>
{
public:
    static constexpr unsigned AlphaScale = sizeof(T) == 2 ? 257 : 1;

    BrushCommand(BaseData<T const>* source, BaseData<T>* result) : m_pSourceData(source), m_pResultBuf(result)
    {
        HDR_ENGINE_CHECK(m_pSourceData, "m_pSourceData");
        HDR_ENGINE_CHECK(m_pResultBuf, "m_pResultBuf");
    }

    bool doImpl() override
    {
        if (!m_pSourceData || !m_pResultBuf || !m_pSourceData->data() || !m_pResultBuf->data())
            return false;
        const int W = m_pSourceData->width();
        const int H = m_pSourceData->height();
        if (m_pResultBuf->width() != W || m_pResultBuf->height() != H)
            return false;
        if (m_pSourceData->format() != 3 * int(sizeof(T)) || m_pResultBuf->format() != 3 * int(sizeof(T)))
            return false;
        const int opacity = std::clamp(int(m_opacity / 100.0 * 255.0), 0, 255);
        if (static_cast<void const*>(m_pResultBuf->data()) != static_cast<void const*>(m_pSourceData->data()))
            m_pResultBuf->copy(m_pSourceData, false);
        const int dx = m_destinationX - m_sourceX;
        const int dy = m_destinationY - m_sourceY;
        if (std::min(W, W + dx) - std::max(0, dx) <= 0 || std::min(H, H + dy) - std::max(0, dy) <= 0)
            return false;

        const HDRRect<int> box = buildBrushTip(m_mask, m_shape, m_size, m_thickness, m_hardness, m_rotation);
        CBrushMaskBuffer& buffer = brushTipBuffer(m_mask);
        buffer.InitRowInfo();

        const int mw = std::max(0, box.right - box.left);
        const int mh = std::max(0, box.bottom - box.top);
        const int dL = m_destinationX - int(mw * 0.5);
        const int dT = m_destinationY - int(mh * 0.5);
        const int sL = m_sourceX - int(mw * 0.5);
        m_density.assign(std::size_t(std::max(mw, 1)), 0);
        std::vector<T> top(std::size_t(std::max(mw, 1)) * 4);
        BaseData<T> row;
        row.create(std::max(mw, 1), 1, 3, true);
        RowBlend<T> blend;
        blend.opacity = std::uint64_t(opacity);
        blend.blendMode = EJBlendMode(m_blendMode);

        for (int y = std::max(dT, 0); y < std::min(dT + mh, H); ++y) {
            const int r = y - dT;
            const int sy = y - dy;
            if (sy < 0 || sy >= H)
                continue;
            int first = 0, length = 0;
            unsigned char const* maskRow = buffer.GetRow(box.top + r, &first, &length);
            if (length <= 0)
                continue;
            // Box columns of the run, clipped so that both the destination
            // and the source column lie in the image.
            int c0 = std::max(first - box.left, 0);
            int c1 = std::min(first - box.left + length, mw);
            c0 = std::max({c0, -dL, -sL});
            c1 = std::min({c1, W - dL, W - sL});
            if (c1 <= c0)
                continue;
            m_runLength = c1 - c0;
            m_runOffset = box.left + c0;
            m_pMaskRow = maskRow;
            m_runRow = y;
            applyDesity();

            T const* source = DataRowIterator<T const>(*m_pSourceData, sy, sL + c0).checkedSpan(3 * m_runLength);
            applyBrushMask(m_density.data(), source, top.data(), m_runLength);
            T* destination = DataRowIterator<T>(*m_pResultBuf, y, dL + c0).checkedSpan(3 * m_runLength);
            T* under = DataRowIterator<T>(row, 0, 0).checkedSpan(3 * m_runLength);
            std::copy(destination, destination + 3 * m_runLength, under);
            blend.position = {dL + c0, y};
            BaseData<T> runRow(under, m_runLength, 1, 3, false);
            BaseData<T> runLayer(top.data(), m_runLength, 1, 4, false);
            blend(DataRowIterator<T>(runRow, 0, 0), DataRowIterator<T>(runLayer, 0, 0));
            // A pixel the density left out keeps its value: blending it as a
            // transparent black pixel would still mark it in some modes.
            for (int k = 0; k < m_runLength; ++k)
                if (m_density[std::size_t(k)])
                    std::copy(under + 3 * k, under + 3 * k + 3, destination + 3 * k);
        }
        m_density.clear();
        m_density.shrink_to_fit();
        return true;
    }

    // The run's mask values, each kept with the density's probability. The
    // generator is seeded from the dab and the image row: a pattern that
    // differs from row to row and repeats for the same dab.
    void applyDesity()
    {
        unsigned char const* values = m_pMaskRow + m_runOffset;
        if (m_density.size() < std::size_t(m_runLength))
            m_density.resize(std::size_t(m_runLength));
        if (m_densityPercent >= 100) {
            std::copy(values, values + m_runLength, m_density.begin());
            return;
        }
        const unsigned seed = unsigned(m_destinationX) * 73856093u ^ unsigned(m_destinationY) * 19349663u ^
                              unsigned(m_runRow) * 83492791u;
        CRandom random(seed);
        for (int k = 0; k < m_runLength; ++k)
            m_density[std::size_t(k)] = random.Get(100) <= m_densityPercent ? values[k] : 0;
    }

    // The layer row of a run: the source pixel with the mask value as its
    // alpha; a zero value gives a transparent black pixel.
    void applyBrushMask(unsigned char const* mask, T const* source, T* top, int count) const
    {
        for (int k = 0; k < count; ++k) {
            T* out = top + 4 * k;
            if (mask[k] == 0) {
                out[0] = out[1] = out[2] = out[3] = 0;
                continue;
            }
            out[0] = source[3 * k];
            out[1] = source[3 * k + 1];
            out[2] = source[3 * k + 2];
            out[3] = T(mask[k] * AlphaScale);
        }
    }

    BaseData<T const>* m_pSourceData;
    BaseData<T>* m_pResultBuf;
    int m_sourceX = 0;
    int m_sourceY = 0;
    int m_destinationX = 0;
    int m_destinationY = 0;
    int m_size = 0;
    int m_thickness = 0;
    int m_opacity = 0;
    int m_rotation = 0;
    int m_hardness = 0;
    int m_densityPercent = 0;
    int m_shape = 0;
    int m_blendMode = 0;

private:
    CBrushMask m_mask;
    int m_runLength = 0;
    int m_runOffset = 0;
    unsigned char const* m_pMaskRow = nullptr;
    int m_runRow = 0;
    std::vector<unsigned char> m_density;
};

} // namespace HDREngine
