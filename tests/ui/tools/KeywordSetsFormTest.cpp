// The shipped "Keyword Sets" form in the real tools panel of the real main
// window: its widget is the keyword sets panel, whose set selector sits in
// the title bar of the panel's box and whose "Manage..." opens the keyword
// manager; a set added in the manager shows up in the selector.
#include "PanelFixture.h"

#include "UiTestSupport.h"

#include "commands/selection/Commander.h"
#include "core/scribe/CKeywordSet.h"
#include "core/state/Globals.h"
#include "ui/keywords/CKeywordManager.h"
#include "ui/keywords/CKeywordSetsWidget.h"
#include "ui/keywords/KeywordWidgets.h"
#include "ui/tools/SettingsWindow.h"
#include "ui/tools/ToolLayout.h"
#include "ui/widgets/BToolBox.h"
#include "ui/widgets/DWidget.h"

#include <QComboBox>
#include <QPushButton>

#include <gtest/gtest.h>

using namespace toolstest;

namespace {

class KeywordSetsFormTest : public PanelFixture
{
protected:
    void SetUp() override
    {
        PanelFixture::SetUp();
        registerKeywordWidgets();
        initKeywordManager();
    }
    void TearDown() override
    {
        Commander::instance()->clear();
        delete m_panel;
        // Start-up never deletes the manager; a test does.
        delete globals->keywordManager;
        globals->keywordManager = nullptr;
        PanelFixture::TearDown();
    }
    SettingsWindow* m_panel = nullptr;
};

TEST_F(KeywordSetsFormTest, TheShippedFormHoldsTheKeywordSetsPanel)
{
    ASSERT_TRUE(globals->keywordManager);
    const ToolLayout::Layout layout = ToolLayout::builtIn(toolsFolder(), false);
    m_panel = new SettingsWindow(m_window.get(), "Default Tool Setup", layout.tabs, layout.forms);
    m_panel->resize(320, 900);
    m_window->show();
    m_panel->show();
    m_panel->toolBox()->setCurrentTabIndex(m_panel->toolBox()->tabBar()->tabs().indexOf(QStringLiteral("Metadata")));
    pump();
    const QList<CKeywordSetsWidget*> found = m_panel->findChildren<CKeywordSetsWidget*>();
    ASSERT_EQ(found.size(), 1);
    CKeywordSetsWidget* sets = found.first();
    ASSERT_TRUE(sets->isVisible());
    DWidget* box = nullptr;
    for (QWidget* above = sets->parentWidget(); above && !box; above = above->parentWidget())
        box = qobject_cast<DWidget*>(above);
    ASSERT_TRUE(box);
    EXPECT_EQ(box->titleWidget(), sets->setSelector());

    sets->findChild<QPushButton*>(QStringLiteral("btnManage"))->click();
    CKeywordManagerWidget* manager = globals->keywordManager->view();
    EXPECT_TRUE(manager->isVisible());
    manager->findChild<QPushButton*>(QStringLiteral("btnAddSet"))->click();
    EXPECT_EQ(sets->setSelector()->count(), 1);
    EXPECT_EQ(sets->setSelector()->currentText(), QStringLiteral("New Set"));
    uitest::saveScreenshot(*box, QStringLiteral("keyword-sets-in-tools-panel"));
}

} // namespace
