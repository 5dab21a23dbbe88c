#include "TileStackSupport.h"

#include "PipeTestSupport.h"
#include "TaskTestSupport.h"

#include "core/base/BError.h"
#include "image/CImage.h"
#include "image/TileSize.h"
#include "tasks/threads/AutoUser.h"
#include "tasks/memory/MemoryManager.h"
#include "tasks/threads/TMMangler.h"

#include <gtest/gtest.h>

#include <QString>
#include <QtGlobal>

#include <atomic>
#include <chrono>
#include <functional>
#include <random>
#include <thread>

using namespace pipetest;

namespace {

using StackPtr = AssetPtr<TileStack>;

StackPtr makeStack(FakePipe& pipe, PipeVersion* version = nullptr)
{
    MemoryManager::instance();
    return StackPtr(new TileStack(pipe.pipeline, nullptr, version, 0, false));
}

// A stack that counts its destruction.
class CountedStack : public TileStack
{
public:
    CountedStack(ImagePipeline& pipeline, std::atomic<int>* destroyed)
        : TileStack(pipeline, nullptr, nullptr, 0, false), m_destroyed(destroyed)
    {
    }
    ~CountedStack() override { m_destroyed->fetch_add(1); }

private:
    std::atomic<int>* m_destroyed;
};

// A named child of a stack (a renderer): it holds the stack as its parent.
class ChildAsset : public Asset
{
public:
    explicit ChildAsset(const BaseAssetPtr& parent) : Asset(parent, tasktest::plainAllocator()) {}
    bool valid() override { return true; }
    TMReturnStatus run() override
    {
        waitList()->lock();
        return TMReturnStatus(TMReturnStatus::Done, waitList());
    }
};

// A red-eye renderer stand-in: counts how often the stack invalidates it.
class ListeningChild : public ChildAsset, public StackSettingsListener
{
public:
    using ChildAsset::ChildAsset;
    void invalidate() override { invalidations.fetch_add(1); }
    std::atomic<int> invalidations{0};
};

// A stage whose size the stack asks while it rebuilds its tables, after it
// has kept the tiles of the steps before the change and before it publishes
// the new revision: a hook there holds a settings change in between.
class TablesHookFilter : public FakeFilter
{
public:
    using FakeFilter::FakeFilter;
    QSize size(ProcessingSettings const& settings, PipeSettings const& pipe, QSize in) override
    {
        if (onSize)
            onSize();
        return FakeFilter::size(settings, pipe, in);
    }
    std::function<void()> onSize;
};

// A version whose settings release, the first thing a tile's run does when it
// ends, can hold the run there.
class ReleaseHookVersion : public FakeVersion
{
public:
    ReleaseHookVersion() : FakeVersion(true) {}
    void processingSettingsRelease(ProcessingSettings* settings) override
    {
        if (onRelease)
            onRelease();
        FakeVersion::processingSettingsRelease(settings);
    }
    std::function<void()> onRelease;
};

// Sets the program-wide tile geometry for one test.
struct TileGeometry
{
    TileGeometry(int width, int height)
        : m_width(TileSize::s_width), m_height(TileSize::s_height)
    {
        TileSize::s_width = width;
        TileSize::s_height = height;
    }
    ~TileGeometry()
    {
        TileSize::s_width = m_width;
        TileSize::s_height = m_height;
    }
    int m_width, m_height;
};

} // namespace

