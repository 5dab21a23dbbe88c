#include "ui/widgets/controls/SlimSlider.h"

#include <QMouseEvent>
#include <QStyle>

SlimSlider::SlimSlider(QWidget* parent) : QSlider(Qt::Horizontal, parent) {}

SlimSlider::~SlimSlider() = default;

void SlimSlider::jumpTo(QMouseEvent* event)
{
    setValue(QStyle::sliderValueFromPosition(minimum(), maximum(), event->pos().x(), width(), false));
    event->accept();
}

void SlimSlider::mousePressEvent(QMouseEvent* event)
{
    jumpTo(event);
}

void SlimSlider::mouseReleaseEvent(QMouseEvent* event)
{
    jumpTo(event);
}

void SlimSlider::mouseMoveEvent(QMouseEvent* event)
{
    jumpTo(event);
}

DropSlimSlider::DropSlimSlider(QWidget* parent) : SlimSlider(parent)
{
    setWindowFlags(Qt::Popup | Qt::FramelessWindowHint);
    setFixedSize(100, 14);
    setStyleSheet(QStringLiteral("SlimSlider {border: 1px solid #000;height: 10px;} "
                                 "SlimSlider::groove:horizontal{background: #3299F0;} "
                                 "SlimSlider::add-page:horizontal{background: #000;} "
                                 "SlimSlider::handle:horizontal{width: 1px;background: #3299F0;}"));
}

DropSlimSlider::~DropSlimSlider() = default;

void DropSlimSlider::mouseReleaseEvent(QMouseEvent* event)
{
    hide();
    event->accept();
}

SliderDropButton::SliderDropButton(QWidget* parent) : QToolButton(parent), m_slider(new DropSlimSlider) {}

SliderDropButton::~SliderDropButton()
{
    delete m_slider;
}

void SliderDropButton::mousePressEvent(QMouseEvent* event)
{
    const int span = m_slider->maximum() - m_slider->minimum();
    const int offset = span == 0 ? 0 : int(double(m_slider->width()) * (m_slider->value() - m_slider->minimum()) / span);
    const QPoint top = mapToGlobal(QPoint(0, 0));
    m_slider->move(event->globalPos().x() - offset, top.y() + height());
    m_slider->show();
    event->accept();
}
