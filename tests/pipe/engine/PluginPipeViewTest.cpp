#include "TileStackSupport.h"

#include "PipeTestSupport.h"

#include "image/TileSize.h"
#include "pipe/engine/PluginPipeSettingsTileMapper.h"
#include "pipe/engine/PluginTileImpl.h"
#include "pipe/engine/TileMapper.h"
#include "tasks/memory/MemoryManager.h"
#include "tasks/assets/ThreadSharedAutoUser.h"

#include <gtest/gtest.h>

using namespace pipetest;

namespace {

// A version whose main-pipe stack at level 0 is a stack over fake stages;
// other levels have none. The stack itself knows no version (it may outlive
// this object in the allocator); the views are made over pipe settings of
// their own that name the version.
class PluginViewVersion : public FakeVersion
{
public:
    explicit PluginViewVersion(FakePipe& pipe) : FakeVersion(false), settings(0, false, this, nullptr)
    {
        MemoryManager::instance();
        stack = AssetPtr<TileStack>(new TileStack(pipe.pipeline, nullptr, nullptr, 0, false));
    }
    BaseAssetPtr tileStack(int mip, bool) override { return mip == 0 ? BaseAssetPtr(stack.get()) : BaseAssetPtr(); }
    QString versionName() const override { return QStringLiteral("Harbour at dusk"); }

    PipeSettings settings;
    AssetPtr<TileStack> stack;
};

// A tile's view tells which stack tile it shows by its position and step.
bool pluginViewShows(PluginTile_0* view, int col, int row, int step)
{
    return view && view->col() == col && view->row() == row && view->step() == step;
}

} // namespace

TEST(PluginPipeSettingsImpl, LooksUpTheVersionsStackAndKeepsTilesForTheCallersScope)
{
    FakePipe pipe(2); // Source, Add0, Add1: 1000 x 600, four by three tiles
    pipe.at(2)->stepTransform = QTransform::fromScale(0.5, 0.5);
    PluginViewVersion version(pipe);
    const PluginPipeSettings_0& view = *version.settings.proxy();

    EXPECT_EQ(view.versionName(), QStringLiteral("Harbour at dusk"));
    EXPECT_EQ(view.size(1), QSize(1000, 600));
    EXPECT_EQ(view.transform(2), QTransform::fromScale(0.5, 0.5));
    EXPECT_EQ(view.transform(1, 0), QTransform());
    // Steps the stack lacks and levels without a stack answer empty.
    EXPECT_FALSE(view.size(3).isValid());
    EXPECT_FALSE(view.size(0, 3).isValid());
    EXPECT_FALSE(view.tileAt(0, 0, 0, 3));

    // Referenced (not used) here, so that it can be asked after the scope.
    AssetPtr<StackTile> kept;
    {
        ThreadSharedAutoUser stageScope;
        PluginTile_0* tile = view.tileAt(2, 1, 0);
        ASSERT_TRUE(pluginViewShows(tile, 2, 1, 0));
        kept = AssetPtr<StackTile>(static_cast<PluginTileImpl*>(tile)->tile());
        EXPECT_TRUE(pluginViewShows(view.tileAt(3, 2, -1), 3, 2, 2)); // -1: the last step
        EXPECT_FALSE(view.tileAt(TileStack::kMaxGridSide, 0, 0));
        EXPECT_FALSE(view.tileAt(0, 0, 3));
        EXPECT_TRUE(pluginViewShows(view.tileAtXY(511, 256, 1), 1, 1, 1));
        EXPECT_FALSE(view.tileAtXY(-1, 10, 1));
        EXPECT_FALSE(view.tileAtXY(10, -1, 1));

        const QList<PluginDependency*> covering = view.tilesIn(QRect(200, 200, 400, 100), 1);
        QList<AssetPtr<StackTile>> fromStack = version.stack->tilesIn(QRect(200, 200, 400, 100), 1);
        ASSERT_EQ(covering.size(), fromStack.size());
        ASSERT_EQ(covering.size(), 6);
        for (int i = 0; i < covering.size(); ++i)
            EXPECT_EQ(static_cast<PluginTileImpl*>(dynamic_cast<PluginTile_0*>(covering[i]))->tile(),
                      fromStack[i].get());
        fromStack.clear();
        // Every look-up's own scope nested in the stage's: all still used.
        EXPECT_GE(kept->uses(), 1);
        EXPECT_EQ(ThreadSharedAutoUser::depth(), 1);
    }
    EXPECT_EQ(kept->uses(), 0);
}

TEST(PluginPipeSettingsImpl, WithoutAVersionEveryLookupIsEmpty)
{
    PipeSettings settings(0, false, nullptr, nullptr);
    const PluginPipeSettings_0& view = *settings.proxy();
    ThreadSharedAutoUser scope;
    EXPECT_FALSE(view.size(0).isValid());
    EXPECT_EQ(view.transform(0), QTransform());
    EXPECT_FALSE(view.tileAt(0, 0, 0));
    EXPECT_FALSE(view.tileAtXY(0, 0, -1));
    EXPECT_TRUE(view.tilesIn(QRect(0, 0, 10, 10), 0).isEmpty());
    EXPECT_FALSE(view.dependency(QStringLiteral("TarvelBuiltin:exiflist")));
    EXPECT_TRUE(view.versionName().isEmpty());
}

TEST(PluginPipeSettingsTileMapper, AnswersOnlyFromThePrerequisitesAndMarksAnUndeclaredTile)
{
    FakePipe pipe(1);
    PluginViewVersion version(pipe);
    PipeSettings& settings = version.settings;
    const QList<BaseAssetPtr> prerequisites{version.stack->tileAt(0, 0, 0), version.stack->tileAt(1, 0, 0),
                                            version.stack->tileAt(1, 1, 1)};
    const TileMapper mapper(prerequisites, 0);

    {
        PluginPipeSettingsTileMapper view(&settings, mapper, prerequisites);
        EXPECT_TRUE(pluginViewShows(view.tileAt(1, 0, 0), 1, 0, 0));
        EXPECT_TRUE(pluginViewShows(view.tileAtXY(300, 10, 0), 1, 0, 0));
        EXPECT_TRUE(pluginViewShows(view.tileAt(1, 1, -1), 1, 1, 1)); // -1: the last step
        EXPECT_FALSE(view.rerun());
        MessageCatcher catcher;
        EXPECT_TRUE(view.tilesIn(QRect(0, 0, 10, 10), 0).isEmpty());
        EXPECT_EQ(catcher.count(QStringLiteral("You are not allowed to look up tiles by ROI when running")), 1);
        EXPECT_FALSE(view.rerun());
        // The rest of the view is the pipe settings' own.
        EXPECT_EQ(view.size(0), QSize(1000, 600));
        EXPECT_EQ(view.paddedWidth(), settings.tileSize.width() + 2 * settings.pad);
        EXPECT_FALSE(view.dependency(QStringLiteral("TarvelBuiltin:exiflist")));
    }
    struct Undeclared
    {
        int col, row, step;
    };
    for (const Undeclared& u : {Undeclared{2, 0, 0}, Undeclared{0, 0, 1}, Undeclared{0, 1, -1}}) {
        PluginPipeSettingsTileMapper view(&settings, mapper, prerequisites);
        EXPECT_FALSE(view.tileAt(u.col, u.row, u.step)) << u.col << u.row << u.step;
        EXPECT_TRUE(view.rerun());
    }
    PluginPipeSettingsTileMapper byPixel(&settings, mapper, prerequisites);
    EXPECT_FALSE(byPixel.tileAtXY(600, 10, 0));
    EXPECT_TRUE(byPixel.rerun());
}
