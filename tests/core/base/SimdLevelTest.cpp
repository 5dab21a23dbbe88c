#include "core/base/SimdLevel.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

// Restores ZANDREL_SIMD as the run had it.
class SimdEnvironment
{
public:
    SimdEnvironment()
    {
        const char* value = std::getenv("ZANDREL_SIMD");
        m_had = value != nullptr;
        if (m_had)
            m_value = value;
    }
    ~SimdEnvironment()
    {
        if (m_had)
            setenv("ZANDREL_SIMD", m_value.c_str(), 1);
        else
            unsetenv("ZANDREL_SIMD");
    }

private:
    bool m_had = false;
    std::string m_value;
};

} // namespace

TEST(SimdLevel, TheEnvironmentNamesACapAndAnythingElseLeavesTheProcessorsLevel)
{
    SimdEnvironment keep;
    const struct {
        const char* value;
        simd::Level cap;
    } cases[] = {
        {"sse2", simd::Level::Sse2},         {"ssse3", simd::Level::Ssse3},
        {"sse4.1", simd::Level::Sse41},      {"avx2", simd::Level::Avx2},
        {"avx512", simd::Level::Avx512Vbmi}, {"AVX2", simd::Level::Avx512Vbmi},
        {"", simd::Level::Avx512Vbmi},       {"sse", simd::Level::Avx512Vbmi},
    };
    for (const auto& c : cases) {
        setenv("ZANDREL_SIMD", c.value, 1);
        EXPECT_EQ(int(simd::environmentCap()), int(c.cap)) << '"' << c.value << '"';
    }
    unsetenv("ZANDREL_SIMD");
    EXPECT_EQ(int(simd::environmentCap()), int(simd::Level::Avx512Vbmi));
}

TEST(SimdLevel, ACapLowersTheLevelForItsScopeAndNeverRaisesItAboveTheProcessor)
{
    const simd::Level offered = simd::processorLevel();
    {
        simd::ScopedCap everything(simd::Level::Avx512Vbmi);
        EXPECT_EQ(int(simd::level()), int(offered));
        EXPECT_TRUE(simd::has(simd::Level::Sse2));
        EXPECT_EQ(simd::has(simd::Level::Avx2), int(offered) >= int(simd::Level::Avx2));
        {
            simd::ScopedCap narrow(simd::Level::Sse2);
            EXPECT_EQ(int(simd::level()), int(simd::Level::Sse2));
            EXPECT_FALSE(simd::has(simd::Level::Ssse3));
        }
        EXPECT_EQ(int(simd::level()), int(offered));
    }
}
