// A cell's badges on real catalogued JPEG versions: stars, the pick flag
// and the label popup change that one version's settings as undoable steps
// on the program's command hub; the catalog is read back after each.
#include "VersionFixture.h"

#include "UiTestSupport.h"

#include "CameraTestSupport.h"
#include "common/TestSupport.h"

#include "commands/selection/Commander.h"
#include "core/state/Globals.h"
#include "ui/browser/parts/LabelPopup.h"
#include "ui/browser/grid/ThumbController.h"
#include "ui/browser/grid/ThumbView.h"

#include <QAction>
#include <QGraphicsSceneMouseEvent>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QToolButton>

#include <memory>

namespace {

struct BadgeEntry
{
    HID entry;
    DbID version;
};

class ThumbBadgeTest : public VersionFixture
{
protected:
    void SetUp() override
    {
        VersionFixture::SetUp();
        ASSERT_TRUE(m_config.isValid());
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_config.path());
        QStandardPaths::setTestModeEnabled(true);
        m_globals = std::make_unique<Globals>();
        globals = m_globals.get();
        globals->userHome = m_config.path();
        globals->systemHome = testsupport::sourceDir() + QStringLiteral("/resources");
        Commander::instance()->clear();
        m_view = std::make_unique<ThumbView>();
    }
    void TearDown() override
    {
        m_view.reset();
        Commander::instance()->setHotness(VersionPtr());
        Commander::instance()->clear();
        globals = nullptr;
        m_globals.reset();
        QStandardPaths::setTestModeEnabled(false);
        VersionFixture::TearDown();
    }
    // A catalogued JPEG and its entry in the image folder.
    BadgeEntry photo(const QString& name)
    {
        const Version v = catalogued(name, cameratest::makeJpeg(48, 32));
        if (!v)
            return {};
        const qint64 hid = scalar(QStringLiteral("select hid from Container where childID = %1 and type = 2")
                                      .arg(v->id().row()));
        return {HID(m_catalog, quint64(hid)), v->id()};
    }
    // The base-layer value of an option of the version, "-" when it has
    // none.
    int option(const DbID& version, const char* name)
    {
        const qint64 settings =
            scalar(QStringLiteral("SELECT settingID FROM Version WHERE id = %1").arg(version.row()));
        const QString where = QStringLiteral("FROM NewSettings WHERE settingsID = %1 AND layer = 0 AND name = '%2'")
                                  .arg(settings)
                                  .arg(QLatin1String(name));
        if (scalar(QStringLiteral("SELECT count(*) ") + where) == 0)
            return 0;
        return int(scalar(QStringLiteral("SELECT value ") + where));
    }
    bool click(const BadgeEntry& e, ThumbController::Features f, Qt::KeyboardModifiers m = Qt::NoModifier)
    {
        QGraphicsSceneMouseEvent event(QEvent::GraphicsSceneMousePress);
        event.setModifiers(m);
        event.setScreenPos(QPoint(500, 400));
        return m_view->thumbFeatureSelected(e.entry, f, &event);
    }

    QTemporaryDir m_config;
    std::unique_ptr<Globals> m_globals;
    std::unique_ptr<ThumbView> m_view;
};

TEST_F(ThumbBadgeTest, StarsAndThePickFlagChangeOneVersionAsUndoableSteps)
{
    const BadgeEntry rated = photo(QStringLiteral("rated.jpg"));
    const BadgeEntry plain = photo(QStringLiteral("plain.jpg"));
    ASSERT_TRUE(rated.entry.isComplete() && plain.entry.isComplete());
    ASSERT_TRUE(click(rated, ThumbController::Star3));
    ASSERT_EQ(option(rated.version, "rating"), 3);
    Commander* hub = Commander::instance();
    const Qt::KeyboardModifiers none = Qt::NoModifier;
    const struct
    {
        const char* name;
        const BadgeEntry& entry;
        ThumbController::Features feature;
        Qt::KeyboardModifiers modifiers;
        const char* option;
        int value;
        const char* text;
    } cases[] = {
        {"the star of the rating clears it", rated, ThumbController::Star3, none, "rating", 0, "0 Star(s)"},
        {"another star sets it", rated, ThumbController::Star5, none, "rating", 5, "5 Star(s)"},
        {"one star", plain, ThumbController::Star1, none, "rating", 1, "1 Star(s)"},
        {"alt rejects", plain, ThumbController::Pick, Qt::AltModifier, "tag", 2, "Reject"},
        {"any click on a rejected one untags it", plain, ThumbController::Pick, Qt::AltModifier, "tag", 0,
         "Untag"},
        {"a plain click picks", plain, ThumbController::Pick, none, "tag", 1, "Tag"},
        {"a plain click on a picked one untags it", plain, ThumbController::Pick, none, "tag", 0, "Untag"},
        {"alt with another modifier is a plain click", plain, ThumbController::Pick,
         Qt::AltModifier | Qt::ShiftModifier, "tag", 1, "Tag"},
        {"alt on a picked one rejects", plain, ThumbController::Pick, Qt::AltModifier, "tag", 2, "Reject"},
    };
    QList<int> before;
    for (const auto& s : cases) {
        SCOPED_TRACE(s.name);
        before.append(option(s.entry.version, s.option));
        const int depth = hub->index();
        EXPECT_TRUE(click(s.entry, s.feature, s.modifiers));
        EXPECT_EQ(option(s.entry.version, s.option), s.value);
        EXPECT_EQ(hub->index(), depth + 1);
        EXPECT_EQ(hub->undoText(), QLatin1String(s.text));
    }
    for (int i = int(std::size(cases)) - 1; i >= 0; --i) {
        hub->undo();
        EXPECT_EQ(option(cases[i].entry.version, cases[i].option), before.at(i)) << cases[i].name;
    }

    // Features the view does not act on leave the click to the cell, and
    // so does an entry without a row.
    const int depth = hub->index();
    for (ThumbController::Features f : {ThumbController::PinBadge, ThumbController::DatabaseBadge,
                                        ThumbController::StackCount, ThumbController::Image})
        EXPECT_FALSE(click(plain, f)) << int(f);
    EXPECT_FALSE(click(BadgeEntry{HID(m_catalog, 987654), DbID()}, ThumbController::Star2));
    // The stack badge of a version straight in its folder only takes the
    // click.
    EXPECT_TRUE(click(plain, ThumbController::StackBadge));
    EXPECT_EQ(hub->index(), depth);
}

