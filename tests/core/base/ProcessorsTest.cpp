#include "core/base/Processors.h"

#include <gtest/gtest.h>

#include <sched.h>

namespace {

TEST(Processors, RunnableCountIsReadFromTheLoadLine)
{
    struct Case {
        const char* line;
        int runnable;
    };
    const Case cases[] = {
        {"0.50 0.40 0.30 3/412 9876\n", 3},
        {"12.01 9.90 7.00 17/1024 5", 17},
        {"0.00 0.00 0.00 0/1 1", 0},
        // Fields apart by more than one space still count once each.
        {"1.0  2.0 3.0 4/9 1", 4},
        {"0.50 0.40 0.30", -1},
        {"0.50 0.40 0.30 x/412 9876", -1},
        {"0.50 0.40 0.30 3 9876", -1},
        {"", -1},
        {nullptr, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(processors::runnableIn(c.line), c.runnable) << (c.line ? c.line : "(null)");
}

TEST(Processors, FreeProcessorsCountTheCallersOwnAndStayWithinTheUsable)
{
    struct Case {
        int usable, runnable, free;
    };
    const Case cases[] = {
        {8, 1, 8},    // only the caller runs
        {8, 3, 6},    // two others hold a processor each
        {8, 8, 1},    // every other processor held
        {8, 40, 1},   // far more runnable than processors
        {8, 0, 8},    // a count that cannot hold the caller: not read as busy
        {8, -1, 8},   // no count
        {1, 5, 1},
        {0, 1, 1},    // never fewer than one
    };
    for (const Case& c : cases)
        EXPECT_EQ(processors::freeOf(c.usable, c.runnable), c.free) << c.usable << " usable, " << c.runnable;
}

TEST(Processors, UsableFollowsTheAffinityAndFreeStaysWithinIt)
{
    cpu_set_t set;
    CPU_ZERO(&set);
    ASSERT_EQ(sched_getaffinity(0, sizeof(set), &set), 0);
    EXPECT_EQ(processors::usable(), CPU_COUNT(&set));
    const int free = processors::freeNow();
    EXPECT_GE(free, 1);
    EXPECT_LE(free, processors::usable());
}

} // namespace
