// The tools panel: tabs and forms from a layout, what it logs and skips,
// the curves form's point tools, the form-file scan, floating, docking and
// collapsing, and the program's default layout.
#include "PanelFixture.h"

#include "common/TestSupport.h"

#include "core/base/BString.h"

#include "ui/widgets/BToolBox.h"
#include "ui/base/MainWindowLink.h"
#include "ui/tools/CurvesWidget.h"
#include "ui/tools/SettingsWindow.h"

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMouseEvent>
#include <QTabBar>
#include <QTemporaryDir>
#include <QToolButton>
#include <QVariant>

#include <gtest/gtest.h>

using namespace toolstest;

namespace {

class SettingsWindowTest : public PanelFixture
{
protected:
    QString form(const char* relative) const { return toolsFolder() + QLatin1Char('/') + QLatin1String(relative); }
    std::unique_ptr<SettingsWindow> panel(const SettingsWindow::TabList& tabs, const SettingsWindow::FormMap& forms)
    {
        return std::make_unique<SettingsWindow>(m_window.get(), "Test Panel", tabs, forms);
    }
};

struct PanelLayoutCase
{
    const char* name;
    QStringList tabs;                  // in position order
    QList<QStringList> forms;          // tab, position, form (in insertion order)
    QStringList panels;                // as PanelFixture::panels gives them
    QStringList logged;                // "%T" stands for the tools folder
};

TEST_F(SettingsWindowTest, LayoutsAddTheirFormsAndLogEachFaultySkippedEntry)
{
    const PanelLayoutCase cases[] = {
        {"no forms: no tabs either", {"A"}, {}, {}, {"SettingsWindow::addTabs() - list is empty"}},
        {"positions from the map, the last inserted entry first",
         {"A"},
         {{"A", "1", "%T/MirrorInvert.ui"}, {"A", "0", "%T/Advanced/Sharpen.ui"}},
         {"A|0|Sharpening|first", "A|1|Mirror and Invert|-"},
         {}},
        {"a tab missing from the list loses all its entries",
         {"A"},
         {{"Gone", "0", "%T/MirrorInvert.ui"}, {"Gone", "1", "%T/Advanced/Sharpen.ui"}, {"A", "0", "%T/Advanced/RAWNoise.ui"}},
         {"A|0|RAW Noise|first"},
         {"SettingsWindow::addTabs() - Tab doesn't exist : \"Gone\""}},
        {"a missing file is skipped; the rest of the tab stays, none marked first",
         {"A"},
         {{"A", "0", "%T/MirrorInvert.ui"}, {"A", "1", "%T/None.ui"}},
         {"A|0|Mirror and Invert|-"},
         {"SettingsWindow::addTabs() - ui file missing: \"%T/None.ui\""}},
        {"plug-in widget references that cannot be used",
         {"A"},
         {{"A", "0", "##widget##||org.kit"}, {"A", "1", "##widget##||org.kit||0"}, {"A", "2", "##widget##||org.kit||-1"},
          {"A", "3", "##widget##||org.kit||x||2"}},
         {},
         {"SettingsWindow::addTabs() - malformed ##widget##: \"##widget##||org.kit\"",
          "SettingsWindow::addTabs() - malformed ##widget## toolWidgetsListIndex out of range: \"##widget##||org.kit||0\"",
          "SettingsWindow::addTabs() - malformed ##widget## toolWidgetsListIndex out of range: \"##widget##||org.kit||-1\"",
          "SettingsWindow::addTabs() - malformed ##widget##: \"##widget##||org.kit||x||2\""}},
    };
    for (const PanelLayoutCase& c : cases) {
        SCOPED_TRACE(c.name);
        SettingsWindow::TabList tabs;
        for (int i = 0; i < c.tabs.size(); ++i)
            tabs.append({c.tabs.at(i), i});
        SettingsWindow::FormMap forms;
        for (const QStringList& entry : c.forms)
            forms.insert(entry.at(0), {entry.at(1).toInt(), QString(entry.at(2)).replace("%T", toolsFolder())});
        testsupport::LogCapture log;
        auto made = panel(tabs, forms);
        EXPECT_EQ(panels(*made->toolBox()), c.panels);
        if (c.forms.isEmpty()) {
            EXPECT_TRUE(made->toolBox()->tabBar()->tabs().isEmpty());
        }
        for (const QString& line : c.logged) {
            const QString expected = QString(line).replace("%T", toolsFolder());
            EXPECT_EQ(log.count(expected), 1) << qPrintable(expected) << "\n" << qPrintable(log.lines().join('\n'));
        }
        EXPECT_EQ(log.count(QStringLiteral("SettingsWindow::addTabs()")), c.logged.size())
            << qPrintable(log.lines().join('\n'));
    }
}

TEST_F(SettingsWindowTest, TheCurvesFormsPointButtonsAreTheMainWindowsTools)
{
    // A copy of the curves form under another name is not wired.
    QFile::copy(form("Advanced/Curves.ui"), m_dir.filePath("Curves.v2.ui"));
    SettingsWindow::FormMap forms;
    forms.insert("A", {0, form("Advanced/Curves.ui")});
    forms.insert("A", {1, m_dir.filePath("Curves.v2.ui")});
    auto made = panel({{"A", 0}}, forms);
    const QList<CurvesWidget*> widgets = made->findChildren<CurvesWidget*>("curvesWidget");
    ASSERT_EQ(widgets.size(), 2);
    const char* const tools[][2] = {{"Black Point Tool", "ClickBlack_pushbutton"},
                                    {"Grey Point Tool", "ClickGrey_pushbutton"},
                                    {"White Point Tool", "ClickWhite_pushbutton"}};
    for (const auto& tool : tools) {
        SCOPED_TRACE(tool[0]);
        QAction* action = MainWindowLink::action(tool[0]);
        ASSERT_NE(action, nullptr);
        int wiredButtons = 0;
        for (CurvesWidget* curves : widgets) {
            auto* button = curves->parentWidget()->findChild<QToolButton*>(tool[1]);
            ASSERT_NE(button, nullptr);
            if (button->defaultAction() == action)
                ++wiredButtons;
        }
        EXPECT_EQ(wiredButtons, 1);
    }
    // The actions start the wired widget's point tools, not the copy's.
    const int modes[] = {102, 101, 100};
    for (int i = 0; i < 3; ++i) {
        MainWindowLink::action(tools[i][0])->trigger();
        EXPECT_EQ(widgets.at(0)->cursorMode() + widgets.at(1)->cursorMode(), modes[i]);
        EXPECT_TRUE(widgets.at(0)->cursorMode() == 0 || widgets.at(1)->cursorMode() == 0);
    }
}

TEST_F(SettingsWindowTest, TheScanListsFormFilesByFolderInNameOrder)
{
    QTemporaryDir support;
    globals->systemHome = support.path();
    const QString tools = support.filePath("tools");
    QDir().mkpath(tools + "/b");
    for (const char* name : {"A.ui", "b/C_x.ui", "d.txt", "x.y.ui", "Z.ui"})
        testsupport::writeFile(tools + "/" + name, "<ui/>");
    EXPECT_TRUE(SettingsWindow::init(QString()));
    QStringList found;
    for (const SettingsFile& file : SettingsWindow::s_tools)
        found << QStringLiteral("%1|%2|%3|%4").arg(file.folder, file.formPath.mid(tools.size()), file.toolName, file.baseName);
    EXPECT_EQ(found, QStringList({"|/A.ui|A|A", "b/|/b/C_x.ui|C|C_x", "|/Z.ui|Z|Z"}));

    SettingsWindow::s_tools.clear();
    globals->systemHome = support.filePath("none");
    EXPECT_TRUE(SettingsWindow::init(QString()));
    EXPECT_TRUE(SettingsWindow::s_tools.isEmpty());
}

TEST_F(SettingsWindowTest, FloatsFramelessDocksWithoutTitleAndFollowsTheMenuCommands)
{
    SettingsWindow::FormMap forms;
    forms.insert("A", {0, form("MirrorInvert.ui")});
    auto* made = new SettingsWindow(m_window.get(), "Test Panel", {{"A", 0}}, forms);
    m_window->addDockWidget(Qt::RightDockWidgetArea, made);
    m_window->resize(1000, 700);
    m_window->show();
    pump();
    ASSERT_FALSE(made->isFloating());
    QAction* showHide = MainWindowLink::action("Show/Hide Floating Tools Panel");
    ASSERT_NE(showHide, nullptr);

    // "Show/Hide Floating Tools Panel" leaves a docked panel alone.
    showHide->trigger();
    EXPECT_TRUE(made->isVisible());

    // What "Float Tools Panel" runs (its action comes with the tool bars).
    m_window->floatSettingsWindow();
    pump();
    ASSERT_TRUE(made->isFloating());
    auto* title = qobject_cast<QLabel*>(made->titleBarWidget());
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->text(), QStringLiteral("Tools Panel"));
    EXPECT_TRUE(made->toolBox()->isFloating());
    EXPECT_TRUE(made->toolBox()->isDisclosed());
    EXPECT_TRUE(made->windowFlags().testFlag(Qt::SplashScreen));
    EXPECT_GE(made->width(), 310);