TEST_F(ThumbBadgeTest, TheLabelBadgeOpensThePopupWhoseButtonsSetTheLabel)
{
    const BadgeEntry e = photo(QStringLiteral("label.jpg"));
    ASSERT_TRUE(e.entry.isComplete());
    LabelPopup* popup = m_view->labelPopup();
    ASSERT_TRUE(popup);
    EXPECT_FALSE(popup->isVisible());

    // A choice before any target changes nothing.
    Commander* hub = Commander::instance();
    const int depth = hub->index();
    popup->button(2)->click();
    EXPECT_EQ(hub->index(), depth);

    EXPECT_TRUE(click(e, ThumbController::Label));
    EXPECT_TRUE(popup->isVisible());
    EXPECT_EQ(popup->m_target, e.version);
    EXPECT_EQ(popup->geometry().topLeft(), QPoint(500 - popup->width(), 400 - popup->height()))
        << "above and left of the pointer";
    uitest::saveScreenshot(*popup, QStringLiteral("browser-label-popup"));
    for (int value = 0; value < 6; ++value)
        EXPECT_EQ(popup->button(value)->defaultAction()->toolTip(),
                  QStringLiteral("Label: ") + LabelPopup::labelName(value));

    popup->button(4)->click();
    EXPECT_FALSE(popup->isVisible());
    EXPECT_EQ(option(e.version, "label"), 4);
    EXPECT_EQ(hub->undoText(), QStringLiteral("Set Label: Blue"));
    popup->show();
    popup->button(0)->click();
    EXPECT_EQ(option(e.version, "label"), 0);
    EXPECT_EQ(hub->undoText(), QStringLiteral("Set Label: None"));
    hub->undo();
    EXPECT_EQ(option(e.version, "label"), 4);
    hub->undo();
    EXPECT_EQ(option(e.version, "label"), 0);
}

TEST_F(ThumbBadgeTest, APopupFirstMadeByTheBadgeOpensWhereAndAsOneMadeBefore)
{
    // The view makes its popup on the first click of a label badge; the
    // click opens that new popup at once, on the photo clicked, and its
    // buttons set the label as the popup asked for earlier does.
    const BadgeEntry first = photo(QStringLiteral("first.jpg"));
    const BadgeEntry second = photo(QStringLiteral("second.jpg"));
    ASSERT_TRUE(first.entry.isComplete());
    Commander* hub = Commander::instance();
    EXPECT_TRUE(click(first, ThumbController::Label));
    LabelPopup* popup = m_view->labelPopup();
    ASSERT_TRUE(popup);
    EXPECT_TRUE(popup->isVisible()) << "the click that made the popup did not open it";
    EXPECT_EQ(popup->m_target, first.version);
    EXPECT_EQ(popup->geometry().topLeft(), QPoint(500 - popup->width(), 400 - popup->height()));
    popup->button(3)->click();
    EXPECT_FALSE(popup->isVisible());
    EXPECT_EQ(option(first.version, "label"), 3);
    EXPECT_EQ(hub->undoText(), QStringLiteral("Set Label: ") + LabelPopup::labelName(3));

    // The next click reuses it, for the other photo.
    EXPECT_TRUE(click(second, ThumbController::Label));
    EXPECT_EQ(m_view->labelPopup(), popup);
    EXPECT_TRUE(popup->isVisible());
    EXPECT_EQ(popup->m_target, second.version);
    popup->button(1)->click();
    EXPECT_EQ(option(second.version, "label"), 1);
    EXPECT_EQ(option(first.version, "label"), 3);
}

} // namespace
