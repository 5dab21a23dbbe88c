// The keyword entry panel over live versions of a real catalog: the text
// shown for one and for several selected versions (coloured), committed
// edits applied as exactly the added and removed keywords, untouched or
// merely reordered text pushing nothing, names that look like markup kept
// as they are, the hot version changing under a commit, the single-version
// mode, and the panel made by the tool forms' factory.
#include "keywords/KeywordFixture.h"

#include "catalog/joined/BrowseTable.h"
#include "catalog/joined/CatalogTables.h"
#include "commands/selection/Commander.h"
#include "core/scribe/CKeyword.h"
#include "ui/keywords/CKeywordCompleter.h"
#include "ui/keywords/KeywordSettingsWidget.h"
#include "ui/keywords/KeywordWidgets.h"
#include "ui/tools/CustomWidgetFactory.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QBuffer>
#include <QLineEdit>
#include <QMap>
#include <QTest>
#include <QTextBlock>
#include <QTextEdit>
#include <QVBoxLayout>

#include <memory>

using namespace keywordtest;

namespace {

QStringList keywordEntryParts(const QString& text)
{
    QStringList parts;
    for (const QString& part : text.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        if (!part.trimmed().isEmpty())
            parts << part.trimmed();
    }
    parts.sort();
    return parts;
}

// Each shown keyword with the colour it is written in ("" for plain).
QMap<QString, QString> keywordColours(QTextEdit* edit)
{
    QMap<QString, QString> colours;
    for (QTextBlock block = edit->document()->begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const QTextCharFormat format = fragment.charFormat();
            const QString colour = format.hasProperty(QTextFormat::ForegroundBrush)
                                       ? format.foreground().color().name().toUpper()
                                       : QString();
            for (const QString& part : fragment.text().split(QStringLiteral(", "), Qt::SkipEmptyParts))
                colours.insert(part.trimmed(), colour);
        }
    }
    colours.remove(QString());
    return colours;
}

class KeywordSettingsWidgetTest : public KeywordFixture
{
protected:
    void SetUp() override
    {
        KeywordFixture::SetUp();
        m_versions = {liveVersion(QStringLiteral("one.jpg")), liveVersion(QStringLiteral("two.jpg")),
                      liveVersion(QStringLiteral("three.jpg"))};
        for (const Version& version : m_versions)
            m_ids.append(version->id());
    }
    void TearDown() override
    {
        m_top.reset();
        m_versions.clear();
        KeywordFixture::TearDown();
    }
    // The panel beside a line edit that takes the focus away, shown and
    // active.
    KeywordSettingsWidget& panel()
    {
        m_top = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(m_top.get());
        m_panel = new KeywordSettingsWidget(QStringLiteral("keywordlist"), m_top.get());
        m_elsewhere = new QLineEdit(m_top.get());
        layout->addWidget(m_panel);
        layout->addWidget(m_elsewhere);
        m_top->resize(420, 140);
        m_top->show();
        QApplication::setActiveWindow(m_top.get());
        EXPECT_TRUE(QTest::qWaitForWindowActive(m_top.get()));
        return *m_panel;
    }
    void show(int hot, const QList<int>& selected)
    {
        QList<DbID> ids;
        for (int i : selected)
            ids << m_ids.at(i);
        select(ids);
        Commander::instance()->setHotness(m_versions.at(hot));
    }
    QTextEdit* edit() { return m_panel->textEdit(); }
    void typeAtEnd(const QString& text)
    {
        edit()->setFocus();
        edit()->moveCursor(QTextCursor::End);
        QTest::keyClicks(edit(), text);
    }
    void leave() { m_elsewhere->setFocus(); }
    int steps() const { return Commander::instance()->index(); }

    QList<Version> m_versions;
    QList<DbID> m_ids;
    std::unique_ptr<QWidget> m_top;
    KeywordSettingsWidget* m_panel = nullptr;
    QLineEdit* m_elsewhere = nullptr;
};

