#include "RegionItemRig.h"

#include "RegionTestSetup.h"
#include "RegionTestSupport.h"

#include "settings/CShapeRegion.h"
#include "ui/regions/CShapeRegionItem.h"
#include "ui/regions/RegionItemKinds.h"

#include <gtest/gtest.h>

namespace regionstest {

void RegionItemRig::SetUp()
{
    RegionViewRig::SetUp();
    ensureRegionKinds();
    // The shapes' items come from the makers the widget side installs.
    RegionItemKinds::install();
    CShapeRegion* shape = makeShape();
    shape->regionid = kRegion;
    shape->regionpos = 0;
    addLayerWith(shape, kLayer, 1);
    ASSERT_NE(live(), nullptr);
    makeItem();
}

CShapeRegion* RegionItemRig::makeShape()
{
    return new filtertest::FakeShape({{40, 40}, {200, 40}, {200, 160}, {40, 160}}, QPoint(20, 30), 6);
}

CShapeRegion* RegionItemRig::live() const
{
    return dynamic_cast<CShapeRegion*>(liveRegion(kLayer, kRegion));
}

void RegionItemRig::makeItem()
{
    delete m_item;
    m_item = static_cast<CShapeRegionItem*>(
        live()->createGraphicsItem(m_version, m_version->settingsAsset(), kLayer, 1, kRegion, &m_scene, m_surface));
}

} // namespace regionstest
