#include "../UiTestSupport.h"

#include "ui/widgets/BToolBox.h"
#include "ui/widgets/BToolBoxContainer.h"
#include "ui/widgets/DWidget.h"
#include "ui/widgets/DWidgetAware.h"
#include "ui/widgets/DWidgetContainer.h"
#include "ui/widgets/DWidgetHeader.h"
#include "ui/base/MainWindowLink.h"
#include "ui/widgets/PosEditableSplitter.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QMouseEvent>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabBar>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <random>

namespace {

using uitest::UiFixture;

class ToolBoxTest : public UiFixture
{
protected:
    void SetUp() override
    {
        UiFixture::SetUp();
        MainWindowLink::setWindow(&m_window);
        m_left.setText(QStringLiteral("Toggle Left Panel"));
        m_right.setText(QStringLiteral("Toggle Right Panel"));
        m_reset.setText(QStringLiteral("Reset all settings"));
        MainWindowLink::addAction(m_left.text(), &m_left);
        MainWindowLink::addAction(m_right.text(), &m_right);
        MainWindowLink::addAction(m_reset.text(), &m_reset);
    }
    void TearDown() override
    {
        MainWindowLink::setWindow(nullptr);
        UiFixture::TearDown();
    }

    // The workspace's left box: Library, File System, Output.
    std::unique_ptr<BToolBox> makeLeftBox()
    {
        auto box = std::make_unique<BToolBox>(true, nullptr, "Organize");
        box->addTab(QStringLiteral("Library"), 0);
        box->addTab(QStringLiteral("File System"), 1);
        box->addTab(QStringLiteral("Output"), 2);
        return box;
    }
    static QLabel* content(const QString& name, int height = 40)
    {
        auto* label = new QLabel(name);
        label->setObjectName(name);
        label->setMinimumHeight(height);
        return label;
    }
    static DWidget* panelNamed(BToolBox& box, const QString& name)
    {
        for (DWidget* panel : box.findChildren<DWidget*>()) {
            if (panel->objectName() == name)
                return panel;
        }
        return nullptr;
    }
    static QStringList names(const QList<DWidget*>& panels)
    {
        QStringList list;
        for (DWidget* panel : panels)
            list.append(panel->objectName());
        return list;
    }
    QVariant stored(const char* key) { return prefs().value(QLatin1String(key)); }

