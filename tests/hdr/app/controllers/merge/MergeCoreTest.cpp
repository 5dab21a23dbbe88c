// The merge step's core and its merged-preview controller, and the split
// controller's refusal.
#include "../../HDRAppTestSupport.h"
#include "RawTestFiles.h"
#include "../../ShellTestSupport.h"

#include "app/controllers/merge/AlignEngineCallableWrapper.h"
#include "app/controllers/merge/AutoBrushEngineCallableWrapper.h"
#include "app/base/HDRException.h"
#include "app/scene/view/HDRImageViewerBase.h"
#include "app/scene/sources/ImageLoader.h"
#include "app/controllers/merge/MergeCore.h"
#include "app/scene/sources/MergeEnhancementManager.h"
#include "app/controllers/merge/PreviewBrushEngineCallableWrapper.h"
#include "app/scene/sources/PhasePivotsRepository.h"
#include "app/controllers/merge/PreviewStackImageController.h"
#include "app/controllers/merge/SplitEngineController.h"

#include <QPointer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <utility>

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

namespace {

double meanLevel(HDRImage const& image)
{
    double sum = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width() * 3; ++x)
            sum += image.format() == Format16Bit ? reinterpret_cast<const quint16*>(image.scanLine(y))[x] / 257.0
                                                 : image.scanLine(y)[x];
    return sum / (image.width() * image.height() * 3.0);
}

} // namespace

// The active RAW picture decoded again at three exposures, darker first.
TEST(SplitController, ThreeExposuresOfTheActivePicture)
{
    QTemporaryDir dir;
    const QString raw = dir.filePath(QStringLiteral("split.dng"));
    hdrtest::TestDng dng;
    ASSERT_TRUE(hdrtest::writeFile(raw, hdrtest::dngBytes(dng)));
    ImageLoader::LoadParameter parameter;
    parameter.path = raw;
    const QList<HDRImage> loaded = ImageLoader().loadImages({parameter});
    ASSERT_EQ(loaded.size(), 1);

    SplitPivotsManager repository;
    repository.insertSource(loaded.first());
    repository.switchSource(-1, 0);
    SplitEngineCallableWrapper split;
    split.setScenePivot(&repository);
    for (auto const& exposures : {std::make_pair(0.0, 1.0), std::make_pair(-2.0, 0.3)}) {
        const QList<HDRImage> pictures = split.split(exposures.first, exposures.second);
        ASSERT_EQ(pictures.size(), 3);
        const double dark = meanLevel(pictures[0]), centre = meanLevel(pictures[1]), bright = meanLevel(pictures[2]);
        EXPECT_LT(dark, centre) << exposures.first;
        EXPECT_LT(centre, bright) << exposures.first;
        for (HDRImage const& picture : pictures)
            EXPECT_EQ(picture.getFilePath(), raw);
    }
}
