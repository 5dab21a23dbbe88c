// Splits independent work of the alignment (rows of a warp, candidate angles)
// over a few threads. Every item is computed exactly as it would be alone,
// so results are the same for any thread count.
#pragma once

#include <algorithm>
#include <atomic>
#include <exception>
#include <thread>
#include <vector>

namespace HDREngine {

namespace AlignThreads {

// The number of threads used (at least 1); 0 restores the default (the
// processors, at most 8).
void setCount(int count);
int count();

// Calls f(i) for every i in [0, n), spread over the threads (at most
// `limit` when given, for work that needs much memory per thread); the first
// exception thrown by any call is rethrown here after all have ended.
template <typename F>
void forEach(int n, F const& f, int limit = 0)
{
    const int threads = std::min(limit > 0 ? std::min(count(), limit) : count(), n);
    if (threads <= 1) {
        for (int i = 0; i < n; ++i)
            f(i);
        return;
    }
    std::atomic<int> next{0};
    std::exception_ptr failure;
    std::atomic<bool> failed{false};
    auto work = [&] {
        for (int i = next++; i < n && !failed; i = next++) {
            try {
                f(i);
            } catch (...) {
                if (!failed.exchange(true))
                    failure = std::current_exception();
            }
        }
    };
    std::vector<std::thread> pool;
    for (int t = 1; t < threads; ++t)
        pool.emplace_back(work);
    work();
    for (std::thread& t : pool)
        t.join();
    if (failure)
        std::rethrow_exception(failure);
}

// forEach over blocks of rows: f(first, last) for consecutive ranges.
template <typename F>
void forRows(int rows, F const& f)
{
    const int block = 16;
    forEach((rows + block - 1) / block, [&](int b) { f(b * block, std::min(rows, (b + 1) * block)); });
}

} // namespace AlignThreads

} // namespace HDREngine
