// The run queue's lock: it excludes under contention, including holders
// that sleep inside, and a thread that waits for it sleeps instead of
// taking processor time from the holder and everyone else.
#include "tasks/threads/TMResource.h"

#include <gtest/gtest.h>

#include <QtGlobal>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <random>
#include <thread>
#include <vector>

#include <time.h>

namespace {

double threadCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

} // namespace

TEST(QueueLockTest, ExcludesUnderContentionWithHoldersThatSleepSeeded)
{
    constexpr int kThreads = 8;
    constexpr int kRounds = 4000;
    TMSpinLock lock;
    int inside = 0;
    int mostInside = 0;
    quint64 total = 0; // written only under the lock
    std::atomic<quint64> expected{0};
    std::atomic<int> tried{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            std::mt19937 random(1219u + unsigned(t));
            for (int round = 0; round < kRounds; ++round) {
                const int how = int(random() % 16);
                if (how == 0) {
                    if (!lock.tryLock())
                        continue;
                    ++tried;
                } else {
                    lock.lock();
                }
                mostInside = std::max(mostInside, ++inside);
                const quint64 step = random() % 1000;
                total += step;
                expected += step;
                // Now and then a holder stays long enough for the others
                // to stop spinning and sleep on the lock.
                if (how == 1)
                    std::this_thread::sleep_for(std::chrono::microseconds(50));
                --inside;
                lock.unlock();
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(mostInside, 1);
    EXPECT_EQ(total, expected.load());
    EXPECT_GT(tried.load(), 0);
    // Free again: a try takes it at once.
    EXPECT_TRUE(lock.tryLock());
    lock.unlock();
}

TEST(QueueLockTest, AWaiterSleepsUntilTheHolderLetsGo)
{
    constexpr int kHoldMs = 400;
    TMSpinLock lock;
    lock.lock();
    std::atomic<bool> released{false};
    bool sawRelease = false;
    double waiterCpuMs = -1;
    std::thread waiter([&] {
        const double before = threadCpuMs();
        lock.lock();
        waiterCpuMs = threadCpuMs() - before;
        sawRelease = released.load();
        lock.unlock();
    });
    // The hold is what is measured, not a wait for the other thread.
    std::this_thread::sleep_for(std::chrono::milliseconds(kHoldMs));
    released = true;
    lock.unlock();
    waiter.join();
    EXPECT_TRUE(sawRelease);
    // A waiter that spun or yielded all along would have used most of the
    // hold whenever a processor was free for it.
    EXPECT_LT(waiterCpuMs, kHoldMs / 8.0);
    EXPECT_GE(waiterCpuMs, 0.0);
}
