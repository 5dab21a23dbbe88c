#include "ui/widgets/controls/ShadowWidget.h"

#include <QLinearGradient>
#include <QPainter>

ShadowWidget::ShadowWidget(QWidget* parent) : QWidget(parent) {}

ShadowWidget::~ShadowWidget() = default;

void ShadowWidget::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    QLinearGradient gradient(0, 0, 0, height());
    gradient.setColorAt(0, QColor(27, 27, 27));
    gradient.setColorAt(1, QColor(47, 47, 47));
    painter.setBrush(gradient);
    painter.drawRect(QRect(QPoint(0, 0), QPoint(width() - 1, height() - 1)));
}
