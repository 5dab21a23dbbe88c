// Tints a rectangle of an 8-bit RGB preview with a source's ghost masks: the
// in colour where the add section is set, then the out colour where the
// remove section is set, each at up to 70 % strength following the mask.
#pragma once

#include "engine/base/BaseCommand.h"
#include "engine/base/DataRowIterator.h"
#include "engine/base/HDRGeometry.h"

namespace HDREngine {

// The preview to tint from (read only, 3 channels) and the two masks.
class PaintPreviewSourceData : public BaseData<unsigned char const>
{
public:
    PaintPreviewSourceData(unsigned char const* pixels, int width, int height, BaseData<unsigned char>* removeMask,
                           BaseData<unsigned char>* addMask)
        : BaseData<unsigned char const>(pixels, width, height, 3), m_removeMask(removeMask), m_addMask(addMask)
    {
    }

    BaseData<unsigned char>* m_removeMask;
    BaseData<unsigned char>* m_addMask;
};

class PaintPreviewCommand : public BaseCommand<unsigned char const>
{
public:
    // Colours are QRgb values: alpha in the top byte, then red, green, blue.
    PaintPreviewCommand(unsigned long inColor, unsigned long outColor, HDRRect<int> const& rect,
                        BaseData<unsigned char>* target);
    ~PaintPreviewCommand() override;

    void setBaseDataIndex(int index);
    bool doImpl() override;

    static void blendData(DataRowIterator<unsigned char>& targetRow, DataRowIterator<unsigned char>& maskRow,
                          int column, unsigned long rgb);

private:
    void blendMasks(BaseData<unsigned char> const* addMask, BaseData<unsigned char> const* removeMask, int width,
                    int height);

    unsigned long m_inColor;
    unsigned long m_outColor;
    HDRRect<int> m_rect;
    BaseData<unsigned char>* m_target;
    int m_dataIndex = 0;
};

} // namespace HDREngine
