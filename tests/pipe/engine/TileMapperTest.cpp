#include "TileStackSupport.h"

#include "PipeTestSupport.h"

#include "core/base/BError.h"
#include "image/PluginImageImpl.h"
#include "image/TileSize.h"
#include "pipe/engine/PluginTileImpl.h"
#include "pipe/engine/TileMapper.h"
#include "tasks/memory/MemoryManager.h"

#include <gtest/gtest.h>

using namespace pipetest;

namespace {

AssetPtr<TileStack> stackAt(FakePipe& pipe, int mip)
{
    MemoryManager::instance();
    return AssetPtr<TileStack>(new TileStack(pipe.pipeline, nullptr, nullptr, mip, false));
}

int errorType(const std::function<void()>& lookup)
{
    try {
        lookup();
    } catch (const BError& error) {
        EXPECT_TRUE(error.errorMessage().contains(QStringLiteral("Old tile list")));
        return error.type();
    }
    return 0;
}

} // namespace

TEST(TileMapper, StepsMipLevelsMissingTilesAndPixelLookups)
{
    FakePipe pipe(1);
    AssetPtr<TileStack> level0 = stackAt(pipe, 0);
    AssetPtr<TileStack> level1 = stackAt(pipe, 1);
    AssetPtr<StackTile> step0 = level0->tileAt(1, 0, 0);
    AssetPtr<StackTile> step1 = level0->tileAt(1, 0, 1);
    AssetPtr<StackTile> otherMip = level1->tileAt(2, 2, 1);
    ASSERT_EQ(waitTile(step1), 0);
    TileMapper mapper(QList<BaseAssetPtr>{step0, step1, otherMip, BaseAssetPtr()}, 0);
    EXPECT_EQ(mapper.count(), 3);

    EXPECT_EQ(mapper.tileAt(1, 0, 0).get(), step0.get());
    EXPECT_EQ(mapper.tileAt(1, 0, 1).get(), step1.get());
    EXPECT_EQ(mapper.imageAt(1, 0, 1), step1->image());
    EXPECT_EQ(mapper.tileAt(2, 2, 1, 1).get(), otherMip.get());
    EXPECT_EQ(errorType([&] { mapper.tileAt(2, 2, 1); }), BError::eOldTileList); // default mip 0
    EXPECT_EQ(errorType([&] { mapper.imageAt(1, 0, 0); }), BError::eOldTileList); // no image yet
    EXPECT_EQ(errorType([&] { mapper.tileAt(0, 0, 0); }), BError::eOldTileList);

    // Pixel lookups divide by the stack's tile width.
    EXPECT_EQ(mapper.tileAtXY(511, 0, 1).get(), step1.get());
    EXPECT_EQ(mapper.imageAtXY(256, 255, 1), step1->image());
    EXPECT_EQ(errorType([&] { mapper.tileAtXY(-1, 0, 0); }), BError::eOldTileList);
    {
        TileSize::s_width = TileSize::s_height = 512;
        FakePipe wide(1);
        AssetPtr<TileStack> stack = stackAt(wide, 0);
        TileSize::s_width = TileSize::s_height = 256;
        TileMapper wideMapper(QList<AssetPtr<StackTile>>{stack->tileAt(0, 0, 0), stack->tileAt(1, 0, 0)}, 0);
        EXPECT_EQ(wideMapper.tileAtXY(511, 0, 0)->column(), 0);
        EXPECT_EQ(wideMapper.tileAtXY(512, 0, 0)->column(), 1);
    }

    TileMapper empty(QList<BaseAssetPtr>{}, 0);
    EXPECT_EQ(errorType([&] { empty.tileAt(0, 0, 0); }), BError::eOldTileList);
    MessageCatcher catcher;
    EXPECT_TRUE(mapper.tilesIn(QRect(0, 0, 10, 10), 1, 0).isEmpty());
    EXPECT_EQ(catcher.count(QStringLiteral("You are not allowed to look up tiles by ROI when running")), 1);
}

TEST(PluginTileImpl, AnswersFromItsTile)
{
    FakePipe pipe(1);
    AssetPtr<TileStack> stack = stackAt(pipe, 0);
    AssetPtr<StackTile> tile = stack->tileAt(3, 2, 1);
    ASSERT_EQ(waitTile(tile), 0);
    PluginTileImpl* view = tile->proxy();
    EXPECT_EQ(tile->proxy(), view);
    EXPECT_EQ(view->col(), 3);
    EXPECT_EQ(view->row(), 2);
    EXPECT_EQ(view->x(), 768);
    EXPECT_EQ(view->y(), 512);
    EXPECT_EQ(view->step(), 1);
    EXPECT_EQ(view->activeSize(), QSize(1000 - 768, 600 - 512));
    ASSERT_TRUE(view->image());
    EXPECT_EQ(view->image(), static_cast<PluginImage_0*>(tile->image()->proxy()));
    EXPECT_FALSE(view->originalImage());
    EXPECT_TRUE(view->tmpImage());
    EXPECT_FALSE(view->alphaImage(99));
    EXPECT_FALSE(view->needsBlending());
    view->setNeedsBlending(true);
    EXPECT_TRUE(tile->needsBlending());
}
