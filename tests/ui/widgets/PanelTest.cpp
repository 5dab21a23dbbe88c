#include "../UiTestSupport.h"

#include "ui/widgets/CMinimizableWidget.h"
#include "ui/widgets/DWidget.h"
#include "ui/widgets/DWidgetHeader.h"
#include "ui/base/ZandrelStyle.h"

#include <QCheckBox>
#include <QLabel>
#include <QPointer>
#include <QSignalSpy>
#include <QSlider>
#include <QTest>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

namespace {

using uitest::UiFixture;

class PanelTest : public UiFixture
{
protected:
    // A panel as a tool box sets it up: location set, content named.
    DWidget* makePanel(QWidget* parent, const QString& content, const QString& name = QString())
    {
        auto* panel = new DWidget(parent, name.isEmpty() ? nullptr : qPrintable(name));
        panel->location = QStringLiteral("left_ToolBoxBar/Library");
        auto* widget = new QWidget;
        widget->setObjectName(content);
        panel->setWidget(widget);
        return panel;
    }
    QVariant stored(const QString& key) { return prefs().value(key); }
};

TEST_F(PanelTest, KeysComeFromThePanelNameOrItsContentName)
{
    QWidget box;
    DWidget* panel = makePanel(&box, QStringLiteral("Catalogs"));
    EXPECT_EQ(panel->settingsKey(), QStringLiteral("LastRun/left_ToolBoxBar/Library/Catalogs"));
    EXPECT_TRUE(panel->getSavedOpenedState()) << "default open";
    panel->setOpen(false);
    EXPECT_EQ(stored("LastRun/left_ToolBoxBar/Library/Catalogs/Opened"), QVariant(false));
    EXPECT_FALSE(panel->getSavedOpenedState());

    panel->widget()->setObjectName(QStringLiteral("Folders"));
    EXPECT_TRUE(panel->getSavedOpenedState()) << "renamed content, new key";
    panel->setObjectName(QStringLiteral("CatalogPanel"));
    panel->setOpen(true);
    EXPECT_EQ(stored("LastRun/left_ToolBoxBar/Library/CatalogPanel/Opened"), QVariant(true));

    EXPECT_EQ(panel->getSavedPinnedOrder(-1), -1);
    panel->savePinnedOrder(-7);
    EXPECT_EQ(panel->getSavedPinnedOrder(3), -1) << "negative reads as -1";
    panel->savePinnedOrder(2);
    EXPECT_EQ(panel->getSavedPinnedOrder(-1), 2);
}

TEST_F(PanelTest, ClosingFixesTheHeightToTheHeadersAndOpeningFreesIt)
{
    QWidget box;
    auto* layout = new QVBoxLayout(&box);
    DWidget* panel = makePanel(&box, QStringLiteral("Histogram"));
    layout->addWidget(panel);
    box.show();
    QSignalSpy sizes(panel, &DWidget::sizeChanged);

    panel->setOpen(false);
    EXPECT_EQ(panel->minimumHeight(), panel->maximumHeight());
    EXPECT_EQ(panel->maximumHeight(), panel->header()->height());
    EXPECT_EQ(panel->sizePolicy().verticalPolicy(), QSizePolicy::Fixed);
    EXPECT_FALSE(panel->widget()->isVisible());

    panel->setOpen(true);
    EXPECT_EQ(panel->maximumHeight(), QWIDGETSIZE_MAX);
    EXPECT_EQ(panel->minimumHeight(), 0);
    EXPECT_EQ(panel->sizePolicy().verticalPolicy(), QSizePolicy::Expanding);
    EXPECT_TRUE(panel->widget()->isVisible());

    panel->setFixedHeightWhenOpen(true);
    EXPECT_EQ(panel->sizePolicy().verticalPolicy(), QSizePolicy::Fixed);
    EXPECT_EQ(panel->maximumHeight(), QWIDGETSIZE_MAX);
    EXPECT_EQ(sizes.count(), 3);
}

TEST_F(PanelTest, PinningStoresEmitsAndRestoresTheSizeEveryTime)
{
    QWidget box;
    DWidget* panel = makePanel(&box, QStringLiteral("Keywords"));
    auto* tree = new QTreeView;
    tree->setObjectName(QStringLiteral("Keywords"));
    panel->setWidget(tree);
    QSignalSpy pins(panel, &DWidget::pinned);

    panel->setPinned(false);
    EXPECT_EQ(pins.count(), 0) << "unpinning an unpinned panel does nothing";
    EXPECT_FALSE(stored("LastRun/left_ToolBoxBar/Library/Keywords/Pinned").isValid());

    prefs().setValue(QStringLiteral("LastRun/left_ToolBoxBar/Library/Keywords/PinnedSize"), QSize(210, 140));
    panel->setPinned(true);
    panel->resize(300, 300);
    panel->setPinned(true);
    ASSERT_EQ(pins.count(), 2);
    EXPECT_EQ(pins.at(1).at(1).toBool(), true);
    EXPECT_EQ(panel->size(), QSize(210, 140)) << "restored again on the second pin";
    EXPECT_EQ(stored("LastRun/left_ToolBoxBar/Library/Keywords/Pinned"), QVariant(true));
    EXPECT_EQ(tree->verticalScrollBarPolicy(), Qt::ScrollBarAsNeeded);

    panel->resize(260, 180);
    panel->setPinned(false);
    EXPECT_EQ(pins.count(), 3);
    EXPECT_EQ(stored("LastRun/left_ToolBoxBar/Library/Keywords/PinnedSize"), QVariant(QSize(260, 180)));
    EXPECT_EQ(tree->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);

    prefs().setValue(QStringLiteral("LastRun/left_ToolBoxBar/Library/Keywords/PinnedSize"), QSize(0, 90));
    panel->setPinned(true);
    EXPECT_EQ(panel->size(), QSize(260, 180)) << "a size that is not positive both ways is ignored";
    panel->resize(230, 120);
    delete panel;
    EXPECT_EQ(stored("LastRun/left_ToolBoxBar/Library/Keywords/PinnedSize"), QVariant(QSize(230, 120)))
        << "a pinned panel keeps its size when destroyed";
}

TEST_F(PanelTest, CaptionPressTogglesUnlessTheDisclosureIsHidden)
{
    QWidget box;
    auto* layout = new QVBoxLayout(&box);
    DWidget* panel = makePanel(&box, QStringLiteral("Navigator"));
    layout->addWidget(panel);
    box.show();
    auto* caption = panel->header()->findChild<QLabel*>(QStringLiteral("dwidget_header_label"));
    ASSERT_TRUE(caption);
    EXPECT_EQ(caption->text(), QStringLiteral("Navigator"));
    // The caption is a child label; the press reaches the header when the
    // label does not take it, as a plain label does not.
    QTest::mouseClick(panel->header(), Qt::LeftButton, {}, caption->geometry().center());
    EXPECT_FALSE(panel->isOpened());
    QTest::mouseClick(panel->header(), Qt::LeftButton, {}, caption->geometry().center());
    EXPECT_TRUE(panel->isOpened());

    panel->setVisibilityForDisclose(false);
    QTest::mouseClick(panel->header(), Qt::LeftButton, {}, caption->geometry().center());
    EXPECT_TRUE(panel->isOpened());
    EXPECT_FALSE(panel->widget()->isVisible());
}

TEST_F(PanelTest, SecondContentJoinsTheFirst)
{
    QWidget box;
    auto* panel = new DWidget(&box);
    EXPECT_EQ(panel->header()->titleText(), QStringLiteral("testing"));
    QPointer<QWidget> first = new QLabel(QStringLiteral("one"));
    first->setObjectName(QStringLiteral("First"));
    panel->setWidget(first);
    QPointer<QWidget> second = new QLabel(QStringLiteral("two"));
    second->setObjectName(QStringLiteral("Second"));
    panel->setWidget(second);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->parentWidget(), second->parentWidget());
    EXPECT_EQ(panel->widget(), second.data());
    EXPECT_EQ(panel->header()->titleText(), QStringLiteral("Second"));
    EXPECT_EQ(panel->header()->styleSheet(), QStringLiteral("QLabel { font: bold 13px; }"));
    EXPECT_EQ(first->parentWidget()->property("underline"), QVariant(true));
}