    QMainWindow m_window;
    QAction m_left;
    QAction m_right;
    QAction m_reset;
};

TEST_F(ToolBoxTest, TheStoredKeyDecidesEveryToggle)
{
    auto box = makeLeftBox();
    box->show();
    QSignalSpy minimized(box.get(), &BToolBox::minimized);
    QSignalSpy maximized(box.get(), &BToolBox::maximized);
    QSignalSpy width(box.get(), &BToolBox::widthChanged);
    QToolButton* button = box->tabBar()->collapseButton();
    EXPECT_EQ(button->defaultAction(), &m_left);
    EXPECT_EQ(button->objectName(), QStringLiteral("LeftBToolBoxDiscloseButton"));

    button->click(); // key missing: treated as open
    EXPECT_FALSE(box->isDisclosed());
    EXPECT_EQ(stored("LastRun/Organize/isVisible"), QVariant(false));
    EXPECT_EQ(minimized.count(), 1);
    EXPECT_EQ(width.count(), 1);
    EXPECT_EQ(box->width(), box->tabBar()->width());
    EXPECT_TRUE(box->tabBar()->isCollapsed());

    m_left.trigger(); // the panel shortcut
    EXPECT_TRUE(box->isDisclosed());
    EXPECT_EQ(stored("LastRun/Organize/isVisible"), QVariant(true));
    EXPECT_EQ(maximized.count(), 1);
    EXPECT_EQ(width.count(), 2);

    box->disclose(); // not collapsed by undisclose: no width change
    EXPECT_EQ(width.count(), 2);

    prefs().setValue("LastRun/Organize/isVisible", false);
    button->click(); // the key, not the body, says which way
    EXPECT_TRUE(box->isDisclosed());
    EXPECT_EQ(minimized.count(), 1);

    box->setFloating(true);
    button->click();
    EXPECT_TRUE(box->isDisclosed()) << "a floating box ignores toggles";
    box->setFloating(false);
    button->click();
    EXPECT_FALSE(box->isDisclosed());
}

TEST_F(ToolBoxTest, OpeningRestoresTheWidthBeforeTheCollapse)
{
    auto box = makeLeftBox();
    box->addWidget(content(QStringLiteral("Catalogs")), QStringLiteral("Library"), 0, false, false);
    box->resize(400, 500);
    box->show();
    QApplication::processEvents();
    const int bodyWidth = box->container()->width();
    box->undisclose();
    box->disclose();
    EXPECT_EQ(box->container()->width(), bodyWidth);
    EXPECT_EQ(box->width(), bodyWidth + box->tabBar()->width());
    EXPECT_EQ(box->minimumWidth(), box->tabBar()->minimumWidth() + 254);

    globals->smallUI = true;
    BToolBox right(false, nullptr, "Tools", {}, true);
    EXPECT_EQ(right.minimumWidth(), right.tabBar()->minimumWidth() + 279);
    EXPECT_EQ(right.container()->minimumWidth(), 180);
    EXPECT_EQ(right.tabBar()->objectName(), QStringLiteral("right_ToolBoxBar"));
    ASSERT_NE(right.container()->resetAllButton(), nullptr);
    QSignalSpy reset(&m_reset, &QAction::triggered);
    right.container()->resetAllButton()->click();
    EXPECT_EQ(reset.count(), 1);
}

TEST_F(ToolBoxTest, HoverOpensAndClosesAndAClickKeepsItOpen)
{
    auto box = makeLeftBox();
    box->show();
    box->undisclose();
    QEvent enter(QEvent::Enter);
    QEvent leave(QEvent::Leave);

    QApplication::sendEvent(box.get(), &enter);
    EXPECT_FALSE(box->isDisclosed()) << "hover not allowed";
    EXPECT_FALSE(box->isHoverOpened());

    globals->allowHover = true;
    globals->hoverTime = 0;
    QApplication::sendEvent(box.get(), &enter);
    EXPECT_TRUE(box->isDisclosed()) << "delay 0: at once";
    QApplication::sendEvent(box.get(), &leave);
    EXPECT_FALSE(box->isDisclosed());

    globals->hoverTime = 500;
    QApplication::sendEvent(box.get(), &enter);
    EXPECT_TRUE(box->hoverTimer().isActive());
    EXPECT_EQ(box->hoverTimer().interval(), 500);
    EXPECT_FALSE(box->isDisclosed());
    box->hoverTimer().stop();
    box->hoverDisclose(); // the timer's timeout
    EXPECT_TRUE(box->isDisclosed());
    box->tabBar()->collapseButton()->click();
    EXPECT_TRUE(box->isDisclosed()) << "the click keeps it open";
    EXPECT_FALSE(box->isHoverOpened());
    QApplication::sendEvent(box.get(), &leave);
    EXPECT_TRUE(box->isDisclosed()) << "leaving no longer closes it";

    // A hover cut short before the delay does not swallow the next click.
    box->undisclose();
    QApplication::sendEvent(box.get(), &enter);
    QApplication::sendEvent(box.get(), &leave);
    EXPECT_FALSE(box->hoverTimer().isActive());
    box->tabBar()->collapseButton()->click();
    EXPECT_TRUE(box->isDisclosed());
}

TEST_F(ToolBoxTest, ATabReleaseOpensACollapsedBoxOnlyWithoutHover)
{
    auto box = makeLeftBox();
    box->tabBar()->setDiscloseOnClick(true);
    box->show();
    box->undisclose();
    QTabBar* tabs = box->tabBar()->tabsBar();
    const QPoint inTab = tabs->tabRect(1).center();

    globals->allowHover = true;
    QTest::mouseClick(tabs, Qt::LeftButton, {}, inTab);
    EXPECT_FALSE(box->isDisclosed()) << "hover opens it instead";

    globals->allowHover = false;
    QMouseEvent release(QEvent::MouseButtonRelease, inTab, tabs->mapToGlobal(inTab), Qt::LeftButton, Qt::NoButton, {});
    const int current = tabs->currentIndex();
    QApplication::sendEvent(tabs, &release);
    EXPECT_TRUE(box->isDisclosed());
    EXPECT_EQ(tabs->currentIndex(), current) << "the release was consumed";
}

TEST_F(ToolBoxTest, TabsAreFoundWithoutCaseAndMissingOnesAddNothing)
{
    auto box = makeLeftBox();
    EXPECT_EQ(box->tabBar()->tabs(), (QStringList{"Library", "File System", "Output"}));
    EXPECT_TRUE(box->hasTab(QStringLiteral("file system")));
    EXPECT_EQ(box->tabBar()->pageIndexForTab(QStringLiteral("OUTPUT")), 2);
    EXPECT_EQ(box->tabBar()->pageIndexForTab(QStringLiteral("Keywords")), -1);
    EXPECT_EQ(box->tabBar()->pageIndexForTab(7), -1);

    EXPECT_EQ(box->addWidget(content(QStringLiteral("Folders")), QStringLiteral("FILE SYSTEM"), 0, false, false), 0);
    DWidget* folders = panelNamed(*box, QStringLiteral("Folders"));
    ASSERT_NE(folders, nullptr);
    EXPECT_EQ(folders->settingsKey(), QStringLiteral("LastRun/Organize/FILE SYSTEM/Folders"));

    const int before = box->findChildren<DWidget*>().size();
    auto* stray = content(QStringLiteral("Stray"));
    EXPECT_EQ(box->addWidget(stray, QStringLiteral("Keywords"), 0, false, false), -1);
    EXPECT_EQ(box->findChildren<DWidget*>().size(), before);
    delete stray;
}

TEST_F(ToolBoxTest, TheStoredTabSurvivesAddingAndIsSelectedOnShow)
{
    prefs().setValue("LastRun/Organize/currentTab", 2);
    auto box = makeLeftBox();
    EXPECT_EQ(stored("LastRun/Organize/currentTab"), QVariant(2)) << "adding tabs writes nothing";
    box->show();
    EXPECT_EQ(box->tabBar()->currentIndex(), 2);
    EXPECT_EQ(box->container()->stack()->currentWidget(), box->container()->page(2));
    box->setCurrentTabIndex(1);
    EXPECT_EQ(stored("LastRun/Organize/currentTab"), QVariant(1));
}

class Presets : public QWidget, public DWidgetAware
{
public:
    void addedToDWidget(DWidget* p) override { panel = p; }
    DWidget* panel = nullptr;
};

TEST_F(ToolBoxTest, PanelsTakeTheirPlaceByIndexAndPresetsHearOfTheirPanel)
{
    auto box = makeLeftBox();
    box->addWidget(content(QStringLiteral("C")), QStringLiteral("Library"), 3, false, false);
    box->addWidget(content(QStringLiteral("A")), QStringLiteral("Library"), 1, false, false);
    box->addWidget(content(QStringLiteral("B1")), QStringLiteral("Library"), 2, false, false);
    box->addWidget(content(QStringLiteral("B2")), QStringLiteral("Library"), 2, false, true);
    EXPECT_EQ(names(box->container()->page(0)->dWidgets(true)), (QStringList{"A", "B1", "B2", "C"}));
    EXPECT_EQ(panelNamed(*box, QStringLiteral("B2"))->contentFrame()->property("underline"), QVariant(false));
    EXPECT_FALSE(panelNamed(*box, QStringLiteral("B2"))->underline);

    auto* holder = new QWidget;
    holder->setObjectName(QStringLiteral("Presets"));
    auto* presets = new Presets;
    auto* layout = new QVBoxLayout(holder);
    layout->addWidget(presets);
    box->addWidget(holder, QStringLiteral("Output"), 0, true, false);
    ASSERT_NE(presets->panel, nullptr);
    EXPECT_EQ(presets->panel->widget(), holder);
    EXPECT_TRUE(presets->panel->fixedHeightWhenOpen());
}

TEST_F(ToolBoxTest, PanelsMadeInPlaceMatchWrappedOnesAndTheFirstLosesItsUnderline)
{
    auto box = makeLeftBox();
    struct Case
    {
        const char* name;
        bool inPlace;
        bool noUnderline;
    };
    const Case cases[] = {
        {"Wrapped", false, false}, {"WrappedFirst", false, true}, {"InPlace", true, false}, {"InPlaceFirst", true, true}};
    int position = 0;
    for (const Case& c : cases) {
        const QString name = QString::fromLatin1(c.name);
        if (c.inPlace) {
            DWidget* panel = box->newPanel(QStringLiteral("Library"));
            ASSERT_EQ(panel->parentWidget(), box->container()->page(0));
            auto* label = new QLabel(name, panel->contentParent());
            label->setObjectName(name);
            label->setMinimumHeight(40);
            ASSERT_EQ(box->addWidget(panel, label, QStringLiteral("Library"), position++, true, c.noUnderline), 0);
            // Taken where it was made, not moved.
            EXPECT_EQ(label->parentWidget(), panel->contentFrame());
        } else {
            box->addWidget(content(name), QStringLiteral("Library"), position++, true, c.noUnderline);
        }
    }
    box->resize(340, 700);
    box->show();
    QApplication::processEvents();
    EXPECT_EQ(names(box->container()->page(0)->dWidgets(true)),
              (QStringList{"Wrapped", "WrappedFirst", "InPlace", "InPlaceFirst"}));

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DWidget* panel = panelNamed(*box, QString::fromLatin1(c.name));
        ASSERT_NE(panel, nullptr);
        QFrame* frame = panel->contentFrame();
        EXPECT_EQ(frame->property("underline"), QVariant(!c.noUnderline));
        EXPECT_EQ(panel->header()->titleText(), QString::fromLatin1(c.name));
        // A frame styled with its final property from the start: the panel's
        // frame, polished before the property changed, has the same border.
        QFrame reference(box->container()->page(0));
        reference.setFrameShape(QFrame::StyledPanel);
        reference.setProperty("underline", !c.noUnderline);
        reference.ensurePolished();
        reference.resize(frame->size());
        EXPECT_EQ(frame->contentsRect(), reference.contentsRect());
        EXPECT_EQ(panel->size(), panelNamed(*box, QString::fromLatin1(cases[c.noUnderline ? 1 : 0].name))->size());
    }
}