    // A narrow floating panel at the top of the screen grows and moves down.
    made->setGeometry(100, 5, 200, 400);
    made->topLevelChanged(true);
    EXPECT_EQ(made->width(), 310);
    EXPECT_EQ(made->y(), 30);
    EXPECT_EQ(made->x(), 100);

    showHide->trigger();
    EXPECT_FALSE(made->isVisible());
    showHide->trigger();
    EXPECT_TRUE(made->isVisible());

    m_window->restoreSettingsWindow();
    pump();
    EXPECT_FALSE(made->isFloating());
    EXPECT_EQ(m_window->dockWidgetArea(made), Qt::RightDockWidgetArea);
    ASSERT_NE(made->titleBarWidget(), nullptr);
    EXPECT_EQ(qobject_cast<QLabel*>(made->titleBarWidget()), nullptr);
    EXPECT_EQ(made->titleBarWidget()->height(), 0);
    EXPECT_FALSE(made->toolBox()->isFloating());
    EXPECT_TRUE(made->isVisible());

    made->hide();
    m_window->showFloatingSettingsWindow();
    EXPECT_TRUE(made->isVisible());
    EXPECT_EQ(made->minimumSizeHint(), QSize(310, 10));
}

TEST_F(SettingsWindowTest, ACollapsedBoxOpensOnAClickOnlyWithoutHovering)
{
    SettingsWindow::FormMap forms;
    forms.insert("A", {0, form("MirrorInvert.ui")});
    auto* made = new SettingsWindow(m_window.get(), "Test Panel", {{"A", 0}}, forms);
    m_window->addDockWidget(Qt::RightDockWidgetArea, made);
    m_window->show();
    pump();
    QTabBar* tabs = made->toolBox()->tabBar()->tabsBar();
    for (bool hover : {true, false}) {
        SCOPED_TRACE(hover);
        globals->allowHover = hover;
        made->toolBox()->undisclose();
        EXPECT_EQ(made->maximumWidth(), made->sizeHint().width());
        QMouseEvent release(QEvent::MouseButtonRelease, QPointF(3, 3), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(tabs, &release);
        EXPECT_EQ(made->toolBox()->isDisclosed(), !hover);
    }
    EXPECT_EQ(made->maximumWidth(), QWIDGETSIZE_MAX);
}

TEST_F(SettingsWindowTest, PanelsAreFoundByTitleOrToolName)
{
    SettingsWindow::FormMap forms;
    forms.insert("A", {0, form("MirrorInvert.ui")});
    auto first = panel({{"A", 0}}, forms);
    first->setWindowTitle("Tools");
    BString name;
    SettingsWindow::makeToolsName(name);
    EXPECT_EQ(name.toQString(), QStringLiteral("Tools 1"));
    EXPECT_EQ(SettingsWindow::findByName("Tools", true), first.get());
    EXPECT_EQ(SettingsWindow::findByName("tools", true), nullptr);
    EXPECT_EQ(SettingsWindow::findSimilarName("Tools_x", true), first.get());
    // No panel has a tool name: the main window's tool toggles find none.
    EXPECT_EQ(SettingsWindow::findByName("MirrorInvert", false), nullptr);
    first.reset();
    EXPECT_EQ(SettingsWindow::findByName("Tools", true), nullptr);
    SettingsWindow::makeToolsName(name);
    EXPECT_EQ(name.toQString(), QStringLiteral("Tools"));
}

struct PanelSetupCase
{
    const char* name;
    const char* custom; // null: no override file
    bool smallUI;
    QVariant visible;   // the tool box's stored state
    QStringList tabs;
    int panels;
    bool collapsed;
    bool usingCustom;
};

TEST_F(SettingsWindowTest, TheDefaultSetupBuildsDocksAndRestoresThePanel)
{
    const PanelSetupCase cases[] = {
        {"built-in", nullptr, false, QVariant(), {"Standard", "Color", "Tone", "Detail", "Metadata"}, 17, false, false},
        {"built-in, small interface, stored collapsed", nullptr, true, false, {"Std", "Color", "Tone", "Dtl", "Meta"}, 17,
         true, false},
        {"only comments", "# nothing\n\n", false, true, {"Standard", "Color", "Tone", "Detail", "Metadata"}, 17, false,
         false},
        {"override file", "Tone,T,Advanced/Exposure.ui\nMine,M,MirrorInvert.ui\nTone,T,Histogram.ui\n", true, QVariant(),
         {"T", "M"}, 3, false, true},
    };
    globals->mainWindow = m_window.get();
    for (const PanelSetupCase& c : cases) {
        SCOPED_TRACE(c.name);
        const QString customPath = QDir(globals->userHome.toQString()).filePath("customToolsUI.txt");
        QFile::remove(customPath);
        if (c.custom)
            testsupport::writeFile(customPath, c.custom);
        globals->smallUI = c.smallUI;
        if (c.visible.isValid())
            globals->settings.setValue("LastRun/Tools/isVisible", c.visible);
        else
            globals->settings.remove("LastRun/Tools/isVisible");
        testsupport::LogCapture log;
        SettingsWindow::defaultSetup();
        ASSERT_EQ(SettingsWindow::s_settingsWindows.size(), 1);
        std::unique_ptr<SettingsWindow> made(SettingsWindow::s_settingsWindows.first());
        EXPECT_EQ(made->objectName(), QStringLiteral("Default Tool Setup"));
        EXPECT_EQ(made->parent(), m_window.get());
        EXPECT_EQ(m_window->dockWidgetArea(made.get()), Qt::RightDockWidgetArea);
        EXPECT_EQ(made->toolBox()->tabBar()->tabs(), c.tabs);
        EXPECT_EQ(panels(*made->toolBox()).size(), c.panels);
        EXPECT_EQ(made->toolBox()->isDisclosed(), !c.collapsed);
        EXPECT_EQ(log.count("using customToolsUI.txt"), c.usingCustom ? 1 : 0);
        EXPECT_EQ(log.count("ui file missing"), 0) << qPrintable(log.lines().join('\n'));
        EXPECT_TRUE(globals->settings.contains("LastRun/Tools/currentTab"));
    }
    globals->mainWindow = nullptr;
}

} // namespace
