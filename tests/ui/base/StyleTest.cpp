#include "../UiTestSupport.h"

#include "ui/base/ZandrelStyle.h"

#include <QCheckBox>
#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMetaEnum>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSlider>
#include <QSpinBox>
#include <QStyleFactory>
#include <QStyleOption>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>

namespace {

using uitest::UiFixture;

class StyleTest : public UiFixture
{
protected:
    ZandrelStyle::Style& style() { return *globals->style; }
};

TEST_F(StyleTest, MetricsAreFusionsAndOnlyDisabledTextHintsChange)
{
    std::unique_ptr<QStyle> fusion(QStyleFactory::create(QStringLiteral("Fusion")));
    ASSERT_TRUE(fusion);
    QPushButton button;
    const QMetaEnum metrics = QMetaEnum::fromType<QStyle::PixelMetric>();
    for (int i = 0; i < metrics.keyCount(); ++i) {
        const auto metric = QStyle::PixelMetric(metrics.value(i));
        if (metric >= QStyle::PM_CustomBase)
            continue;
        EXPECT_EQ(style().pixelMetric(metric), fusion->pixelMetric(metric)) << metrics.key(i);
        EXPECT_EQ(style().pixelMetric(metric, nullptr, &button), fusion->pixelMetric(metric, nullptr, &button))
            << metrics.key(i);
    }
    const QMetaEnum hints = QMetaEnum::fromType<QStyle::StyleHint>();
    for (int i = 0; i < hints.keyCount(); ++i) {
        const auto hint = QStyle::StyleHint(hints.value(i));
        if (hint >= QStyle::SH_CustomBase)
            continue;
        const int expected = hint <= 1 ? 0 : fusion->styleHint(hint);
        EXPECT_EQ(style().styleHint(hint), expected) << hints.key(i);
    }
}

TEST_F(StyleTest, PlatformSheetAndFontFragmentsFollowTheSmallInterfacePreference)
{
    const QString base = ZandrelStyle::WindowsStyle().styleSheet();
    ASSERT_FALSE(base.isEmpty());
    EXPECT_TRUE(base.startsWith(QStringLiteral("QWidget {\n    font-family: \"Segoe UI\", \"Lucida Grande\";")));

    const struct {
        bool small;
        const char* rule;
        const char* heading;
        const char* toolbar;
    } cases[] = {
        {false, "QWidget { font-size: 11px; }\n", "font: bold 13px;", "font-size: 13px;"},
        {true, "QWidget { font-size: 9px; }\n", "font: bold 11px;", "font-size: 11px;"},
    };
    ZandrelStyle::LinuxStyle linux;
    for (const auto& c : cases) {
        globals->smallUI = c.small;
        for (ZandrelStyle::Style* s : {&style(), static_cast<ZandrelStyle::Style*>(&linux)}) {
            EXPECT_EQ(s->styleSheet(), base + QLatin1String(c.rule)) << c.small;
            EXPECT_EQ(s->headingFont(), QLatin1String(c.heading));
            EXPECT_EQ(s->toolbarFont(), QLatin1String(c.toolbar));
        }
    }
    ZandrelStyle::WindowsStyle windows;
    EXPECT_EQ(windows.styleSheet(), base);
    EXPECT_TRUE(windows.headingFont().isEmpty());
    EXPECT_TRUE(windows.toolbarFont().isEmpty());
    EXPECT_TRUE(ZandrelStyle::Style().headingFont().isEmpty());
}

TEST_F(StyleTest, SheetHoldsTheNamedSelectorsAndEveryImageItNames)
{
    const QString sheet = ZandrelStyle::WindowsStyle().styleSheet();
    for (const char* section :
         {"Main Window", "Menu bars", "Buttons", "RadioButton", "ToolButton", "buttons on toolbars", "CheckBox", "Label",
          "QGroupBox", "Textbox", "SearchBox", "SpinBox", "QSlider", "Slider", "QScrollBars", "ToolBar", "ComboBox",
          "List View", "TreeView", "TreeView Checkbox", "Grid Splitter", "StatusBar", "QTabWidget", "BToolBox"})
        EXPECT_TRUE(sheet.contains(QStringLiteral("/* ---------------- %1 ---------------- */").arg(section))) << section;
    for (const char* selector :
         {"FramelessDialog", "SystemButtons", "SystemButtonsSpacer", "frameless_dialog_close", "frameless_dialog_min",
          "frameless_dialog_restore", "frameless_dialog_max", "apple_close", "apple_min", "apple_max", "apple_restore",
          "BToolBoxTabBar", "left_ToolBoxBar", "right_ToolBoxBar", "tabbar_pinned", "btoolbox_tabbar", "btoolbox_page",
          "btoolbox_container", "btoolboxcontainer_outer_pinnedframe", "btoolboxcontainer_inner_pinnedframe",
          "btoolboxcontainer_outer_tabframe", "btoolboxcontainer_inner_tabframe", "LeftBToolBoxDiscloseButton",
          "RightBToolBoxDiscloseButton", "BToolBoxPinPanel", "DWidget", "DWidgetHeader", "dwidget_header_label",
          "dbRecurse", "DBView", "ThumbView", "ThumViewScrollBar", "SortTool", "TopToolBar", "TarvelToolBar",
          "ThumbZoomBar", "autoContrast_pushButton", "btnAddLayer", "btnHealClone", "kelvin_slider", "exposureval_slider",
          "highlightrecval_slider", "MetadataLabel", "AppName", "EXIFEdit", "KeywordTextEdit", "batch_queue_table_view",
          "ResetAllButtonSep", "CExifWidget", "CSimpleSearchWidget", "SettingsWindow", "SettingsWidget",
          "[underline=\"true\"]", "[underline=\"false\"]", "[popupMode=\"1\"]", "[buttonSymbols=\"2\"]"})
        EXPECT_TRUE(sheet.contains(QLatin1String(selector))) << selector;

    const QRegularExpression url(QStringLiteral("url\\((:/images/[^)]+)\\)"));
    int images = 0;
    for (auto it = url.globalMatch(sheet); it.hasNext(); ++images) {
        const QString path = it.next().captured(1);
        EXPECT_FALSE(QPixmap(path).isNull()) << path.toStdString();
    }
    EXPECT_GT(images, 30);
}

TEST_F(StyleTest, PaletteHoldsTheDrawnColoursAndIsBuiltOnce)
{
    struct Row {
        QPalette::ColorRole role;
        const char* active;
        const char* inactive;
        const char* disabled;
    };
    const Row rows[] = {
        {QPalette::WindowText, "#3D3D3D", "#3D3D3D", "#4A4A4A"}, {QPalette::Button, "#757575", "#5C5C5C", "#646464"},
        {QPalette::Light, "#303030", "#3D3D3D", "#505050"},      {QPalette::Midlight, "#838383", "#787878", "#6F6F6F"},
        {QPalette::Dark, "#C5C5C5", "#ABABAB", "#828282"},       {QPalette::Mid, "#646464", "#2F2F2F", "#2F2F2F"},
        {QPalette::Text, "#CCCCCC", "#CCCCCC", "#7E7E7E"},       {QPalette::BrightText, "#FFFFFF", "#F0F0F0", "#9C9C9C"},
        {QPalette::ButtonText, "#CCCCCC", "#CCCCCC", "#8F8F8F"}, {QPalette::Base, "#2F2F2F", "#3D3D3D", "#474747"},
        {QPalette::Window, "#474747", "#474747", "#474747"},     {QPalette::Shadow, "#000000", "#000000", "#000000"},
        {QPalette::Highlight, "#5C5C5C", "#5C5C5C", "#424242"},  {QPalette::HighlightedText, "#FFFFFF", "#DDDDDD", "#9F9F9F"},
        {QPalette::AlternateBase, "#808080", "#808080", "#535353"}, {QPalette::NoRole, "#7D1A31", "#7D1A31", "#7D1A31"},
        {QPalette::ToolTipBase, "#353535", "#353535", "#353535"}, {QPalette::ToolTipText, "#DCDCDC", "#DCDCDC", "#DCDCDC"},
    };

    // Count the palette forms built: each one receives its palette once.
    struct FormCounter : QObject {
        int built = 0;
        bool eventFilter(QObject* watched, QEvent* event) override
        {
            if (event->type() == QEvent::PaletteChange && watched->objectName() == QLatin1String("DummyPaletteEditingWidget"))
                ++built;
            return false;
        }
    } counter;
    qApp->installEventFilter(&counter);
    const QPalette first = style().palette();
    const QPalette second = style().palette();
    qApp->removeEventFilter(&counter);
    EXPECT_EQ(counter.built, 1);
    EXPECT_TRUE(first == second);

    int checked = 0;
    for (const Row& row : rows) {
        const QPalette::ColorGroup groups[] = {QPalette::Active, QPalette::Inactive, QPalette::Disabled};
        const char* colours[] = {row.active, row.inactive, row.disabled};
        for (int g = 0; g < 3; ++g, ++checked) {
            const QBrush brush = first.brush(groups[g], row.role);
            EXPECT_EQ(brush.style(), Qt::SolidPattern);
            EXPECT_EQ(brush.color(), QColor(QLatin1String(colours[g]))) << row.role << " group " << g;
        }
    }
    EXPECT_EQ(checked, 54);
}

TEST_F(StyleTest, ApplyToGivesSheetPaletteAndHints)
{
    QWidget widget;
    widget.setEnabled(false);
    style().applyTo(&widget);
    EXPECT_EQ(widget.styleSheet(), style().styleSheet());
    EXPECT_EQ(widget.palette().color(QPalette::Active, QPalette::Base), QColor(0x2F, 0x2F, 0x2F));
    EXPECT_EQ(widget.palette().color(QPalette::Inactive, QPalette::Button), QColor(0x5C, 0x5C, 0x5C));
    // The style sheet wraps the style; its answers are still this style's.
    EXPECT_EQ(widget.style()->styleHint(QStyle::SH_EtchDisabledText, nullptr, &widget), 0);
    EXPECT_EQ(widget.style()->styleHint(QStyle::SH_DitherDisabledText, nullptr, &widget), 0);
    QLabel label(QStringLiteral("x"), &widget);
    label.ensurePolished();
    EXPECT_EQ(label.font().pixelSize(), 11) << "the platform sheet's font-size rule reaches the children";
}

// The tool-bar arrows are kept after their first request: each direction
// must still get its own, and every icon must draw as Fusion draws it, asked
// once or again, and through a styled tool bar.
TEST_F(StyleTest, StandardIconsDrawAsFusionsInEitherDirection)
{
    std::unique_ptr<QStyle> fusion(QStyleFactory::create(QStringLiteral("Fusion")));
    ASSERT_TRUE(fusion);
    auto image = [](const QIcon& icon) { return icon.pixmap(16, 16).toImage(); };
    const QStyle::StandardPixmap icons[] = {QStyle::SP_ToolBarHorizontalExtensionButton,
                                            QStyle::SP_ToolBarVerticalExtensionButton, QStyle::SP_ArrowBack,
                                            QStyle::SP_LineEditClearButton};
    for (QStyle::StandardPixmap icon : icons) {
        for (Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft, Qt::LeftToRight}) {
            QStyleOption option;
            option.direction = direction;
            const QImage expected = image(fusion->standardIcon(icon, &option));
            EXPECT_FALSE(expected.isNull()) << icon;
            EXPECT_EQ(image(style().standardIcon(icon, &option)), expected) << icon << " " << direction;
        }
    }
    QStyleOption leftToRight, rightToLeft;
    rightToLeft.direction = Qt::RightToLeft;
    EXPECT_NE(image(style().standardIcon(QStyle::SP_ToolBarHorizontalExtensionButton, &leftToRight)),
              image(style().standardIcon(QStyle::SP_ToolBarHorizontalExtensionButton, &rightToLeft)))
        << "the arrows of the two directions differ";

