#include "primitives/RowThreads.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

#include <sched.h>

namespace Primitives {

namespace {

std::atomic<int> configuredThreads{0};

// Processors this process may run on: a process pinned to a few CPUs (a
// container, taskset) gains nothing from more threads than those.
int affinityProcessors()
{
    static const int count = [] {
        cpu_set_t set;
        CPU_ZERO(&set);
        if (sched_getaffinity(0, sizeof(set), &set) == 0 && CPU_COUNT(&set) > 0)
            return CPU_COUNT(&set);
        return int(std::max(1u, std::thread::hardware_concurrency()));
    }();
    return count;
}

// One row loop in flight: its bands, who took which, and the helpers of the
// pool inside it. Lives on the calling thread's stack; the caller leaves
// only once every helper that joined has left.
struct RowLoop
{
    std::function<void(int, int)> const* work = nullptr;
    int rows = 0;
    int band = 1;
    int bands = 0;

    std::mutex lock;
    std::condition_variable changed;
    int next = 0;       // the next band a thread takes
    int released = 0;   // bands that may be taken
    int completed = 0;
    bool stop = false;
    std::exception_ptr failure;
    // Helpers of the pool still to join, and those inside.
    int wanted = 0;
    int inside = 0;

    int firstOf(int b) const { return b * band; }
    int lastOf(int b) const { return std::min(rows, (b + 1) * band); }

    // Runs one released band; false when none is left to take (or the loop
    // stopped). Called and returns with the lock held.
    bool runOne(std::unique_lock<std::mutex>& guard)
    {
        if (stop || next >= released)
            return false;
        const int b = next++;
        guard.unlock();
        try {
            (*work)(firstOf(b), lastOf(b));
        } catch (...) {
            guard.lock();
            if (!failure)
                failure = std::current_exception();
            stop = true;
            ++completed;
            changed.notify_all();
            return false;
        }
        guard.lock();
        ++completed;
        changed.notify_all();
        return true;
    }

    // A helper's share: released bands until all are done or the loop
    // stops, waiting while the caller holds bands back.
    void helpOut()
    {
        std::unique_lock<std::mutex> guard(lock);
        for (;;) {
            changed.wait(guard, [&] { return stop || next < released || next == bands; });
            if (!runOne(guard))
                break;
        }
        --inside;
        changed.notify_all();
    }
};

// The threads every row loop of the process shares, made once, one fewer
// than the processors the process may use (the calling thread is the
// other). They sleep on a condition while no loop wants them, so an idle
// pool costs nothing, and a loaded machine is never asked to start threads
// per call. A loop whose helpers are all busy (several loops at once, or a
// loop inside a band of another) is worked by its caller alone: no call
// ever waits for a helper to come free.
class RowPool
{
public:
    static RowPool& instance()
    {
        // Never destroyed: a loop may still run while the program exits.
        static RowPool* const pool = new RowPool(affinityProcessors() - 1);
        return *pool;
    }

    int helpers() const { return int(m_threads.size()); }

    // Offers the loop to up to `wanted` sleeping helpers.
    void offer(RowLoop& loop, int wanted)
    {
        if (wanted <= 0)
            return;
        {
            std::lock_guard<std::mutex> guard(m_lock);
            loop.wanted = wanted;
            m_waiting.push_back(&loop);
        }
        for (int i = 0; i < wanted; ++i)
            m_wake.notify_one();
    }

    // Takes the loop off the offer (no helper joins it from now on) and
    // waits until the helpers inside it have left.
    void withdraw(RowLoop& loop)
    {
        {
            std::lock_guard<std::mutex> guard(m_lock);
            m_waiting.erase(std::remove(m_waiting.begin(), m_waiting.end(), &loop), m_waiting.end());
            loop.wanted = 0;
        }
        std::unique_lock<std::mutex> guard(loop.lock);
        loop.changed.wait(guard, [&] { return loop.inside == 0; });
    }

private:
    explicit RowPool(int count)
    {
        for (int i = 0; i < count; ++i)
            m_threads.emplace_back([this] { serve(); });
        for (std::thread& thread : m_threads)
            thread.detach();
    }

