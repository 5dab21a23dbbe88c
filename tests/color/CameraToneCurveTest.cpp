#include "color/CameraToneCurve.h"

#include "ColorTestSupport.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

TEST(CameraToneCurve, TablesPassThroughTheirPoints)
{
    struct Case {
        int type;
        int in;
        int out;
    };
    const Case cases[] = {
        {5, 687, 419}, {5, 16679, 21102}, {8, 10460, 17073}, {10, 10460, 17073},
    };
    for (const Case& c : cases) {
        CameraToneCurve::CurveLut* curve = CameraToneCurve::instance()->curve(c.type);
        ASSERT_NE(curve, nullptr) << c.type;
        EXPECT_EQ(curve->lut()[c.in], c.out) << "type " << c.type << " at " << c.in;
    }
    for (int type = 5; type <= 10; ++type) {
        const unsigned short* lut = CameraToneCurve::instance()->curve(type)->lut();
        EXPECT_EQ(lut[0], 0) << type;
        EXPECT_EQ(lut[65535], 65535) << type;
    }
    const unsigned short* t8 = CameraToneCurve::instance()->curve(8)->lut();
    const unsigned short* t10 = CameraToneCurve::instance()->curve(10)->lut();
    EXPECT_TRUE(std::equal(t8, t8 + 65536, t10));
}

TEST(CameraToneCurve, UnknownTypeAndEmptyCurve)
{
    EXPECT_EQ(CameraToneCurve::instance()->curve(3), nullptr);
    EXPECT_EQ(CameraToneCurve::instance()->curve(-1), nullptr);
    const unsigned short* zero = CameraToneCurve::instance()->curve(0)->lut();
    EXPECT_TRUE(std::all_of(zero, zero + 65536, [](unsigned short v) { return v == 0; }));
}

TEST(CameraToneCurve, ConcurrentFirstCallsBuildOneTable)
{
    // A private curve, so the first call is really the first.
    CameraToneCurve::CurveLut curve(CameraToneCurve::s_cameraCurves[1]);
    std::vector<const unsigned short*> seen(8, nullptr);
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([&, i] { seen[i] = curve.lut(); });
    for (auto& t : threads)
        t.join();
    for (const unsigned short* table : seen)
        EXPECT_EQ(table, seen[0]);
    EXPECT_EQ(seen[0][687], 419);
}

TEST(CameraToneCurve, DeviceCopyEqualsTableAndRetriesWithoutContext)
{
    CameraToneCurve::CurveLut curve(CameraToneCurve::s_cameraCurves[1]);
    CLBufferManager::install(nullptr);
    EXPECT_EQ(curve.lutCL(), nullptr);
    EXPECT_EQ(curve.lutCL(), nullptr); // nothing kept: tried again

    colortest::ContextOnly manager;
    if (!manager.context())
        GTEST_SKIP() << "no OpenCL device";
    CLBufferManager::install(&manager);
    cl_mem buffer = curve.lutCL();
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(curve.lutCL(), buffer);
    cl_command_queue queue = clCreateCommandQueue(manager.context(), manager.device, 0, nullptr);
    std::vector<unsigned short> back(65536);
    ASSERT_EQ(clEnqueueReadBuffer(queue, buffer, CL_TRUE, 0, 131072, back.data(), 0, nullptr, nullptr), CL_SUCCESS);
    EXPECT_TRUE(std::equal(back.begin(), back.end(), curve.lut()));
    clReleaseCommandQueue(queue);
    CLBufferManager::install(nullptr);
}