TEST(TileStackTables, CacheStepsWhitePointsFormatsAndSizes)
{
    FakePipe pipe(4); // Source, Add0 .. Add3
    pipe.at(1)->slow = true;
    pipe.at(1)->white = 0x7fff;
    pipe.at(1)->format = StackTile::eOpenCLFormat;
    pipe.at(2)->runs = false;
    pipe.at(3)->largeRadius = true;
    pipe.at(3)->stepTransform = QTransform::fromTranslate(10, 0);
    pipe.at(4)->white = 0x3fff;
    StackPtr stack = makeStack(pipe);
    const TileStack::Steps& s = stack->steps();

    EXPECT_EQ(s.revision, 2);
    EXPECT_EQ(s.stepCached, (QVector<bool>{false, true, true, false, true}));
    EXPECT_EQ(s.stepRuns, (QVector<bool>{true, true, false, true, true}));
    EXPECT_EQ(s.stepNeedsPrerequisites, (QVector<bool>{true, false, false, true, false}));
    EXPECT_EQ(s.stepWhitePoints, (QVector<quint16>{0xffff, 0x7fff, 0x7fff, 0x7fff, 0x3fff}));
    EXPECT_EQ(s.stepOutputFormats[0], StackTile::eOpenCLFormat);
    for (int i = 1; i < 5; ++i)
        EXPECT_EQ(s.stepOutputFormats[i], StackTile::e16BitFormat) << i;
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(s.stepSizes[i], QSize(1000, 600)) << i;
        EXPECT_EQ(s.stepColumns[i], 4) << i;
    }
    EXPECT_TRUE(s.stepTransforms[2].isIdentity());
    EXPECT_EQ(s.stepTransforms[4], QTransform::fromTranslate(10, 0));
    EXPECT_EQ(stack->size(), QSize(1000, 600));

    // A settings change invalidates the red-eye renderer child; replacing a
    // child lets the old one go.
    auto* redeye = new ListeningChild(stack);
    stack->addChildAsset(QStringLiteral("RedeyeRenderer"), BaseAssetPtr(redeye));
    stack->versionSettingsChanged(3);
    EXPECT_EQ(redeye->invalidations.load(), 1);
    const int childRefs = stack->childRefs();
    stack->addChildAsset(QStringLiteral("RedeyeRenderer"), BaseAssetPtr(new ListeningChild(stack)));
    EXPECT_EQ(stack->childRefs(), childRefs);
    stack->clearChildAsset(QStringLiteral("RedeyeRenderer"));
    EXPECT_FALSE(stack->childAsset(QStringLiteral("RedeyeRenderer")));
    EXPECT_EQ(stack->childRefs(), childRefs - 1);
}

TEST(TileStackTables, PromotionKeepsTilesAndAStepThatStopsCachingDropsThem)
{
    FakePipe pipe(3);
    pipe.at(1)->slow = true;
    StackPtr stack = makeStack(pipe);
    AssetPtr<StackTile> last = stack->tileAt(0, 0);
    ASSERT_EQ(waitTile(last), 0);
    AssetPtr<StackTile> cached = stack->getCachedBuffer(1, 0, 0);
    ASSERT_TRUE(cached);
    EXPECT_TRUE(cached->valid());
    EXPECT_TRUE(allSamples(cached->image(), 1001));

    // Nothing changed at any step: every retained tile stays valid.
    stack->versionSettingsChanged(stack->stepCount());
    EXPECT_TRUE(last->valid());
    EXPECT_TRUE(cached->valid());

    // A change from step 2 on: the cache before it is kept, the last step's
    // tile is stale and is recomputed from the cached step.
    stack->versionSettingsChanged(2);
    EXPECT_TRUE(cached->valid());
    EXPECT_FALSE(last->valid());
    ASSERT_EQ(waitTile(last), 0);
    EXPECT_TRUE(allSamples(last->image(), 1003));
    EXPECT_EQ(pipe.at(0)->count.load(), 1);
    EXPECT_EQ(pipe.at(1)->count.load(), 1);
    EXPECT_EQ(pipe.at(3)->count.load(), 2);

    // Step 1 stops being a cache step; its tiles go although it lies
    // before the first changed step.
    const int retained = stack->retainedTiles();
    pipe.at(1)->slow = false;
    stack->versionSettingsChanged(stack->stepCount());
    EXPECT_EQ(stack->retainedTiles(), retained - 1);
    EXPECT_FALSE(stack->getCachedBuffer(1, 0, 0));
    EXPECT_EQ(cached->refs(), 1); // only this test's handle is left
}

