#include "engine/kernels/PaintBrushData.h"

namespace HDREngine {

PaintBrushData::PaintBrushData(int width, int height) : BaseData<unsigned char>(nullptr, width, height, 1, false)
{
    m_pRemoveSectionMask = createMask();
    m_pAddSectionMask = createMask();
}

PaintBrushData::PaintBrushData(int width, int height, BaseData<unsigned char> const* removeMask)
    : BaseData<unsigned char>(nullptr, width, height, 1, false)
{
    HDR_ENGINE_CHECK(removeMask && removeMask->width() == width && removeMask->height() == height &&
                         removeMask->colorCount() == 1,
                     "remove mask of the record's size");
    m_pRemoveSectionMask = createMask();
    m_pRemoveSectionMask->copy(removeMask, false);
    m_pAddSectionMask = createMask();
}

PaintBrushData::~PaintBrushData()
{
    delete m_pRemoveSectionMask;
    delete m_pAddSectionMask;
}

BaseData<unsigned char>* PaintBrushData::createMask() const
{
    auto* mask = new BaseData<unsigned char>;
    mask->create(width(), height(), 1, true);
    return mask;
}

BaseData<unsigned char>* PaintBrushData::removeSectionMask() const
{
    HDR_ENGINE_CHECK(m_pRemoveSectionMask, "\"Remove section mask is NULL\" && m_pRemoveSectionMask != NULLPTR");
    return m_pRemoveSectionMask;
}

BaseData<unsigned char>* PaintBrushData::addSectionMask() const
{
    HDR_ENGINE_CHECK(m_pAddSectionMask, "\"Add section mask is NULL\" && m_pAddSectionMask != NULLPTR");
    return m_pAddSectionMask;
}

} // namespace HDREngine
