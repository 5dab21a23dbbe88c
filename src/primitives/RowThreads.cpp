#include "primitives/RowThreads.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace Primitives {

namespace {
std::atomic<int> configuredThreads{0};
}

void setRowThreadCount(int count)
{
    configuredThreads.store(std::max(0, count));
}

int rowThreadCount()
{
    const int count = configuredThreads.load();
    if (count > 0)
        return count;
    return int(std::max(1u, std::thread::hardware_concurrency()));
}

bool forEachRowBand(int rows, std::function<void(int, int)> const& work, std::function<bool(int)> const& report)
{
    if (rows <= 0)
        return true;
    const int threads = std::min(rowThreadCount(), rows);
    // Several bands per thread even out rows of unequal cost; one band when
    // there is a single thread keeps the loop as plain as a serial one.
    const int band = threads == 1 ? (report ? 1 : rows) : std::max(1, rows / (threads * 8));
    std::atomic<int> next{0};
    std::atomic<bool> stop{false};
    std::mutex lock;
    std::condition_variable changed;
    int done = 0;
    int running = 0;
    std::exception_ptr failure;

    // Works bands until none is left or the loop stops; answers the rows
    // done by all threads after each band.
    auto take = [&](auto const& after) {
        while (!stop.load(std::memory_order_relaxed)) {
            const int first = next.fetch_add(band);
            if (first >= rows)
                return;
            const int last = std::min(rows, first + band);
            try {
                work(first, last);
            } catch (...) {
                std::lock_guard<std::mutex> guard(lock);
                if (!failure)
                    failure = std::current_exception();
                stop.store(true);
                return;
            }
            int finished;
            {
                std::lock_guard<std::mutex> guard(lock);
                finished = done += last - first;
            }
            if (!after(finished))
                stop.store(true);
        }
    };

    if (threads == 1) {
        if (report)
            take(report);
        else
            take([](int) { return true; });
    } else {
        // With progress to report, the calling thread only reports (after
        // every band of any thread) and passes on a refusal; else it works.
        const int helpers = report ? threads : threads - 1;
        std::vector<std::thread> pool;
        pool.reserve(std::size_t(helpers));
        running = helpers;
        for (int t = 0; t < helpers; ++t)
            pool.emplace_back([&] {
                take([&](int) {
                    changed.notify_one();
                    return true;
                });
                {
                    std::lock_guard<std::mutex> guard(lock);
                    --running;
                }
                changed.notify_one();
            });
        if (report) {
            std::unique_lock<std::mutex> guard(lock);
            int seen = 0;
            while (running > 0) {
                changed.wait(guard, [&] { return done != seen || running == 0; });
                const bool news = done != seen;
                seen = done;
                if (news && !failure && !stop.load()) {
                    guard.unlock();
                    if (!report(seen))
                        stop.store(true);
                    guard.lock();
                }
            }
        } else {
            take([](int) { return true; });
        }
        for (std::thread& thread : pool)
            thread.join();
    }
    if (failure)
        std::rethrow_exception(failure);
    if (stop.load())
        return false;
    // The last word, after every thread ended, lets a refusal made while the
    // last rows were worked still fail the loop.
    return !report || report(rows);
}

} // namespace Primitives