TEST_F(KeywordSettingsWidgetTest, OneVersionShowsItsKeywordsAndCommitsTypedChangesOnce)
{
    giveKeywords({m_ids.at(0)}, QStringLiteral("Animals;Dogs,Sky"));
    panel();
    show(0, {0});
    EXPECT_EQ(m_panel->objectName(), QStringLiteral("keywordlist_custom"));
    EXPECT_EQ(edit()->objectName(), QStringLiteral("KeywordTextEdit"));
    EXPECT_EQ(keywordEntryParts(edit()->toPlainText()),
              (QStringList{QStringLiteral("Animals; Dogs"), QStringLiteral("Sky")}));
    uitest::saveScreenshot(*m_top, QStringLiteral("keyword-entry-one-version"));

    // A comma is only text; Return commits once and is not inserted. The
    // shown text ends with its last keyword, so the user types the comma.
    typeAtEnd(QStringLiteral(", Sea,"));
    EXPECT_TRUE(edit()->toPlainText().endsWith(QStringLiteral("Sea,")));
    EXPECT_EQ(steps(), 0);
    QTest::keyClick(edit(), Qt::Key_Return);
    EXPECT_FALSE(edit()->toPlainText().contains(QLatin1Char('\n')));
    EXPECT_EQ(steps(), 1);
    EXPECT_EQ(Commander::instance()->undoText(), QStringLiteral("Add/Remove MetaData"));
    EXPECT_EQ(keywordsOf(m_ids.at(0)),
              (QStringList{QStringLiteral("Animals;Dogs"), QStringLiteral("Sea"), QStringLiteral("Sky")}));

    // Typed, then the focus goes elsewhere: one more step.
    typeAtEnd(QStringLiteral(", Moon"));
    leave();
    EXPECT_EQ(steps(), 2);
    EXPECT_EQ(keywordsWithTool(m_ids.at(0)), (QStringList{QStringLiteral("Animals;Dogs"), QStringLiteral("Moon"),
                                                          QStringLiteral("Sea"), QStringLiteral("Sky")}));

    // Untouched, reordered or re-spaced text changes nothing.
    for (const char* text : {"", "Sky, Moon, Sea, Animals; Dogs", "Animals ;Dogs ,  Sea,Sky,  Moon  ,"}) {
        if (*text) {
            edit()->setFocus();
            edit()->setPlainText(QString::fromUtf8(text));
        } else {
            edit()->setFocus();
        }
        leave();
        EXPECT_EQ(steps(), 2) << text;
    }
    // Removing one keyword by hand removes only it.
    edit()->setFocus();
    edit()->setPlainText(QStringLiteral("Animals; Dogs, Moon, Sky"));
    QTest::keyClick(edit(), Qt::Key_Enter);
    EXPECT_EQ(keywordsOf(m_ids.at(0)),
              (QStringList{QStringLiteral("Animals;Dogs"), QStringLiteral("Moon"), QStringLiteral("Sky")}));
    Commander::instance()->undo();
    EXPECT_EQ(keywordsOf(m_ids.at(0)), (QStringList{QStringLiteral("Animals;Dogs"), QStringLiteral("Moon"),
                                                    QStringLiteral("Sea"), QStringLiteral("Sky")}));
}

