#include "TileStackSupport.h"

#include "TaskTestSupport.h"

#include "pipe/view/ViewImage.h"
#include "pipe/view/ViewTile.h"
#include "pipe/view/ViewTileList.h"
#include "tasks/memory/MemoryManager.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QPointer>
#include <QThread>

#include <atomic>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <thread>
#include <vector>

using namespace pipetest;

namespace {

QRgb viewImageStackPixel(int x, int y)
{
    return qRgb(GradientSource::valueAt(x, y, 0) >> 8, GradientSource::valueAt(x, y, 1) >> 8,
                GradientSource::valueAt(x, y, 2) >> 8);
}

// Every core tile of a zoom-1 frame shows the level's pixels.
int wrongPixels(const ViewFrame& frame)
{
    int bad = 0;
    const QSize size = frame.tileList()->outputSize();
    for (ViewTile* tile : frame.coreTiles()) {
        const QPoint at = tile->position();
        for (int y = 0; y < 256 && at.y() + y < size.height(); y += 7)
            for (int x = 0; x < 256 && at.x() + x < size.width(); x += 7)
                bad += tile->image().pixel(x, y) != viewImageStackPixel(at.x() + x, at.y() + y);
    }
    return bad;
}

// The slot of the view's latest request.
int newestSlot(const ViewImage& view)
{
    return (view.nextSlot() + ViewImage::kFrames - 1) % ViewImage::kFrames;
}

bool settle(ViewImage& view)
{
    return tasktest::waitUntil([&] {
        for (int slot = 0; slot < ViewImage::kFrames; ++slot)
            if (view.frame(slot)->isQueued())
                return false;
        return true;
    });
}

} // namespace

TEST(ViewImage, NaturalLevels)
{
    struct Case
    {
        double zoom;
        int level, highQualityLevel;
    };
    for (const Case& c : {Case{1.0, 0, 0}, Case{0.5, 1, 1}, Case{0.3, 1, 1}, Case{0.25, 2, 2}, Case{0.2, 2, 2},
                          Case{0.125, 3, 2}, Case{0.1, 3, 2}, Case{2.0, 0, 0}, Case{4.0, 0, 0}}) {
        EXPECT_EQ(ViewImage::naturalLevel(c.zoom, false), c.level) << c.zoom;
        EXPECT_EQ(ViewImage::naturalLevel(c.zoom, true), c.highQualityLevel) << c.zoom;
    }
}

TEST(ViewImage, CompletedFramesAreReusedUntilTheRequestOrSettingsChange)
{
    LevelsVersion version(QSize(300, 200), true);
    ViewImage view;
    view.setVersion(&version);
    int better = 0;
    QObject::connect(&view, &ViewImage::betterFrameAvailable, [&] { ++better; });
    const QRect roi(10, 10, 200, 150);
    // Two stack tiles at full size cost 3, below the threshold: served at
    // the natural level at once.
    ViewFrame* first = view.blockOnFrame(roi, 1.0, false).get();
    ASSERT_TRUE(first->tileList());
    EXPECT_EQ(first->tileList()->spec().mip, 0);
    EXPECT_EQ(first->waitList()->error(), 0);
    EXPECT_EQ(wrongPixels(*first), 0);
    const int runs = version.runs(0);
    // The same request, and a rectangle within the same corner tiles.
    EXPECT_EQ(view.blockOnFrame(roi, 1.0, false).get(), first);
    EXPECT_EQ(view.blockOnFrame(roi.adjusted(5, 5, 20, 20), 1.0, false).get(), first);
    EXPECT_EQ(version.runs(0), runs);
    // A corner in another tile takes another slot.
    const ViewFrame* moved = view.blockOnFrame(roi.adjusted(0, 0, 100, 0), 1.0, false).get();
    EXPECT_NE(moved, first);
    // After a settings change nothing earlier matches.
    view.settingsUpdated();
    const ViewFrame* fresh = view.blockOnFrame(roi, 1.0, false).get();
    EXPECT_NE(fresh, first);
    EXPECT_NE(fresh, moved);
    EXPECT_EQ(fresh->tileList()->spec().rev, view.revision());
    // Frames waited for are never announced.
    tasktest::drainNotifications();
    QCoreApplication::processEvents();
    EXPECT_EQ(better, 0);
}

