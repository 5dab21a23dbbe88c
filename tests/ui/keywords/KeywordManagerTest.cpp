// The keyword manager window over real files: saving when it loses the
// activation, export names, stored expansion across a reload, its size, the
// hidden "Load..." button, buttons that act only on a selection, keywords
// dropped into a set as copies, and undo by the main window's shortcut while
// the window is active. Pictures of the window are saved for a look.
#include "keywords/KeywordSetFixture.h"

#include "commands/selection/Commander.h"
#include "core/scribe/CKeyword.h"
#include "core/scribe/CKeywordSet.h"
#include "core/state/Globals.h"
#include "ui/keywords/CKeywordModel.h"
#include "ui/keywords/CKeywordSetModel.h"
#include "ui/frame/TarvelMainWindow.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QDomDocument>
#include <QDropEvent>
#include <QFileInfo>
#include <QMimeData>
#include <QPushButton>
#include <QSettings>
#include <QTest>
#include <QTreeView>

#include <memory>

using namespace keywordtest;

namespace {

QString sameForm(const QByteArray& bytes)
{
    QDomDocument parsed;
    EXPECT_TRUE(parsed.setContent(bytes));
    return parsed.toString(1);
}

class KeywordManagerTest : public KeywordSetFixture
{
protected:
    void SetUp() override
    {
        KeywordSetFixture::SetUp();
        writePeopleTree();
        writeSetsFile({{QStringLiteral("Family"), {QStringLiteral(";People;Alice"), QStringLiteral(";People;Bob")}}});
    }
    CKeywordManagerWidget& widget() { return *manager().view(); }
    QPushButton* button(const char* name) { return widget().findChild<QPushButton*>(QString::fromLatin1(name)); }
};

TEST_F(KeywordManagerTest, LosingTheActivationSavesBothFiles)
{
    openManager();
    const QByteArray saved = setsFileBytes();
    sets().setName(sets().getSet(0), QStringLiteral("Kin"));
    tree().setKeywordName(tree().findKeyword(QStringLiteral(";Places")), QStringLiteral("Orte"));
    EXPECT_EQ(setsFileBytes(), saved);
    QEvent deactivate(QEvent::WindowDeactivate);
    QApplication::sendEvent(&widget(), &deactivate);
    EXPECT_TRUE(setsFileBytes().contains("name=\"Kin\""));
    EXPECT_TRUE(fileBytes(CKeywordsController::keywordFile()).contains("name=\"Orte\""));
    // A fresh manager reads the same.
    const QString before = setsDump();
    openManager();
    EXPECT_EQ(setsDump(), before);
    EXPECT_TRUE(tree().findKeyword(QStringLiteral(";Orte;Paris")));
}

TEST_F(KeywordManagerTest, ExportAppendsXmlUnlessTheNameEndsInIt)
{
    openManager();
    const struct
    {
        const char* chosen;
        const char* written;
    } cases[] = {{"plain", "plain.xml"}, {"K.XML", "K.XML"}, {"k.txt", "k.txt.xml"}};
    for (const auto& each : cases) {
        SCOPED_TRACE(each.chosen);
        m_runner.saveAnswer = m_config.filePath(QString::fromLatin1(each.chosen));
        button("btnExport")->click();
        const QString written = m_config.filePath(QString::fromLatin1(each.written));
        EXPECT_TRUE(QFileInfo::exists(written));
        EXPECT_EQ(sameForm(fileBytes(written)), sameForm(document(tree().getRoot())));
    }
    // Cancelled: nothing is written.
    m_runner.saveAnswer.clear();
    const int files = QDir(m_config.path()).entryList(QDir::Files).size();
    button("btnExport")->click();
    EXPECT_EQ(QDir(m_config.path()).entryList(QDir::Files).size(), files);
}

TEST_F(KeywordManagerTest, ExpansionSizeAndButtonsFollowWhatTheUserDid)
{
    openManager();
    EXPECT_EQ(widget().size(), QSize(668, 419));
    widget().show();
    EXPECT_FALSE(button("btnLoad")->isVisible());
    EXPECT_FALSE(button("btnRemoveKeyword")->isEnabled());
    EXPECT_FALSE(button("btnRemoveSet")->isEnabled());
    QTreeView* keywords = widget().keywordTree();
    const QModelIndex people = widget().keywordModel()->createModelIndex(tree().findKeyword(QStringLiteral(";People")));
    const QModelIndex places = widget().keywordModel()->createModelIndex(tree().findKeyword(QStringLiteral(";Places")));
    keywords->expand(people);
    keywords->expand(places);
    keywords->collapse(places);
    widget().setsTree()->expand(widget().keywordSetModel()->index(0, 0));
    keywords->selectionModel()->select(people, QItemSelectionModel::Select | QItemSelectionModel::Rows);
    EXPECT_TRUE(button("btnRemoveKeyword")->isEnabled());
    widget().resize(700, 500);
    uitest::saveScreenshot(widget(), QStringLiteral("keyword-manager"));
    widget().hide();
    manager().save();

    openManager();
    EXPECT_EQ(widget().size(), QSize(700, 500));
    EXPECT_TRUE(widget().keywordTree()->isExpanded(
        widget().keywordModel()->createModelIndex(tree().findKeyword(QStringLiteral(";People")))));
    EXPECT_FALSE(widget().keywordTree()->isExpanded(
        widget().keywordModel()->createModelIndex(tree().findKeyword(QStringLiteral(";Places")))));
    EXPECT_TRUE(widget().setsTree()->isExpanded(widget().keywordSetModel()->index(0, 0)));
    widget().show();
    EXPECT_FALSE(button("btnLoad")->isVisible());
}

TEST_F(KeywordManagerTest, KeywordsDraggedIntoASetAreCopiesAndTheTreeKeepsThem)
{
    openManager();
    widget().show();
    CKeywordModel* keywords = widget().keywordModel();
    std::unique_ptr<QMimeData> drag(keywords->mimeData({keywords->createModelIndex(tree().findKeyword(QStringLiteral(";Places;Paris")))}));
    QTreeView* setsView = widget().setsTree();
    QApplication::processEvents();
    setsView->doItemsLayout();
    const QRect target = setsView->visualRect(widget().keywordSetModel()->index(0, 0));
    QDropEvent drop(QPointF(target.center()), Qt::CopyAction | Qt::MoveAction, drag.get(), Qt::LeftButton, Qt::NoModifier);
    drop.setDropAction(Qt::MoveAction);
    ASSERT_TRUE(target.isValid());
    // The window sees the drop before the view does and makes it a copy,
    // with which the view hands it to the model.
    EXPECT_FALSE(widget().eventFilter(setsView->viewport(), &drop));
    EXPECT_EQ(drop.dropAction(), Qt::CopyAction);
    ASSERT_TRUE(widget().keywordSetModel()->dropMimeData(drag.get(), drop.dropAction(), -1, 0, setsView->indexAt(target.center())));
    EXPECT_EQ(setsDump(), QStringLiteral("Family: ;People;Alice, ;People;Bob[Ctrl+Alt+B], ;Places;Paris"));
    EXPECT_EQ(Commander::instance()->undoText(), QStringLiteral("add keyword to set"));
    EXPECT_TRUE(tree().findKeyword(QStringLiteral(";Places;Paris")));
}

TEST_F(KeywordManagerTest, TheMainWindowsUndoWorksWhileTheManagerIsActive)
{
    window();
    openManager();
    widget().show();
    QApplication::setActiveWindow(&widget());
    sets().addSet();
    widget().setsTree()->closePersistentEditor(widget().setsTree()->currentIndex());
    QApplication::processEvents();
    ASSERT_EQ(sets().setCount(), 2);
    QAction* undo = nullptr;
    for (QAction* action : widget().actions()) {
        if (action->text().contains(QStringLiteral("Undo")))
            undo = action;
    }
    ASSERT_TRUE(undo);
    ASSERT_FALSE(undo->shortcut().isEmpty());
    QTest::keySequence(widget().setsTree(), undo->shortcut());
    EXPECT_EQ(sets().setCount(), 1);
}

} // namespace