TEST_F(ToolBoxTest, PinningMovesPanelsInOrderAndTabsFollow)
{
    auto box = makeLeftBox();
    QSignalSpy current(box->tabBar(), &BToolBoxTabBar::currentTabChanged);
    box->addWidget(content(QStringLiteral("Catalogs")), QStringLiteral("Library"), 0, false, false);
    box->addWidget(content(QStringLiteral("Folders")), QStringLiteral("File System"), 0, true, false);
    box->addWidget(content(QStringLiteral("Keywords")), QStringLiteral("Library"), 1, true, false);
    box->addWidget(content(QStringLiteral("Queues")), QStringLiteral("Output"), 0, true, false);
    box->show();
    BToolBoxContainer* body = box->container();
    EXPECT_TRUE(body->pinnedFrame()->isHidden());
    EXPECT_TRUE(box->tabBar()->pinnedBar()->isHidden());

    DWidget* folders = panelNamed(*box, QStringLiteral("Folders"));
    folders->setPinned(true);
    EXPECT_EQ(folders->pinnedOrder(), 1) << "first of its group";
    EXPECT_EQ(folders->contentFrame()->property("underline"), QVariant(false));
    EXPECT_EQ(box->tabBar()->tabs(), (QStringList{"Library", "Output"})) << "its page lost its last panel";
    EXPECT_FALSE(body->pinnedFrame()->isHidden());
    EXPECT_FALSE(box->tabBar()->pinnedBar()->isHidden());

    DWidget* keywords = panelNamed(*box, QStringLiteral("Keywords"));
    keywords->setPinned(true);
    EXPECT_EQ(keywords->pinnedOrder(), 2);
    EXPECT_EQ(keywords->getSavedPinnedOrder(-1), 2);
    DWidget* catalogs = panelNamed(*box, QStringLiteral("Catalogs"));
    catalogs->setPinned(true);
    EXPECT_EQ(catalogs->pinnedOrder(), 1) << "the resizable group counts alone";
    EXPECT_EQ(names(body->pinPanel()->dWidgets(true)), (QStringList{"Folders", "Keywords"}));
    EXPECT_EQ(names(body->pinPanel()->dWidgets(false)), (QStringList{"Catalogs"}));
    EXPECT_EQ(box->tabBar()->tabs(), (QStringList{"Output"}));

    box->addWidget(content(QStringLiteral("Import")), QStringLiteral("Output"), 0, false, false);
    catalogs->setPinned(false);
    EXPECT_EQ(box->tabBar()->tabs(), (QStringList{"Library", "Output"}));
    EXPECT_EQ(catalogs->parentWidget(), body->page(0));
    EXPECT_EQ(catalogs->pinnedOrder(), -1);
    EXPECT_TRUE(catalogs->contentFrame()->property("underline").toBool());
    folders->setPinned(false);
    keywords->setPinned(false);
    EXPECT_EQ(names(body->page(0)->dWidgets(true)), (QStringList{"Catalogs", "Keywords"}));
    EXPECT_TRUE(body->pinnedFrame()->isHidden());
    EXPECT_TRUE(box->tabBar()->pinnedBar()->isHidden());

    // Hiding the last visible tab leaves no page current.
    current.clear();
    box->container()->hideTab(0);
    box->container()->hideTab(1);
    box->container()->hideTab(2);
    ASSERT_FALSE(current.isEmpty());
    EXPECT_EQ(current.last().at(0).toInt(), -1);
    EXPECT_TRUE(body->tabFrame()->isHidden());
    EXPECT_EQ(body->stack()->sizeHint(), body->stack()->currentWidget()->sizeHint());
}