TEST(TileStackGrid, SideLimitGrowthAndLookups)
{
    {
        TileGeometry geometry(512, 512);
        FakePipe pipe(1);
        pipe.at(0)->sourceSize = QSize(1000, 1000);
        StackPtr stack = makeStack(pipe);
        EXPECT_EQ(stack->gridSide(), 3); // floor(1414.2) = 1414, (1414 + 511) / 512
        // Lookups divide by the tile width.
        EXPECT_EQ(stack->tileAtXY(511, 0)->column(), 0);
        EXPECT_EQ(stack->tileAtXY(512, 0)->column(), 1);
        EXPECT_EQ(stack->tileAtXY(1535, 1535)->row(), 2);
        EXPECT_FALSE(stack->tileAtXY(1536, 0));
    }

    FakePipe pipe(1);
    pipe.at(0)->sourceSize = QSize(41000, 1); // diagonal of 161 tiles
    try {
        makeStack(pipe);
        ADD_FAILURE() << "no error beyond the limit";
    } catch (const BError& error) {
        EXPECT_TRUE(error.errorMessage().contains(QStringLiteral("Exceed the maximal tiles")));
    }

    pipe.at(0)->sourceSize = QSize(1000, 600);
    StackPtr stack = makeStack(pipe);
    EXPECT_EQ(stack->gridSide(), 5); // floor(1166.2) = 1166
    EXPECT_EQ(stack->tileAtXY(511, 0)->column(), 1);

    // Not cached: a new tile per call. Cached (last step): the same one.
    EXPECT_NE(stack->tileAt(1, 1, 0).get(), stack->tileAt(1, 1, 0).get());
    AssetPtr<StackTile> kept = stack->tileAt(2, 1);
    EXPECT_EQ(kept.get(), stack->tileAt(2, 1).get());
    EXPECT_EQ(kept->x(), 512);
    EXPECT_EQ(kept->y(), 256);
    const int refs = kept->refs();
    const int childRefs = stack->childRefs();

    pipe.at(0)->sourceSize = QSize(3000, 3000);
    stack->versionSettingsChanged(0);
    EXPECT_EQ(stack->gridSide(), 17); // floor(4242.6) = 4242
    EXPECT_EQ(stack->tileAt(2, 1).get(), kept.get());
    EXPECT_EQ(kept->refs(), refs);
    EXPECT_EQ(stack->childRefs(), childRefs);
    pipe.at(0)->sourceSize = QSize(1000, 600);
    stack->versionSettingsChanged(0);
    EXPECT_EQ(stack->gridSide(), 17); // grids only grow

    struct Case
    {
        int col, row;
        bool found;
    };
    for (const Case& c : {Case{-1, 0, false}, Case{0, -1, false}, Case{17, 0, false}, Case{0, 17, false},
                          Case{16, 16, true}, Case{0, 0, true}})
        EXPECT_EQ(bool(stack->tileAt(c.col, c.row)), c.found) << c.col << "," << c.row;
    EXPECT_EQ(stack->tileAtXY(-1, 0, 1)->column(), 0); // truncation toward zero
    EXPECT_FALSE(stack->tileAtXY(-1, 0));
    EXPECT_FALSE(stack->tileAtXY(0, -1));

    // 1000 x 600 in 256-pixel tiles: columns 0..3, rows 0..2.
    auto positions = [](const QList<AssetPtr<StackTile>>& tiles) {
        QList<QPoint> points;
        for (const auto& t : tiles)
            points.append(QPoint(t->column(), t->row()));
        return points;
    };
    EXPECT_EQ(positions(stack->tilesIn(QRect(300, 10, 300, 300))),
              (QList<QPoint>{{1, 0}, {2, 0}, {1, 1}, {2, 1}}));
    EXPECT_EQ(positions(stack->tilesIn(QRect(5000, 0, 10, 10))), (QList<QPoint>{{3, 0}}));
    EXPECT_EQ(positions(stack->tilesIn(QRect(-50, 700, 10, 10))), (QList<QPoint>{{0, 2}}));
    EXPECT_TRUE(stack->tilesIn(QRect(QPoint(100, 100), QPoint(50, 50))).isEmpty());

    EXPECT_EQ(stack->activeSize(3, 2, 1), QSize(1000 - 768, 600 - 512));
    EXPECT_EQ(stack->activeSize(5, 0, 99), QSize(0, 256));
    EXPECT_EQ(stack->tileAt(3, 2)->activeSize(), QSize(232, 88));
}

TEST(TileStackGrid, EmptyImageBuildsNoGrid)
{
    FakePipe pipe(1);
    pipe.at(0)->sourceSize = QSize(0, 0);
    StackPtr stack = makeStack(pipe);
    EXPECT_EQ(stack->gridSide(), 0);
    EXPECT_FALSE(stack->tileAt(0, 0));
    EXPECT_FALSE(stack->getCachedBuffer(1, 0, 0));
}

