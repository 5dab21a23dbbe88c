#include "tasks/threads/ThreadClass.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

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
