#include "../UiTestSupport.h"

#include "ui/widgets/BLabel.h"
#include "ui/widgets/CColorWell.h"
#include "ui/widgets/CIconButton.h"
#include "ui/widgets/CPositionGrid.h"
#include "ui/workspace/CSimpleSearchWidget.h"
#include "ui/workspace/ContainerSelectionController.h"
#include "ui/widgets/IconGroupButton.h"
#include "ui/base/ZandrelStyle.h"

#include <QCursor>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <algorithm>

namespace {

using uitest::UiFixture;

class WidgetKitTest : public UiFixture
{
};

QImage picture(QWidget& widget)
{
    return widget.grab().toImage();
}

// Colours compared at 8 bits per channel, as painted.
QRgb rgb(const QColor& colour)
{
    return colour.rgb();
}

QPixmap filled(const QColor& colour, int side = 16)
{
    QPixmap pixmap(side, side);
    pixmap.fill(colour);
    return pixmap;
}

// An icon whose mode images tell apart which one was painted.
QIcon modeIcon()
{
    QIcon icon;
    icon.addPixmap(filled(Qt::red), QIcon::Normal, QIcon::Off);
    icon.addPixmap(filled(Qt::green), QIcon::Disabled, QIcon::Off);
    icon.addPixmap(filled(Qt::green), QIcon::Disabled, QIcon::On);
    icon.addPixmap(filled(Qt::blue), QIcon::Selected, QIcon::Off);
    icon.addPixmap(filled(Qt::blue), QIcon::Selected, QIcon::On);
    icon.addPixmap(filled(Qt::yellow), QIcon::Normal, QIcon::On);
    return icon;
}

TEST_F(WidgetKitTest, ColourWellPaintsItsStates)
{
    const QColor colour(200, 60, 20);
    CColorWell well;
    well.setColor(colour);
    well.resize(20, 20);
    well.show();
    EXPECT_EQ(well.sizeHint(), QSize(20, 20));
    EXPECT_EQ(picture(well).pixel(10, 10), rgb(colour));
    EXPECT_NE(picture(well).pixel(1, 10), rgb(colour)) << "a margin around the swatch";
    EXPECT_EQ(picture(well).pixel(4, 4), rgb(colour)) << "a square swatch";

    well.setWindowModified(true);
    EXPECT_NE(picture(well).pixel(4, 4), rgb(colour)) << "the marked well's swatch is an ellipse";
    EXPECT_EQ(picture(well).pixel(10, 10), rgb(colour));
    well.setWindowModified(false);

    well.setDown(true);
    EXPECT_EQ(picture(well).pixel(10, 10), rgb(colour.darker(200)));
    well.setDown(false);

    well.setCheckable(true);
    well.setChecked(true);
    const QImage checked = picture(well);
    EXPECT_EQ(checked.pixel(10, 10), rgb(colour));
    const QColor top = checked.pixelColor(10, 1);
    const QColor bottom = checked.pixelColor(10, 18);
    EXPECT_GE(top.red(), 0x5C - 8);
    EXPECT_LE(top.red(), 0x74);
    EXPECT_GT(bottom.red(), top.red()) << "the sunken frame's gradient lightens downwards";

    well.setDisplayOnly(true);
    well.setDown(true);
    const QImage bare = picture(well);
    EXPECT_EQ(bare.pixel(1, 10), rgb(colour)) << "display-only: the swatch fills the widget";
    EXPECT_EQ(bare.pixel(10, 10), rgb(colour)) << "no down colour";
}

TEST_F(WidgetKitTest, ColourWellEmitsOncePerNewColourAndAsksOnlyWhenItMay)
{
    CColorWell well;
    EXPECT_EQ(well.color(), QColor(0, 0, 255));
    QSignalSpy changes(&well, &CColorWell::colorChanged);
    well.setColor(QColor(0, 0, 255));
    EXPECT_EQ(changes.count(), 0);
    well.setColor(Qt::red);
    EXPECT_EQ(changes.count(), 1);

    m_runner.colorAnswer = Qt::green;
    well.click();
    EXPECT_EQ(m_runner.colorRequests, 1);
    EXPECT_EQ(changes.count(), 2);
    well.click();
    EXPECT_EQ(changes.count(), 2) << "the same colour again";
    m_runner.colorAnswer = QColor();
    well.click();
    EXPECT_EQ(changes.count(), 2) << "cancelled";
    EXPECT_EQ(well.color(), QColor(Qt::green));

    const int asked = m_runner.colorRequests;
    well.setDisplayOnly(true);
    well.click();
    well.setDisplayOnly(false);
    well.setCheckable(true);
    well.click();
    EXPECT_EQ(m_runner.colorRequests, asked) << "display-only and checkable wells never ask";
}

TEST_F(WidgetKitTest, IconButtonShowsModesAndTheDisabledImageOnHover)
{
    QWidget window;
    window.setGeometry(0, 0, 100, 60);
    auto* button = new CIconButton(&window);
    EXPECT_EQ(button->sizeHint(), QSize(-1, -1)) << "no icon";
    button->setIcon(modeIcon());
    button->setIconSize(QSize(16, 16));
    EXPECT_EQ(button->sizeHint(), QSize(16, 16));
    CIconButton scalable;
    scalable.setIcon(QIcon(QStringLiteral(":/images/pin.svg")));
    scalable.setIconSize(QSize(14, 14));
    EXPECT_EQ(scalable.sizeHint(), QSize(14, 14)) << "a scalable icon takes the icon size, not the request";
    EXPECT_EQ(scalable.maximumSize(), QSize(14, 14));
    button->setGeometry(40, 20, 16, 16);
    window.show();

    QCursor::setPos(window.mapToGlobal(QPoint(5, 5)));
    EXPECT_EQ(picture(*button).pixel(8, 8), rgb(QColor(Qt::red)));
    QCursor::setPos(button->mapToGlobal(QPoint(8, 8)));
    EXPECT_EQ(picture(*button).pixel(8, 8), rgb(QColor(Qt::green))) << "hover shows the Disabled image";
    button->setHighlightOnHover(false);
    EXPECT_EQ(picture(*button).pixel(8, 8), rgb(QColor(Qt::red)));
    button->setCheckable(true);
    button->setChecked(true);
    EXPECT_EQ(picture(*button).pixel(8, 8), rgb(QColor(Qt::blue)));
    button->setEnabled(false);
    EXPECT_EQ(picture(*button).pixel(8, 8), rgb(QColor(Qt::green)));
}

TEST_F(WidgetKitTest, IconGroupDrawsOneCapsuleAndRefusesDuplicateIds)
{
    qRegisterMetaType<CIconButton*>();
    IconGroupButton group;
    QSignalSpy byId(&group, qOverload<int>(&IconGroupButton::buttonClicked));
    QSignalSpy byButton(&group, qOverload<CIconButton*>(&IconGroupButton::buttonClicked));
    CIconButton* buttons[3];
    for (int i = 0; i < 3; ++i) {
        buttons[i] = new CIconButton;
        QIcon icon;
        icon.addPixmap(filled(Qt::transparent, 16 + 2 * i));
        buttons[i]->setIcon(icon);
        buttons[i]->setIconSize(QSize(16 + 2 * i, 16 + 2 * i));
        group.addButton(buttons[i], 10 * (i + 1));
    }
    group.addButton(nullptr, 40);
    auto* duplicate = new CIconButton(&group);
    group.addButton(duplicate, 20);
    EXPECT_EQ(group.button(20), buttons[1]);
    EXPECT_EQ(group.button(40), nullptr);
    EXPECT_FALSE(duplicate->isCheckable()) << "a refused button is left alone";
    auto* layout = static_cast<QGridLayout*>(group.layout());
    EXPECT_EQ(layout->count(), 3);
    int left, top, right, bottom;
    layout->getContentsMargins(&left, &top, &right, &bottom);
    EXPECT_EQ(left, (20 + 1) / 2);
    EXPECT_EQ(right, (20 + 1) / 2);
    EXPECT_EQ(top, 4);
    EXPECT_EQ(bottom, 5);
    EXPECT_TRUE(group.exclusive());
    EXPECT_FALSE(buttons[0]->highlightOnHover());

    group.show();
    QCursor::setPos(QPoint(700, 500));
    QTest::mouseClick(buttons[1], Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(group.checkedButton(), buttons[1]);
    ASSERT_EQ(byId.count(), 1);
    EXPECT_EQ(byId.at(0).at(0).toInt(), 20);
    ASSERT_EQ(byButton.count(), 1);
    EXPECT_EQ(byButton.at(0).at(0).value<CIconButton*>(), buttons[1]);
    QTest::mouseClick(buttons[2], Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_FALSE(buttons[1]->isChecked());
    EXPECT_EQ(group.checkedButton(), buttons[2]);

    const QImage image = picture(group);
    const QColor window = group.palette().color(QPalette::Window);
    const int half = 4;
    const int sep0 = layout->cellRect(0, 0).right() + half;
    const int sep1 = layout->cellRect(0, 1).right() + half;
    EXPECT_EQ(image.pixel(sep0, 3), rgb(window.darker(178))) << "separator after the first button";
    EXPECT_EQ(image.pixel(sep1, 3), rgb(window.darker(178)));
    // Upper halves: the body starts at lighter(160), a checked segment at lighter(120).
    const int checkedX = (sep1 + image.width() - 4) / 2;
    const int plainX = (2 + sep0) / 2;
    EXPECT_LT(image.pixelColor(checkedX, 3).value(), image.pixelColor(plainX, 3).value());
    EXPECT_NEAR(image.pixelColor(checkedX, 3).value(), window.lighter(120).value(), 12);
}

TEST_F(WidgetKitTest, PositionGridCodesAndClicks)
{
    CPositionGrid grid;
    grid.show();
    QList<QRadioButton*> radios = grid.findChildren<QRadioButton*>();
    ASSERT_EQ(radios.size(), 9);
    std::sort(radios.begin(), radios.end(), [](QRadioButton* a, QRadioButton* b) {
        return std::make_pair(a->y(), a->x()) < std::make_pair(b->y(), b->x());
    });
    const int codes[] = {9, 17, 33, 10, 18, 34, 12, 20, 36};
    for (int i = 0; i < 9; ++i) {
        EXPECT_EQ(radios[i]->group()->id(radios[i]), codes[i]) << i;
        EXPECT_LE(radios[i]->width(), 18);
    }

    QSignalSpy changes(&grid, &CPositionGrid::positionChanged);
    grid.setPosition(16);
    EXPECT_EQ(changes.count(), 0) << "16 is the starting value";
    EXPECT_FALSE(radios[0]->group()->checkedButton());
    grid.setPosition(5);
    EXPECT_EQ(changes.count(), 0) << "none of the nine codes";
    for (int i = 0; i < 9; ++i) {
        grid.setPosition(codes[i]);
        EXPECT_TRUE(radios[i]->isChecked()) << codes[i];
        EXPECT_EQ(grid.position(), codes[i]);
    }
    EXPECT_EQ(changes.count(), 9);
    QTest::mouseClick(radios[8], Qt::LeftButton);
    EXPECT_EQ(changes.count(), 9) << "a click on the current position";
    QTest::mouseClick(radios[4], Qt::LeftButton);
    ASSERT_EQ(changes.count(), 10);
    EXPECT_EQ(changes.last().at(0).toInt(), 18);
}

class WidgetKitFakeController : public ContainerSelectionController
{
public:
    void containerSelectionAboutToChange(QWidget* view) override { calls << QStringLiteral("about:%1").arg(name(view)); }
    void containerSelectionChanged(QWidget* view, bool flag) override
    {
        calls << QStringLiteral("changed:%1:%2").arg(name(view)).arg(flag);
    }
    static QString name(QWidget* view) { return view ? view->objectName() : QStringLiteral("null"); }
    QStringList calls;
};

TEST_F(WidgetKitTest, SearchFieldHandsItsSearchToTheController)
{
    CSimpleSearchWidget field;
    field.setObjectName(QStringLiteral("search"));
    EXPECT_EQ(field.placeholderText(), QStringLiteral("Search"));

    // Before a controller attaches: Return does nothing, clear() only empties.
    field.setText(QStringLiteral("beach"));
    QTest::keyClick(&field, Qt::Key_Return);
    field.clear();
    EXPECT_TRUE(field.text().isEmpty());

    WidgetKitFakeController controller;
    field.setContainerSelectionController(&controller);
    QTest::keyClick(&field, Qt::Key_Return);
    EXPECT_TRUE(controller.calls.isEmpty()) << "an empty field";
    field.setSearchString(QStringLiteral("beach"));
    EXPECT_TRUE(controller.calls.isEmpty()) << "set without telling";
    EXPECT_EQ(field.searchString(), QStringLiteral("beach"));
    QTest::keyClick(&field, Qt::Key_Return);
    EXPECT_EQ(controller.calls, QStringList({"about:search", "changed:search:0"}));
    controller.calls.clear();
    field.clear();
    field.clear();
    EXPECT_EQ(controller.calls, QStringList({"about:search", "changed:search:0", "about:search", "changed:search:0"}));
    EXPECT_TRUE(field.text().isEmpty());
}

TEST_F(WidgetKitTest, LabelReportsDoubleClicks)
{
    BLabel label;
    label.setText(QStringLiteral("+0.33 EV"));
    label.show();
    QSignalSpy clicks(&label, &BLabel::doubleClicked);
    QTest::mouseDClick(&label, Qt::LeftButton);
    EXPECT_EQ(clicks.count(), 1);
}

// A picture for people to look at, written only by scripts/screenshots.
using WidgetKitScreenshots = WidgetKitTest;

TEST_F(WidgetKitScreenshots, OfTheKit)
{
    QWidget form;
    form.setObjectName(QStringLiteral("SettingsWidget"));
    form.setAttribute(Qt::WA_StyledBackground);
    globals->style->applyTo(&form);
    auto* layout = new QVBoxLayout(&form);

    auto* wells = new QHBoxLayout;
    wells->addWidget(new QLabel(QStringLiteral("Colours"), &form));
    const QColor colours[] = {QColor(220, 60, 50), QColor(240, 200, 60), QColor(60, 180, 90), QColor(60, 120, 230)};
    for (int i = 0; i < 4; ++i) {
        auto* well = new CColorWell(&form);
        well->setColor(colours[i]);
        well->setCheckable(i == 1);
        well->setChecked(i == 1);
        well->setWindowModified(i == 2);
        well->setDisplayOnly(i == 3);
        wells->addWidget(well);
    }
    wells->addStretch();
    layout->addLayout(wells);

    auto* group = new IconGroupButton(&form);
    const char* icons[] = {":/images/triangle.svg", ":/images/pin.svg", ":/images/pinned.svg",
                           ":/images/windows-maximize.svg"};
    for (int i = 0; i < 4; ++i) {
        auto* button = new CIconButton;
        button->setIcon(QIcon(QLatin1String(icons[i])));
        button->setIconSize(QSize(14, 14));
        group->addButton(button, i);
    }
    group->button(2)->setChecked(true);
    layout->addWidget(group, 0, Qt::AlignLeft);

    auto* row = new QHBoxLayout;
    auto* grid = new CPositionGrid(&form);
    grid->setPosition(CPositionGrid::BottomRight);
    row->addWidget(grid);
    auto* exposure = new BLabel(&form);
    exposure->setText(QStringLiteral("+0.33 EV"));
    row->addWidget(exposure);
    row->addStretch();
    layout->addLayout(row);
    auto* search = new CSimpleSearchWidget(&form);
    layout->addWidget(search);
    form.resize(280, form.sizeHint().height());
    form.show();
    uitest::saveScreenshot(form, QStringLiteral("widget-kit"));
}

} // namespace
