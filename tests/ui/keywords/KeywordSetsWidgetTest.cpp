// The keyword sets panel inside a real tool-box panel beside the real main
// window: the set selector in the title bar, tagging the selected versions
// by a click (Ctrl+click removes), read back from the catalog; a new hot
// version clearing the list without tagging; a renamed set staying chosen;
// a set's shortcut choosing it; the list disabled without versions; the
// replace-shortcut question; "Manage..." opening the manager. Pictures of
// the panel and the warning are saved for a look.
#include "keywords/KeywordSetFixture.h"

#include "commands/selection/Commander.h"
#include "core/scribe/CKeyword.h"
#include "core/scribe/CKeywordSet.h"
#include "core/state/Globals.h"
#include "ui/keywords/CKeywordSetModel.h"
#include "ui/keywords/CKeywordSetsWidget.h"
#include "ui/frame/TarvelMainWindow.h"
#include "ui/workspace/ShortcutSettingsModel.h"
#include "ui/widgets/DWidget.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTreeView>

#include <memory>

using namespace keywordtest;

namespace {

class KeywordSetsWidgetTest : public KeywordSetFixture
{
protected:
    void SetUp() override
    {
        KeywordSetFixture::SetUp();
        writePeopleTree();
    }
    void TearDown() override
    {
        m_host.reset();
        KeywordSetFixture::TearDown();
    }
    // The panel in a tool-box panel, shown.
    CKeywordSetsWidget& showPanel()
    {
        window();
        openManager();
        m_host = std::make_unique<DWidget>(nullptr, "Keyword Sets");
        auto* panel = new CKeywordSetsWidget(m_host->contentParent());
        m_host->setWidget(panel);
        m_host->resize(260, 220);
        m_host->show();
        QApplication::processEvents();
        return *panel;
    }
    static QTreeView* list(CKeywordSetsWidget& panel) { return panel.findChild<QTreeView*>(QStringLiteral("treeView")); }
    void click(CKeywordSetsWidget& panel, int row, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTreeView* view = list(panel);
        const QModelIndex index = view->model()->index(row, 0, view->rootIndex());
        ASSERT_TRUE(index.isValid());
        QTest::mouseClick(view->viewport(), Qt::LeftButton, modifiers, view->visualRect(index).center());
    }