TEST_F(KeywordSettingsWidgetTest, SeveralVersionsShowWhoHasWhatAndEditsReachEveryOneOfThem)
{
    giveKeywords({m_ids.at(0)}, QStringLiteral("Sky,Sea"));
    giveKeywords({m_ids.at(1), m_ids.at(2)}, QStringLiteral("Sky,Tree"));
    panel();
    show(0, {0, 1, 2});
    const QMap<QString, QString> expected{{QStringLiteral("Sky"), QString()},
                                          {QStringLiteral("Sea"), QStringLiteral("#8DB98D")},
                                          {QStringLiteral("Tree"), QStringLiteral("#BC8B8D")}};
    EXPECT_EQ(keywordColours(edit()), expected);
    uitest::saveScreenshot(*m_top, QStringLiteral("keyword-entry-three-versions"));
    // Hot on another version: Sea is then had by one that is not hot.
    show(1, {0, 1, 2});
    EXPECT_EQ(keywordColours(edit()).value(QStringLiteral("Sea")), QStringLiteral("#BC8B8D"));
    show(0, {0, 1, 2});

    // Looked at and left: nothing.
    edit()->setFocus();
    leave();
    EXPECT_EQ(steps(), 0);
    // The rose keyword taken out goes from every version that had it.
    edit()->setFocus();
    edit()->setPlainText(QStringLiteral("Sky, Sea, Wind"));
    leave();
    EXPECT_EQ(steps(), 1);
    EXPECT_EQ(keywordsOf(m_ids.at(0)), (QStringList{QStringLiteral("Sea"), QStringLiteral("Sky"), QStringLiteral("Wind")}));
    EXPECT_EQ(keywordsOf(m_ids.at(1)), (QStringList{QStringLiteral("Sky"), QStringLiteral("Wind")}));
    EXPECT_EQ(keywordsOf(m_ids.at(2)), (QStringList{QStringLiteral("Sky"), QStringLiteral("Wind")}));

    // The multi-image view acts on the active versions only.
    globals->multiView = true;
    QList<DbID> all = m_ids;
    select(all, {m_ids.at(2)});
    Commander::instance()->setHotness(m_versions.at(2));
    edit()->setFocus();
    edit()->setPlainText(QStringLiteral("Sky, Wind, Rain"));
    leave();
    EXPECT_EQ(keywordsOf(m_ids.at(2)), (QStringList{QStringLiteral("Rain"), QStringLiteral("Sky"), QStringLiteral("Wind")}));
    EXPECT_EQ(keywordsOf(m_ids.at(1)), (QStringList{QStringLiteral("Sky"), QStringLiteral("Wind")}));
}

TEST_F(KeywordSettingsWidgetTest, NamesThatLookLikeMarkupStayAsTheyAre)
{
    const QString names = QStringLiteral("<b>x</b>,Tom & Jerry,a;<i>");
    giveKeywords({m_ids.at(0), m_ids.at(1)}, names);
    giveKeywords({m_ids.at(1)}, QStringLiteral("Extra"));
    panel();
    for (const QList<int>& selected : {QList<int>{0}, QList<int>{0, 1}}) {
        SCOPED_TRACE(selected.size());
        show(0, selected);
        const QStringList shown = keywordEntryParts(edit()->toPlainText());
        EXPECT_TRUE(shown.contains(QStringLiteral("<b>x</b>")));
        EXPECT_TRUE(shown.contains(QStringLiteral("Tom & Jerry")));
        EXPECT_TRUE(shown.contains(QStringLiteral("a; <i>")));
        if (selected.size() > 1)
            uitest::saveScreenshot(*m_top, QStringLiteral("keyword-entry-markup-names"));
        edit()->setFocus();
        leave();
        EXPECT_EQ(steps(), 0);
    }
    edit()->setFocus();
    edit()->setPlainText(edit()->toPlainText().replace(QStringLiteral("Tom & Jerry, "), QString()));
    leave();
    EXPECT_EQ(keywordsOf(m_ids.at(0)), (QStringList{QStringLiteral("<b>x</b>"), QStringLiteral("a;<i>")}));
    EXPECT_EQ(keywordsOf(m_ids.at(1)),
              (QStringList{QStringLiteral("<b>x</b>"), QStringLiteral("Extra"), QStringLiteral("a;<i>")}));
}

TEST_F(KeywordSettingsWidgetTest, ACommitForAVersionNoLongerHotOrForNoVersionDoesNothing)
{
    giveKeywords({m_ids.at(0), m_ids.at(1)}, QStringLiteral("Sky"));
    panel();
    show(0, {0});
    typeAtEnd(QStringLiteral(", Sea"));
    {
        // The hot version changes before the panel hears of it.
        const QSignalBlocker blocker(Commander::instance());
        Commander::instance()->setHotness(m_versions.at(1));
    }
    leave();
    EXPECT_EQ(steps(), 0);
    EXPECT_EQ(keywordsOf(m_ids.at(0)), QStringList{QStringLiteral("Sky")});

    Commander::instance()->setHotness(VersionPtr());
    EXPECT_TRUE(edit()->toPlainText().isEmpty());
    typeAtEnd(QStringLiteral("Sea"));
    leave();
    EXPECT_EQ(steps(), 0);
}

