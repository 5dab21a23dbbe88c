#include "TaskTestSupport.h"

#include "tasks/AssetHub.h"
#include "tasks/ResourceManager.h"

#include <gtest/gtest.h>

namespace tasktest {

AnonAllocator* plainAllocator()
{
    static AnonAllocator* allocator = new AnonAllocator(nullptr, 1000000, true, QStringLiteral("Test"));
    return allocator;
}

namespace {
// The resources and the hub exist once per process, made on the GUI thread
// as late initialisation does.
class TasksEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        // The cpu worker count is pinned (4 unless the run chooses another).
        if (!qEnvironmentVariableIsSet("CORES"))
            qputenv("CORES", "4");
        static ResourceManager resources;
        AssetHub::instance();
    }
};

const auto* const s_environment = ::testing::AddGlobalTestEnvironment(new TasksEnvironment);
} // namespace

} // namespace tasktest
