// Implemented by the heal/clone regions (polygon, curve and circle clones),
// which copy pixels from a source place and so know no blend mode.
#pragma once

class ICloneRegion
{
public:
    virtual ~ICloneRegion() = default;
};
