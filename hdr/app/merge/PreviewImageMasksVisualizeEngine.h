// Shows a source's ghost masks on a preview: a rectangle of the target is
// tinted with the in colour where the add section is set and the out colour
// where the remove section is set.
#pragma once

#include "app/images/HDRPreviewImage.h"
#include "app/images/PreviewBrushData.h"

#include <QColor>
#include <QRect>

class PreviewImageMasksVisualizeEngine
{
public:
    virtual ~PreviewImageMasksVisualizeEngine();

    // Throws InvalidArgumentException "null preview image" for a null target
    // and HDRException "apply brush failed" when the tint cannot be made.
    // The rectangle must lie inside the images and the masks.
    virtual void applyBrush(HDRPreviewImage const& source, HDRPreviewImage& target, PreviewBrushData const& brush,
                            QColor const& inColor, QColor const& outColor, QRect const& rect);
};
