// The image tool bar's "Developer" action: present with the unlock value
// only, it opens the developer window once and shows it again later.
#include "../UiTestSupport.h"

#include "common/TestSupport.h"
#include "ui/frame/TarvelMainWindow.h"
#include "ui/frame/TarvelToolBar.h"
#include "ui/viewer/panels/DeveloperWidget.h"
#include "ui/widgets/CFloatingTool.h"

#include <QAction>
#include <QApplication>
#include <QTabWidget>

#include <memory>

namespace {

using DeveloperActionTest = uitest::UiFixture;

TEST_F(DeveloperActionTest, UnlockValueAddsTheActionThatOpensTheDeveloperWindow)
{
    globals->userHome = m_dir.path();
    globals->systemHome = testsupport::sourceDir() + QStringLiteral("/resources");
    auto window = std::make_unique<TarvelMainWindow>();
    for (const int unlock : {0, 828}) {
        prefs().setValue(QStringLiteral("NoQuindleWishes"), unlock);
        QWidget host;
        auto* bar = new TarvelToolBar(&host);
        EXPECT_FALSE(bar->profileAction()) << unlock;
    }
    prefs().setValue(QStringLiteral("NoQuindleWishes"), 829);
    QWidget host;
    auto* bar = new TarvelToolBar(&host);
    ASSERT_TRUE(bar->profileAction());
    EXPECT_TRUE(bar->actions().contains(bar->profileAction()));
    EXPECT_EQ(bar->profileAction()->text(), QStringLiteral("Developer"));
    EXPECT_FALSE(bar->developerPanel());
    host.show();
    bar->profileAction()->trigger();
    CFloatingTool* panel = bar->developerPanel();
    ASSERT_TRUE(panel);
    EXPECT_TRUE(panel->isVisible());
    auto* developer = panel->findChild<DeveloperWidget*>();
    ASSERT_TRUE(developer);
    EXPECT_EQ(developer->tabWidget->tabText(0), QStringLiteral("RAW Stats"));
    panel->hide();
    bar->profileAction()->trigger();
    EXPECT_EQ(bar->developerPanel(), panel);
    EXPECT_TRUE(panel->isVisible());
    QApplication::processEvents();
    uitest::saveScreenshot(*panel, QStringLiteral("developer-window"));
}

} // namespace
