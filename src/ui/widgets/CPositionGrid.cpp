#include "ui/widgets/CPositionGrid.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QRadioButton>
#include <QVBoxLayout>

CPositionGrid::CPositionGrid(QWidget* parent) : QWidget(parent)
{
    static const ePosition rows[3][3] = {{TopLeft, TopCenter, TopRight},
                                         {MiddleLeft, MiddleCenter, MiddleRight},
                                         {BottomLeft, BottomCenter, BottomRight}};
    for (const auto& row : rows) {
        for (ePosition code : row)
            m_buttons.insert(code, new QRadioButton(QString(), this));
    }
    auto* column = new QVBoxLayout;
    column->setSpacing(0);
    column->setContentsMargins(3, 3, 3, 3);
    column->setSizeConstraint(QLayout::SetFixedSize);
    for (const auto& row : rows) {
        auto* line = new QHBoxLayout;
        line->setSpacing(0);
        line->setContentsMargins(0, 0, 0, 0);
        for (ePosition code : row)
            line->addWidget(m_buttons.value(code));
        column->addLayout(line);
    }
    setLayout(column);

    const QSizePolicy policy = m_buttons.value(TopLeft)->sizePolicy();
    for (auto it = m_buttons.cbegin(); it != m_buttons.cend(); ++it) {
        it.value()->setSizePolicy(policy);
        it.value()->setMaximumSize(18, 20);
        m_group.addButton(it.value(), it.key());
    }
    connect(&m_group, &QButtonGroup::idClicked, this, &CPositionGrid::setPosition);
}

void CPositionGrid::setPosition(int pos)
{
    if (pos == m_position)
        return;
    QRadioButton* button = m_buttons.value(ePosition(pos));
    if (!button)
        return;
    button->setChecked(true);
    m_position = pos;
    emit positionChanged(pos);
}

void CPositionGrid::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setPen(QColor(132, 132, 132));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(QRect(0, 0, width() - 1, height() - 1), 3, 3);
}
