// The metadata panel and its property cells over live versions of a real
// catalog: edits of each kind stored as one "Metadata Updated" step and read
// back from the catalog rows, what is stored nothing, suggestion menus, the
// hot and the hovered version, a hidden panel catching up, the floating
// instance's kinds, values that look like markup shown literally, and a
// seeded run of edits, undo, redo and switches of versions.
#include "UserFolderFixture.h"
#include "UiTestSupport.h"

#include "OwnSidecarSupport.h"

#include "commands/selection/Commander.h"
#include "lens/LensDB.h"
#include "library/versions/IptcDataDisplay.h"
#include "common/TestSupport.h"
#include "settings/Settings.h"
#include "ui/keywords/KeywordSettingsWidget.h"
#include "ui/metadata/CExifWidget.h"
#include "ui/metadata/CIptcDataManager.h"
#include "ui/metadata/CIptcDataSetController.h"
#include "ui/metadata/CMetadataWidget.h"
#include "ui/metadata/PropertyCells.h"
#include "ui/widgets/CIconButton.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QDateTimeEdit>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QTest>
#include <QTextEdit>
#include <QVBoxLayout>

#include <memory>
#include <random>

namespace {

class MetadataPanelTest : public uitest::UserFolderFixture
{
protected:
    void SetUp() override
    {
        uitest::UserFolderFixture::SetUp();
        globals->systemHome = BString(testsupport::sourceDir() + QStringLiteral("/resources"));
        m_versions = {liveVersion(QStringLiteral("one.jpg")), liveVersion(QStringLiteral("two.jpg")),
                      liveVersion(QStringLiteral("three.jpg"))};
        for (const Version& v : m_versions)
            ASSERT_TRUE(v);
    }
    void TearDown() override
    {
        Commander::instance()->setHotness(Version());
        m_top.reset();
        m_versions.clear();
        uitest::UserFolderFixture::TearDown();
    }
    // A shown, active panel over the fields.
    CExifWidget& panel(const QStringList& ids, bool floating = false)
    {
        m_top = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(m_top.get());
        m_panel = new CExifWidget(m_top.get());
        m_panel->setFloating(floating);
        m_panel->setExifProperties(ids);
        m_elsewhere = new QLineEdit(m_top.get());
        layout->addWidget(m_panel);
        layout->addWidget(m_elsewhere);
        m_top->resize(460, 420);
        m_top->show();
        QApplication::setActiveWindow(m_top.get());
        EXPECT_TRUE(QTest::qWaitForWindowActive(m_top.get()));
        return *m_panel;
    }
    template <class Cell> Cell* cell(const QString& id) const
    {
        for (IPropertyCell* c : m_panel->cells()) {
            if (c->property() == id)
                return dynamic_cast<Cell*>(c);
        }
        return nullptr;
    }
    void hot(int index) { Commander::instance()->setHotness(m_versions.at(index)); }
    void hover(int index) { Commander::instance()->sendMouseHover(m_versions.at(index)->id(), QPointF(5, 5)); }
    int steps() const { return Commander::instance()->index(); }
    // The base-layer value of the version's settings row, read whole (it
    // may hold "|").
    QString stored(int index, const QString& name) const
    {
        const DbID id = m_versions.at(index)->id();
        const QStringList rows = rawRows(
            id.catalog(), QStringLiteral("SELECT n.value FROM Version v JOIN NewSettings n ON n.settingsID = "
                                         "v.settingID WHERE v.id = %1 AND n.name = '%2' AND n.layer = 0")
                              .arg(id.row())
                              .arg(name));
        return rows.isEmpty() || rows.first() == QLatin1String("NULL") ? QString() : rows.first();
    }
    // The catalog's rows with an undated version's empty sort date written
    // as NULL: a new version row holds the empty text, and taking its first
    // date back leaves NULL; both mean no date.
    static QStringList undated(QStringList rows)
    {
        bool versions = false;
        for (QString& row : rows) {
            if (row == QLatin1String("Version") || row == QLatin1String("Browse"))
                versions = row == QLatin1String("Version");
            else if (versions && row.endsWith(QLatin1Char('|')))
                row += QLatin1String("NULL");
        }
        return rows;
    }
    void typeInto(QLineEdit* edit, const QString& text)
    {
        edit->setFocus();
        edit->selectAll();
        QTest::keyClicks(edit, text);
        QTest::keyClick(edit, Qt::Key_Return);
    }

