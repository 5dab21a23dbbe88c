#include "primitives/RowThreads.h"

#include <algorithm>
#include <atomic>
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
    std::atomic<int> done{0};
    std::atomic<bool> stop{false};
    std::mutex failureLock;
    std::exception_ptr failure;
    int reported = -1;

    auto take = [&](bool reporting) {
        while (!stop.load(std::memory_order_relaxed)) {
            const int first = next.fetch_add(band);
            if (first >= rows)
                return;
            const int last = std::min(rows, first + band);
            try {
                work(first, last);
            } catch (...) {
                std::lock_guard<std::mutex> lock(failureLock);
                if (!failure)
                    failure = std::current_exception();
                stop.store(true);
                return;
            }
            const int finished = done.fetch_add(last - first) + (last - first);
            if (reporting && report) {
                reported = finished;
                if (!report(finished)) {
                    stop.store(true);
                    return;
                }
            }
        }
    };

    std::vector<std::thread> helpers;
    helpers.reserve(std::size_t(threads - 1));
    for (int t = 1; t < threads; ++t)
        helpers.emplace_back(take, false);
    take(true);
    for (std::thread& helper : helpers)
        helper.join();
    if (failure)
        std::rethrow_exception(failure);
    if (stop.load())
        return false;
    return !report || reported == rows || report(rows);
}

} // namespace Primitives