TEST(ViewImage, ExpensiveLevelsAreServedCoarseFirstThenRefined)
{
    // 12 full-size stack tiles cost 18, above 2 × the workers.
    LevelsVersion version(QSize(1024, 768), true);
    ViewImage view;
    view.setVersion(&version);
    QList<int> levels;
    QObject::connect(&view, &ViewImage::betterFrameAvailable, [&] {
        const int recent = newestSlot(view);
        levels << view.frame(recent)->tileList()->spec().mip;
    });
    // The frame handed out is the coarser level's. Whether it is complete by
    // the time prepareFrame returns is up to the workers: its four tiles may
    // well be done while a loaded machine keeps this thread waiting.
    view.prepareFrame(QRect(0, 0, 1024, 768), 1.0, false);
    const int assigned = newestSlot(view);
    ASSERT_TRUE(view.frame(assigned)->tileList());
    EXPECT_EQ(view.frame(assigned)->tileList()->spec().mip, 1);
    ASSERT_TRUE(tasktest::waitUntil([&] { return levels.contains(0); }));
    EXPECT_EQ(levels, (QList<int>{1, 0}));
    const int recent = newestSlot(view);
    EXPECT_EQ(view.frame(recent)->tileList()->spec().quality, 0);
    EXPECT_EQ(wrongPixels(*view.frame(recent)), 0);
    ASSERT_TRUE(settle(view));
}

TEST(ViewImage, PreviewServesUntilAnotherLevelCompletes)
{
    LevelsVersion version(QSize(600, 400), true);
    LevelsVersion preview(QSize(150, 100), true);
    ViewImage view;
    view.setAltImage(preview.stacks[0]);
    view.setVersion(&version);
    QList<int> levels;
    QObject::connect(&view, &ViewImage::betterFrameAvailable, [&] {
        const int recent = newestSlot(view);
        levels << view.frame(recent)->tileList()->spec().mip;
    });
    version.held = true;
    view.prepareFrame(QRect(0, 0, 600, 400), 1.0, false);
    // The preview frame completes first; its refinement then waits on the
    // held full-size tiles, and meanwhile every request is served from the
    // preview.
    ASSERT_TRUE(tasktest::waitUntil([&] { return view.mustUsePreview(); }));
    EXPECT_EQ(levels, QList<int>{ViewFrameSpec::kPreviewMip});
    view.prepareFrame(QRect(100, 100, 300, 200), 1.0, false);
    const int recent = newestSlot(view);
    EXPECT_EQ(view.frame(recent)->tileList()->spec().mip, ViewFrameSpec::kPreviewMip);
    EXPECT_TRUE(view.hasPreview());
    version.held = false;
    ASSERT_TRUE(tasktest::waitUntil([&] { return !view.hasPreview(); }));
    // The refined frame takes over from the preview that stood in for it as
    // the newest, and is refined on from there like any completed frame.
    const AssetPtr<ViewFrame>& newest = view.frame(newestSlot(view));
    ASSERT_TRUE(newest->tileList());
    EXPECT_NE(newest->tileList()->spec().mip, ViewFrameSpec::kPreviewMip);
    ASSERT_TRUE(tasktest::waitUntil([&] {
        QCoreApplication::processEvents();
        const AssetPtr<ViewFrame>& last = view.frame(newestSlot(view));
        return last->valid() && last->tileList()->spec().mip == 0 && last->tileList()->spec().quality == 0;
    }));
    EXPECT_EQ(levels.first(), ViewFrameSpec::kPreviewMip);
    EXPECT_NE(levels.last(), ViewFrameSpec::kPreviewMip);
    ASSERT_TRUE(settle(view));
}

// The preview's tiles render from the moment the view image is given the
// preview, before any frame asks for them, and the view image lets them go
// with the preview.
TEST(ViewImage, APreviewRendersWhenGivenAndIsLetGoWithThePreview)
{
    LevelsVersion version(QSize(600, 400), true);
    LevelsVersion preview(QSize(600, 400), true);
    const QList<AssetPtr<StackTile>> previewTiles = preview.stacks[0]->tilesIn(QRect(0, 0, 600, 400));
    ASSERT_GT(previewTiles.size(), 1);
    const auto heldPreviewTiles = [&](const ViewImage& view) {
        int held = 0;
        for (TmTask* task : view.tasks())
            for (const AssetPtr<StackTile>& tile : previewTiles)
                held += task == tile.get();
        return held;
    };
    ViewImage view;
    view.setAltImage(preview.stacks[0]);
    view.setVersion(&version);
    EXPECT_EQ(heldPreviewTiles(view), previewTiles.size());
    ASSERT_TRUE(tasktest::waitUntil([&] {
        for (const AssetPtr<StackTile>& tile : previewTiles)
            if (!tile->valid())
                return false;
        return true;
    }));
    EXPECT_EQ(version.runs(0), 0); // nothing of the version itself yet

    // A full-size frame drops the preview, and with it the tiles.
    view.prepareFrame(QRect(0, 0, 600, 400), 1.0, false);
    ASSERT_TRUE(tasktest::waitUntil([&] { return !view.hasPreview(); }));
    EXPECT_EQ(heldPreviewTiles(view), 0);
    ASSERT_TRUE(settle(view));
}