// The header's labels carry the style's heading font through a sheet;
// without a style there is no font to give, and no sheet: an empty rule
// only made the header's widgets a style sheet's to polish and consult.
TEST_F(PanelTest, TheHeaderCarriesASheetOnlyForAHeadingFont)
{
    ZandrelStyle::Style* const program = globals->style;
    const struct {
        const char* name;
        ZandrelStyle::Style* style;
        QString sheet;
    } cases[] = {{"the program's style", program, QStringLiteral("QLabel { font: bold 13px; }")},
                 {"no style", nullptr, QString()}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        globals->style = c.style;
        QWidget box;
        auto* panel = new DWidget(&box);
        panel->setWidget(new QLabel(QStringLiteral("one")));
        EXPECT_EQ(panel->header()->styleSheet(), c.sheet);
    }
    globals->style = program;
}

TEST_F(PanelTest, MinimizableWidgetLimitsItselfAndItsParent)
{
    QWidget parent;
    auto* full = new QLabel(QStringLiteral("Work in progress"));
    auto* narrow = new QLabel(QStringLiteral("W"));
    auto* widget = new CMinimizableWidget(&parent, full, narrow);
    EXPECT_EQ(widget->maximizedWidget(), full);
    widget->minimize();
    EXPECT_EQ(widget->maximumWidth(), 24);
    EXPECT_EQ(parent.maximumWidth(), 24);
    widget->maximize();
    EXPECT_EQ(parent.maximumWidth(), QWIDGETSIZE_MAX);

    CMinimizableWidget alone(nullptr, nullptr, nullptr);
    alone.setMinimizedSize(30);
    alone.minimize();
    EXPECT_EQ(alone.maximumWidth(), 30);
    QPointer<QWidget> old = alone.maximizedWidget();
    alone.setMaximizedWidget(new QLabel(QStringLiteral("new")));
    EXPECT_FALSE(old) << "the replaced widget is destroyed";
}

