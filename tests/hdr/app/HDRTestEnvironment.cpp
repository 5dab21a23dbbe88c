// Registers ZandrelHDR's event and meta types and its resources once, as the
// program does at start-up.
#include "app/HDRApplication.h"
#include "app/HDRTypes.h"

#include <gtest/gtest.h>

namespace {
class HDRTypesEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        registerHDRTypes();
        initHDRResources();
    }
};

const ::testing::Environment* const environment = ::testing::AddGlobalTestEnvironment(new HDRTypesEnvironment);
} // namespace
