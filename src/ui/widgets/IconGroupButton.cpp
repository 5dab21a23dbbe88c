#include "ui/widgets/IconGroupButton.h"

#include "core/state/Globals.h"
#include "ui/widgets/CIconButton.h"
#include "ui/base/ZandrelStyle.h"

#include <QButtonGroup>
#include <QCursor>
#include <QDebug>
#include <QGridLayout>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace {

// A vertical four-stop gradient over the painted shape, in window colours.
QBrush capsuleGradient(const QColor& window, int top, int middle, int below, int bottom)
{
    QLinearGradient gradient(0, 0, 0, 1);
    gradient.setCoordinateMode(QGradient::ObjectBoundingMode);
    gradient.setColorAt(0, window.lighter(top));
    gradient.setColorAt(0.5, window.lighter(middle));
    gradient.setColorAt(0.501, window.lighter(below));
    gradient.setColorAt(1, window.lighter(bottom));
    return QBrush(gradient);
}

} // namespace

IconGroupButton::IconGroupButton(QWidget* parent) : QWidget(parent), m_group(new QButtonGroup(this))
{
    if (globals && globals->style)
        globals->style->applyTo(this);
    m_group->setExclusive(true);
    m_layout = new QGridLayout(this);
    m_layout->setHorizontalSpacing(7);
    m_layout->setSizeConstraint(QLayout::SetFixedSize);
    connect(m_group, QOverload<QAbstractButton*>::of(&QButtonGroup::buttonClicked), this,
            &IconGroupButton::groupBtnClicked);
    connect(m_group, &QButtonGroup::idClicked, this,
            QOverload<int>::of(&IconGroupButton::buttonClicked));
    connect(m_group, &QButtonGroup::idPressed, this, &IconGroupButton::groupBtnPressed,
            Qt::DirectConnection);
    connect(m_group, &QButtonGroup::idReleased, this, &IconGroupButton::groupBtnReleased,
            Qt::DirectConnection);
    setMouseTracking(true);
}

void IconGroupButton::addButton(CIconButton* button, int id)
{
    if (!button)
        return;
    if (m_buttons.contains(id)) {
        qDebug().nospace() << "IconGroupButton::addButton - ID " << id << " is already in use.";
        return;
    }
    button->setCheckable(true);
    button->setHighlightOnHover(false);
    connect(button, &QAbstractButton::toggled, this, &IconGroupButton::groupBtnToggled);
    m_layout->addWidget(button, 0, m_buttons.size(), Qt::AlignCenter);
    m_buttons.insert(id, button);
    m_group->addButton(button, id);

    const QSize size = button->maximumSize();
    if (size.width() > m_widest)
        m_widest = size.width();
    if (size.height() > m_tallest) {
        m_tallest = size.height();
        const int side = (m_tallest + 1) / 2;
        m_layout->setContentsMargins(side, 4, side, 5);
    }
}

CIconButton* IconGroupButton::button(int id) const
{
    return qobject_cast<CIconButton*>(m_group->button(id));
}

CIconButton* IconGroupButton::checkedButton() const
{
    return qobject_cast<CIconButton*>(m_group->checkedButton());
}

bool IconGroupButton::exclusive() const
{
    return m_group->exclusive();
}

void IconGroupButton::setExclusive(bool exclusive)
{
    m_group->setExclusive(exclusive);
}

QSizePolicy IconGroupButton::sizePolicy() const
{
    return QSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void IconGroupButton::groupBtnClicked(QAbstractButton* button)
{
    emit buttonClicked(qobject_cast<CIconButton*>(button));
    update();
}

void IconGroupButton::groupBtnToggled(bool)
{
    update();
}

void IconGroupButton::groupBtnPressed(int)
{
    update();
}

void IconGroupButton::groupBtnReleased(int)
{
    update();
}

void IconGroupButton::mouseMoveEvent(QMouseEvent*)
{
    update();
}

void IconGroupButton::leaveEvent(QEvent*)
{
    update();
}

void IconGroupButton::paintEvent(QPaintEvent*)
{
    const int w = width();
    const int h = height();
    const QColor window = palette().color(QPalette::Window);
    const QPen outline(window.darker(178), 1);
    const int half = (m_layout->horizontalSpacing() + 1) / 2;

    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    QPainterPath capsule;
    capsule.addRoundedRect(QRectF(0, 0, w, h), h / 2.0, h / 2.0);
    painter.setClipPath(capsule);

    const QRectF body(1, 1, w - 3, h - 3);
    const qreal bodyRadius = (h - 3) / 2.0;
    painter.setPen(outline);
    painter.setBrush(capsuleGradient(window, 160, 140, 110, 130));
    painter.drawRoundedRect(body, bodyRadius, bodyRadius);

    QPainterPath inner;
    inner.addRoundedRect(QRectF(1.5, 1.5, w - 4, h - 4), (h - 4) / 2.0, (h - 4) / 2.0);
    painter.setClipPath(inner);

    const QBrush checkedBrush = capsuleGradient(window, 120, 100, 70, 90);
    const QBrush hoverBrush = capsuleGradient(window, 140, 120, 90, 110);
    painter.setPen(Qt::NoPen);
    const int count = m_layout->columnCount();
    const QPoint pointer = mapFromGlobal(QCursor::pos());
    int left = 2;
    for (int i = 0; i < count && !m_buttons.isEmpty(); ++i) {
        const int right = i == count - 1 ? w - 4 : m_layout->cellRect(0, i).right() + half;
        const QRect segment(QPoint(left, 2), QPoint(right, h - 4));
        QLayoutItem* item = m_layout->itemAtPosition(0, i);
        if (auto* button = qobject_cast<CIconButton*>(item ? item->widget() : nullptr)) {
            if (button->isChecked())
                painter.fillRect(segment, checkedBrush);
            else if (button->isDown() || segment.contains(pointer))
                painter.fillRect(segment, hoverBrush);
        }
        left = right;
    }

    painter.setClipPath(capsule);
    painter.setPen(outline);
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(body, bodyRadius, bodyRadius);

    painter.setRenderHint(QPainter::Antialiasing, false);
    for (int i = 0; i + 1 < count && !m_buttons.isEmpty(); ++i) {
        const int x = m_layout->cellRect(0, i).right() + half;
        painter.drawLine(x, 1, x, h - 3);
    }
}
