// Implemented by the heal/clone regions (polygon, curve and circle clones),
// which copy pixels from a source place and so know no blend mode.
#pragma once

#include <QPoint>

class ICloneRegion
{
public:
    // Values are stored with the region and must not change.
    enum eCompositionMode : int {
        kClone = 0,
        kHeal = 1,
    };

    virtual ~ICloneRegion() = default;
    // Full-resolution pixels from the painted area to the copied area.
    virtual QPoint offset() const = 0;
    virtual void setOffset(QPoint offset) = 0;
    virtual eCompositionMode compositionMode() const = 0;
    virtual void setCompositionMode(eCompositionMode mode) = 0;
    // Exchanges the painted and the copied area; heal spots stay as they are.
    virtual void swapOffset() = 0;
};