TEST(ViewImage, FrameWithoutAStackAndDelayedDeletion)
{
    LevelsVersion empty(QSize(300, 200), false);
    LevelsVersion preview(QSize(100, 100), true);
    auto* view = new ViewImage;
    view->setVersion(&empty);
    ASSERT_FALSE(view->previewOnly);
    ViewFrame* frame = view->blockOnFrame(QRect(0, 0, 100, 100), 1.0, false).get();
    EXPECT_EQ(frame->waitList()->error(), ViewFrame::eNoStack);
    EXPECT_FALSE(frame->failed());
    tasktest::drainNotifications();
    EXPECT_FALSE(view->previewOnly);

    // Deleted while its tiles wait for held stack tiles: they end with 1042
    // once they run, and the view image goes when no frame is queued.
    LevelsVersion version(QSize(600, 400), true);
    view->setVersion(&version);
    version.held = true;
    view->prepareFrame(QRect(0, 0, 600, 400), 1.0, false);
    const int recent = newestSlot(*view);
    AssetPtr<ViewFrame> pending = view->frame(recent);
    ASSERT_TRUE(pending->isQueued());
    QPointer<ViewImage> watched(view);
    view->delayedDelete();
    version.held = false;
    // (A deferred deletion is not carried out by processEvents alone.)
    ASSERT_TRUE(tasktest::waitUntil([&] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return watched.isNull();
    }));
    EXPECT_TRUE(pending->failed());
    EXPECT_EQ(pending->waitList()->error(), ViewTile::eStopped);
}

TEST(ViewImage, ANewRequestWaitsForTheQueuedFrameItReuses)
{
    // Twelve requests in twelve different corner tiles, all kept queued by
    // held sources; the thirteenth must take a queued slot and waits in its
    // release until the held work is let go.
    LevelsVersion version(QSize(1100, 1000), true);
    ViewImage view;
    view.setVersion(&version);
    version.held = true;
    for (int i = 0; i < ViewImage::kFrames; ++i)
        view.prepareFrame(QRect(i % 4 * 256 + 10, i / 4 * 256 + 10, 20, 20), 1.0, false);
    for (int slot = 0; slot < ViewImage::kFrames; ++slot)
        ASSERT_TRUE(view.frame(slot)->isQueued()) << slot;
    std::atomic<bool> letGo{false};
    std::thread helper([&] {
        QThread::msleep(100);
        letGo = true;
        version.held = false;
    });
    view.prepareFrame(QRect(10, 3 * 256 + 10, 20, 20), 1.0, false);
    EXPECT_TRUE(letGo.load());
    helper.join();
    ASSERT_TRUE(settle(view));
}

// Requests in random order over one version, moving, zooming and changing
// the settings: whatever frames a new request frees, each tile is held as
// often as frames name it, a list keeps tiles only while a frame uses it,
// and a frame waited for is whole, none of its tiles stopped under it.
TEST(ViewImage, RandomRequestsKeepEveryTileHeldByItsFrames)
{
    LevelsVersion version(QSize(1100, 1000), true);
    ViewImage view;
    view.setVersion(&version);
    std::mt19937 random(20261230);
    const double zooms[] = {1.0, 1.0, 0.5, 0.75};
    for (int step = 0; step < 120; ++step) {
        const double zoom = zooms[random() % 4];
        const int width = int(1100 * zoom), height = int(1000 * zoom);
        const QRect roi(int(random() % uint(width - 100)), int(random() % uint(height - 100)), 60 + int(random() % 500),
                        60 + int(random() % 400));
        const QString where = QStringLiteral("step %1 zoom %2").arg(step).arg(zoom);
        if (random() % 10 == 0)
            view.settingsUpdated();
        if (random() % 4 == 0) {
            view.prepareFrame(roi, zoom, false);
        } else {
            ViewFrame& frame = *view.blockOnFrame(roi, zoom, false);
            EXPECT_TRUE(frame.valid() && !frame.failed()) << qPrintable(where);
            for (ViewTile* tile : frame.coreTiles())
                EXPECT_EQ(tile->state(), int(ViewTile::eDone)) << qPrintable(where);
            if (zoom == 1.0 && frame.tileList()->spec().mip == 0) {
                EXPECT_EQ(wrongPixels(frame), 0) << qPrintable(where);
            }
        }
        std::map<ViewTile*, int> holders;
        std::set<const ViewTileList*> used;
        for (int slot = 0; slot < ViewImage::kFrames; ++slot) {
            const ViewFrame& frame = *view.frame(slot);
            for (const QList<ViewTile*>* tiles : {&frame.coreTiles(), &frame.borderTiles()})
                for (ViewTile* tile : *tiles) {
                    ++holders[tile];
                    used.insert(frame.tileList());
                }
        }
        for (const auto& [tile, count] : holders)
            EXPECT_EQ(tile->grabCount, count) << qPrintable(where);
        for (int index = 0; index < ViewImage::kLists; ++index)
            EXPECT_EQ(view.tileList(index)->hasTiles(), used.count(view.tileList(index)) == 1)
                << qPrintable(where) << " list " << index;
        if (HasFailure())
            break;
    }
    ASSERT_TRUE(settle(view));
}
