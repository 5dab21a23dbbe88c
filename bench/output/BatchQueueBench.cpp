// A batch of 10,000 items through one batch queue: each is queued, then
// handed out and made active, then removed, with runableCount() read after
// every step, as the progress line does. Anchor: the same items through a
// std::deque of waiting and one of active items under a std::mutex, with the
// size read after every step. Both make and delete the same item objects;
// the queue also reports each queued and removed item to the job-status
// hub, whose notifications are delivered outside the timing.
#include "library/output/BatchQueue.h"
#include "tasks/assets/AssetHub.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <deque>
#include <mutex>

namespace {

constexpr int kItems = 10000;

void deliverNotifications(benchmark::State& state)
{
    state.PauseTiming();
    QCoreApplication::sendPostedEvents(AssetHub::instance(), 0);
    state.ResumeTiming();
}

void BM_DequeAnchor(benchmark::State& state)
{
    std::mutex lock;
    std::deque<BatchItem*> waiting;
    std::deque<BatchItem*> active;
    long counted = 0;
    auto size = [&] {
        std::lock_guard<std::mutex> locker(lock);
        return int(waiting.size());
    };
    for (auto _ : state) {
        for (int i = 0; i < kItems; ++i) {
            auto* item = new BatchItem;
            {
                std::lock_guard<std::mutex> locker(lock);
                waiting.push_back(item);
            }
            counted += size();
        }
        for (int i = 0; i < kItems; ++i) {
            BatchItem* item = nullptr;
            {
                std::lock_guard<std::mutex> locker(lock);
                item = waiting.front();
                waiting.pop_front();
                active.push_back(item);
            }
            counted += size();
            {
                std::lock_guard<std::mutex> locker(lock);
                active.pop_front();
            }
            delete item;
            counted += size();
        }
    }
    benchmark::DoNotOptimize(counted);
    state.SetItemsProcessed(state.iterations() * kItems);
}
BENCHMARK(BM_DequeAnchor)->Unit(benchmark::kMillisecond);

void BM_BatchQueue(benchmark::State& state)
{
    BatchQueue queue(BString("Bench"));
    long counted = 0;
    for (auto _ : state) {
        for (int i = 0; i < kItems; ++i) {
            queue.queueItem(new BatchItem);
            counted += queue.runableCount();
        }
        for (int i = 0; i < kItems; ++i) {
            BatchItem* item = nullptr;
            {
                std::lock_guard<std::recursive_mutex> locker(queue.itemLock());
                item = queue.getNextRunable();
                queue.makeActiveItem(item);
            }
            counted += queue.runableCount();
            queue.removeItem(item);
            counted += queue.runableCount();
        }
        deliverNotifications(state);
    }
    benchmark::DoNotOptimize(counted);
    state.SetItemsProcessed(state.iterations() * kItems);
}
BENCHMARK(BM_BatchQueue)->Unit(benchmark::kMillisecond);

} // namespace