TEST(StackTileWalk, ResultsReuseOfTheCacheAndSettingsChangesMidRun)
{
    FakePipe pipe(3);
    pipe.at(2)->slow = true;
    StackPtr stack = makeStack(pipe);
    AssetPtr<StackTile> tile = stack->tileAt(1, 1);
    ASSERT_EQ(waitTile(tile), 0);
    EXPECT_TRUE(allSamples(tile->image(), 1003));
    EXPECT_EQ(tile->image()->width, 256);
    AssetPtr<StackTile> middle = stack->tileAt(1, 1, 1); // not cached: computed from the source
    ASSERT_EQ(waitTile(middle), 0);
    EXPECT_TRUE(allSamples(middle->image(), 1001));
    EXPECT_EQ(pipe.at(0)->count.load(), 2);

    // Only the last step changes while its stage runs: the run ends stale,
    // the next one starts after the cached step 2.
    tasktest::Gate entered, proceed;
    std::atomic<int> calls{0};
    pipe.at(3)->before = [&](StackTile&) {
        if (calls.fetch_add(1) == 0) {
            entered.open();
            proceed.wait();
        }
    };
    stack->versionSettingsChanged(3);
    std::atomic<int> first{-1};
    std::thread waiter([&] {
        AutoUser user;
        first.store(tile->waitBlock(user));
    });
    ASSERT_TRUE(entered.wait());
    stack->versionSettingsChanged(3);
    proceed.open();
    waiter.join();
    EXPECT_EQ(first.load(), StackTile::eStale);
    ASSERT_EQ(waitTile(tile), 0);
    EXPECT_TRUE(allSamples(tile->image(), 1003));
    EXPECT_EQ(calls.load(), 2);
    EXPECT_EQ(pipe.at(0)->count.load(), 2);
    EXPECT_EQ(pipe.at(2)->count.load(), 1);
}

TEST(StackTileWalk, ARunCutShortBySettingsThatKeepItsStepNeverEndsValid)
{
    // A change from step 3 keeps the cached step-2 tiles: it relabels them
    // with the new revision first and publishes that revision afterwards. A
    // step-2 run that looks in between sees a revision that is not the
    // stack's and stops after step 1; by the time it ends, the revision
    // matches again. It must still end stale: its image lacks step 2.
    FakeFilter source(QStringLiteral("Source"), FakeFilter::eSource);
    FakeFilter add0(QStringLiteral("Add0"), FakeFilter::eAddOne);
    FakeFilter add1(QStringLiteral("Add1"), FakeFilter::eAddOne);
    TablesHookFilter add2(QStringLiteral("Add2"), FakeFilter::eAddOne);
    FakeFilter add3(QStringLiteral("Add3"), FakeFilter::eAddOne);
    add1.slow = true; // step 2 is cached
    ImagePipeline pipeline;
    for (FakeFilter* f : {&source, &add0, &add1, static_cast<FakeFilter*>(&add2), &add3})
        pipeline.addFilter(f, ImagePipeline::eEnd, QString());
    pipeline.numberSteps();
    // Versions outlive their stacks, which the stack allocator may keep
    // beyond the test.
    static ReleaseHookVersion version;
    MemoryManager::instance();
    StackPtr stack(new TileStack(pipeline, nullptr, &version, 0, false));
    AssetPtr<StackTile> tile = stack->tileAt(0, 0, 2);

    tasktest::Gate walking, relabelled, ending, published;
    std::atomic<bool> holdTables{false}, holdEnd{false};
    std::atomic<int> stage1Runs{0};
    std::atomic<bool> heldInTables{false}, heldAtEnd{false};
    // Cleared before the locals the hook refers to go.
    struct ClearHook
    {
        ~ClearHook() { version.onRelease = nullptr; }
    } clearHook;
    add0.before = [&](StackTile&) {
        if (stage1Runs.fetch_add(1) != 0)
            return;
        holdTables.store(true);
        walking.open();
        relabelled.wait();
        holdEnd.store(true);
    };
    add2.onSize = [&] {
        if (!holdTables.exchange(false))
            return;
        relabelled.open();
        heldInTables.store(ending.wait());
    };
    version.onRelease = [&] {
        if (!holdEnd.exchange(false))
            return;
        ending.open();
        heldAtEnd.store(published.wait());
    };
    std::thread changer([&] {
        if (!walking.wait())
            return;
        stack->versionSettingsChanged(3);
        published.open();
    });
    AutoUser user;
    const int first = tile->waitBlock(user);
    changer.join();
    ASSERT_TRUE(heldInTables.load() && heldAtEnd.load()) << "the runs did not meet where the test holds them";
    EXPECT_EQ(first, StackTile::eStale);
    ASSERT_EQ(waitTile(tile), 0);
    EXPECT_TRUE(allSamples(tile->image(), 1002)) << sampleAt(tile->image(), 0, 0, 0);
    EXPECT_EQ(stage1Runs.load(), 2);
}