    void serve()
    {
        std::unique_lock<std::mutex> guard(m_lock);
        for (;;) {
            m_wake.wait(guard, [&] { return !m_waiting.empty(); });
            RowLoop* loop = m_waiting.front();
            // Joining under the pool's lock: withdraw() cannot miss a helper
            // between its leaving the queue and counting itself inside.
            {
                std::lock_guard<std::mutex> inner(loop->lock);
                ++loop->inside;
            }
            if (--loop->wanted == 0)
                m_waiting.pop_front();
            guard.unlock();
            loop->helpOut();
            guard.lock();
        }
    }

    std::mutex m_lock;
    std::condition_variable m_wake;
    std::deque<RowLoop*> m_waiting;
    std::vector<std::thread> m_threads;
};

} // namespace

void setRowThreadCount(int count)
{
    configuredThreads.store(std::max(0, count));
}

int rowThreadCount()
{
    const int count = configuredThreads.load();
    if (count > 0)
        return count;
    return affinityProcessors();
}

bool forEachRowBand(int rows, std::function<void(int, int)> const& work, std::function<bool(int)> const& report)
{
    if (rows <= 0)
        return true;
    const int threads = std::min(rowThreadCount(), rows);
    // Several bands per thread even out rows of unequal cost; one band when
    // there is a single thread and nothing to report keeps the loop as plain
    // as a serial one. The bands depend on the thread count only, never on
    // which thread works them.
    const int band = threads == 1 ? (report ? 1 : rows) : std::max(1, rows / (threads * 8));
    const int bands = (rows + band - 1) / band;

    if (threads == 1) {
        for (int b = 0; b < bands; ++b) {
            if (report && !report(b * band))
                return false;
            work(b * band, std::min(rows, (b + 1) * band));
        }
        return !report || report(rows);
    }

    RowLoop loop;
    loop.work = &work;
    loop.rows = rows;
    loop.band = band;
    loop.bands = bands;
    loop.released = report ? 0 : bands;
    RowPool& pool = RowPool::instance();
    pool.offer(loop, std::min(threads - 1, pool.helpers()));

    {
        std::unique_lock<std::mutex> guard(loop.lock);
        if (report) {
            // The calling thread reports before it releases each band,
            // keeping no more bands in hand than there are threads: the
            // reports follow the work, come in the same order for any timing,
            // and a refusal leaves the bands not yet released undone. While
            // its hands are full it works a released band itself.
            for (int b = 0; b < bands && !loop.stop; ++b) {
                while (!loop.stop && loop.released - loop.completed >= threads) {
                    if (!loop.runOne(guard))
                        loop.changed.wait(guard, [&] {
                            return loop.stop || loop.released - loop.completed < threads || loop.next < loop.released;
                        });
                }
                if (loop.stop)
                    break;
                guard.unlock();
                bool goOn = false;
                try {
                    goOn = report(loop.firstOf(b));
                } catch (...) {
                    guard.lock();
                    if (!loop.failure)
                        loop.failure = std::current_exception();
                    guard.unlock();
                }
                guard.lock();
                if (!goOn)
                    loop.stop = true;
                else
                    ++loop.released;
                loop.changed.notify_all();
            }
        }
        // What no helper took yet, the caller works itself; then it waits for
        // the bands others took.
        while (loop.runOne(guard)) {
        }
        loop.changed.wait(guard, [&] { return loop.completed == loop.next; });
    }
    pool.withdraw(loop);
    if (loop.failure)
        std::rethrow_exception(loop.failure);
    if (loop.stop)
        return false;
    // The last word, after every row is done, lets a refusal made while the
    // last rows were worked still fail the loop.
    return !report || report(rows);
}

} // namespace Primitives