TEST_F(KeywordSettingsWidgetTest, SingleVersionModeAddsToTheOneVersionItWasGiven)
{
    giveKeywords({m_ids.at(0), m_ids.at(1)}, QStringLiteral("Sky"));
    panel();
    m_panel->setSingleVersion(true);
    select({m_ids.at(0), m_ids.at(1)});
    m_panel->versionHover(m_versions.at(0));
    // The hot version is not followed in this mode.
    Commander::instance()->setHotness(m_versions.at(1));
    EXPECT_EQ(edit()->toPlainText(), QStringLiteral("Sky"));
    m_panel->addKeyword(QStringLiteral("Sea"));
    EXPECT_EQ(edit()->toPlainText(), QStringLiteral("Sky,Sea"));
    EXPECT_EQ(keywordsOf(m_ids.at(0)), (QStringList{QStringLiteral("Sea"), QStringLiteral("Sky")}));
    EXPECT_EQ(keywordsOf(m_ids.at(1)), QStringList{QStringLiteral("Sky")});
    m_panel->clearKeywordsFromEdit();
    EXPECT_TRUE(edit()->toPlainText().isEmpty());
    m_panel->addKeyword(QStringLiteral("Moon"));
    EXPECT_EQ(steps(), 1);
}

// A keyword added from outside the editor follows the editor's rules for
// every caller: one the list holds already, in either form, is not added a
// second time, and a read-only editor stores nothing.
TEST_F(KeywordSettingsWidgetTest, AddingAHeldKeywordOrThroughAReadOnlyEditorChangesNothing)
{
    giveKeywords({m_ids.at(0)}, QStringLiteral("Sky,Animals;Dogs"));
    panel();
    m_panel->setSingleVersion(true);
    m_panel->versionHover(m_versions.at(0));
    const QString before = edit()->toPlainText();
    const QStringList held = keywordsOf(m_ids.at(0));
    ASSERT_EQ(held.size(), 2);
    struct Case
    {
        const char* keyword;
        bool readOnly;
    };
    for (const Case& c : {Case{"Sky", false}, Case{"Animals;Dogs", false}, Case{"Animals; Dogs", false},
                          Case{" Sky ", false}, Case{"Sea", true}}) {
        SCOPED_TRACE(c.keyword);
        edit()->setReadOnly(c.readOnly);
        m_panel->addKeyword(QString::fromUtf8(c.keyword));
        EXPECT_EQ(edit()->toPlainText(), before);
        EXPECT_EQ(keywordsOf(m_ids.at(0)), held);
        EXPECT_EQ(steps(), 0);
    }
    // Editable again, a new keyword is added and stored once.
    edit()->setReadOnly(false);
    m_panel->addKeyword(QStringLiteral("Sea"));
    m_panel->addKeyword(QStringLiteral("Sea"));
    EXPECT_EQ(keywordsOf(m_ids.at(0)).count(QStringLiteral("Sea")), 1);
    EXPECT_EQ(keywordEntryParts(edit()->toPlainText()).count(QStringLiteral("Sea")), 1);
    EXPECT_EQ(steps(), 1);
}

TEST_F(KeywordSettingsWidgetTest, ToolFormsMakeTheEntryPanelForTheKeywordList)
{
    registerKeywordWidgets();
    CustomWidgetFactory factory;
    QByteArray form("<ui version=\"4.0\"><class>Keywords</class><widget class=\"QWidget\" name=\"Keywords\">"
                    "<layout class=\"QVBoxLayout\"><item><widget class=\"KeywordSettingsWidget\" name=\"keywords\"/>"
                    "</item></layout></widget></ui>");
    QBuffer buffer(&form);
    std::unique_ptr<QWidget> loaded(factory.load(&buffer));
    ASSERT_TRUE(loaded);
    auto* made = loaded->findChild<KeywordSettingsWidget*>();
    ASSERT_NE(made, nullptr);
    giveKeywords({m_ids.at(2)}, QStringLiteral("Sky"));
    select({m_ids.at(2)});
    Commander::instance()->setHotness(m_versions.at(2));
    EXPECT_EQ(made->textEdit()->toPlainText(), QStringLiteral("Sky"));
}

