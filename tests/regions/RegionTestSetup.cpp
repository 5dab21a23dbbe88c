#include "RegionTestSetup.h"

#include "RegionTestSupport.h"
#include "SettingsTestSupport.h"

#include "regions/RegionKinds.h"

#include <mutex>

namespace regionstest {

void ensureRegionKinds()
{
    static std::once_flag once;
    std::call_once(once, [] {
        settingstest::ensureEnvironment();
        RegionKinds::instance().add(SettingsRegion::ePolygon,
                                    [] { return new filtertest::FakeShape(QList<QPoint>(), QPoint(), 2); });
        RegionKinds::install();
    });
}

} // namespace regionstest
