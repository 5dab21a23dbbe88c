// Two pieces of a load run at once: on the side thread when it is free, on
// the calling thread otherwise; errors of either reach the caller.
#include "library/base/ReadBeside.h"

#include "TaskTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

TEST(ReadBeside, BothPiecesRunAtTheSameTime)
{
    const std::thread::id caller = std::this_thread::get_id();
    std::thread::id sideThread;
    std::atomic<bool> sideStarted{false};
    bool sawSide = false;
    // The calling piece only ends once the side piece has begun: that
    // happens only when the two run at once.
    const bool beside = ReadBeside::run(
        [&] {
            sideThread = std::this_thread::get_id();
            sideStarted = true;
        },
        [&] { sawSide = tasktest::waitUntil([&] { return sideStarted.load(); }); });
    EXPECT_TRUE(beside);
    EXPECT_TRUE(sawSide);
    EXPECT_NE(sideThread, caller);
}

TEST(ReadBeside, WithoutTheSideThreadBothRunHereInOrder)
{
    const std::thread::id caller = std::this_thread::get_id();
    std::vector<std::string> order;
    std::thread::id sideThread;
    EXPECT_FALSE(ReadBeside::run(
        [&] {
            sideThread = std::this_thread::get_id();
            order.push_back("side");
        },
        [&] { order.push_back("here"); }, false));
    EXPECT_EQ(sideThread, caller);
    EXPECT_EQ(order, (std::vector<std::string>{"side", "here"}));
}

// A caller that finds the side thread working for another runs both pieces
// itself; the first caller still gets its side piece done on the side.
TEST(ReadBeside, ABusySideThreadLeavesTheWorkHere)
{
    std::atomic<bool> firstSideRunning{false};
    std::atomic<bool> release{false};
    bool firstBeside = false;
    std::thread first([&] {
        firstBeside = ReadBeside::run(
            [&] {
                firstSideRunning = true;
                tasktest::waitUntil([&] { return release.load(); });
            },
            [&] { tasktest::waitUntil([&] { return firstSideRunning.load(); }); });
    });
    ASSERT_TRUE(tasktest::waitUntil([&] { return firstSideRunning.load(); }));
    const std::thread::id caller = std::this_thread::get_id();
    std::thread::id sideThread;
    int ran = 0;
    EXPECT_FALSE(ReadBeside::run(
        [&] {
            sideThread = std::this_thread::get_id();
            ++ran;
        },
        [&] { ++ran; }));
    EXPECT_EQ(ran, 2);
    EXPECT_EQ(sideThread, caller);
    release = true;
    first.join();
    EXPECT_TRUE(firstBeside);
    // Free again afterwards.
    std::atomic<bool> started{false};
    EXPECT_TRUE(ReadBeside::run([&] { started = true; },
                                [&] { tasktest::waitUntil([&] { return started.load(); }); }));
}

TEST(ReadBeside, ErrorsReachTheCallerOnceBothAreDone)
{
    for (const bool beside : {true, false}) {
        SCOPED_TRACE(beside);
        bool hereRan = false;
        try {
            ReadBeside::run([] { throw std::runtime_error("side"); }, [&] { hereRan = true; }, beside);
            ADD_FAILURE() << "no error";
        } catch (const std::runtime_error& error) {
            EXPECT_STREQ(error.what(), "side");
        }
        EXPECT_TRUE(hereRan);

        std::atomic<bool> sideDone{false};
        try {
            ReadBeside::run(
                [&] {
                    sideDone = true;
                    throw std::runtime_error("side");
                },
                [] { throw std::runtime_error("here"); }, beside);
            ADD_FAILURE() << "no error";
        } catch (const std::runtime_error& error) {
            EXPECT_STREQ(error.what(), "here");
        }
        EXPECT_TRUE(sideDone.load());
    }
    // The side thread still works after errors.
    std::atomic<bool> started{false};
    EXPECT_TRUE(ReadBeside::run([&] { started = true; },
                                [&] { tasktest::waitUntil([&] { return started.load(); }); }));
}

} // namespace
