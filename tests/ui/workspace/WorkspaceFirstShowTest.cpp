// The main window's first show over a folder of RAW versions with stored
// thumbnails: the browser shows those, and nothing asks the develop pipe's
// raw stages for a photo's sensor data, neither while the cells come in nor
// once they are all shown. The same count sees the writer develop the
// thumbnails beforehand and the viewer develop a photo made hot.
#include "WriterFixture.h"

#include "catalog/engine/DbManager.h"
#include "commands/selection/Commander.h"
#include "filters/raw/RawStageSource.h"
#include "library/containers/NContainerAsset.h"
#include "library/containers/RefinementStrings.h"
#include "ui/browser/grid/ThumbItem.h"
#include "ui/browser/grid/ThumbThumbAsset.h"
#include "ui/browser/grid/ThumbView.h"
#include "ui/frame/TarvelMainWindow.h"
#include "ui/frame/TarvelMenuBar.h"
#include "ui/frame/UberWindow.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <atomic>
#include <functional>

using namespace writertest;

namespace {

constexpr int kVersions = 6;

class WorkspaceFirstShowTest : public WriterFixture
{
protected:
    void SetUp() override
    {
        WriterFixture::SetUp();
        openRootDatabase();
        DbManager::instance()->mount(m_catalog);
        Commander::instance()->clear();
        // Every question the raw stages put about a photo is counted and
        // answered as before.
        m_original = RawStageSources::installed();
        ASSERT_TRUE(m_original) << "no raw stage provider installed";
        RawStageSources::setProvider([this](PipeSettings const& pipe, RawStageSource& out) {
            ++m_asks;
            return m_original(pipe, out);
        });
    }
    void TearDown() override
    {
        if (m_original)
            RawStageSources::setProvider(m_original);
        // The photo made hot would be announced again to the next test's
        // window, which would develop it.
        Commander::instance()->setHotness(VersionPtr());
        Commander::instance()->clear();
        DbManager::instance()->unmount(m_catalog);
        WriterFixture::TearDown();
    }

    static bool spinUntil(const std::function<bool()>& done, int ms = 60000)
    {
        QElapsedTimer timer;
        timer.start();
        while (!done() && timer.elapsed() < ms)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        return done();
    }
    // Every cell in sight painted its picture opaque, the folder's fade-in
    // over.
    static bool visiblePicturesShown(ThumbView& view)
    {
        if (view.cellCount() != kVersions || view.isAnimating())
            return false;
        int shown = 0;
        for (int i = 0; i < view.cellCount(); ++i) {
            if (!view.rectOfIndex(i).intersects(view.visibleRect()))
                continue;
            ThumbItem* item = view.item(view.hidAt(i));
            if (!item || !item->lastPaintShowedPicture())
                return false;
            ++shown;
        }
        return shown > 0;
    }

    // Catalogues the versions with their stored thumbnails, then makes,
    // shows and opens the workspace on their folder as the program's first
    // show does; `whileShown` runs once its cells are laid out, with the
    // browser.
    void firstShow(const std::function<void(ThumbView&)>& whileShown)
    {
        const QByteArray picture = pictureDng(360, 240, false);
        for (int i = 0; i < kVersions; ++i) {
            const Version v = catalogued(QStringLiteral("f%1.dng").arg(i), picture);
            ASSERT_TRUE(v);
            ASSERT_EQ(write(v), 0);
            ASSERT_FALSE(storedThumb(v).isEmpty());
        }
        m_asksWhileWriting = m_asks.exchange(0);
        TarvelMainWindow window;
        window.tarvelMenuBar()->newBrowser();
        UberWindow* workspace = window.topWindow();
        ASSERT_TRUE(workspace);
        ThumbView* view = workspace->thumbView();
        window.setGeometry(0, 0, 780, 560);
        window.show();
        QCoreApplication::processEvents();
        AssetPtr<NContainerAsset> folder(new NContainerAsset);
        folder->initialize(RefinementStrings(), QList<DbID>{imageFolder()->id()}, false);
        view->setContainer(folder);
        ASSERT_TRUE(spinUntil([&] { return view->cellCount() == kVersions; })) << view->cellCount();
        whileShown(*view);
    }

    RawStageSources::Provider m_original;
    std::atomic<int> m_asks{0};
    int m_asksWhileWriting = 0;
};

TEST_F(WorkspaceFirstShowTest, StoredThumbnailsAreShownWithoutDevelopingTheRawData)
{
    firstShow([this](ThumbView& view) {
        EXPECT_TRUE(spinUntil([&] { return visiblePicturesShown(view); }));
        EXPECT_EQ(m_asks.load(), 0) << "the first show developed a photo whose thumbnail is stored";
        // Whatever the show set going comes once its pictures are in: the
        // look-ahead, the watcher, the selection after the fade.
        EXPECT_TRUE(spinUntil([&] { return view.thumbAsset()->pendingCount() == 0; }));
        EXPECT_FALSE(spinUntil([&] { return m_asks.load() > 0; }, 1500))
            << "a photo was developed after the first show: " << m_asks.load() << " asks";
        // A photo made hot is developed for the viewer, and counted.
        view.activateThumb(view.hidAt(0), Qt::NoModifier);
        EXPECT_TRUE(spinUntil([&] { return m_asks.load() > 0; })) << "the viewer's develop went uncounted";
    });
    EXPECT_GT(m_asksWhileWriting, 0) << "the writer's develop of the thumbnails went uncounted";
}

} // namespace