TEST_F(ToolBoxTest, RestoredOrdersKeepTheirPlace)
{
    const char* keys[] = {"A", "B", "C", "D"};
    const int orders[] = {3, 1, -1, 2};
    for (int i = 0; i < 4; ++i) {
        const QString base = QStringLiteral("LastRun/Organize/Library/") + QLatin1String(keys[i]);
        prefs().setValue(base + QStringLiteral("/Pinned"), true);
        prefs().setValue(base + QStringLiteral("/PinnedOrder"), orders[i]);
    }
    auto box = makeLeftBox();
    for (int i = 0; i < 4; ++i)
        box->addWidget(content(QLatin1String(keys[i])), QStringLiteral("Library"), i, true, false);
    DWidget* probe = panelNamed(*box, QStringLiteral("A"));
    ASSERT_TRUE(probe->getSavedPinnedState()) << probe->settingsKey().toStdString();
    box->restorePinned();
    EXPECT_EQ(names(box->container()->pinPanel()->dWidgets(true)), (QStringList{"B", "D", "A"}));
    EXPECT_EQ(panelNamed(*box, QStringLiteral("C"))->parentWidget(), box->container()->page(0))
        << "a saved order below 0 is ignored";
    EXPECT_EQ(box->tabBar()->tabs(), (QStringList{"Library", "File System", "Output"}));
}

