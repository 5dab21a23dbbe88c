#include "RandomOutlines.h"

#include "regions/CBezierRegion.h"
#include "regions/CPolygonRegion.h"
#include "regions/CloneRegions.h"

namespace regionstest {

CShapeRegion* randomOutline(std::mt19937& random, SettingsRegion::RegionType type, int id, QSize area,
                            int maxAnchors)
{
    CShapeRegion* shape = nullptr;
    switch (type) {
    case SettingsRegion::eBezier:
        shape = new CBezierRegion;
        break;
    case SettingsRegion::ePolygonClone:
        shape = new PolygonCloneRegion;
        break;
    case SettingsRegion::eBezierClone:
        shape = new BezierCloneRegion;
        break;
    default:
        shape = new CPolygonRegion;
        break;
    }
    std::uniform_int_distribution<int> anchors(3, maxAnchors), feather(2, 200), spread(-130, 130);
    const int n = anchors(random);
    while (shape->points().size() < n)
        shape->addPoint(QPoint(spread(random), spread(random)), -1);
    shape->setPos(QPoint(std::uniform_int_distribution<int>(0, area.width())(random),
                         std::uniform_int_distribution<int>(0, area.height())(random)));
    shape->setFeatherRadius(feather(random));
    shape->setInputMode(CShapeRegion::eEditing);
    shape->regionid = id;
    shape->regionpos = id;
    if (auto* clone = dynamic_cast<ICloneRegion*>(shape))
        clone->setOffset(QPoint(std::uniform_int_distribution<int>(-area.width() / 2, area.width() / 2)(random),
                                std::uniform_int_distribution<int>(-area.height() / 2, area.height() / 2)(random)));
    else if (random() % 3 == 0)
        shape->setBlendMode(SettingsRegion::eSubtractive);
    return shape;
}

} // namespace regionstest
