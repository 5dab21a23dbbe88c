#include "RegionTestSetup.h"

#include "SettingsTestSupport.h"

#include "regions/RegionKinds.h"

#include <mutex>

namespace regionstest {

void ensureRegionKinds()
{
    static std::once_flag once;
    std::call_once(once, [] {
        settingstest::ensureEnvironment();
        RegionKinds::install();
    });
}

} // namespace regionstest