TEST_F(ToolBoxTest, ClosedPinnedPanelsFixThePinnedFrameHeight)
{
    auto box = makeLeftBox();
    box->addWidget(content(QStringLiteral("Histogram"), 120), QStringLiteral("Library"), 0, false, false);
    box->addWidget(content(QStringLiteral("Info"), 60), QStringLiteral("Library"), 1, false, false);
    box->resize(320, 700);
    box->show();
    DWidget* histogram = panelNamed(*box, QStringLiteral("Histogram"));
    histogram->setOpen(false);
    histogram->setPinned(true);
    QApplication::processEvents();
    BToolBoxContainer* body = box->container();
    QFrame* outer = body->pinnedFrame();
    const int frames = 2 * (outer->frameWidth() + body->findChild<QFrame*>(QStringLiteral("btoolboxcontainer_inner_pinnedframe"))->frameWidth()) + 4;
    EXPECT_EQ(outer->maximumHeight(), body->pinPanel()->sizeHint().height() + frames);
    EXPECT_EQ(outer->minimumHeight(), outer->maximumHeight());

    histogram->setOpen(true);
    QApplication::processEvents(); // size changes arrive queued
    EXPECT_EQ(outer->maximumHeight(), QWIDGETSIZE_MAX) << "an open resizable panel frees the height";
    EXPECT_EQ(outer->minimumHeight(), 0);
}

TEST_F(ToolBoxTest, TheOuterSplitterFollowsTheLeftBox)
{
    QWidget window;
    window.resize(1000, 600);
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* outer = new PosEditableSplitter(&window, "outer");
    outer->setHandleWidth(3);
    outer->setChildrenCollapsible(false);
    layout->addWidget(outer);
    auto box = makeLeftBox();
    box->addWidget(content(QStringLiteral("Catalogs")), QStringLiteral("Library"), 0, false, false);
    BToolBox* left = box.release();
    outer->addWidget(left);
    outer->addWidget(new QLabel(QStringLiteral("browser")));
    outer->setStretchFactor(0, 0);
    outer->setStretchFactor(1, 1);
    QObject::connect(left, &BToolBox::widthChanged, outer, [outer, left] { outer->changeSplitterPos(left->width(), 1); });
    window.show();
    QApplication::processEvents();
    EXPECT_EQ(outer->objectName(), QStringLiteral("outer"));
    const int open = outer->sizes().at(0);

    left->undisclose();
    EXPECT_EQ(outer->sizes().at(0), left->tabBar()->width());
    left->disclose();
    EXPECT_EQ(outer->sizes().at(0), open);
}