TEST(StackTileWalk, FailuresAbandonmentAndNoLayer)
{
    struct Case
    {
        int type;
        int status;
    };
    for (const Case& c : {Case{1032, StackTile::eStale}, Case{1003, StackTile::eFailed}}) {
        FakePipe pipe(2);
        pipe.at(1)->before = [&c](StackTile&) { THROW_BERROR(QStringLiteral("stage failed"), BError::eType(c.type)); };
        StackPtr stack = makeStack(pipe);
        AssetPtr<StackTile> tile = stack->tileAt(0, 0);
        AutoUser user;
        EXPECT_EQ(tile->waitBlock(user), c.status) << c.type;
        EXPECT_EQ(tile->status(), c.status);
        EXPECT_FALSE(tile->valid());
        EXPECT_EQ(pipe.at(2)->count.load(), 0);
    }

    {
        // Versions outlive their stacks, which the stack allocator may keep
        // beyond the test.
        static FakeVersion version(false);
        FakePipe pipe(1);
        const int held = version.held.load();
        StackPtr stack = makeStack(pipe, &version);
        AssetPtr<StackTile> tile = stack->tileAt(0, 0);
        AutoUser user;
        EXPECT_EQ(tile->waitBlock(user), StackTile::eFailed);
        EXPECT_EQ(pipe.at(0)->count.load(), 0);
        EXPECT_EQ(version.held.load(), held + 1); // the stack's snapshot; the tile gave its own back
    }
    {
        static FakeVersion version(true);
        FakePipe pipe(1);
        StackPtr stack = makeStack(pipe, &version);
        AssetPtr<StackTile> tile = stack->tileAt(0, 0);
        EXPECT_EQ(waitTile(tile), 0);
        EXPECT_TRUE(allSamples(tile->image(), 1001));
        EXPECT_EQ(tile->alphaSlots(), 0); // freed at the end of the run
    }

    // Nobody waits: the tile's priority is below zero and it gives up.
    FakePipe pipe(1);
    StackPtr stack = makeStack(pipe);
    AssetPtr<StackTile> tile = stack->tileAt(0, 0, 0);
    TMMangler::instance()->run(tile.get());
    ASSERT_TRUE(tasktest::waitUntil([&] { return tile->state() == StackTile::eFinished && !tile->isQueued(); }));
    EXPECT_EQ(tile->status(), StackTile::eAbandoned);
    EXPECT_EQ(pipe.at(0)->count.load(), 0);
}

TEST(StackTileWalk, ARunForNewerSettingsWaitsUntilTheReadsOfTheImageEnd)
{
    // The source replaces the image and frees the old one, as the real
    // sources do: a view tile still resampling it would read freed memory.
    FakePipe pipe(1);
    StackPtr stack = makeStack(pipe);
    AssetPtr<StackTile> tile = stack->tileAt(0, 0);
    ASSERT_EQ(waitTile(tile), 0);
    BImage* const image = tile->image();
    ASSERT_TRUE(tile->beginRead());
    ASSERT_TRUE(tile->beginRead()); // a second reader of the same tile
    std::atomic<bool> reading{true};
    std::atomic<int> ranWhileRead{0};
    pipe.at(0)->before = [&](StackTile&) {
        if (reading.load())
            ranWhileRead.fetch_add(1);
    };
    stack->versionSettingsChanged(0);
    EXPECT_FALSE(tile->beginRead()) << "a read began on a tile of older settings";
    std::atomic<int> result{-1};
    std::thread rerun([&] { result.store(waitTile(tile)); });
    // Time for a run that did not wait to replace the image.
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    EXPECT_EQ(tile->image(), image);
    EXPECT_TRUE(allSamples(image, 1001));
    tile->endRead();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(pipe.at(0)->count.load(), 1) << "the run began while a read was held";
    reading.store(false);
    tile->endRead();
    rerun.join();
    EXPECT_EQ(result.load(), 0);
    EXPECT_EQ(ranWhileRead.load(), 0);
    EXPECT_EQ(pipe.at(0)->count.load(), 2);
    EXPECT_TRUE(allSamples(tile->image(), 1001));
    ASSERT_TRUE(tile->beginRead());
    tile->endRead();
}

