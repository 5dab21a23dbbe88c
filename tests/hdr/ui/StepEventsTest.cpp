// What step 1 hands to step 2, and the process-wide preview cache.
#include "app/CacheManager.h"
#include "app/controllers/finetune/ColorSpaceAreaChartEngine.h"
#include "app/ComposeEvent.h"
#include "app/base/HDRStackedWidget.h"
#include "app/scene/sources/Navigator.h"

#include <QCoreApplication>
#include <QThread>

#include <gtest/gtest.h>

#include <set>
#include <thread>
#include <vector>

namespace {

TEST(ComposeEventTest, CarriesSharedCopiesAndAnOptionalReplyObject)
{
    HDRImage image(8, 4, Format8Bit);
    image.scanLine(0)[0] = 77;
    ComposeOptions options;
    ImageMasks masks(new ImageMasksData);
    QObject sender;
    ComposeEvent event({image}, options, {masks}, &sender);
    EXPECT_EQ(event.type(), ComposeEvent::EventType);
    EXPECT_EQ(event.replyObject, &sender);
    ASSERT_EQ(event.image().size(), 1);
    EXPECT_EQ(event.image().first().constBits(), image.constBits()) << "implicitly shared, not deep-copied";
    ASSERT_EQ(event.masks().size(), 1);
    EXPECT_EQ(event.masks().first().data(), masks.data());

    ComposeEvent unanswered({}, options, {}, nullptr);
    EXPECT_EQ(unanswered.replyObject, nullptr);
    EXPECT_TRUE(unanswered.image().isEmpty());
    EXPECT_TRUE(unanswered.masks().isEmpty());
}

TEST(StepEventTypesTest, RegisteredOnceAndDistinct)
{
    const std::set<int> types{int(CloseEvent), int(CollectEvent), int(ComposeEvent::EventType),
                              int(AreaChartPlotEvent::EventType), int(ForwardNavigateEvent::Type),
                              int(BackwardNavigateEvent::Type)};
    EXPECT_EQ(types.size(), 6u);
    EXPECT_EQ(types.count(int(QEvent::None)), 0u);
    EXPECT_NE(int(AreaChartPlotEvent::EventType), 4001) << "4001 belongs to the progress events";
    EXPECT_GE(int(AreaChartPlotEvent::EventType), int(QEvent::User));
}

TEST(CacheManagerTest, OneInstanceStartingAtStepFiveAndLimit5000)
{
    CacheManager& cache = CacheManager::getInstance();
    EXPECT_EQ(&cache, &CacheManager::getInstance());
    EXPECT_EQ(cache.stepValue, 5);
    EXPECT_EQ(cache.limit, 5000);
    cache.clear();
    EXPECT_EQ(cache.size(), 0);
}

// Steps stamp the value under the mutex while others clear: no lost
// writes, no deadlock (the mutex is not recursive; clear locks it itself).
TEST(CacheManagerTest, ClearAndStepWritesSerialise)
{
    CacheManager& cache = CacheManager::getInstance();
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&cache, t] {
            for (int i = 0; i < 2000; ++i) {
                if (i % 2) {
                    cache.clear();
                } else {
                    cache.lock();
                    cache.stepValue = t;
                    cache.unlock();
                }
            }
        });
    for (auto& thread : threads)
        thread.join();
    EXPECT_GE(cache.stepValue, 0);
    EXPECT_LE(cache.stepValue, 3);
    cache.lock();
    cache.stepValue = 5;
    cache.unlock();
}

} // namespace