// Random pins and unpins across three pages: every panel is either at its
// place in its home page or in the pin panel in ascending order of its
// group, and a page shows its tab exactly while it holds a panel.
TEST_F(ToolBoxTest, RandomPinningKeepsEveryPanelInItsPlace)
{
    auto box = makeLeftBox();
    const QStringList tabs{"Library", "File System", "Output"};
    QList<DWidget*> panels;
    std::mt19937 random(51);
    for (int i = 0; i < 9; ++i) {
        const QString name = QStringLiteral("P%1").arg(i);
        box->addWidget(content(name), tabs[i % 3], int(random() % 4), i % 2 == 0, false);
        panels.append(panelNamed(*box, name));
    }
    box->show();
    BToolBoxContainer* body = box->container();
    for (int step = 0; step < 300; ++step) {
        DWidget* panel = panels[int(random() % panels.size())];
        panel->setPinned(!panel->isPinned());
        if (step % 7 == 0)
            QApplication::processEvents();

        QStringList visible;
        for (int page = 0; page < 3; ++page) {
            const QList<DWidget*> column = body->page(page)->dWidgets(true);
            for (int i = 1; i < column.size(); ++i)
                ASSERT_LE(column[i - 1]->homePosition, column[i]->homePosition) << "step " << step;
            for (DWidget* each : column)
                ASSERT_FALSE(each->isPinned());
            if (!column.isEmpty())
                visible.append(tabs[page]);
        }
        ASSERT_EQ(box->tabBar()->tabs(), visible) << "step " << step;
        int pinned = 0;
        for (bool fixed : {true, false}) {
            const QList<DWidget*> group = body->pinPanel()->dWidgets(fixed);
            for (int i = 0; i < group.size(); ++i) {
                ASSERT_TRUE(group[i]->isPinned());
                ASSERT_EQ(group[i]->fixedHeightWhenOpen(), fixed);
                ASSERT_GE(group[i]->pinnedOrder(), 1);
                if (i > 0) {
                    ASSERT_LE(group[i - 1]->pinnedOrder(), group[i]->pinnedOrder()) << "step " << step;
                }
            }
            pinned += group.size();
        }
        int expected = 0;
        for (DWidget* each : panels)
            expected += each->isPinned() ? 1 : 0;
        ASSERT_EQ(pinned, expected);
        ASSERT_EQ(body->pinnedFrame()->isHidden(), pinned == 0);
        ASSERT_EQ(box->tabBar()->pinnedBar()->isHidden(), pinned == 0);
    }
}

TEST_F(ToolBoxTest, Screenshots)
{
    QWidget frame;
    frame.setStyleSheet(QStringLiteral("QWidget#frame { background: #303030; }"));
    frame.setObjectName(QStringLiteral("frame"));
    auto* layout = new QVBoxLayout(&frame);
    layout->setContentsMargins(0, 0, 0, 0);
    auto box = makeLeftBox();
    box->addWidget(content(QStringLiteral("Catalogs"), 80), QStringLiteral("Library"), 0, false, false);
    box->addWidget(content(QStringLiteral("Projects"), 60), QStringLiteral("Library"), 1, true, true);
    box->addWidget(content(QStringLiteral("Histogram"), 70), QStringLiteral("File System"), 0, true, false);
    layout->addWidget(box.get());
    frame.resize(340, 560);
    frame.show();
    panelNamed(*box, QStringLiteral("Histogram"))->setPinned(true);
    QApplication::processEvents();
    uitest::saveScreenshot(frame, QStringLiteral("toolbox-open-pinned"));
    box->undisclose();
    QApplication::processEvents();
    frame.resize(box->width(), 560);
    QApplication::processEvents();
    EXPECT_EQ(frame.width(), box->tabBar()->width()) << box->width() << " " << box->minimumWidth();
    uitest::saveScreenshot(frame, QStringLiteral("toolbox-collapsed"));
    layout->removeWidget(box.get());
}

} // namespace
