// Row loops spread over threads: every row once, progress on the calling
// thread only and rising, refusals and exceptions end the loop.
#include "primitives/RowThreads.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <future>
#include <mutex>
#include <random>
#include <stdexcept>
#include <thread>
#include <utility>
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

namespace {

// The bands one loop hands out, sorted, and a value per row that a row loop
// of the engines might make (each row's from its index only).
struct BandRun
{
    std::vector<std::pair<int, int>> bands;
    std::vector<unsigned> rowValues;
};

BandRun bandRun(int rows, int threads)
{
    Primitives::setRowThreadCount(threads);
    BandRun run;
    run.rowValues.assign(std::size_t(rows), 0);
    std::mutex lock;
    Primitives::forEachRowBand(rows, [&](int first, int last) {
        for (int y = first; y < last; ++y) {
            unsigned v = unsigned(y) * 2654435761u;
            for (int k = 0; k < 50; ++k)
                v = v * 1664525u + 1013904223u;
            run.rowValues[std::size_t(y)] = v;
        }
        std::lock_guard<std::mutex> guard(lock);
        run.bands.emplace_back(first, last);
    });
    Primitives::setRowThreadCount(0);
    std::sort(run.bands.begin(), run.bands.end());
    return run;
}

// Runs `body` on a thread of its own and fails instead of hanging when it
// does not end in time.
template <class Body>
void endsInTime(Body body, const char* what)
{
    auto done = std::async(std::launch::async, body);
    if (done.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
        ADD_FAILURE() << what << " did not end: a deadlock";
        std::_Exit(1);  // the stuck threads cannot be joined
    }
    done.get();
}

} // namespace

// The shared pool changes nothing a loop gives: for any thread count the
// same count always cuts the same bands, they cover the rows once in order,
// and what the rows make is the same bits as on one thread.
TEST(RowThreads, PoolGivesTheSameBandsAndResultsForAnyCount)
{
    std::mt19937 random(69);
    for (int round = 0; round < 40; ++round) {
        const int rows = std::uniform_int_distribution<int>(1, 2000)(random);
        const BandRun serial = bandRun(rows, 1);
        for (int threads : {2, 3, 5, 8, 13, 32}) {
            SCOPED_TRACE(testing::Message() << rows << " rows on " << threads << " threads");
            const BandRun first = bandRun(rows, threads), again = bandRun(rows, threads);
            EXPECT_EQ(first.bands, again.bands);
            EXPECT_EQ(first.rowValues, serial.rowValues);
            ASSERT_FALSE(first.bands.empty());
            EXPECT_EQ(first.bands.front().first, 0);
            EXPECT_EQ(first.bands.back().second, rows);
            for (std::size_t i = 1; i < first.bands.size(); ++i)
                EXPECT_EQ(first.bands[i - 1].second, first.bands[i].first);
        }
    }
}

// Loops inside bands of other loops, and loops from several threads at once
// with random thread counts, progress reports and refusals: each ends, on
// time, with every row of every loop that was not refused worked once.
TEST(RowThreads, NestedAndConcurrentLoopsEnd)
{
    endsInTime(
        [] {
            std::mt19937 seeds(7);
            std::vector<std::thread> callers;
            std::atomic<int> wrong{0};
            for (int c = 0; c < 6; ++c) {
                const unsigned seed = seeds();
                callers.emplace_back([seed, &wrong] {
                    std::mt19937 random(seed);
                    for (int round = 0; round < 30; ++round) {
                        const int rows = std::uniform_int_distribution<int>(1, 120)(random);
                        const int inner = std::uniform_int_distribution<int>(0, 40)(random);
                        const bool reports = random() % 2 == 0;
                        std::vector<std::atomic<int>> visits(std::size_t(rows) * std::size_t(inner + 1));
                        auto work = [&](int first, int last) {
                            for (int y = first; y < last; ++y) {
                                ++visits[std::size_t(y) * std::size_t(inner + 1)];
                                if (inner > 0)
                                    Primitives::forEachRowBand(inner, [&](int f, int l) {
                                        for (int x = f; x < l; ++x)
                                            ++visits[std::size_t(y) * std::size_t(inner + 1) + std::size_t(x) + 1];
                                    });
                            }
                        };
                        const bool answer = reports ? Primitives::forEachRowBand(rows, work, [](int) { return true; })
                                                    : Primitives::forEachRowBand(rows, work);
                        if (!answer)
                            ++wrong;
                        for (auto const& v : visits)
                            if (v.load() != 1)
                                ++wrong;
                    }
                });
            }
            // Thread counts change under the running loops: bands differ,
            // coverage must not.
            std::mt19937 counts(11);
            for (int i = 0; i < 50; ++i) {
                Primitives::setRowThreadCount(std::uniform_int_distribution<int>(0, 12)(counts));
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
            for (std::thread& caller : callers)
                caller.join();
            Primitives::setRowThreadCount(0);
            EXPECT_EQ(wrong.load(), 0);
        },
        "nested and concurrent row loops");
}

// A failing report ends the loop like a failing row: the exception arrives
// on the calling thread once the started bands are done.
TEST(RowThreads, AThrowingReportEndsTheLoop)
{
    Primitives::setRowThreadCount(4);
    std::atomic<int> running{0}, maxRunning{0};
    bool threw = false;
    try {
        Primitives::forEachRowBand(
            400,
            [&](int, int) {
                const int now = ++running;
                int seen = maxRunning.load();
                while (now > seen && !maxRunning.compare_exchange_weak(seen, now)) {
                }
                std::this_thread::sleep_for(std::chrono::microseconds(100));
                --running;
            },
            [](int done) {
                if (done >= 200)
                    throw std::runtime_error("report failed");
                return true;
            });
    } catch (std::runtime_error const&) {
        threw = true;
    }
    Primitives::setRowThreadCount(0);
    EXPECT_TRUE(threw);
    EXPECT_EQ(running.load(), 0);
    EXPECT_LE(maxRunning.load(), 4);
}