// A picture for people to look at, written only by scripts/screenshots.
using PanelScreenshots = PanelTest;

TEST_F(PanelScreenshots, OfOpenClosedAndPinnedPanels)
{
    QWidget box;
    box.setObjectName(QStringLiteral("btoolbox_page"));
    box.setAttribute(Qt::WA_StyledBackground);
    globals->style->applyTo(&box);
    auto* layout = new QVBoxLayout(&box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    DWidget* open = makePanel(&box, QStringLiteral("Exposure"));
    auto* content = open->widget();
    auto* contentLayout = new QVBoxLayout(content);
    for (const char* name : {"Exposure", "Recovery", "Fill Light"}) {
        contentLayout->addWidget(new QLabel(QLatin1String(name), content));
        auto* slider = new QSlider(Qt::Horizontal, content);
        slider->setValue(50);
        contentLayout->addWidget(slider);
    }
    open->setFixedHeightWhenOpen(true);
    auto* extra = new QCheckBox;
    extra->setChecked(true);
    open->setTitleWidget(extra);
    layout->addWidget(open);

    DWidget* closed = makePanel(&box, QStringLiteral("Noise Reduction"));
    closed->setOpen(false);
    layout->addWidget(closed);
    DWidget* pinned = makePanel(&box, QStringLiteral("Keywords"));
    new QVBoxLayout(pinned->widget());
    pinned->widget()->layout()->addWidget(new QLabel(QStringLiteral("landscape, autumn"), pinned->widget()));
    pinned->setPinned(true);
    layout->addWidget(pinned);
    layout->addStretch();
    box.resize(260, 380);
    box.show();
    uitest::saveScreenshot(box, QStringLiteral("panels"));
}

} // namespace
