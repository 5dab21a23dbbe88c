// Registers ZandrelHDR's event and meta types once, as the program does at start-up.
#include "app/HDRTypes.h"

#include <gtest/gtest.h>

namespace {
class HDRTypesEnvironment : public ::testing::Environment
{
public:
    void SetUp() override { registerHDRTypes(); }
};

const ::testing::Environment* const environment = ::testing::AddGlobalTestEnvironment(new HDRTypesEnvironment);
} // namespace
