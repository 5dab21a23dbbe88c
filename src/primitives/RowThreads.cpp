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
    // there is a single thread and nothing to report keeps the loop as plain
    // as a serial one.
    const int band = threads == 1 ? (report ? 1 : rows) : std::max(1, rows / (threads * 8));
    const int bands = (rows + band - 1) / band;
    auto firstOf = [&](int b) { return b * band; };
    auto lastOf = [&](int b) { return std::min(rows, (b + 1) * band); };

    if (threads == 1) {
        for (int b = 0; b < bands; ++b) {
            if (report && !report(firstOf(b)))
                return false;
            work(firstOf(b), lastOf(b));
        }
        return !report || report(rows);
    }

    std::mutex lock;
    std::condition_variable changed;
    int next = 0;                     // the next band a thread takes
    int released = report ? 0 : bands;  // bands that may be taken
    int completed = 0;
    bool stop = false;
    std::exception_ptr failure;

    // Takes released bands until all are done or the loop stops.
    auto take = [&] {
        std::unique_lock<std::mutex> guard(lock);
        for (;;) {
            changed.wait(guard, [&] { return stop || next < released || next == bands; });
            if (stop || next == bands)
                return;
            const int b = next++;
            guard.unlock();
            try {
                work(firstOf(b), lastOf(b));
            } catch (...) {
                guard.lock();
                if (!failure)
                    failure = std::current_exception();
                stop = true;
                changed.notify_all();
                return;
            }
            guard.lock();
            ++completed;
            changed.notify_all();
        }
    };

    std::vector<std::thread> pool;
    if (!report) {
        for (int t = 1; t < threads; ++t)
            pool.emplace_back(take);
        take();
    } else {
        // The calling thread reports before it releases each band, keeping
        // no more bands in hand than there are threads: the reports follow
        // the work, come in the same order for any timing, and a refusal
        // leaves the bands not yet released undone.
        for (int t = 0; t < threads; ++t)
            pool.emplace_back(take);
        for (int b = 0; b < bands; ++b) {
            {
                std::unique_lock<std::mutex> guard(lock);
                changed.wait(guard, [&] { return stop || released - completed < threads; });
                if (stop)
                    break;
            }
            const bool goOn = report(firstOf(b));
            std::lock_guard<std::mutex> guard(lock);
            if (!goOn)
                stop = true;
            else
                ++released;
            changed.notify_all();
            if (stop)
                break;
        }
    }
    for (std::thread& thread : pool)
        thread.join();
    if (failure)
        std::rethrow_exception(failure);
    if (stop)
        return false;
    // The last word, after every row is done, lets a refusal made while the
    // last rows were worked still fail the loop.
    return !report || report(rows);
}

} // namespace Primitives
