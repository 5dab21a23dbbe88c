// A live version with one adjustment layer holding a stand-in shape and its
// region item in the rig's offscreen view.
#pragma once

#include "RegionViewRig.h"

class CShapeRegion;
class CShapeRegionItem;

namespace regionstest {

class RegionItemRig : public RegionViewRig
{
public:
    // The live shape of the version's settings.
    CShapeRegion* live() const;

protected:
    static constexpr int kLayer = 1;
    static constexpr int kRegion = 3;

    void SetUp() override;
    // The shape the layer arrives with (a stand-in by default); the rig
    // sets its ids.
    virtual CShapeRegion* makeShape();

    // A new item for the live shape under the surface.
    void makeItem();

public:
    CShapeRegionItem* m_item = nullptr;
};

} // namespace regionstest
