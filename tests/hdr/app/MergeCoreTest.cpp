// The merge step's core and its merged-preview controller, and the split
// controller's refusal.
#include "HDRAppTestSupport.h"
#include "ShellTestSupport.h"

#include "app/AlignEngineCallableWrapper.h"
#include "app/AutoBrushEngineCallableWrapper.h"
#include "app/HDRException.h"
#include "app/HDRImageViewerBase.h"
#include "app/MergeCore.h"
#include "app/MergeEnhancementManager.h"
#include "app/PreviewBrushEngineCallableWrapper.h"
#include "app/PreviewStackImageController.h"
#include "app/SplitEngineController.h"

#include <QPointer>

#include <gtest/gtest.h>

#include <memory>

namespace {

using hdrtest::failureOf;
using hdrtest::filledImage;

HDRImage stackSource(int level, double mean)
{
    HDRImage image = filledImage(40, 30, Format8Bit, static_cast<unsigned char>(level));
    image.sharedAttributes()->m_exif.m_brightnessMean = mean;
    return image;
}

int previewLevel(MergeEnhancementManager& manager)
{
    return qRed(manager.previewSourceImage().colorAt(20, 15));
}

} // namespace

TEST(MergeCore, PreviewStackFollowsTheSelection)
{
    MergeCore core;
    MergeEnhancementManager* manager = core.manager();
    MergeHDRImageViewer viewer;
    viewer.resize(400, 300);
    manager->setImageViewer(&viewer);
    manager->insertSource(stackSource(100, 0.2));
    manager->insertSource(stackSource(200, 0.5));
    manager->insertSource(stackSource(60, 0.8));
    manager->switchSource(-1, 0);
    std::unique_ptr<PreviewStackImageController> controller(core.acquirePreviewStackImageController());

    manager->selectSources({0, 1});
    controller->enablePreview({});
    EXPECT_TRUE(manager->isPreviewEnabled());
    EXPECT_EQ(previewLevel(*manager), 150);
    manager->selectSources({0, 1, 2});
    EXPECT_EQ(previewLevel(*manager), 120);

    // A brush that removes the first source everywhere.
    QList<PreviewBrushData> brushes;
    for (int i = 0; i < 3; ++i) {
        PreviewBrushData brush{manager->previewSourceImage().size()};
        HDREngine::BaseData<unsigned char>* mask = brush.removeSectionMask();
        std::fill(mask->data(), mask->data() + mask->size(), static_cast<unsigned char>(i == 0 ? 255 : 0));
        brushes << brush;
    }
    controller->enablePreview(brushes);
    EXPECT_EQ(previewLevel(*manager), 130);

    // Switched off, a selection change leaves the preview as it was.
    controller->disablePreview();
    EXPECT_FALSE(manager->isPreviewEnabled());
    manager->selectSources({1});
    EXPECT_EQ(previewLevel(*manager), 130);
}

TEST(MergeCore, ControllersWithoutManager)
{
    PreviewStackImageEngine engine;
    PreviewStackImageCallableWrapper wrapper(&engine);
    PreviewStackImageController& controller = wrapper;
    EXPECT_EQ(failureOf([&] { controller.enablePreview({}); }), "null pivot");
    EXPECT_EQ(failureOf([&] { controller.disablePreview(); }), "null pivot");

    SplitEngineCallableWrapper split;
    EXPECT_EQ(failureOf([&] { split.split(0.0, 1.0); }), "no pivot to split");
    SplitPivotsManager empty;
    split.setScenePivot(&empty);
    EXPECT_EQ(failureOf([&] { split.split(0.0, 1.0); }), "no pivot to split");
}

// The core owns its repository and controllers; what it hands out outlives
// nothing of it and is the caller's to delete.
TEST(MergeCore, OwnershipAndDeletion)
{
    QPointer<MergeEnhancementManager> manager;
    std::unique_ptr<PreviewBrushEngineController> brush;
    {
        QObject parent;
        auto* core = new MergeCore(&parent);
        manager = core->manager();
        EXPECT_EQ(manager->parent(), core);
        ASSERT_NE(core->alignController(), nullptr);
        ASSERT_NE(core->autoBrushController(), nullptr);
        brush.reset(core->acquireBrushEngineController());
        ASSERT_NE(brush, nullptr);
        brush.reset();
        std::unique_ptr<PreviewStackImageController> stack(core->acquirePreviewStackImageController());
        ASSERT_NE(stack, nullptr);
    }
    EXPECT_TRUE(manager.isNull());
}
