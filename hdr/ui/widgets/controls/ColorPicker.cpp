#include "ui/widgets/controls/ColorPicker.h"

#include "app/base/Style.h"
#include "ui/widgets/controls/UIResources.h"

#include <QColorDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWidgetAction>

#include <stdexcept>

const QRgb Private::ColorWellConstants::WellColors[20] = {
    0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080, 0x008080, 0xC0C0C0, 0xC0DCC0, 0xA6CAF0,
    0xFFFBF0, 0xA0A0A4, 0x808080, 0xFF0000, 0x00FF00, 0xFFFF00, 0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF};

namespace {
QColor wellColorAt(int index)
{
    return QColor(QRgb(0xFF000000u | Private::ColorWellConstants::WellColors[index]));
}

constexpr int kWellCount = 20;
constexpr int kWellRows = 19 / Private::ColorWellConstants::ColorColumnCount + 1;

Colorpicker::ColorQuery& colorPickerQuery()
{
    static Colorpicker::ColorQuery query;
    return query;
}
} // namespace

// --- ColorWellHelper --------------------------------------------------------

QPixmap ColorWellHelper::createDecoratorBy(const QColor& colour, bool framed)
{
    QPixmap pixmap(WellDecoratorSize, WellDecoratorSize);
    if (!framed) {
        pixmap.fill(colour);
        return pixmap;
    }
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setPen(QPen(Qt::white, 1, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    painter.setBrush(colour);
    painter.drawRect(QRect(QPoint(0, 0), QPoint(17, 17)));
    return pixmap;
}

// --- ColorWell --------------------------------------------------------------

ColorWell::ColorWell(QWidget* parent) : QTableWidget(kWellRows, Private::ColorWellConstants::ColorColumnCount, parent)
{
    const int columns = Private::ColorWellConstants::ColorColumnCount;
    for (int i = 0; i < kWellCount; ++i) {
        const QColor colour = wellColorAt(i);
        auto* item = new QTableWidgetItem;
        item->setData(ColorRole, colour);
        item->setData(Qt::DecorationRole, ColorWellHelper::createDecoratorBy(colour, true));
        item->setToolTip(tr("Hex={%0,%1,%2}")
                             .arg(QString::number(colour.red(), 16).toUpper(),
                                  QString::number(colour.green(), 16).toUpper(),
                                  QString::number(colour.blue(), 16).toUpper()));
        item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
        setItem(i / columns, i % columns, item);
    }
    setSortingEnabled(false);
    setFocusPolicy(Qt::NoFocus);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setShowGrid(false);
    horizontalHeader()->hide();
    horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    fixColumnWidths();
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    connect(this, &QTableWidget::itemClicked, this, &ColorWell::onItemClicked);
}

ColorWell::~ColorWell() = default;

void ColorWell::fixColumnWidths()
{
    // A style sheet may raise the header's minimum section size; the well's
    // five columns always stay 25 pixels wide.
    horizontalHeader()->setMinimumSectionSize(25);
    horizontalHeader()->setDefaultSectionSize(25);
    for (int column = 0; column < columnCount(); ++column)
        horizontalHeader()->resizeSection(column, 25);
}

bool ColorWell::hasSuchColor(const QColor& colour) const
{
    if (!colour.isValid())
        throw std::invalid_argument("color invalid");
    for (int i = 0; i < kWellCount; ++i)
        if (wellColorAt(i) == colour)
            return true;
    return false;
}

void ColorWell::focusItemByColor(const QColor& colour)
{
    if (!colour.isValid())
        throw std::invalid_argument("color invalid");
    const int columns = Private::ColorWellConstants::ColorColumnCount;
    for (int i = 0; i < kWellCount; ++i) {
        if (wellColorAt(i) == colour) {
            onItemClicked(item(i / columns, i % columns));
            return;
        }
    }
    throw std::logic_error("no such color in color well");
}

void ColorWell::unsetFocus()
{
    if (m_focused)
        m_focused->setSelected(false);
    m_focused = nullptr;
}

void ColorWell::onItemClicked(QTableWidgetItem* item)
{
    if (!item)
        return;
    if (item->tableWidget())
        item->tableWidget()->setCurrentItem(item);
    m_focused = item;
    emit colorChosen(item->data(ColorRole).value<QColor>());
}

QStyleOptionViewItem ColorWell::viewOptions() const
{
    QStyleOptionViewItem options = QTableWidget::viewOptions();
    options.decorationAlignment = Qt::AlignHCenter | Qt::AlignVCenter;
    options.decorationPosition = QStyleOptionViewItem::Top;
    return options;
}

// --- Colorpicker ------------------------------------------------------------

class Ui_Colorpicker
{
public:
    QVBoxLayout* verticalLayout;
    ColorWell* colorWellTableWidget;
    QVBoxLayout* verticalLayout_2;
    QFrame* line;
    QHBoxLayout* horizontalLayout;
    QPushButton* otherColorSelectPushButton;
    QPushButton* otherColorPushButton;

    void setupUi(QWidget* form)
    {
        form->setObjectName(QStringLiteral("Colorpicker"));
        form->setFixedSize(130, 150);
        form->setWindowTitle(QStringLiteral("Form"));
        verticalLayout = new QVBoxLayout(form);
        verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
        verticalLayout->setSpacing(0);
        verticalLayout->setContentsMargins(3, 0, 3, 0);
        colorWellTableWidget = new ColorWell(form);
        colorWellTableWidget->setObjectName(QStringLiteral("colorWellTableWidget"));
        colorWellTableWidget->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        colorWellTableWidget->setFixedHeight(96);
        colorWellTableWidget->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        colorWellTableWidget->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        colorWellTableWidget->setAutoScroll(false);
        colorWellTableWidget->setShowGrid(false);
        colorWellTableWidget->setCornerButtonEnabled(false);
        colorWellTableWidget->horizontalHeader()->setVisible(false);
        colorWellTableWidget->horizontalHeader()->setHighlightSections(false);
        colorWellTableWidget->horizontalHeader()->setMinimumSectionSize(25);
        colorWellTableWidget->verticalHeader()->setVisible(false);
        colorWellTableWidget->verticalHeader()->setDefaultSectionSize(20);
        colorWellTableWidget->verticalHeader()->setHighlightSections(false);
        verticalLayout->addWidget(colorWellTableWidget);
        verticalLayout_2 = new QVBoxLayout;
        verticalLayout_2->setObjectName(QStringLiteral("verticalLayout_2"));
        verticalLayout_2->setSpacing(6);
        const QMargins defaults = verticalLayout_2->contentsMargins();
        verticalLayout_2->setContentsMargins(2, defaults.top(), 1, defaults.bottom());
        line = new QFrame(form);
        line->setObjectName(QStringLiteral("line"));
        line->setFrameShape(QFrame::HLine);
        line->setFrameShadow(QFrame::Plain);
        line->setLineWidth(1);
        line->setMidLineWidth(0);
        verticalLayout_2->addWidget(line);
        horizontalLayout = new QHBoxLayout;
        horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
        horizontalLayout->setSpacing(3);
        const QMargins rowDefaults = horizontalLayout->contentsMargins();
        horizontalLayout->setContentsMargins(0, rowDefaults.top(), 0, rowDefaults.bottom());
        otherColorSelectPushButton = new QPushButton(QObject::tr("Other"), form);
        otherColorSelectPushButton->setObjectName(QStringLiteral("otherColorSelectPushButton"));
        otherColorSelectPushButton->setFlat(true);
        otherColorSelectPushButton->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Preferred);
        otherColorSelectPushButton->setMaximumHeight(30);
        horizontalLayout->addWidget(otherColorSelectPushButton);
        otherColorPushButton = new QPushButton(form);
        otherColorPushButton->setObjectName(QStringLiteral("otherColorPushButton"));
        otherColorPushButton->setFlat(true);
        otherColorPushButton->setFixedSize(23, 23);
        otherColorPushButton->setIconSize(QSize(19, 19));
        otherColorPushButton->hide();
        horizontalLayout->addWidget(otherColorPushButton);
        verticalLayout_2->addLayout(horizontalLayout);
        verticalLayout->addLayout(verticalLayout_2);
    }
};

void Colorpicker::setColorQuery(ColorQuery query)
{
    colorPickerQuery() = std::move(query);
}

Colorpicker::Colorpicker(QWidget* parent) : QWidget(parent), m_ui(std::make_unique<Ui_Colorpicker>())
{
    initHDRUIResources();
    m_ui->setupUi(this);
    setAttribute(Qt::WA_StyledBackground, true);
    Style::applyStyleSheet(this, QStringLiteral(":/resources/style/colorpicker.css"));
    ensurePolished();
    m_ui->colorWellTableWidget->ensurePolished();
    m_ui->colorWellTableWidget->fixColumnWidths();
    connect(m_ui->colorWellTableWidget, &ColorWell::colorChosen, this, &Colorpicker::selectColorFromWell);
    connect(m_ui->otherColorSelectPushButton, &QPushButton::clicked, this, &Colorpicker::selectColorFromColorDialog);
    connect(m_ui->otherColorPushButton, &QPushButton::clicked, this, &Colorpicker::colorRepicked);
}

Colorpicker::~Colorpicker() = default;

ColorWell* Colorpicker::colorWell() const { return m_ui->colorWellTableWidget; }
QPushButton* Colorpicker::otherColorButton() const { return m_ui->otherColorPushButton; }
QPushButton* Colorpicker::otherColorSelectButton() const { return m_ui->otherColorSelectPushButton; }

void Colorpicker::setDefaultColor(const QColor& colour)
{
    if (!colour.isValid())
        throw std::invalid_argument("invalid color");
    setValidColor(colour);
}

void Colorpicker::setValidColor(const QColor& colour)
{
    if (m_ui->colorWellTableWidget->hasSuchColor(colour)) {
        m_ui->colorWellTableWidget->focusItemByColor(colour);
        return;
    }
    m_ui->otherColorPushButton->setIcon(QIcon(ColorWellHelper::createDecoratorBy(colour, true)));
    m_ui->colorWellTableWidget->unsetFocus();
    m_ui->otherColorPushButton->show();
    emit colorPicked(colour);
}

void Colorpicker::selectColorFromWell(QColor colour)
{
    if (m_ui->otherColorPushButton->isVisible() || !m_ui->otherColorPushButton->isHidden())
        m_ui->otherColorPushButton->hide();
    emit colorPicked(colour);
}

void Colorpicker::selectColorFromColorDialog()
{
    const QColor initial(Qt::white);
    const QColor chosen =
        colorPickerQuery() ? colorPickerQuery()(initial) : QColorDialog::getColor(initial, nullptr);
    if (chosen.isValid())
        setValidColor(chosen);
}

// --- ColorPickerButton ------------------------------------------------------

ColorPickerButton::ColorPickerButton(QWidget* parent) : QToolButton(parent), m_picker(new Colorpicker)
{
    initHDRUIResources();
    Style::applyStyleSheet(this, QStringLiteral(":/resources/style/colorpickerbutton.css"));
    auto* menu = new QMenu(this);
    auto* action = new QWidgetAction(menu);
    action->setDefaultWidget(m_picker);
    menu->addAction(action);
    setMenu(menu);
    setIconSize(QSize(18, 18));
    connect(m_picker, &Colorpicker::colorPicked, this, &ColorPickerButton::onColorPicked);
    connect(m_picker, &Colorpicker::colorRepicked, this, &ColorPickerButton::onColorRepicked);
}

ColorPickerButton::~ColorPickerButton() = default;

void ColorPickerButton::setDefaultColor(const QColor& colour)
{
    m_picker->setDefaultColor(colour);
}

void ColorPickerButton::onColorPicked(QColor colour)
{
    const bool same = colour == m_picked;
    menu()->hide();
    if (same)
        return;
    setIcon(QIcon(ColorWellHelper::createDecoratorBy(colour, false)));
    m_picked = colour;
    emit pickedColorChanged(colour);
}

void ColorPickerButton::onColorRepicked()
{
    menu()->hide();
}
