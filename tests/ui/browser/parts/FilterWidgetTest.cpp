// The filter bar driven through its controls and its buttons' actions: the
// specification each state emits, the preference it keeps, its icons, and
// screenshots of four states.
#include "UiTestSupport.h"

#include "ui/base/UiResources.h"
#include "ui/browser/parts/FilterWidget.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QToolButton>

#include <functional>

using uitest::UiFixture;

namespace {

class FilterWidgetTest : public UiFixture
{
protected:
    template <class T> static T* child(FilterWidget& widget, const char* name)
    {
        T* found = widget.findChild<T*>(QLatin1String(name));
        EXPECT_TRUE(found) << name;
        return found;
    }
    static void click(FilterWidget& widget, const char* button) { child<QToolButton>(widget, button)->click(); }
    static void check(FilterWidget& widget, const char* box, bool on) { child<QCheckBox>(widget, box)->setChecked(on); }
    // As a user picks an entry: the index changes, then activated() fires.
    static void choose(FilterWidget& widget, const char* combo, int index)
    {
        QComboBox* box = child<QComboBox>(widget, combo);
        box->setCurrentIndex(index);
        emit box->activated(index);
    }
    static QImage iconImage(const QIcon& icon) { return icon.pixmap(16, 16).toImage(); }
    static QImage fileImage(const char* name)
    {
        ensureUiResources();
        return iconImage(QIcon(QStringLiteral(":/images/") + QLatin1String(name)));
    }
};

struct SpecRecorder
{
    explicit SpecRecorder(FilterWidget& widget)
    {
        QObject::connect(&widget, &FilterWidget::customFilterChanged, [this](FilterSpec spec) { specs.append(spec); });
    }
    QList<FilterSpec> specs;
};

TEST_F(FilterWidgetTest, ControlsBuildTheFlagWord)
{
    struct Case
    {
        const char* name;
        std::function<void(FilterWidget&)> act;
        quint32 word;
        bool matchAny;
        bool showSelected;
    };
    const Case cases[] = {
        {"nothing on, other controls moved",
         [](FilterWidget& w) {
             click(w, "stars4");
             click(w, "label2");
             click(w, "tag1");
             check(w, "ratingOn", false);
             check(w, "labelOn", false);
             check(w, "pick", false);
             choose(w, "labelCombo", 1);
         },
         0xffff, false, false},
        {"equals with star count 0 accepts rating 0 only",
         [](FilterWidget& w) {
             choose(w, "ratingCombo", 0);
             click(w, "stars0");
         },
         0xff82, false, false},
        {"more than or equals 0: all ratings, yet not 0xffff",
         [](FilterWidget& w) { click(w, "stars0"); }, 0xfffe, false, false},
        {"less than or equals 5: all ratings",
         [](FilterWidget& w) {
             choose(w, "ratingCombo", 1);
             click(w, "stars5");
         },
         0xfffe, false, false},
        {"rating at least 3", [](FilterWidget& w) { click(w, "stars3"); }, 0xfff0, false, false},
        {"label equals, none chosen: no label flag",
         [](FilterWidget& w) { check(w, "labelOn", true); }, 0xe07f, false, false},
        {"label does not equal, none chosen: all six",
         [](FilterWidget& w) {
             check(w, "labelOn", true);
             choose(w, "labelCombo", 1);
         },
         0xffff, false, false},
        {"red and green do not equal",
         [](FilterWidget& w) {
             choose(w, "labelCombo", 1);
             click(w, "label1");
             click(w, "label3");
         },
         0xfaff, false, false},
        {"label clicked twice is off again",
         [](FilterWidget& w) {
             click(w, "label2");
             click(w, "label2");
         },
         0xe07f, false, false},
        {"flag does not equal pick: none and reject",
         [](FilterWidget& w) {
             choose(w, "pickCombo", 1);
             click(w, "tag1");
         },
         0xbfff, false, false},
        {"any of the conditions, selected shown",
         [](FilterWidget& w) {
             click(w, "stars5");
             click(w, "tag2");
             check(w, "allOn", false);
             check(w, "selectionOn", true);
         },
         0x1f80 | 0x40 | 0x8000, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FilterWidget widget;
        SpecRecorder recorder(widget);
        c.act(widget);
        ASSERT_FALSE(recorder.specs.isEmpty());
        const FilterSpec spec = recorder.specs.last();
        EXPECT_EQ(spec.flagWord(), c.word) << std::hex << spec.flagWord();
        EXPECT_EQ(spec.matchAny, c.matchAny);
        EXPECT_EQ(spec.showSelected, c.showSelected);
        EXPECT_EQ(spec.spare, 0u);
        // generateFilter emits the same record the controls show.
        widget.generateFilter();
        EXPECT_EQ(recorder.specs.last(), spec);
    }
}

TEST_F(FilterWidgetTest, ButtonChecksItsConditionAndEmitsTwiceWhenItWasOff)
{
    for (const char* button : {"stars2", "label4", "tag0"}) {
        SCOPED_TRACE(button);
        FilterWidget widget;
        SpecRecorder recorder(widget);
        click(widget, button);
        ASSERT_EQ(recorder.specs.size(), 2);
        EXPECT_EQ(recorder.specs[0], recorder.specs[1]);
        EXPECT_NE(recorder.specs[0].flagWord(), FilterSpec::kNoCondition);
        click(widget, button == QLatin1String("stars2") ? "stars3" : button);
        EXPECT_EQ(recorder.specs.size(), 3); // the box was on already
    }
    FilterWidget quiet;
    SpecRecorder recorder(quiet);
    EXPECT_TRUE(recorder.specs.isEmpty()); // construction emits nothing
}

TEST_F(FilterWidgetTest, SelectionPreferenceIsStoredAndAllStartsChecked)
{
    {
        FilterWidget widget;
        EXPECT_FALSE(child<QCheckBox>(widget, "selectionOn")->isChecked()); // default false beats the form
        check(widget, "selectionOn", true);
        EXPECT_TRUE(prefs().value(QStringLiteral("/Dialogs/Filter/selectionOn")).toBool());
        check(widget, "allOn", false);
    }
    FilterWidget again;
    EXPECT_TRUE(child<QCheckBox>(again, "selectionOn")->isChecked());
    EXPECT_TRUE(child<QCheckBox>(again, "allOn")->isChecked());
    check(again, "selectionOn", false);
    EXPECT_FALSE(prefs().value(QStringLiteral("/Dialogs/Filter/selectionOn")).toBool());
}

TEST_F(FilterWidgetTest, IconsFollowTheChosenState)
{
    FilterWidget widget;
    auto icon = [&](const char* button) { return iconImage(child<QToolButton>(widget, button)->defaultAction()->icon()); };
    EXPECT_EQ(icon("stars0"), fileImage("action-star0-on.svg"));
    EXPECT_EQ(icon("stars1"), fileImage("star_off.svg"));
    EXPECT_EQ(icon("label1"), fileImage("filter-red.svg"));
    EXPECT_EQ(icon("tag2"), fileImage("action-reject-off.svg"));
    click(widget, "stars2");
    click(widget, "label1");
    click(widget, "tag2");
    EXPECT_EQ(icon("stars0"), fileImage("action-star0-on.svg"));
    EXPECT_EQ(icon("stars2"), fileImage("star_on.svg"));
    EXPECT_EQ(icon("stars3"), fileImage("star_off.svg"));
    EXPECT_EQ(icon("label1"), fileImage("filter-red-on.svg"));
    EXPECT_EQ(icon("tag2"), fileImage("action-reject-on.svg"));
    // The pictures differ between states, so the checks above can fail.
    EXPECT_NE(fileImage("star_on.svg"), fileImage("star_off.svg"));
    EXPECT_NE(fileImage("filter-red-on.svg"), fileImage("filter-red.svg"));
    EXPECT_FALSE(fileImage("action-reject-on.svg").isNull());
}

// A picture for people to look at, written only by scripts/screenshots.
using FilterWidgetScreenshots = FilterWidgetTest;

TEST_F(FilterWidgetScreenshots, OfFourStates)
{
    struct Shot
    {
        const char* name;
        std::function<void(FilterWidget&)> act;
    };
    const Shot shots[] = {
        {"filter-widget-none", [](FilterWidget&) {}},
        {"filter-widget-rating-3", [](FilterWidget& w) { click(w, "stars3"); }},
        {"filter-widget-labels-not-equal",
         [](FilterWidget& w) {
             choose(w, "labelCombo", 1);
             click(w, "label1");
             click(w, "label4");
         }},
        {"filter-widget-flag", [](FilterWidget& w) { click(w, "tag1"); }},
    };
    for (const Shot& shot : shots) {
        FilterWidget widget;
        widget.resize(446, 169);
        shot.act(widget);
        widget.show();
        uitest::saveScreenshot(widget, QLatin1String(shot.name));
    }
}

} // namespace
