#include "tasks/threads/ThreadClass.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include <sched.h>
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

// A thread that enters the batch class is in it, at its own nice, and
// the thread that started it stays in the normal class.
TEST(ThreadClassTest, AThreadEntersTheBatchClassAloneAndKeepsItsNice)
{
    const int own = threadclass::currentNice();
    int policy = -1, nice = 0;
    bool ok = false;
    std::thread([&] {
        ok = threadclass::enterBatchClass();
        // Without the bit the kernel may add for a reset on fork.
        policy = ::sched_getscheduler(0) & ~SCHED_RESET_ON_FORK;
        nice = threadclass::currentNice();
    }).join();
    ASSERT_TRUE(ok);
    EXPECT_EQ(policy, SCHED_BATCH);
    EXPECT_EQ(nice, own);
    EXPECT_EQ(::sched_getscheduler(0) & ~SCHED_RESET_ON_FORK, SCHED_OTHER);
}