    QList<Version> m_versions;
    std::unique_ptr<QWidget> m_top;
    CExifWidget* m_panel = nullptr;
    QLineEdit* m_elsewhere = nullptr;
    uitest::FakeRunner m_runner;
};

TEST_F(MetadataPanelTest, TextEditsStoreSimplifiedTextOnceAsOneStep)
{
    panel({QStringLiteral("Headline"), QStringLiteral("title"), QStringLiteral("description")});
    hot(0);
    auto* headline = cell<CSingleLinePropertyCell>(QStringLiteral("Headline"));
    ASSERT_TRUE(headline);
    auto* edit = static_cast<QLineEdit*>(headline->valueWidget());
    EXPECT_FALSE(edit->isReadOnly());

    const int before = steps();
    typeInto(edit, QStringLiteral("  Chart   n\u00BA 5  "));
    EXPECT_EQ(stored(0, QStringLiteral("Headline")), QStringLiteral("Chart n\u00BA 5"));
    EXPECT_EQ(steps(), before + 1);
    EXPECT_EQ(Commander::instance()->undoText(), QStringLiteral("Metadata Updated"));
    QTest::keyClick(edit, Qt::Key_Return);
    m_elsewhere->setFocus();
    EXPECT_EQ(steps(), before + 1) << "finishing again stores nothing";

    auto* title = cell<CSingleLinePropertyCell>(QStringLiteral("title"));
    typeInto(static_cast<QLineEdit*>(title->valueWidget()), QStringLiteral("Dawn"));
    EXPECT_EQ(stored(0, QStringLiteral("title")), QStringLiteral("x-default|Dawn"));

    // Return in the caption commits without a line break; Tab leaves and
    // commits too.
    auto* caption = cell<CMultiLinePropertyCell>(QStringLiteral("description"));
    ASSERT_TRUE(caption);
    QTextEdit* text = caption->editor()->textEdit();
    text->setFocus();
    QTest::keyClicks(text, QStringLiteral("Harbour"));
    QTest::keyClick(text, Qt::Key_Return);
    EXPECT_EQ(stored(0, QStringLiteral("description")), QStringLiteral("x-default|Harbour"));
    EXPECT_EQ(text->toPlainText(), QStringLiteral("Harbour"));
    const int afterReturn = steps();
    text->setFocus();
    text->moveCursor(QTextCursor::End);
    QTest::keyClicks(text, QStringLiteral(" at dawn"));
    QTest::keyClick(text, Qt::Key_Tab);
    EXPECT_EQ(stored(0, QStringLiteral("description")), QStringLiteral("x-default|Harbour at dawn"));
    EXPECT_EQ(steps(), afterReturn + 1);

    Commander::instance()->undo();
    EXPECT_EQ(stored(0, QStringLiteral("description")), QStringLiteral("x-default|Harbour"));
}

TEST_F(MetadataPanelTest, ButtonRowsLightTheirValueAndStoreOnlyChanges)
{
    panel({QStringLiteral("rating"), QStringLiteral("label"), QStringLiteral("tag")});
    auto* rating = cell<CRatingPropertyCell>(QStringLiteral("rating"));
    auto* label = cell<CLabelControlPropertyCell>(QStringLiteral("label"));
    auto* tag = cell<CTagControlPropertyCell>(QStringLiteral("tag"));
    ASSERT_TRUE(rating && label && tag);

    // No version: five unlit stars, "None" and "Clear Flag" lit, and clicks
    // do nothing.
    m_panel->refresh();
    for (int star = 1; star <= 5; ++star)
        EXPECT_FALSE(rating->lit(star)) << star;
    EXPECT_TRUE(label->lit(0));
    EXPECT_TRUE(tag->lit(0));
    const int start = steps();
    rating->buttons().at(4)->click();
    EXPECT_EQ(steps(), start);

    hot(1);
    rating->buttons().at(3)->click();
    EXPECT_EQ(stored(1, QStringLiteral("rating")), QStringLiteral("3"));
    EXPECT_TRUE(rating->lit(1) && rating->lit(2) && rating->lit(3));
    EXPECT_FALSE(rating->lit(4));
    rating->buttons().at(3)->click();
    EXPECT_EQ(steps(), start + 1) << "the third star of a rating of 3 stores nothing";
    rating->buttons().at(0)->click();
    EXPECT_EQ(stored(1, QStringLiteral("rating")), QStringLiteral("0"));
    EXPECT_FALSE(rating->lit(1) || rating->lit(2) || rating->lit(3));

    label->buttons().at(1)->click();
    EXPECT_EQ(stored(1, QStringLiteral("label")), QStringLiteral("1"));
    EXPECT_TRUE(label->lit(1));
    EXPECT_FALSE(label->lit(0));
    tag->buttons().at(2)->click();
    EXPECT_EQ(stored(1, QStringLiteral("tag")), QStringLiteral("2"));
    tag->buttons().at(0)->click();
    EXPECT_EQ(stored(1, QStringLiteral("tag")), QStringLiteral("0"));
    EXPECT_EQ(rating->buttons().at(2)->toolTip(), QStringLiteral("Rate 2 star(s)"));
    EXPECT_EQ(label->buttons().at(5)->toolTip(), QStringLiteral("Label: Purple"));
    EXPECT_EQ(tag->buttons().at(1)->toolTip(), QStringLiteral("Flag as Pick"));
}

TEST_F(MetadataPanelTest, DatesUnsetAndUpToTheSecond)
{
    panel({QStringLiteral("Date"), QStringLiteral("GPSTimeStamp")});
    hot(0);
    auto* date = cell<CDateTimePropertyCell>(QStringLiteral("Date"));
    ASSERT_TRUE(date);
    auto* edit = static_cast<QDateTimeEdit*>(date->valueWidget());
    EXPECT_EQ(edit->dateTime(), QDateTime(QDate(1000, 1, 1), QTime(0, 0), Qt::UTC));
    EXPECT_EQ(edit->toolTip(), QStringLiteral("Date and Time are not set"));
    uitest::saveScreenshot(*m_top, QStringLiteral("metadata-panel-unset-date"));
    const int start = steps();
    date->dateTimeEditingFinished();
    EXPECT_EQ(steps(), start) << "an unset date is not stored by finishing the edit";

    edit->setDateTime(QDateTime(QDate(2011, 5, 20), QTime(14, 3, 22), Qt::UTC));
    date->dateTimeEditingFinished();
    EXPECT_EQ(stored(0, QStringLiteral("Date")), QStringLiteral("2011-05-20 14:03:22.000"));
    EXPECT_EQ(steps(), start + 1);

    // A stored date that differs only below the second is not rewritten.
    Settings change(true);
    change.layerByID(0)->options->setString(QStringLiteral("Date"), 0, QStringLiteral("2011-05-20 14:03:22.480+02:00"));
    CExifWidget::dataChanged(m_versions.at(0)->id(), &change);
    m_panel->refresh();
    EXPECT_EQ(edit->dateTime(), QDateTime(QDate(2011, 5, 20), QTime(14, 3, 22, 480), Qt::UTC));
    const int stepsNow = steps();
    date->dateTimeEditingFinished();
    EXPECT_EQ(steps(), stepsNow);
}

TEST_F(MetadataPanelTest, SuggestionMenusOfferTheMostUsedValuesLiterally)
{
    panel({QStringLiteral("City"), QStringLiteral("Credit"), QStringLiteral("keywordlist")});
    hot(0);
    // 25 used values, value i stored i + 1 times, and values that look like
    // markup or carry "&".
    const QList<DbID> others = rowVersions(m_catalog, 25);
    for (int i = 0; i < 25; ++i) {
        for (int n = 0; n <= i; ++n)
            rawRun(m_catalog, QStringLiteral("INSERT OR REPLACE INTO NewSettings (settingsID, layer, name, value, remove) "
                                             "VALUES (%1, 0, 'City', 'Town %2', 0)")
                                  .arg(900000 + i * 100 + n)
                                  .arg(i, 2, 10, QLatin1Char('0')));
    }
    QStringList offered;
    m_runner.onMenu = [&offered](QMenu& menu) -> QAction* {
        offered.clear();
        for (QAction* action : menu.actions())
            offered << action->text();
        return menu.actions().isEmpty() ? nullptr : menu.actions().first();
    };
    auto* city = cell<CSingleLinePropertyCell>(QStringLiteral("City"));
    ASSERT_TRUE(city);
    auto* edit = static_cast<QLineEdit*>(city->valueWidget());
    city->contextMenuRequested(QPoint());
    ASSERT_EQ(offered.size(), 10);
    EXPECT_EQ(offered.first(), QStringLiteral("Town 24"));
    EXPECT_EQ(offered.last(), QStringLiteral("Town 15"));
    EXPECT_EQ(edit->text(), QStringLiteral("Town 24"));
    EXPECT_EQ(stored(0, QStringLiteral("City")), QStringLiteral("Town 24"));
    city->contextMenuRequested(QPoint());
    EXPECT_EQ(stored(0, QStringLiteral("City")), QStringLiteral("Town 24, Town 24"));

    // A field nobody used: one inert entry.
    auto* credit = cell<CSingleLinePropertyCell>(QStringLiteral("Credit"));
    const int before = steps();
    credit->contextMenuRequested(QPoint());
    EXPECT_EQ(offered, QStringList({QStringLiteral("no suggestions available")}));
    EXPECT_EQ(steps(), before);

    // Values that look like markup: doubled "&" in the menu, the value itself
    // stored, and shown as plain text in labels.
    for (const char* value : {"Tom & Jerry", "a&&b", "<b>x</b>", "<img src=x.png>"}) {
        rawRun(m_catalog, QStringLiteral("DELETE FROM NewSettings WHERE name = 'Credit'"));
        rawRun(m_catalog, QStringLiteral("INSERT INTO NewSettings (settingsID, layer, name, value, remove) "
                                         "VALUES (990001, 0, 'Credit', '%1', 0)")
                              .arg(QLatin1String(value)));
        static_cast<QLineEdit*>(credit->valueWidget())->clear();
        credit->contextMenuRequested(QPoint());
        EXPECT_EQ(offered, QStringList({QString(QLatin1String(value)).replace(QLatin1Char('&'), QStringLiteral("&&"))}));
        EXPECT_EQ(stored(0, QStringLiteral("Credit")), QLatin1String(value));
    }
    m_panel->setExifProperties({QStringLiteral("Credit")});
    m_panel->setFloating(true);
    m_panel->setExifProperties({QStringLiteral("Credit")});
    m_panel->refresh();
    auto* shown = static_cast<QLabel*>(m_panel->cells().first()->valueWidget());
    EXPECT_EQ(shown->text(), QStringLiteral("<img src=x.png>"));
    EXPECT_EQ(shown->textFormat(), Qt::PlainText);
    Q_UNUSED(others);
}

TEST_F(MetadataPanelTest, ASuggestionMenuOverALostCatalogSaysSoAndLogs)
{
    panel({QStringLiteral("City")});
    hot(0);
    QStringList offered;
    m_runner.onMenu = [&offered](QMenu& menu) -> QAction* {
        for (QAction* action : menu.actions())
            offered << action->text();
        return nullptr;
    };
    // The shown version's catalog index with no connection behind it.
    auto* city = cell<CSingleLinePropertyCell>(QStringLiteral("City"));
    Settings change(true);
    change.layerByID(0)->options->setString(QStringLiteral("City"), 0, QStringLiteral("Lyon"));
    CExifWidget::dataChanged(m_versions.at(0)->id(), &change);
    testsupport::LogCapture log;
    const DbID lost(m_catalog + 977, m_versions.at(0)->id().row());
    Commander::instance()->setHotness(Version());
    m_panel->versionUpdate(lost, QPointF(), true);
    EXPECT_EQ(log.count(QStringLiteral("CExifWidget::versionUpdate - Error no version for")), 1);
    m_panel->versionUpdate(lost, QPointF(), true);
    EXPECT_EQ(log.count(QStringLiteral("CExifWidget::versionUpdate - Error no version for")), 1) << "logged once";
    EXPECT_TRUE(static_cast<QLineEdit*>(city->valueWidget())->isReadOnly());
    EXPECT_TRUE(static_cast<QLineEdit*>(city->valueWidget())->text().isEmpty());
    Q_UNUSED(offered);
}

TEST_F(MetadataPanelTest, HotEditableHoveredReadOnlyAndHiddenPanelsCatchUp)
{
    CExifWidget& p = panel({QStringLiteral("Headline"), QStringLiteral("nosuchfield"), QStringLiteral("rating")});
    EXPECT_EQ(p.cells().size(), 2) << "an unknown id gets no row, the rows after it do";
    Settings change(true);
    change.layerByID(0)->options->setString(QStringLiteral("Headline"), 0, QStringLiteral("Second"));
    CExifWidget::dataChanged(m_versions.at(1)->id(), &change);
    hot(0);
    auto* headline = cell<CSingleLinePropertyCell>(QStringLiteral("Headline"));
    auto* edit = static_cast<QLineEdit*>(headline->valueWidget());
    EXPECT_FALSE(edit->isReadOnly());
    hover(1);
    EXPECT_EQ(p.shownId(), m_versions.at(1)->id());
    EXPECT_EQ(edit->text(), QStringLiteral("Second"));
    EXPECT_TRUE(edit->isReadOnly());
    uitest::saveScreenshot(*m_top, QStringLiteral("metadata-panel-hovered"));
    hover(0);
    EXPECT_FALSE(edit->isReadOnly());

    p.setUpdateOnMouseOver(false);
    hover(2);
    EXPECT_EQ(p.shownId(), m_versions.at(0)->id());
    Commander::instance()->setHotness(Version());
    EXPECT_TRUE(edit->text().isEmpty());
    EXPECT_TRUE(edit->isReadOnly());

    p.setUpdateOnMouseOver(true);
    m_top->hide();
    hot(0);
    hot(1);
    hot(2);
    EXPECT_FALSE(p.shownVersion()) << "a hidden panel loads nothing";
    m_top->show();
    EXPECT_EQ(p.shownId(), m_versions.at(2)->id());

    testsupport::LogCapture log;
    const int before = steps();
    CExifWidget::dataChanged(DbID(), &change);
    EXPECT_EQ(log.count(QStringLiteral("CExifWidget::dataChanged() has an invalid ID")), 1);
    EXPECT_EQ(steps(), before);
}

// A move reads the version once for every cell: each cell then shows the
// new version's own value, whether it differs from the one shown before or
// not, and each keyword cell holds that version's list for its next edit.
TEST_F(MetadataPanelTest, MovesShowEachVersionsOwnValuesInEveryCell)
{
    CExifWidget& p = panel({QStringLiteral("Headline"), QStringLiteral("description"), QStringLiteral("City"),
                            QStringLiteral("rating"), QStringLiteral("keywordlist"), QStringLiteral("Category")});
    const auto store = [this](int index, QString name, QVariant value) {
        Settings change(true);
        IptcDataDisplay::setOptionListValue(change.layerByID(0)->options, name, value);
        CExifWidget::dataChanged(m_versions.at(index)->id(), &change);
    };
    store(0, QStringLiteral("Headline"), QStringLiteral("Same"));
    store(1, QStringLiteral("Headline"), QStringLiteral("Same"));
    store(0, QStringLiteral("description"), QStringLiteral("Harbour"));
    store(0, QStringLiteral("City"), QStringLiteral("Z\u00FCrich"));
    store(1, QStringLiteral("City"), QStringLiteral("K\u00F6ln"));
    store(0, QStringLiteral("rating"), 4);
    const auto keyword = [this](int index, const QString& name, const QString& value) {
        const DbID id = m_versions.at(index)->id();
        const QString settings =
            rawRows(id.catalog(), QStringLiteral("SELECT settingID FROM Version WHERE id = %1").arg(id.row())).value(0);
        rawRun(id.catalog(), QStringLiteral("INSERT INTO NewSettingsMulti (settingsID, layer, name, value, remove) "
                                            "VALUES (%1, 0, '%2', '%3', 0)")
                                 .arg(settings, name, value));
    };
    keyword(0, QStringLiteral("keywordlist"), QStringLiteral("sky"));
    keyword(0, QStringLiteral("keywordlist"), QStringLiteral("sea;blue"));
    keyword(0, QStringLiteral("Category"), QStringLiteral("news"));
    keyword(1, QStringLiteral("keywordlist"), QStringLiteral("sun"));

    struct Shown
    {
        QString headline, caption, city;
        bool fourStars;
        QString keywords, category;
        QMap<QString, int> counts;
    };
    const QList<Shown> expected{
        {"Same", "Harbour", "Z\u00FCrich", true, "sea; blue, sky", "news", {{"sea;blue", 1}, {"sky", 1}}},
        {"Same", "", "K\u00F6ln", false, "sun", "", {{"sun", 1}}},
        {"", "", "", false, "", "", {}},
    };
    auto* headline = static_cast<QLineEdit*>(cell<CSingleLinePropertyCell>(QStringLiteral("Headline"))->valueWidget());
    QTextEdit* caption = cell<CMultiLinePropertyCell>(QStringLiteral("description"))->editor()->textEdit();
    auto* city = static_cast<QLineEdit*>(cell<CSingleLinePropertyCell>(QStringLiteral("City"))->valueWidget());
    auto* rating = cell<CRatingPropertyCell>(QStringLiteral("rating"));
    KeywordSettingsWidget* keywords = cell<CKeywordPropertyCell>(QStringLiteral("keywordlist"))->keywords();
    KeywordSettingsWidget* category = cell<CKeywordPropertyCell>(QStringLiteral("Category"))->keywords();
    for (int index : {0, 1, 2, 0, 1, 0}) {
        hover(index);
        ASSERT_EQ(p.shownId(), m_versions.at(index)->id());
        const Shown& want = expected.at(index);
        EXPECT_EQ(headline->text(), want.headline) << index;
        EXPECT_EQ(caption->toPlainText(), want.caption) << index;
        EXPECT_EQ(city->text(), want.city) << index;
        EXPECT_EQ(city->toolTip().isEmpty(), want.city.isEmpty()) << index;
        EXPECT_EQ(rating->lit(4), want.fourStars) << index;
        EXPECT_FALSE(rating->lit(5)) << index;
        EXPECT_EQ(keywords->textEdit()->toPlainText(), want.keywords) << index;
        EXPECT_EQ(keywords->keywordCounts(), want.counts) << index;
        EXPECT_EQ(category->textEdit()->toPlainText(), want.category) << index;
    }
}

// A move takes the focus from the cell being typed in, and what was typed
// is stored for the version the panel leaves; a cell its window would give
// the focus back to is let go of too, and a focus outside the panel stays.
TEST_F(MetadataPanelTest, AMoveTakesTheFocusOfItsCellsAndStoresTheTypingForTheVersionLeft)
{
    CExifWidget& p = panel({QStringLiteral("Headline"), QStringLiteral("description"), QStringLiteral("City")});
    hot(0);
    auto* headline = static_cast<QLineEdit*>(cell<CSingleLinePropertyCell>(QStringLiteral("Headline"))->valueWidget());
    QTextEdit* caption = cell<CMultiLinePropertyCell>(QStringLiteral("description"))->editor()->textEdit();
    const struct
    {
        QWidget* typed;
        const char* field;
        const char* stored;
    } cases[] = {{headline, "Headline", "Dusk"}, {caption, "description", "x-default|Dusk"}};
    int from = 0;
    for (const auto& c : cases) {
        c.typed->setFocus();
        QTest::keyClicks(c.typed, QStringLiteral("Dusk"));
        ASSERT_TRUE(c.typed->hasFocus()) << c.field;
        const int to = 1 - from;
        hot(to);
        EXPECT_FALSE(c.typed->hasFocus()) << c.field;
        EXPECT_FALSE(p.focusWidget()) << c.field;
        EXPECT_EQ(stored(from, QLatin1String(c.field)), QLatin1String(c.stored)) << c.field;
        EXPECT_TRUE(stored(to, QLatin1String(c.field)).isEmpty()) << c.field;
        from = to;
    }
    // Back on the first version: its typed headline, no caption.
    EXPECT_EQ(headline->text(), QStringLiteral("Dusk"));
    EXPECT_TRUE(caption->toPlainText().isEmpty());

    // Another window active: the window remembers the cell for its return.
    headline->setFocus();
    QWidget other;
    other.show();
    QApplication::setActiveWindow(&other);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    ASSERT_EQ(m_top->focusWidget(), headline);
    hot(1 - from);
    EXPECT_NE(m_top->focusWidget(), headline);
    EXPECT_FALSE(p.focusWidget());

    QApplication::setActiveWindow(m_top.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(m_top.get()));
    m_elsewhere->setFocus();
    hot(from);
    EXPECT_TRUE(m_elsewhere->hasFocus());
}

TEST_F(MetadataPanelTest, TheFloatingInstanceShowsTextsPlainAndRowsOnlyForTheHotVersion)
{
    CExifWidget& p = panel({QStringLiteral("Date"), QStringLiteral("lens"), QStringLiteral("Headline"),
                            QStringLiteral("description"), QStringLiteral("rating")},
                           true);
    ASSERT_EQ(p.cells().size(), 5);
    EXPECT_TRUE(cell<CLabelPropertyCell>(QStringLiteral("Date")));
    EXPECT_TRUE(cell<CLabelPropertyCell>(QStringLiteral("lens")));
    EXPECT_TRUE(cell<CLabelPropertyCell>(QStringLiteral("Headline")));
    EXPECT_TRUE(cell<CMultiLinePropertyCell>(QStringLiteral("description")));
    auto* rating = cell<CRatingPropertyCell>(QStringLiteral("rating"));
    ASSERT_TRUE(rating);
    hot(0);
    hover(1);
    const int start = steps();
    rating->buttons().at(2)->click();
    EXPECT_EQ(steps(), start) << "the hovered version is read-only";
    hover(0);
    rating->buttons().at(2)->click();
    EXPECT_EQ(stored(0, QStringLiteral("rating")), QStringLiteral("2"));
}

TEST_F(MetadataPanelTest, TheLensComboListsTheCameraLensesOncePerUpdate)
{
    panel({QStringLiteral("lens")});
    hot(0);
    auto* lens = cell<CComboPropertyCell>(QStringLiteral("lens"));
    ASSERT_TRUE(lens);
    // Without a lens database the combo holds the stored lens alone.
    lens->comboCurrentHighlightedChanged(QString());
    EXPECT_EQ(lens->combo()->count(), 1);
    lens->comboCurrentIndexChanged(QStringLiteral("Zeta 50mm f/1.8"));
    EXPECT_EQ(stored(0, QStringLiteral("lens")), QStringLiteral("Zeta 50mm f/1.8"));
    m_panel->refresh();
    EXPECT_EQ(lens->combo()->currentText(), QStringLiteral("Zeta 50mm f/1.8"));
    const int start = steps();
    lens->comboCurrentIndexChanged(QStringLiteral("Zeta 50mm f/1.8"));
    EXPECT_EQ(steps(), start);
}

// With the lens database, the first highlight after an update lists the
// lenses it knows for the camera of the EXIF make and model, once; another
// version shown builds the list again.
TEST_F(MetadataPanelTest, TheLensComboListsTheDatabasesLensesForTheCamera)
{
    LensDB lenses;
    BString folder(testsupport::sourceDir() + QStringLiteral("/tests/fixtures/lens/"));
    ASSERT_EQ(lenses.LoadLensProfiles(folder), 0);
    globals->lensDB = &lenses;
    BString menuMake;
    BString menuModel;
    ASSERT_TRUE(lenses.getMenuMakeModel(BString("Canon"), BString("Canon EOS 5D"), menuMake, menuModel));
    QStringList expected;
    lenses.getLensesForCamera(expected, menuMake, menuModel);
    ASSERT_FALSE(expected.isEmpty());

    const QString path = imagePath(QStringLiteral("alpha.jpg"));
    QFile::copy(imagePath(QStringLiteral("one.jpg")), path);
    const sidecartest::ToolRun run = sidecartest::runExiftool(
        {QStringLiteral("-overwrite_original"), QStringLiteral("-Make=Canon"), QStringLiteral("-Model=Canon EOS 5D"), path});
    ASSERT_EQ(run.exitCode, 0) << run.output.toStdString();
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const Version alpha = catalogued(QStringLiteral("alpha2.jpg"), file.readAll());
    ASSERT_TRUE(alpha);

    panel({QStringLiteral("lens")});
    Commander::instance()->setHotness(alpha);
    auto* lens = cell<CComboPropertyCell>(QStringLiteral("lens"));
    ASSERT_TRUE(lens);
    lens->comboCurrentHighlightedChanged(QString());
    lens->comboCurrentHighlightedChanged(QString());
    QStringList listed;
    for (int i = 1; i < lens->combo()->count(); ++i)
        listed << lens->combo()->itemText(i);
    EXPECT_EQ(listed, expected) << "listed once, after the stored lens";
    const int start = steps();
    lens->combo()->setCurrentIndex(1);
    EXPECT_EQ(stored(0, QStringLiteral("lens")), QString()) << "only the shown version changes";
    EXPECT_EQ(steps(), start + 1);
    EXPECT_EQ(lens->combo()->currentText(), expected.first());

    hot(0);
    EXPECT_EQ(lens->combo()->count(), 1);
    Commander::instance()->setHotness(alpha);
    EXPECT_EQ(lens->combo()->currentText(), expected.first());
    lens->comboCurrentHighlightedChanged(QString());
    EXPECT_EQ(lens->combo()->count(), 1 + expected.size());
    globals->lensDB = nullptr;
}

// Random edits of the text, date, rating, label, pick, lens and keyword
// cells on three versions, mixed with undo,
// redo and switches of the hot and hovered version: the panel shows what the
// catalog holds for the shown version, only the hot version is editable,
// and undoing to the start gives the first rows back.
TEST_F(MetadataPanelTest, SeededEditsUndoRedoAndSwitchesKeepThePanelTrue)
{
    const QStringList ids = {QStringLiteral("Headline"), QStringLiteral("City"),  QStringLiteral("rating"),
                             QStringLiteral("label"),    QStringLiteral("tag"),   QStringLiteral("Date"),
                             QStringLiteral("lens"),     QStringLiteral("keywordlist")};
    panel(ids);
    // Keywords other versions use, offered by the keyword cell's menu.
    for (int i = 0; i < 3; ++i)
        rawRun(m_catalog, QStringLiteral("INSERT INTO NewSettingsMulti (settingsID, layer, name, value, remove) "
                                         "VALUES (%1, 0, 'keywordlist', 'Word %2', 0)")
                              .arg(980000 + i)
                              .arg(i));
    std::mt19937 random(157);
    m_runner.onMenu = [&random](QMenu& menu) -> QAction* {
        const QList<QAction*> actions = menu.actions();
        return actions.isEmpty() ? nullptr : actions.at(int(random() % actions.size()));
    };
    const QStringList first = snapshot(m_catalog);
    const int start = steps();
    int hotIndex = 0;
    hot(hotIndex);
    for (int step = 0; step < 60; ++step) {
        const int action = int(random() % 8);
        if (action == 0) {
            hotIndex = int(random() % 3);
            hot(hotIndex);
        } else if (action == 1) {
            hover(int(random() % 3));
        } else if (action == 2 && steps() > start) {
            Commander::instance()->undo();
            m_panel->refresh();
        } else if (action == 3) {
            Commander::instance()->redo();
            m_panel->refresh();
        } else {
            const QString id = ids.at(int(random() % ids.size()));
            if (auto* text = cell<CSingleLinePropertyCell>(id)) {
                auto* edit = static_cast<QLineEdit*>(text->valueWidget());
                edit->setText(QStringLiteral("v%1").arg(random() % 5));
                text->lineEditEditingFinished();
            } else if (auto* row = cell<CButtonRowPropertyCell>(id)) {
                row->buttons().at(int(random() % row->buttons().size()))->click();
            } else if (auto* date = cell<CDateTimePropertyCell>(id)) {
                auto* edit = static_cast<QDateTimeEdit*>(date->valueWidget());
                edit->setDateTime(QDateTime(QDate(2000 + int(random() % 3), 1, 1), QTime(12, 0), Qt::UTC));
                date->dateTimeEditingFinished();
            } else if (auto* lens = cell<CComboPropertyCell>(id)) {
                lens->comboCurrentIndexChanged(QStringLiteral("Lens %1").arg(random() % 3));
            } else if (auto* keywords = cell<CKeywordPropertyCell>(id)) {
                keywords->contextMenuRequested(QPoint());
            }
        }
        const Version shown = m_panel->shownVersion();
        ASSERT_TRUE(shown);
        const int shownIndex = m_versions.indexOf(shown);
        const bool editable = shown->id() == m_versions.at(hotIndex)->id();
        auto* headline = static_cast<QLineEdit*>(cell<CSingleLinePropertyCell>(QStringLiteral("Headline"))->valueWidget());
        ASSERT_EQ(headline->isReadOnly(), !editable) << "step " << step;
        ASSERT_EQ(headline->text(), stored(shownIndex, QStringLiteral("Headline"))) << "step " << step;
        auto* rating = cell<CRatingPropertyCell>(QStringLiteral("rating"));
        const int stars = stored(shownIndex, QStringLiteral("rating")).toInt();
        for (int k = 1; k <= 5; ++k)
            ASSERT_EQ(rating->lit(k), stars >= k) << "step " << step << " star " << k;
        auto* label = cell<CLabelControlPropertyCell>(QStringLiteral("label"));
        ASSERT_TRUE(label->lit(stored(shownIndex, QStringLiteral("label")).toInt())) << "step " << step;
        auto* lens = cell<CComboPropertyCell>(QStringLiteral("lens"));
        // Without a row the settings hold the option's factory placeholder;
        // a row without a value (an undo took the option away) holds none.
        const QStringList lensRows = rawRows(
            m_catalog, QStringLiteral("SELECT n.value FROM Version v JOIN NewSettings n ON n.settingsID = v.settingID "
                                      "WHERE v.id = %1 AND n.name = 'lens' AND n.layer = 0")
                           .arg(shown->id().row()));
        const QString lensShown = lensRows.isEmpty()                      ? QStringLiteral("Lens")
                                  : lensRows.first() == QLatin1String("NULL") ? QString()
                                                                              : lensRows.first();
        ASSERT_EQ(lens->combo()->currentText(), lensShown) << "step " << step;
        QStringList shownKeywords;
        const QString text = cell<CKeywordPropertyCell>(QStringLiteral("keywordlist"))->keywords()->textEdit()->toPlainText();
        for (const QString& keyword : text.split(QLatin1Char(','), Qt::SkipEmptyParts))
            shownKeywords << keyword.trimmed();
        shownKeywords.sort();
        QStringList storedKeywords = rawRows(
            m_catalog, QStringLiteral("SELECT value FROM NewSettingsMulti WHERE settingsID = (SELECT settingID FROM "
                                      "Version WHERE id = %1) AND name = 'keywordlist' AND value IS NOT NULL")
                           .arg(shown->id().row()));
        storedKeywords.sort();
        ASSERT_EQ(shownKeywords, storedKeywords) << "step " << step;
    }
    while (steps() > start)
        Commander::instance()->undo();
    EXPECT_EQ(differences(undated(first), undated(snapshot(m_catalog))), std::string());
}

// The Metadata tab's panel as a first start has it: the shipped "Default"
// set holds every field of the catalogue, shown for the hot version, and the
// pointer is followed only when the display preference asks.
TEST_F(MetadataPanelTest, TheMetadataTabPanelShowsTheShippedDefaultSetOfTheHotVersion)
{
    const QString file = CIptcDataSetController::setsFile();
    ASSERT_TRUE(QDir().mkpath(QFileInfo(file).path()));
    ASSERT_TRUE(QFile::copy(testsupport::sourceDir() + QStringLiteral("/resources/defaults/locale/en/metaDataSets.xml"), file));
    CIptcDataManager manager;
    globals->iptcDataManager = &manager;
    auto area = std::make_unique<CMetadataWidget>(nullptr);
    CExifWidget* exif = area->panel();
    Settings change(true);
    change.layerByID(0)->options->setString(QStringLiteral("title"), 0, QStringLiteral("x-default|Tom & Jerry"));
    CExifWidget::dataChanged(m_versions.at(0)->id(), &change);
    area->resize(460, 700);
    area->show();
    hot(0);
    EXPECT_EQ(exif->exifProperties(), IptcDataDisplay().properties());
    EXPECT_EQ(exif->cells().size(), 87);
    EXPECT_EQ(exif->shownId(), m_versions.at(0)->id());
    uitest::saveScreenshot(*area, QStringLiteral("metadata-tab-panel"));
    // The display preference decides whether the tab follows the pointer.
    hover(1);
    EXPECT_EQ(exif->shownId(), m_versions.at(0)->id());
    globals->metadataViewerUpdatesOnMouseOver = true;
    auto following = std::make_unique<CMetadataWidget>(nullptr);
    following->show();
    hover(2);
    EXPECT_EQ(following->panel()->shownId(), m_versions.at(2)->id());
    globals->metadataViewerUpdatesOnMouseOver = false;
    following.reset();
    area.reset();
    globals->iptcDataManager = nullptr;
}

} // namespace
