// One lock per path: holders of one path take turns, other paths never
// wait for them, and nothing stays behind once nobody holds a path.

#include "core/base/PathLock.h"

#include <gtest/gtest.h>

#include <QString>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <thread>
#include <vector>

namespace {

TEST(PathLockTest, HoldersOfOnePathTakeTurnsAndOtherPathsGoOn)
{
    std::atomic<int> inside{0};
    std::atomic<int> most{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 200; ++i) {
                const PathLock lock(QStringLiteral("/tmp/one.xmp"));
                const int now = inside.fetch_add(1) + 1;
                int seen = most.load();
                while (now > seen && !most.compare_exchange_weak(seen, now)) {
                }
                inside.fetch_sub(1);
            }
        });
    }
    // A held path does not stop another one.
    auto held = std::make_unique<PathLock>(QStringLiteral("/tmp/held.xmp"));
    auto other = std::async(std::launch::async, [] { const PathLock lock(QStringLiteral("/tmp/other.xmp")); });
    EXPECT_EQ(other.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    auto same = std::async(std::launch::async, [] { const PathLock lock(QStringLiteral("/tmp/held.xmp")); });
    EXPECT_EQ(same.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout);
    held.reset();
    EXPECT_EQ(same.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(most.load(), 1);
    EXPECT_EQ(PathLock::liveCount(), 0);
}

} // namespace
