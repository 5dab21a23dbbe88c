// The main window's first show over a folder of RAW versions with stored
// thumbnails: the browser shows those, and nothing asks the develop pipe's
// raw stages for a photo's sensor data, neither while the cells come in nor
// once they are all shown. The same count sees the writer develop the
// thumbnails beforehand and the viewer develop a photo made hot.
// A show of the layout the last one left rewrites the preferences file
// only for the count of open windows.
// A second start on a new user folder shows and stores the layout the
// first left, as it was stored.
#include "WriterFixture.h"

#include "catalog/engine/DbManager.h"
#include "commands/selection/Commander.h"
#include "core/state/Globals.h"
#include "core/state/ModeSettings.h"
#include "filters/raw/RawStageSource.h"
#include "library/containers/NContainerAsset.h"
#include "library/containers/RefinementStrings.h"
#include "ui/browser/grid/ThumbItem.h"
#include "ui/browser/grid/ThumbThumbAsset.h"
#include "ui/browser/grid/ThumbView.h"
#include "ui/frame/TarvelMainWindow.h"
#include "ui/frame/TarvelMenuBar.h"
#include "ui/frame/UberWindow.h"
#include "common/EventWaits.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QList>
#include <QEvent>
#include <QMap>
#include <QSettings>
#include <QSplitter>
#include <QStringList>
#include <QVariant>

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
        return testsupport::processEventsUntil(done, ms);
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
        catalogueVersions();
        if (!HasFatalFailure())
            show(whileShown);
    }
    void catalogueVersions()
    {
        const QByteArray picture = pictureDng(360, 240, false);
        for (int i = 0; i < kVersions; ++i) {
            const Version v = catalogued(QStringLiteral("f%1.dng").arg(i), picture);
            ASSERT_TRUE(v);
            ASSERT_EQ(write(v), 0);
            ASSERT_FALSE(storedThumb(v).isEmpty());
        }
        m_asksWhileWriting = m_asks.exchange(0);
    }
    void show(const std::function<void(ThumbView&)>& whileShown)
    {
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

// Counts the preferences file's rewrites: QSettings posts itself one update
// request for each batch of changes, and rewrites the whole file when it
// comes.
class SettingsRewrites : public QObject
{
public:
    int count = 0;
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::UpdateRequest)
            ++count;
        return false;
    }
};

// Every stored preference but the count of open workspaces.
QMap<QString, QVariant> storedLayout()
{
    QMap<QString, QVariant> stored;
    for (const QString& key : globals->settings.allKeys())
        if (key != QLatin1String("UberWindow/count"))
            stored.insert(key, globals->settings.value(key));
    return stored;
}

TEST_F(WorkspaceFirstShowTest, ShowingTheLayoutAgainRewritesThePreferencesOnlyForTheWindowCount)
{
    catalogueVersions();
    // A show stores the layout it made; the window saves its layout on
    // every resize of a panel, as the show makes them.
    const auto settle = [&](ThumbView& view) {
        EXPECT_TRUE(spinUntil([&] { return visiblePicturesShown(view); }));
        spinUntil([] { return false; }, 1000);
    };
    show(settle);
    QCoreApplication::processEvents();
    const QMap<QString, QVariant> layout = storedLayout();
    ASSERT_TRUE(layout.contains(QStringLiteral("UberWindow/outerGeometry"))) << "the first show stored no layout";

    SettingsRewrites rewrites;
    globals->settings.installEventFilter(&rewrites);
    int afterShow = -1;
    QMap<QString, QVariant> shownLayout;
    show([&](ThumbView& view) {
        settle(view);
        afterShow = rewrites.count;
        shownLayout = storedLayout();
        // A change the window makes is still stored.
        const ThumbView::Mode other = view.mode() == ThumbView::Grid ? ThumbView::VerticalStrip : ThumbView::Grid;
        view.setMode(other);
        EXPECT_TRUE(spinUntil([&] { return rewrites.count > afterShow; }, 5000)) << "the changed mode was not written";
        EXPECT_EQ(globals->settings.value(QStringLiteral("Browser/ThumbViewMode"), -1).toInt(), int(other));
    });
    globals->settings.removeEventFilter(&rewrites);
    // The count of open windows goes up as the workspace is made.
    EXPECT_LE(afterShow, 1) << "the same layout was written again: " << afterShow << " rewrites";
    QStringList changed;
    for (const QString& key : shownLayout.keys() + layout.keys())
        if (shownLayout.value(key) != layout.value(key) && !changed.contains(key))
            changed << key;
    EXPECT_TRUE(changed.isEmpty()) << "stored differently by the second show: " << qPrintable(changed.join(QLatin1String(", ")));
}

} // namespace

namespace {

// The layout as the splitters show it.
struct ShownLayout
{
    QList<int> outer;
    QList<int> inner;
    bool operator==(const ShownLayout& other) const { return outer == other.outer && inner == other.inner; }
};

QString sizesText(const QList<int>& sizes)
{
    QStringList parts;
    for (int each : sizes)
        parts << QString::number(each);
    return parts.join(QLatin1Char(','));
}

} // namespace

// Two starts on one new user folder: the first leaves a layout, the second
// brings it back and leaves it exactly as it found it. A start reads the
// mode records from the file and, once shown, the workspace's own settings
// (or not, as in the shows above); the end writes the records back.
TEST_F(WorkspaceFirstShowTest, ASecondStartStoresTheLayoutTheFirstLeft)
{
    catalogueVersions();
    for (const bool restoreAfterShow : {false, true}) {
        SCOPED_TRACE(restoreAfterShow ? "settings restored after the show" : "mode records only");
        globals->settings.clear();
        QMap<QString, QVariant> stored[2];
        ShownLayout shown[2];
        for (int start = 0; start < 2; ++start) {
            for (int mode = 0; mode < ModeSettings::kModeCount; ++mode)
                globals->modeSettings[mode] = ModeSettings();
            ModeSettings::loadAllModes();
            show([&](ThumbView& view) {
                UberWindow* workspace = globals->getTopWindow();
                ASSERT_TRUE(workspace);
                if (restoreAfterShow)
                    workspace->restoreSettings();
                EXPECT_TRUE(spinUntil([&] { return visiblePicturesShown(view); }));
                spinUntil([] { return false; }, 1000);
                const QList<QSplitter*> splitters = workspace->findChildren<QSplitter*>();
                for (QSplitter* each : splitters) {
                    if (each->objectName() == QLatin1String("outer"))
                        shown[start].outer = each->sizes();
                    else if (each->objectName() == QLatin1String("inner"))
                        shown[start].inner = each->sizes();
                }
            });
            if (HasFatalFailure())
                return;
            QCoreApplication::processEvents();
            ModeSettings::saveAllModes();
            stored[start] = storedLayout();
        }
        ASSERT_FALSE(shown[0].outer.isEmpty());
        EXPECT_TRUE(shown[0] == shown[1]) << "outer " << qPrintable(sizesText(shown[0].outer)) << " then "
                                          << qPrintable(sizesText(shown[1].outer)) << ", inner "
                                          << qPrintable(sizesText(shown[0].inner)) << " then "
                                          << qPrintable(sizesText(shown[1].inner));
        ASSERT_TRUE(stored[0].contains(QStringLiteral("UberWindow/outerGeometry")));
        QStringList changed;
        for (const QString& key : stored[0].keys() + stored[1].keys())
            if (stored[0].value(key) != stored[1].value(key) && !changed.contains(key))
                changed << key;
        EXPECT_TRUE(changed.isEmpty()) << "stored differently by the second start: "
                                       << qPrintable(changed.join(QLatin1String(", ")));
    }
}
