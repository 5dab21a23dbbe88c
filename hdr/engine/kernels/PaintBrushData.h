// The ghost masks of one source: where it was brushed in (add section) and
// where it is to be left out (remove section). One channel, the source's
// size, 0 untouched … 255 fully set. The base part only describes the size;
// the two masks are owned and always exist.
#pragma once

#include "engine/base/BaseData.h"

namespace HDREngine {

class PaintBrushData : public BaseData<unsigned char>
{
public:
    PaintBrushData(int width, int height);
    // The remove section starts as a deep copy of `removeMask` (which stays
    // the caller's); the add section starts empty.
    PaintBrushData(int width, int height, BaseData<unsigned char> const* removeMask);
    ~PaintBrushData() override;

    BaseData<unsigned char>* removeSectionMask() const;
    BaseData<unsigned char>* addSectionMask() const;

private:
    BaseData<unsigned char>* createMask() const;

    BaseData<unsigned char>* m_pRemoveSectionMask = nullptr;
    BaseData<unsigned char>* m_pAddSectionMask = nullptr;
};

// One source of the automatic detection: a borrowed 3-channel working image
// and the owned remove-section mask the detection fills (0 or 255).
template <typename T>
class AutoBrushData : public BaseData<T>
{
public:
    AutoBrushData(T* pixels, int width, int height, int colorCount)
        : BaseData<T>(pixels, width, height, colorCount, false), m_pRemoveSectionMask(new BaseData<unsigned char>)
    {
        m_pRemoveSectionMask->create(width, height, 1, true);
    }
    ~AutoBrushData() override { delete m_pRemoveSectionMask; }

    BaseData<unsigned char>* removeSectionMask() const { return m_pRemoveSectionMask; }

private:
    BaseData<unsigned char>* m_pRemoveSectionMask;
};

} // namespace HDREngine
