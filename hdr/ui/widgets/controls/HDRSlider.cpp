#include "ui/widgets/controls/HDRSlider.h"

#include <QPainter>
#include <QSignalBlocker>
#include <QTimerEvent>

#include <algorithm>

HDRSlider::HDRSlider(QWidget* parent) : QSlider(parent) {}

HDRSlider::HDRSlider(Qt::Orientation orientation, QWidget* parent) : QSlider(orientation, parent) {}

HDRSlider::~HDRSlider() = default;

void HDRSlider::timerEvent(QTimerEvent* event)
{
    if (repeatAction() == SliderPageStepAdd || repeatAction() == SliderPageStepSub)
        return;
    QSlider::timerEvent(event);
}

void HDRSlider::mousePressEvent(QMouseEvent* event)
{
    const QSignalBlocker blocker(this);
    QSlider::mousePressEvent(event);
}

void HDRSlider::mouseReleaseEvent(QMouseEvent* event)
{
    {
        const QSignalBlocker blocker(this);
        QSlider::mouseReleaseEvent(event);
    }
    emit valueChanged(value());
}

TickSlider::TickSlider(QWidget* parent) : HDRSlider(parent) {}

TickSlider::~TickSlider() = default;

void TickSlider::setTickCount(int count)
{
    m_tickCount = std::max(1, count);
    update();
}

void TickSlider::paintEvent(QPaintEvent* event)
{
    HDRSlider::paintEvent(event);
    QPainter painter(this);
    painter.setPen(QColor(105, 105, 105));
    const double w = width();
    const double h = height();
    for (int i = 0; i <= m_tickCount; ++i) {
        const double x = 5 + i * (w - 11) / m_tickCount;
        painter.drawLine(QPointF(x, 0.75 * h), QPointF(x, h));
    }
}
