// Implemented by the outline shapes (polygon, curve, brush and their clone
// variants), which cache their rendered masks. A layer asks them to forget
// the caches when its geometry changes.
#pragma once

class IOutlineRegion
{
public:
    virtual ~IOutlineRegion() = default;
    // Forgets the cached masks so that they are rendered again.
    virtual void resetCacheID() = 0;
};
