#include "tasks/threads/ThreadClass.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

// A thread that enters the background runs nicer than the process by the
// set step, once, and the thread that started it keeps its own nice.
TEST(ThreadClassTest, ABackgroundThreadIsNicerThanTheProcessAndStaysSo)
{
    const int process = threadclass::processNice();
    const int own = threadclass::currentNice();
    int entered = 0;
    int again = 0;
    bool ok = false;
    bool okAgain = false;
    std::thread([&] {
        ok = threadclass::enterBackground();
        entered = threadclass::currentNice();
        okAgain = threadclass::enterBackground();
        again = threadclass::currentNice();
    }).join();
    ASSERT_TRUE(ok);
    EXPECT_TRUE(okAgain);
    EXPECT_EQ(entered, std::min(process + threadclass::kBackgroundNice, 19));
    EXPECT_EQ(again, entered) << "a second entry changes nothing";
    EXPECT_EQ(threadclass::currentNice(), own);
}

// The GUI thread's longer slice is its own: the threads it starts later get
// the kernel's default, as if it had never asked, and its nice is kept.
TEST(ThreadClassTest, AFrameSliceStaysWithTheThreadThatTookIt)
{
    long long before = 0, after = 0, child = 0;
    int niceBefore = 0, niceAfter = 0, childNice = 0;
    bool ok = false;
    std::thread([&] {
        before = threadclass::currentSliceNs();
        niceBefore = threadclass::currentNice();
        ok = threadclass::takeFrameSlice();
        after = threadclass::currentSliceNs();
        niceAfter = threadclass::currentNice();
        std::thread([&] {
            child = threadclass::currentSliceNs();
            childNice = threadclass::currentNice();
        }).join();
    }).join();
    if (before == 0)
        GTEST_SKIP() << "the kernel reports no slice";
    ASSERT_TRUE(ok);
    EXPECT_EQ(after, threadclass::kFrameSliceNs);
    // The test environment's resource manager gave the main thread the
    // frame slice before this test's threads were started.
    EXPECT_NE(before, threadclass::kFrameSliceNs) << "a thread started by a frame-slice thread inherited it";
    EXPECT_EQ(child, before) << "a thread started after the call inherited the slice";
    EXPECT_EQ(niceAfter, niceBefore);
    EXPECT_EQ(childNice, niceBefore);
}

// A thread with a negative nice keeps its default slice: its threads would
// lose that nice with the reset that keeps the slice from them.
TEST(ThreadClassTest, AThreadWithANegativeNiceTakesNoFrameSlice)
{
    bool raised = false, ok = true;
    long long before = 0, after = 0;
    std::thread([&] {
        const id_t tid = id_t(::syscall(SYS_gettid));
        raised = ::setpriority(PRIO_PROCESS, tid, -1) == 0;
        if (!raised)
            return;
        before = threadclass::currentSliceNs();
        ok = threadclass::takeFrameSlice();
        after = threadclass::currentSliceNs();
    }).join();
    if (!raised)
        GTEST_SKIP() << "no permission for a negative nice";
    EXPECT_FALSE(ok);
    EXPECT_EQ(after, before);
}
