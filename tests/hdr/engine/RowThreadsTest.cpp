// Row loops spread over threads: every row once, progress on the calling
// thread only and rising, refusals and exceptions end the loop.
#include "primitives/RowThreads.h"

#include <gtest/gtest.h>

#include <atomic>
#include <random>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

struct Outcome
{
    bool answer = false;
    bool threw = false;
    std::vector<int> visits;
    std::vector<int> reports;
    bool reportsOnCaller = true;
};

// rows, threads; refuse the first report at or above refuseAt (-1: never);
// throw in row throwAt (-1: never).
Outcome runLoop(int rows, int threads, int refuseAt, int throwAt)
{
    Primitives::setRowThreadCount(threads);
    Outcome o;
    std::vector<std::atomic<int>> visits(std::size_t(std::max(rows, 0)));
    const auto caller = std::this_thread::get_id();
    auto work = [&](int first, int last) {
        for (int y = first; y < last; ++y) {
            if (y == throwAt)
                throw std::runtime_error("row failed");
            ++visits[std::size_t(y)];
        }
    };
    auto report = [&](int done) {
        o.reportsOnCaller = o.reportsOnCaller && std::this_thread::get_id() == caller;
        o.reports.push_back(done);
        return refuseAt < 0 || done < refuseAt;
    };
    try {
        o.answer = Primitives::forEachRowBand(rows, work, report);
    } catch (std::runtime_error const&) {
        o.threw = true;
    }
    for (auto const& v : visits)
        o.visits.push_back(v.load());
    Primitives::setRowThreadCount(0);
    return o;
}

} // namespace

TEST(RowThreads, EveryRowOnceAndProgressOnTheCallingThread)
{
    struct Case
    {
        int rows, threads;
    };
    for (Case c : {Case{0, 4}, Case{1, 4}, Case{3, 8}, Case{7, 1}, Case{64, 4}, Case{513, 7}}) {
        const Outcome o = runLoop(c.rows, c.threads, -1, -1);
        SCOPED_TRACE(testing::Message() << c.rows << " rows on " << c.threads << " threads");
        EXPECT_TRUE(o.answer);
        EXPECT_FALSE(o.threw);
        EXPECT_EQ(o.visits, std::vector<int>(std::size_t(c.rows), 1));
        EXPECT_TRUE(o.reportsOnCaller);
        if (c.rows > 0) {
            ASSERT_FALSE(o.reports.empty());
            EXPECT_EQ(o.reports.back(), c.rows);
        } else {
            EXPECT_TRUE(o.reports.empty());
        }
    }
    // Without progress the loop still covers every row.
    Primitives::setRowThreadCount(3);
    std::vector<std::atomic<int>> visits(100);
    EXPECT_TRUE(Primitives::forEachRowBand(100, [&](int first, int last) {
        for (int y = first; y < last; ++y)
            ++visits[std::size_t(y)];
    }));
    for (auto const& v : visits)
        EXPECT_EQ(v.load(), 1);
    Primitives::setRowThreadCount(0);
}

// Random sizes, thread counts, refusals and failing rows: no row is worked
// twice, progress rises, a refusal answers false and leaves the later rows
// alone, a failing row's
// exception arrives on the calling thread, and a loop left alone covers
// every row.
TEST(RowThreads, RandomLoopsKeepTheirPromises)
{
    std::mt19937 random(46);
    for (int round = 0; round < 200; ++round) {
        const int rows = std::uniform_int_distribution<int>(0, 300)(random);
        const int threads = std::uniform_int_distribution<int>(1, 9)(random);
        const int pick = std::uniform_int_distribution<int>(0, 2)(random);
        const int refuseAt = pick == 1 && rows > 0 ? std::uniform_int_distribution<int>(1, rows)(random) : -1;
        const int throwAt = pick == 2 && rows > 0 ? std::uniform_int_distribution<int>(0, rows - 1)(random) : -1;
        const Outcome o = runLoop(rows, threads, refuseAt, throwAt);
        SCOPED_TRACE(testing::Message() << "round " << round << ": " << rows << " rows, " << threads
                                        << " threads, refuse at " << refuseAt << ", throw at " << throwAt);
        EXPECT_TRUE(o.reportsOnCaller);
        for (std::size_t i = 1; i < o.reports.size(); ++i)
            EXPECT_LT(o.reports[i - 1], o.reports[i]);
        for (int v : o.visits)
            EXPECT_LE(v, 1);
        EXPECT_EQ(o.threw, throwAt >= 0);
        if (throwAt >= 0) {
            EXPECT_EQ(o.visits[std::size_t(throwAt)], 0);
        } else if (refuseAt >= 0) {
            EXPECT_FALSE(o.answer);
            ASSERT_FALSE(o.reports.empty());
            EXPECT_GE(o.reports.back(), refuseAt);
            // Rows from the refused band on never start.
            for (int y = o.reports.back(); y < rows; ++y)
                EXPECT_EQ(o.visits[std::size_t(y)], 0) << "row " << y;
        } else {
            EXPECT_TRUE(o.answer);
            EXPECT_EQ(o.visits, std::vector<int>(std::size_t(rows), 1));
        }
    }
}