TEST_F(KeywordSettingsWidgetTest, TheCompleterOffersKeywordsAsTheUserTypesAPath)
{
    writeKeywordFile([](CKeyword* root) {
        CKeyword* animals = add(root, QStringLiteral("Animals"));
        add(animals, QStringLiteral("Dogs"));
        add(animals, QStringLiteral("Ducks"));
        add(animals, QStringLiteral("Cats"));
        add(root, QStringLiteral("Sky"));
    });
    CKeywordsController& tree = open();
    QWidget top;
    auto* line = new QLineEdit(&top);
    line->resize(300, 24);
    top.resize(320, 40);
    line->setCompleter(tree.createCompleter(line));
    top.show();
    QApplication::setActiveWindow(&top);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&top));
    line->setFocus();
    QTest::keyClicks(line, QStringLiteral("animals;d"));
    QAbstractItemView* popup = line->completer()->popup();
    ASSERT_TRUE(popup->isVisible());
    QStringList offered;
    for (int row = 0; row < popup->model()->rowCount(); ++row)
        offered << popup->model()->index(row, 0).data().toString();
    EXPECT_EQ(offered, (QStringList{QStringLiteral("Dogs"), QStringLiteral("Ducks")}));
    uitest::saveScreenshot(*popup, QStringLiteral("keyword-completer-popup"));
    QTest::keyClick(popup, Qt::Key_Down);
    QTest::keyClick(popup, Qt::Key_Return);
    EXPECT_EQ(line->text(), QStringLiteral(";Animals;Dogs"));
}

} // namespace

// The catalog's form reaches the edit as the shown form: keywords apart by
// ", ", names by "; ", no empty entry or stray separator; what is stored
// keeps its own form.
TEST_F(KeywordSettingsWidgetTest, TheEditShowsKeywordsInTheShownFormOnly)
{
    const struct {
        const char* catalog;
        const char* shown;
    } forms[] = {
        {"", ""},
        {",", ""},
        {",,", ""},
        {"Sky,", "Sky"},
        {",Tom & Jerry,harbour,sunset,", "Tom & Jerry, harbour, sunset"},
        {"Animals;Dogs,Sky", "Animals; Dogs, Sky"},
        {",Animals; Dogs ;,, Sky ,", "Animals; Dogs, Sky"},
        {";,Places;;Europe", "Places; Europe"},
    };
    for (const auto& form : forms)
        EXPECT_EQ(KeywordSettingsWidget::shownForm(QString::fromUtf8(form.catalog)), QString::fromUtf8(form.shown))
            << form.catalog;

    panel();
    show(1, {1});
    EXPECT_EQ(edit()->toPlainText(), QString()) << "a version without keywords";
    typeAtEnd(QStringLiteral("harbour, Tom & Jerry"));
    QTest::keyClick(edit(), Qt::Key_Return);
    EXPECT_EQ(keywordsOf(m_ids.at(1)), (QStringList{QStringLiteral("Tom & Jerry"), QStringLiteral("harbour")}));
    // Shown again from the catalog, as after any change of the hot version.
    Commander::instance()->setHotness(m_versions.at(0));
    Commander::instance()->setHotness(m_versions.at(1));
    const QString shown = edit()->toPlainText();
    EXPECT_TRUE(shown == QStringLiteral("Tom & Jerry, harbour") || shown == QStringLiteral("harbour, Tom & Jerry"))
        << shown.toStdString();
    BString stored;
    ASSERT_TRUE(CatalogTables::instance().browseTable().getKeywordsForVersion(stored, m_ids.at(1), BString("keywordlist")));
    EXPECT_EQ(KeywordSettingsWidget::shownForm(stored.toQString()), shown);
    EXPECT_TRUE(stored.toQString().endsWith(QLatin1Char(','))) << "the catalog keeps its form";
}