TEST(StackTileWalk, ABlockedPrerequisiteResumesInPlace)
{
    FakePipe pipe(2);
    tasktest::Gate release;
    auto* prerequisite = new tasktest::TestAsset([&](tasktest::TestAsset&) {
        release.wait();
        return 0;
    });
    BaseAssetPtr held(prerequisite);
    pipe.at(2)->prerequisiteOf = [&](StackTile&) { return QList<BaseAssetPtr>{held}; };
    pipe.at(2)->before = [&](StackTile&) {
        TMWaitList* list = held->waitRedispatch();
        if (!held->valid())
            throw TMReturnStatus(TMReturnStatus::Wait, list);
        list->unlock();
    };
    StackPtr stack = makeStack(pipe);
    AssetPtr<StackTile> tile = stack->tileAt(0, 0);
    std::atomic<int> result{-1};
    std::thread waiter([&] { result.store(waitTile(tile)); });
    ASSERT_TRUE(tasktest::waitUntil([&] { return pipe.at(2)->count.load() >= 1; }));
    release.open();
    waiter.join();
    EXPECT_EQ(result.load(), 0);
    EXPECT_TRUE(allSamples(tile->image(), 1002));
    EXPECT_EQ(pipe.at(2)->count.load(), 2);
    EXPECT_EQ(pipe.at(1)->count.load(), 1);
    EXPECT_EQ(pipe.at(0)->count.load(), 1);
    EXPECT_TRUE(held->dependents().isEmpty());
}

TEST(StackTileWalk, RenderedRevisionsAndAccessors)
{
    FakePipe pipe(1);
    StackPtr stack = makeStack(pipe);
    for (int age : {0, 1}) {
        AssetPtr<StackTile> tile = stack->tileAt(0, 0, 0);
        TMWaitList* list = tile->waitList();
        list->lock();
        tile->setImage(FakeFilter::filled(stack->pipeSettings(), 7), true);
        tile->setRenderedRevision(stack->revision() - age, 0);
        list->lock();
        EXPECT_EQ(list->error(), age ? int(StackTile::eStale) : 0);
        list->unlock();
        EXPECT_EQ(tile->valid(), age == 0);
    }

    AssetPtr<StackTile> tile = stack->tileAt(0, 0, 0);
    MessageCatcher catcher;
    const int slotCount = tile->alphaSlots();
    EXPECT_FALSE(tile->alphaImage(-1));
    EXPECT_FALSE(tile->alphaImage(slotCount));
    tile->setAlphaImage(slotCount, nullptr);
    tile->deleteAlphaImage(-1);
    EXPECT_EQ(catcher.count(QStringLiteral("StackTile::alphaImage  0 <=")), 2);
    EXPECT_EQ(catcher.count(QStringLiteral("StackTile::setAlphaImage  0 <=")), 1);
    EXPECT_EQ(catcher.count(QStringLiteral("StackTile::deleteAlphaImage  0 <=")), 1);

    // Copies reuse an image of the same geometry.
    BImage* source = FakeFilter::filled(stack->pipeSettings(), 9);
    tile->setImage(source, false);
    BImage* first = tile->image();
    tile->setImage(source, false);
    EXPECT_EQ(tile->image(), first);
    EXPECT_TRUE(allSamples(first, 9));
    tile->copyIntoMainLayerImage(source);
    EXPECT_TRUE(allSamples(tile->mainLayerImage(), 9));
    delete source;
    BImage* temp = tile->tempImage();
    EXPECT_EQ(tile->tempImage(), temp);
    EXPECT_EQ(temp->width, first->width);

    // A deposit of the revision a finished tile already holds leaves its
    // image alone; a newer revision's, or one into a failed tile, replaces it.
    BImage* deposit = FakeFilter::filled(stack->pipeSettings(), 8);
    struct Case
    {
        int heldStatus, ahead, expected;
    };
    for (const Case& c : {Case{0, 0, 7}, Case{0, 1, 8}, Case{StackTile::eFailed, 0, 8}}) {
        AssetPtr<StackTile> held = stack->tileAt(0, 0, 0);
        TMWaitList* list = held->waitList();
        list->lock();
        held->setImage(FakeFilter::filled(stack->pipeSettings(), 7), true);
        held->setRenderedRevision(stack->revision(), c.heldStatus);
        BImage* before = held->image();
        held->setCachedRevision(deposit, false, stack->revision() + c.ahead);
        EXPECT_TRUE(allSamples(held->image(), c.expected)) << c.heldStatus << " " << c.ahead;
        if (c.expected == 7) {
            EXPECT_EQ(held->image(), before);
        }
    }
    delete deposit;
}

