// The merge program's own steps, driven as the program drives them: a bracket
// posted as the start-up files, Process, then step 2's picture written as a
// TIFF and its radiance as a ".hdr" file, both read back with other tools.
#include "AdjustmentsRig.h"
#include "BracketFiles.h"
#include "RadianceFiles.h"

#include "app/base/AppEntryEvent.h"
#include "app/CacheManager.h"
#include "app/base/HDRStackedWidget.h"
#include "app/controllers/adjust/HDRFileEngineCallableWrapper.h"
#include "app/controllers/merge/MergeCore.h"
#include "app/images/CancellableFile.h"
#include "app/merge/HDRFileEngine.h"
#include "app/images/HDRImageWriter.h"
#include "app/scene/sources/MergeEnhancementManager.h"
#include "app/scene/sources/Navigator.h"
#include "app/scene/phases/PhaseHDRImageScenePivot.h"
#include "ui/steps/MergeStep.h"
#include "ui/steps/FineTuneStep.h"
#include "ui/steps/AdjustmentsStep.h"
#include "ui/widgets/thumbs/SlideView.h"
#include "ui/panels/ThumbnailSlideBar.h"
#include "app/scene/sources/SlideScene.h"

#include <QCoreApplication>
#include <QFile>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <tiffio.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

namespace {

TEST(ScriptedMergeRunTest, BracketToTiffAndRadianceAndBack)
{
    if (!uitest::havePfstools())
        GTEST_SKIP() << "pfstools not installed (scripts/setup-bench-deps)";
    QTemporaryDir settings, dir;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settings.path());
    auto* merge = new MergeNavigateItem;
    auto* adjustments = new AdjustmentsNavigateItem;
    auto navigator = std::make_unique<Navigator>(QList<NavigateItem*>{merge, adjustments, new FineTuneNavigateItem});
    std::unique_ptr<HDRStackedWidget> pages(navigator->stackedWidget());
    merge->window().leftDock()->setNavigator(navigator.get());
    adjustments->dock()->setNavigator(navigator.get());
    pages->resize(1200, 800);
    pages->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(pages.get()));

    // 600 × 200: large enough that the quick merge works on a reduced copy.
    const QStringList frames = brackettest::writeBracket(dir.path(), {-2, 0, 2}, 600, 200);
    QCoreApplication::postEvent(merge->slideWidget(), new AppEntryEvent(frames));
    QCoreApplication::sendPostedEvents(merge->slideWidget());
    QCoreApplication::processEvents();
    ASSERT_EQ(merge->slideWidget()->slideView()->slideScene()->slides().size(), 3);
    merge->window().leftDock()->processButton()->click();
    QCoreApplication::sendPostedEvents(navigator.get());
    QCoreApplication::sendPostedEvents();
    QCoreApplication::sendPostedEvents();
    ASSERT_EQ(navigator->currentIndex(), 1);

    // The tone-mapped picture through the program's writer, read by libtiff.
    const HDRImage picture = adjustments->phasePivot()->current();
    ASSERT_EQ(picture.imageSize(), QSize(600, 200));
    const QString tiffPath = dir.filePath("merged.tif");
    {
        HDRImageWriter writer;
        writer.setBps(8);
        CancellableFile file(tiffPath);
        writer.writeTiff(picture, &file);
    }
    TIFF* tiff = TIFFOpen(tiffPath.toLocal8Bit().constData(), "r");
    ASSERT_NE(tiff, nullptr);
    uint32_t width = 0, height = 0;
    uint16_t samples = 0, bits = 0;
    TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height);
    TIFFGetField(tiff, TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetField(tiff, TIFFTAG_BITSPERSAMPLE, &bits);
    EXPECT_EQ(width, 600u);
    EXPECT_EQ(height, 200u);
    EXPECT_EQ(samples, 3);
    EXPECT_EQ(bits, 8);
    std::vector<uint32_t> rgba(std::size_t(width) * height);
    ASSERT_EQ(TIFFReadRGBAImageOriented(tiff, width, height, rgba.data(), ORIENTATION_TOPLEFT, 0), 1);
    TIFFClose(tiff);
    const auto grey = [&](int x, int y) {
        const uint32_t p = rgba[std::size_t(y) * width + x];
        return 0.299 * TIFFGetR(p) + 0.587 * TIFFGetG(p) + 0.114 * TIFFGetB(p);
    };
    // Order kept: the room brightens to the right, the window is brightest.
    EXPECT_LT(grey(20, 150), grey(280, 150));
    EXPECT_LT(grey(280, 150), grey(450, 50));

    // The radiance through the program's ".hdr" writer, read by pfstools.
    const QString hdrPath = dir.filePath("merged.hdr");
    HDRFileEngine engine;
    HDRFileEngineCallableWrapper saver(&engine);
    PhaseHDRImageScenePivot* pivot = adjustments->phasePivot();
    saver.setScenePivot(pivot);
    saver.saveToFile(hdrPath);
    int w = 0, h = 0;
    std::vector<float> radiance;
    ASSERT_TRUE(uitest::readRadianceWithPfstools(hdrPath, dir.filePath("merged.pfm"), w, h, radiance));
    ASSERT_GT(w, 0);
    ASSERT_EQ(w * 200, h * 600) << "the radiance keeps the photo's shape";
    // The scene's room runs from 0.04 to 0.12 (×0.8, 0.9, 0.6 by channel)
    // and its window is 0.9: after one scale, within a band of a factor 1.6.
    const double scale = 1.0 / uitest::luminanceAt(radiance, w, w / 2 - w / 30, h * 3 / 4);
    const double roomLeft = uitest::luminanceAt(radiance, w, w / 30, h * 3 / 4) * scale;
    const double window = uitest::luminanceAt(radiance, w, w * 3 / 4, h / 4) * scale;
    const double roomTruth = (0.04 + 0.08 * (1.0 / 30)) / (0.04 + 0.08 * (0.5 - 1.0 / 30));
    const double windowTruth = 0.9 * (0.2126 + 0.7152 * 0.9 + 0.0722 * 1.1)
                               / ((0.04 + 0.08 * (0.5 - 1.0 / 30)) * (0.2126 * 0.8 + 0.7152 * 0.9 + 0.0722 * 0.6));
    EXPECT_GT(roomLeft, roomTruth / 1.6);
    EXPECT_LT(roomLeft, roomTruth * 1.6);
    EXPECT_GT(window, windowTruth / 1.6);
    EXPECT_LT(window, windowTruth * 1.6);

    // Back reloads the same three photos.
    ASSERT_TRUE(uitest::settleAdjustments(adjustments));
    adjustments->dock()->backButton()->click();
    QCoreApplication::sendPostedEvents(navigator.get());
    QCoreApplication::processEvents();
    ASSERT_EQ(navigator->currentIndex(), 0);
    QStringList reloaded;
    for (PhaseHDRImageScenePivot* source : merge->core()->manager()->allPivots())
        reloaded << source->current().getFilePath();
    EXPECT_EQ(reloaded, frames);

    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    navigator.reset();
    pages.reset();
    CacheManager& cache = CacheManager::getInstance();
    cache.lock();
    cache.stepValue = 5;
    cache.unlock();
}

} // namespace
