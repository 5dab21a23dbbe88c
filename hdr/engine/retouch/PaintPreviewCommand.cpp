#include "engine/retouch/PaintPreviewCommand.h"

#include "engine/base/DataRowIterator.h"

#include <algorithm>
#include <cstring>

namespace HDREngine {

PaintPreviewCommand::PaintPreviewCommand(unsigned long inColor, unsigned long outColor, HDRRect<int> const& rect,
                                         BaseData<unsigned char>* target)
    : m_inColor(inColor), m_outColor(outColor), m_rect(rect), m_target(target)
{
}

PaintPreviewCommand::~PaintPreviewCommand() = default;

void PaintPreviewCommand::setBaseDataIndex(int index)
{
    HDR_ENGINE_CHECK(index < (int)imageList().size(),
                     "\"Out of image data list range\" && index < (int)BaseCommand<const BYTE>::imageList().size()");
    m_dataIndex = index;
}

bool PaintPreviewCommand::doImpl()
{
    if (!m_target)
        return false;
    HDR_ENGINE_CHECK(m_dataIndex >= 0 && m_dataIndex < int(imageList().size()), "\"Out of image data list range\"");
    auto const* source = static_cast<PaintPreviewSourceData const*>(imageList()[std::size_t(m_dataIndex)]);
    HDR_ENGINE_CHECK(source->width() == m_target->width() && source->height() == m_target->height() &&
                         source->colorCount() == m_target->colorCount(),
                     "source and target of equal geometry");
    // The tint starts from the source's pixels; the usual caller tints a
    // preview in place, where there is nothing to copy.
    if (static_cast<void const*>(source->data()) != static_cast<void const*>(m_target->data()))
        std::memcpy(m_target->data(), source->data(), std::size_t(source->size()));
    const int nWidth = std::max(m_rect.right - m_rect.left, 0);
    const int nHeight = std::max(m_rect.bottom - m_rect.top, 0);
    HDR_ENGINE_CHECK(nHeight <= source->height() && nWidth <= source->width(),
                     "nHeight <= baseData->height() && nWidth <= baseData->width()");
    HDR_ENGINE_CHECK(m_rect.left >= 0 && m_rect.top >= 0 && m_rect.left + nWidth <= m_target->width() &&
                         m_rect.top + nHeight <= m_target->height(),
                     "rectangle inside the target");
    for (BaseData<unsigned char> const* mask : {source->m_addMask, source->m_removeMask})
        if (mask)
            HDR_ENGINE_CHECK(m_rect.left + nWidth <= mask->width() && m_rect.top + nHeight <= mask->height(),
                             "rectangle inside the masks");
    blendMasks(source->m_addMask, source->m_removeMask, nWidth, nHeight);
    return true;
}

namespace {
// blendData's weights for every mask value: the kept share of the old value
// and the colour's share, per channel.
struct PaintPreviewWeights
{
    explicit PaintPreviewWeights(unsigned long rgb)
    {
        const unsigned colour[3] = {unsigned((rgb >> 16) & 255), unsigned((rgb >> 8) & 255), unsigned(rgb & 255)};
        for (unsigned m = 0; m < 256; ++m) {
            const unsigned a = m * 70 / 100;
            keep[m] = 255 - a;
            for (int c = 0; c < 3; ++c)
                add[m][c] = colour[c] * a;
        }
    }
    void blend(unsigned char* px, unsigned m) const
    {
        px[0] = static_cast<unsigned char>((px[0] * keep[m] + add[m][0]) / 255);
        px[1] = static_cast<unsigned char>((px[1] * keep[m] + add[m][1]) / 255);
        px[2] = static_cast<unsigned char>((px[2] * keep[m] + add[m][2]) / 255);
    }
    unsigned keep[256];
    unsigned add[256][3];
};
} // namespace

void PaintPreviewCommand::blendMasks(BaseData<unsigned char> const* addMask, BaseData<unsigned char> const* removeMask,
                                     int width, int height)
{
    // blendData's arithmetic over whole rows, both masks in one pass (each
    // pixel takes the in colour first, then the out colour); the rows'
    // extents are checked once.
    const PaintPreviewWeights in(m_inColor), out(m_outColor);
    const int end = m_rect.left + width;
    for (int row = m_rect.top; row < m_rect.top + height; ++row) {
        unsigned char* target = DataRowIterator<unsigned char>(*m_target, row, 0).checkedSpan(3 * end);
        unsigned char const* adds = addMask ? DataRowIterator<unsigned char>(*addMask, row, 0).checkedSpan(end) : nullptr;
        unsigned char const* removes =
            removeMask ? DataRowIterator<unsigned char>(*removeMask, row, 0).checkedSpan(end) : nullptr;
        for (int column = m_rect.left; column < end; ++column) {
            if (adds && adds[column])
                in.blend(target + 3 * column, adds[column]);
            if (removes && removes[column])
                out.blend(target + 3 * column, removes[column]);
        }
    }
}

void PaintPreviewCommand::blendData(DataRowIterator<unsigned char>& targetRow, DataRowIterator<unsigned char>& maskRow,
                                    int column, unsigned long rgb)
{
    const unsigned mask = maskRow[column];
    HDR_ENGINE_CHECK(mask != 0, "srcRow[col] != 0");
    const unsigned a = mask * 70 / 100;
    const unsigned colour[3] = {unsigned((rgb >> 16) & 255), unsigned((rgb >> 8) & 255), unsigned(rgb & 255)};
    for (int c = 0; c < 3; ++c) {
        const unsigned old = targetRow[3 * column + c];
        targetRow[3 * column + c] = static_cast<unsigned char>((old * (255 - a) + colour[c] * a) / 255);
    }
}

} // namespace HDREngine