TEST(StackTileWalk, TheReleaseSweepFreesTilesAndStack)
{
    FakePipe pipe(2);
    pipe.at(1)->slow = true;
    MemoryManager::instance();
    std::atomic<int> destroyed{0};
    TileStack* raw = nullptr; // only read while the stack is known to live
    {
        AssetPtr<TileStack> stack(new CountedStack(pipe.pipeline, &destroyed));
        raw = stack.get();
        for (int col = 0; col < 3; ++col)
            ASSERT_EQ(waitTile(stack->tileAt(col, 0)), 0);
        stack->addChildAsset(QStringLiteral("JpegRenderer"), BaseAssetPtr(new ChildAsset(stack)));
        EXPECT_TRUE(stack->childAsset(QStringLiteral("JpegRenderer")));
        EXPECT_EQ(stack->retainedTiles(), 6);
    }
    // The stack allocator keeps the stacks used last; using newer ones pushes
    // it out, and then nothing but its own children holds it.
    // (Finished tiles let go of the stack just after their waiters wake.)
    EXPECT_TRUE(tasktest::waitUntil([&] { return raw->effectiveRefs() == 1; }));
    QList<StackPtr> newer;
    for (int i = 0; i < 40; ++i) {
        newer.append(makeStack(pipe));
        newer.last()->allocator()->touchAsset(newer.last().get());
    }
    ASSERT_TRUE(tasktest::waitUntil([&] { return destroyed.load() == 1; }));
}

TEST(StackTileForms, SixteenBitToFloatAndBackOnPoCL)
{
    CLManager* manager = sharedManager();
    ASSERT_TRUE(manager->isEnabled());
    CLBufferManager* previous = CLBufferManager::installed();
    CLBufferManager::install(manager);

    for (quint16 white : {quint16(0xffff), quint16(0x3fff), quint16(0x1000)}) {
        FakePipe pipe(4);
        pipe.at(0)->white = white;
        pipe.at(0)->sourceValue = quint16(white - 3);
        pipe.at(1)->format = StackTile::eOpenCLFormat;
        pipe.at(1)->openCL = true;
        pipe.at(3)->format = StackTile::eOpenCLFormat;
        pipe.at(3)->openCL = true;
        std::atomic<bool> floatForm{false}, queueAtStep1{false}, sixteenAtStep3{false};
        pipe.at(1)->before = [&](StackTile& tile) {
            floatForm.store(tile.clImage() && !tile.image());
            queueAtStep1.store(tile.commandQueue() != nullptr);
        };
        // With OpenCL on the first steps only, step 3 gets the 16-bit form.
        pipe.at(3)->before = [&](StackTile& tile) { sixteenAtStep3.store(tile.image() && !tile.clImage()); };
        StackPtr stack = makeStack(pipe);
        AssetPtr<StackTile> tile = stack->tileAt(0, 0);
        ASSERT_EQ(waitTile(tile), 0) << white;
        EXPECT_TRUE(floatForm.load()) << white;
        EXPECT_TRUE(queueAtStep1.load()) << white;
        EXPECT_TRUE(sixteenAtStep3.load()) << white;
        // Source, float pass-through, three times +1: the conversions are exact.
        EXPECT_TRUE(allSamples(tile->image(), white)) << white << " " << sampleAt(tile->image(), 0, 0, 0);
        EXPECT_FALSE(tile->commandQueue());
        EXPECT_FALSE(tile->clImage());
    }
    CLBufferManager::install(previous);
}

