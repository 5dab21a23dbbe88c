#include "../AssetFakes.h"
#include "TaskTestSupport.h"

#include "tasks/memory/AssetAllocatorRegistration.h"
#include "tasks/memory/CachingAllocator.h"
#include "tasks/memory/MemoryManager.h"

#include <gtest/gtest.h>

namespace {

// Sets the process-wide factors for the allocators made in one case and
// puts the previous ones back.
class FactorScope
{
public:
    explicit FactorScope(const MemoryManager::Sizing& sizing)
        : m_size(MemoryManager::s_size), m_preference(MemoryManager::s_sizePreference)
    {
        MemoryManager::s_size = sizing.size;
        MemoryManager::s_sizePreference = sizing.sizePreference;
    }
    ~FactorScope()
    {
        MemoryManager::s_size = m_size;
        MemoryManager::s_sizePreference = m_preference;
    }

private:
    double m_size;
    double m_preference;
};

Allocator* createLateAllocator()
{
    return new AnonAllocator(nullptr, 10, false, QStringLiteral("Late"));
}

} // namespace

TEST(MemoryManagerTest, MemorySizeScalesThePurgeLimits)
{
    struct Case
    {
        double megabytes;
        const char* preference; // ZDPMEMORY, or null
        double size;
        int purgeLimit;  // of a plain allocator made with 1000
        int stackTiles;  // of the "BImageTile" allocator (600)
        int cacheSize;   // of a caching allocator made with 200, minimum 50
    };
    const Case cases[] = {
        {1024, nullptr, 1.0, 1000, 600, 100},
        {512, nullptr, 0.5, 500, 300, 50},
        {100, nullptr, 0.5, 500, 300, 50},   // clamped up
        {0, nullptr, 0.5, 500, 300, 50},     // MEMORY that is not a number
        {8192, nullptr, 3.0, 3000, 1800, 300},
        {65536, nullptr, 3.0, 3000, 1800, 300}, // clamped down
        {2048, "0.5", 1.0, 500, 300, 100},      // the preference counts twice in limits
        {4096, "2", 6.0, 12000, 7200, 600},
        {1536, "abc", 0.0, 0, 0, 50},
    };
    for (const Case& c : cases) {
        const QByteArray preference(c.preference ? c.preference : "");
        const MemoryManager::Sizing sizing =
            MemoryManager::sizingFor(c.megabytes, c.preference ? &preference : nullptr);
        const QString label = QStringLiteral("%1 MB, ZDPMEMORY %2").arg(c.megabytes).arg(c.preference);
        EXPECT_DOUBLE_EQ(sizing.size, c.size) << qPrintable(label);

        FactorScope scope(sizing);
        AnonAllocator plain(nullptr, 1000, false, "plain");
        EXPECT_EQ(plain.purgeLimit(), c.purgeLimit) << qPrintable(label);
        AnonAllocator tiles(nullptr, 600, false, "BImageTile");
        EXPECT_EQ(tiles.purgeLimit(), c.stackTiles) << qPrintable(label);
        CachingAllocator caching(nullptr, 200, 200, 50, false, "Version");
        EXPECT_EQ(caching.cacheSize(), c.cacheSize) << qPrintable(label);
    }
}

TEST(MemoryManagerTest, MemoryVariableIsReadAsMegabytes)
{
    const QByteArray saved = qgetenv("MEMORY");
    for (const auto& [text, megabytes] : {std::pair<const char*, double>{"512", 512.0}, {"8192.5", 8192.5},
                                          {"lots", 0.0}, {"", 0.0}}) {
        qputenv("MEMORY", text);
        EXPECT_DOUBLE_EQ(MemoryManager::detectMemorySize(), megabytes) << text;
    }
    qputenv("MEMORY", saved);
    // This binary runs with MEMORY=1024.
    MemoryManager::instance();
    EXPECT_DOUBLE_EQ(MemoryManager::s_size, 1.0);
}

TEST(MemoryManagerTest, AllocatorsAreMadeOnceAndFoundByExactCaption)
{
    MemoryManager* manager = MemoryManager::instance();

    auto* assets = dynamic_cast<AnonAllocator*>(manager->getAllocatorByName("Asset"));
    ASSERT_TRUE(assets);
    EXPECT_EQ(assets->purgeLimit(), 2147483647);
    EXPECT_TRUE(assets->lightweightAssets());
    EXPECT_EQ(Asset::s_allocator, assets);
    auto* heavy = dynamic_cast<AnonAllocator*>(manager->getAllocatorByName("Heavy Asset"));
    ASSERT_TRUE(heavy);
    EXPECT_FALSE(heavy->lightweightAssets());
    EXPECT_EQ(Asset::s_heavyAllocator, heavy);
    // The allocators that modules registered before start-up.
    EXPECT_TRUE(fakes::pathAllocator());
    EXPECT_TRUE(fakes::masterAllocator());

    EXPECT_EQ(manager->getAllocatorByName("asset"), nullptr);
    EXPECT_EQ(manager->getAllocatorByName("Nothing"), nullptr);
    // A creator registered once the manager exists is never run.
    MemoryManager::registerAllocator(&createLateAllocator);
    EXPECT_EQ(MemoryManager::instance()->getAllocatorByName("Late"), nullptr);

    // The cache preference reaches no existing cache.
    const int cacheSize = fakes::pathAllocator()->cacheSize();
    manager->setCachePreference(3.0);
    EXPECT_EQ(MemoryManager::s_cachePreference, 3.0);
    EXPECT_EQ(fakes::pathAllocator()->cacheSize(), cacheSize);
    manager->setCachePreference(0.5);
}