    std::unique_ptr<DWidget> m_host;
};

TEST_F(KeywordSetsWidgetTest, AClickTagsTheSelectedVersionsAndCtrlClickRemoves)
{
    writeSetsFile({{QStringLiteral("Family"), {QStringLiteral(";People;Bob")}},
                   {QStringLiteral("Trip"), {QStringLiteral(";People;Alice"), QStringLiteral(";Places;Paris")}}});
    CKeywordSetsWidget& panel = showPanel();
    // The selector stands in the panel's title bar.
    EXPECT_EQ(m_host->titleWidget(), panel.setSelector());
    EXPECT_EQ(panel.setSelector()->count(), 2);
    EXPECT_FALSE(list(panel)->isEnabled());

    const QList<DbID> three = rowVersions(m_catalog, 3);
    select(three);
    QApplication::processEvents();
    EXPECT_TRUE(list(panel)->isEnabled());
    panel.setSelector()->setCurrentIndex(1);
    EXPECT_EQ(list(panel)->model()->rowCount(list(panel)->rootIndex()), 2);
    uitest::saveScreenshot(*m_host, QStringLiteral("keyword-sets-panel-trip"));

    click(panel, 0);
    EXPECT_EQ(Commander::instance()->count(), 1);
    EXPECT_EQ(Commander::instance()->undoText(), QStringLiteral("Add Keywords"));
    for (const DbID& version : three)
        EXPECT_EQ(keywordsWithTool(version), QStringList{QStringLiteral("People;Alice")});
    // The same keyword again changes no selection and tags nothing.
    click(panel, 0);
    EXPECT_EQ(Commander::instance()->count(), 1);
    click(panel, 1);
    EXPECT_EQ(keywordsOf(three.at(1)), (QStringList{QStringLiteral("People;Alice"), QStringLiteral("Places;Paris")}));
    click(panel, 0, Qt::ControlModifier);
    EXPECT_EQ(keywordsOf(three.at(1)), QStringList{QStringLiteral("Places;Paris")});
    EXPECT_EQ(keywordsWithTool(three.at(2)), QStringList{QStringLiteral("Places;Paris")});
    Commander::instance()->undo();
    EXPECT_EQ(keywordsOf(three.at(0)), (QStringList{QStringLiteral("People;Alice"), QStringLiteral("Places;Paris")}));

    // A new hot version clears the list without tagging.
    const int steps = Commander::instance()->index();
    const Version hot = liveVersion(QStringLiteral("hot.jpg"));
    Commander::instance()->setHotness(hot);
    EXPECT_TRUE(list(panel)->selectionModel()->selectedIndexes().isEmpty());
    EXPECT_EQ(Commander::instance()->index(), steps);
    click(panel, 1);
    EXPECT_EQ(Commander::instance()->index(), steps + 1);

    // In the multi-image view only the active versions are tagged.
    const QList<DbID> more = rowVersions(m_catalog, 3);
    select(more, {more.at(1)});
    globals->multiView = true;
    emit Commander::instance()->hotnessChanged(VersionPtr());
    click(panel, 0);
    EXPECT_EQ(keywordsOf(more.at(1)), QStringList{QStringLiteral("People;Alice")});
    EXPECT_EQ(keywordsOf(more.at(0)), QStringList());
    EXPECT_EQ(keywordsOf(more.at(2)), QStringList());
    globals->multiView = false;
}

TEST_F(KeywordSetsWidgetTest, TheSelectorFollowsRenamesNewSetsAndShortcuts)
{
    writeSetsFile({{QStringLiteral("Family"), {QStringLiteral(";People;Bob")}},
                   {QStringLiteral("Trip & Co|Ctrl+Alt+T"), {QStringLiteral(";Places;Paris")}}});
    CKeywordSetsWidget& panel = showPanel();
    panel.setSelector()->setCurrentIndex(1);
    sets().setName(sets().getSet(1), QStringLiteral("Journey & more"));
    EXPECT_EQ(panel.setSelector()->currentText(), QStringLiteral("Journey & more"));
    EXPECT_EQ(list(panel)->rootIndex(), manager().view()->keywordSetModel()->index(1, 0));
    sets().addSet();
    EXPECT_EQ(panel.setSelector()->count(), 3);
    EXPECT_EQ(panel.setSelector()->currentText(), QStringLiteral("Journey & more"));

    // A set's shortcut chooses it from the main window.
    panel.setSelector()->setCurrentIndex(0);
    QAction* trip = nullptr;
    for (QAction* action : window().actions()) {
        if (action->text().startsWith(QLatin1String("KWSet: ")))
            trip = action;
    }
    ASSERT_TRUE(trip);
    // "&" would mark a mnemonic: the action shows it doubled.
    EXPECT_EQ(trip->text(), QStringLiteral("KWSet: Trip && Co"));
    EXPECT_EQ(trip->shortcut(), QKeySequence(QStringLiteral("Ctrl+Alt+T")));
    trip->trigger();
    EXPECT_EQ(panel.setSelector()->currentText(), QStringLiteral("Journey & more"));
    // A new key replaces the action; an empty one leaves none.
    sets().setHotkey(sets().getSet(0), QKeySequence(QStringLiteral("Ctrl+Alt+F")));
    QStringList keys;
    for (QAction* action : window().actions()) {
        if (action->text().startsWith(QLatin1String("KWSet: ")))
            keys.append(action->text() + QLatin1Char('=') + action->shortcut().toString(QKeySequence::PortableText));
    }
    keys.sort();
    EXPECT_EQ(keys, (QStringList{QStringLiteral("KWSet: Family=Ctrl+Alt+F"), QStringLiteral("KWSet: Trip && Co=Ctrl+Alt+T")}));
    Commander::instance()->undo();
    for (QAction* action : window().actions())
        EXPECT_NE(action->text(), QStringLiteral("KWSet: Family"));

    // "Manage..." shows the manager.
    panel.findChild<QPushButton*>(QStringLiteral("btnManage"))->click();
    EXPECT_TRUE(manager().view()->isVisible());
}

TEST_F(KeywordSetsWidgetTest, ATakenShortcutIsOfferedForReplacement)
{
    writeSetsFile({{QStringLiteral("Family|Ctrl+Alt+F"), {}}, {QStringLiteral("Trip"), {}}});
    showPanel();
    // The user's shortcuts list the sets' actions, as the workspace does.
    window().currentShortcuts()->copyFrom(window().defaultShortcuts());
    QStringList asked;
    bool agree = false;
    m_runner.onExec = [&](QDialog& dialog) {
        asked << dialog.findChild<QLabel*>(QStringLiteral("lblText"))->text();
        dialog.resize(dialog.sizeHint());
        uitest::saveScreenshot(dialog, QStringLiteral("keyword-set-replace-shortcut"));
        agree ? dialog.accept() : dialog.reject();
    };
    CKeywordSetModel& model = *manager().view()->keywordSetModel();
    EXPECT_TRUE(model.setData(model.index(1, 1), QStringLiteral("Ctrl+Alt+F")));
    EXPECT_EQ(asked, QStringList{QStringLiteral("Replace existing shortcut?")});
    EXPECT_TRUE(sets().getSet(1)->hotkey().isEmpty());
    agree = true;
    EXPECT_TRUE(model.setData(model.index(1, 1), QStringLiteral("Ctrl+Alt+F")));
    EXPECT_EQ(sets().getSet(1)->hotkey(), QKeySequence(QStringLiteral("Ctrl+Alt+F")));
}

TEST_F(KeywordSetsWidgetTest, WithoutSetsThePanelShowsAnEmptySelector)
{
    CKeywordSetsWidget& panel = showPanel();
    EXPECT_EQ(panel.setSelector()->count(), 0);
    EXPECT_EQ(list(panel)->model()->rowCount(list(panel)->rootIndex()), 0);
    uitest::saveScreenshot(*m_host, QStringLiteral("keyword-sets-panel-empty"));
}

} // namespace