    QWidget window;
    style().applyTo(&window);
    auto* bar = new QToolBar(&window);
    for (int i = 0; i < 20; ++i)
        bar->addAction(QStringLiteral("Entry %1").arg(i));
    window.resize(120, 40);
    window.show();
    auto* extension = bar->findChild<QToolButton*>(QStringLiteral("qt_toolbar_ext_button"));
    ASSERT_TRUE(extension);
    EXPECT_EQ(image(extension->icon()),
              image(fusion->standardIcon(QStyle::SP_ToolBarHorizontalExtensionButton, &leftToRight)));
}

// A picture for people to look at, written only by scripts/screenshots.
using StyleScreenshots = StyleTest;

TEST_F(StyleScreenshots, OfASampleForm)
{
    QWidget form;
    form.setObjectName(QStringLiteral("SettingsWidget"));
    form.setAttribute(Qt::WA_StyledBackground);
    style().applyTo(&form);
    auto* layout = new QVBoxLayout(&form);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(new QPushButton(QStringLiteral("Apply"), &form));
    auto* disabled = new QPushButton(QStringLiteral("Disabled"), &form);
    disabled->setEnabled(false);
    buttons->addWidget(disabled);
    auto* checkable = new QPushButton(QStringLiteral("Reset"), &form);
    buttons->addWidget(checkable);
    layout->addLayout(buttons);
    auto* group = new QGroupBox(QStringLiteral("Output"), &form);
    auto* groupLayout = new QVBoxLayout(group);
    auto* check = new QCheckBox(QStringLiteral("Sharpen for screen"), group);
    check->setChecked(true);
    groupLayout->addWidget(check);
    groupLayout->addWidget(new QCheckBox(QStringLiteral("Embed profile"), group));
    auto* radio = new QRadioButton(QStringLiteral("Keep size"), group);
    radio->setChecked(true);
    groupLayout->addWidget(radio);
    auto* slider = new QSlider(Qt::Horizontal, group);
    slider->setValue(40);
    groupLayout->addWidget(slider);
    auto* combo = new QComboBox(group);
    combo->addItems({QStringLiteral("JPEG"), QStringLiteral("TIFF")});
    groupLayout->addWidget(combo);
    auto* edit = new QLineEdit(QStringLiteral("Holiday_0042"), group);
    groupLayout->addWidget(edit);
    auto* spin = new QSpinBox(group);
    spin->setValue(85);
    groupLayout->addWidget(spin);
    layout->addWidget(group);
    layout->addWidget(new QLabel(QStringLiteral("Quality and size of the exported files."), &form));
    form.resize(360, form.sizeHint().height());
    form.show();
    uitest::saveScreenshot(form, QStringLiteral("style-sample-form"));
}

} // namespace
