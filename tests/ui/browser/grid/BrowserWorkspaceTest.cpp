// The browser in the program's own window, as start-up builds it: a first
// start shows a strip of thumbnails beside the viewer, turning the panels
// moves the browser under the viewer, and the workspace shares the
// browser's selection.
#include "UiTestSupport.h"

#include "common/TestSupport.h"

#include "commands/selection/Commander.h"
#include "commands/selection/SelectionList.h"
#include "ui/dialogs/FramelessDialog.h"
#include "ui/widgets/PosEditableSplitter.h"
#include "ui/base/ScreenGeometry.h"
#include "ui/browser/grid/ThumbView.h"
#include "ui/frame/TarvelMainWindow.h"
#include "ui/frame/TarvelMenuBar.h"
#include "ui/frame/UberWindow.h"

#include <QApplication>

#include <memory>

namespace {

class BrowserWorkspaceTest : public uitest::UiFixture
{
protected:
    void SetUp() override
    {
        UiFixture::SetUp();
        globals->userHome = m_dir.path();
        // The installed icons: the tool bars take their real widths.
        globals->systemHome = testsupport::sourceDir() + QStringLiteral("/resources");
        m_screens.geometries = {QRect(0, 0, 1600, 1000)};
        m_screens.available = {QRect(0, 0, 1600, 1000)};
        ScreenGeometry::install(&m_screens);
        Commander::instance()->clear();
    }
    void TearDown() override
    {
        m_frame.reset();
        Commander::instance()->clear();
        ScreenGeometry::install(nullptr);
        UiFixture::TearDown();
    }
    // The main window with its workspace in the frameless frame, shown at
    // `size` as start-up leaves it.
    TarvelMainWindow* start(QSize size)
    {
        auto* main = new TarvelMainWindow;
        main->tarvelMenuBar()->newBrowser();
        m_frame = std::make_unique<FramelessDialog>();
        main->setParent(m_frame.get());
        m_frame->addWidget(main);
        m_frame->resize(size);
        m_frame->show();
        for (int i = 0; i < 5; ++i)
            QApplication::processEvents();
        return main;
    }
    static ThumbView* browser(TarvelMainWindow* main)
    {
        auto* workspace = static_cast<UberWindow*>(main->topWindow());
        return workspace ? qobject_cast<ThumbView*>(workspace->panel(UberWindow::ThumbnailPlace)) : nullptr;
    }

    ScreenLayout m_screens;
    std::unique_ptr<FramelessDialog> m_frame;
};

TEST_F(BrowserWorkspaceTest, AFirstStartShowsAStripBesideTheViewer)
{
    const struct {
        QSize window;
        const char* name;
    } cases[] = {{{1600, 1000}, "1600x1000"}, {{1024, 600}, "1024x600"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        prefs().clear();
        TarvelMainWindow* main = start(c.window);
        auto* workspace = static_cast<UberWindow*>(main->topWindow());
        ASSERT_TRUE(workspace);
        ThumbView* view = browser(main);
        ASSERT_TRUE(view);
        EXPECT_EQ(workspace->innerSplitter()->orientation(), Qt::Horizontal);
        EXPECT_EQ(workspace->innerSplitter()->indexOf(view), 0) << "the browser left of the viewer";
        EXPECT_EQ(workspace->viewMode(), 5);
        // The default layout gives the browser 150 pixels: one column.
        EXPECT_EQ(view->mode(), ThumbView::VerticalStrip);
        EXPECT_EQ(view->columns(), 1u);
        EXPECT_GT(workspace->panel(UberWindow::ViewerPlace)->width(), 3 * view->width());
        uitest::saveScreenshot(*m_frame, QStringLiteral("browser-first-start-%1").arg(QLatin1String(c.name)));
        m_frame.reset();
    }
}

TEST_F(BrowserWorkspaceTest, TurningThePanelsPutsTheBrowserUnderTheViewer)
{
    TarvelMainWindow* main = start(QSize(1600, 1000));
    auto* workspace = static_cast<UberWindow*>(main->topWindow());
    ThumbView* view = browser(main);
    ASSERT_TRUE(view);
    workspace->toggleOrientation();
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
    PosEditableSplitter* inner = workspace->innerSplitter();
    EXPECT_EQ(inner->orientation(), Qt::Vertical);
    EXPECT_EQ(inner->indexOf(workspace->panel(UberWindow::ViewerPlace)), 0) << "the viewer above the browser";
    EXPECT_EQ(inner->indexOf(view), 1);
    EXPECT_EQ(view->mode(), ThumbView::HorizontalStrip);
    // Back again: the grid beside the viewer.
    workspace->toggleOrientation();
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
    EXPECT_EQ(inner->orientation(), Qt::Horizontal);
    EXPECT_EQ(inner->indexOf(view), 0);
}

TEST_F(BrowserWorkspaceTest, TheWorkspacesSelectionIsTheBrowsers)
{
    TarvelMainWindow* main = start(QSize(1600, 1000));
    auto* workspace = static_cast<UberWindow*>(main->topWindow());
    ThumbView* view = browser(main);
    ASSERT_TRUE(view);
    // The viewer, the tool bars and the commands all take this list.
    EXPECT_EQ(workspace->selectionList(), view->selection());
}

} // namespace