TEST(StackTileForms, TwinHelperComparesTheCPUAndOpenCLPaths)
{
    // The same arithmetic on both paths: the float pass-through of the twin
    // must come back exactly.
    FakeFilter cpu(QStringLiteral("Stage"), FakeFilter::eAddOne);
    FakeFilter twin(QStringLiteral("Stage"), FakeFilter::eAddOne);
    twin.format = StackTile::eOpenCLFormat;
    twin.openCL = true;
    std::atomic<bool> ranOnFloat{false};
    twin.before = [&](StackTile& tile) { ranOnFloat.store(tile.clImage() != nullptr); };
    // The CPU stage adds one; the twin passes the float image through.
    EXPECT_EQ(twinDifference(cpu, twin, 3000, 0x3fff), 1);
    EXPECT_TRUE(ranOnFloat.load());
    FakeFilter cpuPass(QStringLiteral("Stage"), FakeFilter::eAddOne);
    cpuPass.before = [](StackTile&) {};
    cpuPass.runs = false;
    EXPECT_EQ(twinDifference(cpuPass, twin, 3000, 0x3fff), 0);
}

// Several threads request random tiles at random steps while the settings
// change from random steps: every stage must see exactly the samples of its
// input step, and every tile must end valid with its step's value.
TEST(StackTileStress, RandomRequestsAndSettingsChangesKeepEveryResultRight)
{
    // ZANDREL_STRESS_SEED replays the requests of a failed run (the timing
    // still varies).
    bool fixed = false;
    const unsigned fixedSeed = qEnvironmentVariable("ZANDREL_STRESS_SEED").toUInt(&fixed);
    const unsigned seed = fixed ? fixedSeed : std::random_device{}();
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    FakePipe pipe(4);
    std::atomic<int> wrongInputs{0};
    // The first wrong input seen: the tile's step, the stage and what it got.
    std::atomic<int> wrongTileStep{-1}, wrongStage{-1}, wrongSample{-1};
    for (int step = 1; step <= 4; ++step) {
        pipe.at(step)->before = [step, &wrongInputs, &wrongTileStep, &wrongStage, &wrongSample](StackTile& tile) {
            if (allSamples(tile.image(), quint16(1000 + step - 1)))
                return;
            if (wrongInputs.fetch_add(1) == 0) {
                wrongTileStep.store(tile.step());
                wrongStage.store(step);
                wrongSample.store(tile.image() ? int(sampleAt(tile.image(), 0, 0, 0)) : -2);
            }
        };
    }
    pipe.at(2)->slow = true;
    StackPtr stack = makeStack(pipe);

    constexpr int kThreads = 4;
    constexpr int kRequests = 60;
    std::atomic<int> failures{0};
    std::atomic<int> firstError{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            std::mt19937 random(seed + unsigned(t));
            for (int i = 0; i < kRequests; ++i) {
                const int step = int(random() % 5);
                AssetPtr<StackTile> tile = stack->tileAt(int(random() % 4), int(random() % 3), step);
                const int error = waitTile(tile);
                if (error != 0 && failures.fetch_add(1) == 0)
                    firstError.store(error);
            }
        });
    }
    std::mt19937 random(seed);
    for (int change = 0; change < 15; ++change) {
        std::this_thread::sleep_for(std::chrono::milliseconds(int(random() % 5)));
        stack->versionSettingsChanged(int(random() % 6));
    }
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(failures.load(), 0) << "first error " << firstError.load();
    EXPECT_EQ(wrongInputs.load(), 0) << "first at stage " << wrongStage.load() << " of a step "
                                     << wrongTileStep.load() << " tile, sample " << wrongSample.load();
    for (int step = 0; step < 5; ++step)
        for (int col = 0; col < 4; ++col) {
            AssetPtr<StackTile> tile = stack->tileAt(col, 2, step);
            ASSERT_EQ(waitTile(tile), 0);
            EXPECT_TRUE(allSamples(tile->image(), quint16(1000 + step))) << step << "," << col;
        }
}
