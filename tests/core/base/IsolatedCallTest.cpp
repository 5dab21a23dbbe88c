// Calls run in a child process: what each way of ending looks like to the
// caller, and that the caller lives on whatever the call did.
#include "core/base/IsolatedCall.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <csignal>
#include <functional>
#include <stdexcept>
#include <thread>

namespace {

volatile int* isolatedNowhere = nullptr;

} // namespace

TEST(IsolatedCall, EachWayOfEndingIsToldApart)
{
#if defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the thread sanitizer's builds run the call in place";
#endif
    struct Case
    {
        const char* name;
        std::function<int()> call;
        isolated::Outcome outcome;
        int value;
        int signal;
    };
    const Case cases[] = {
        {"returns", [] { return 7; }, isolated::Outcome::Returned, 7, 0},
        {"returns past a byte", [] { return 256 + 3; }, isolated::Outcome::Returned, 3, 0},
        {"throws", []() -> int { throw std::runtime_error("thrown"); }, isolated::Outcome::Returned, 255, 0},
        {"writes through a null pointer", [] { return *isolatedNowhere = 1; }, isolated::Outcome::Crashed, -1, SIGSEGV},
        {"aborts", []() -> int { std::abort(); }, isolated::Outcome::Crashed, -1, SIGABRT},
        {"exits without a value", []() -> int { _Exit(0); }, isolated::Outcome::Crashed, -1, 0},
        {"never returns",
         [] {
             for (;;)
                 std::this_thread::sleep_for(std::chrono::milliseconds(10));
             return 0;
         },
         isolated::Outcome::TimedOut, -1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto start = std::chrono::steady_clock::now();
        const isolated::Result result = isolated::run(c.call, 300);
        const auto took = std::chrono::steady_clock::now() - start;
        EXPECT_EQ(result.outcome, c.outcome);
        EXPECT_EQ(result.value, c.value);
        EXPECT_EQ(result.signal, c.signal);
        EXPECT_LT(took, std::chrono::seconds(5));
    }
}

// The child works on its own copy of the caller's memory, and a thread the
// caller runs meanwhile keeps running.
TEST(IsolatedCall, TheCallerKeepsItsMemoryAndThreads)
{
#if defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the thread sanitizer's builds run the call in place";
#endif
    int shared = 1;
    std::atomic<bool> stop{false};
    std::atomic<int> beats{0};
    std::thread beating([&] {
        while (!stop) {
            ++beats;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    const isolated::Result result = isolated::run(
        [&shared, &beats] {
            shared = 2;
            // Only the calling thread is in the child.
            const int before = beats;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            return beats == before ? shared : 0;
        },
        5000);
    const int seen = beats;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    stop = true;
    beating.join();
    EXPECT_EQ(result.outcome, isolated::Outcome::Returned);
    EXPECT_EQ(result.value, 2);
    EXPECT_EQ(shared, 1);
    EXPECT_GT(beats.load(), seen);
}
