#include "ui/widgets/controls/SamplingSlideWidget.h"

#include "app/base/HDRException.h"

#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPolygonF>

#include <algorithm>
#include <cmath>

namespace {
enum SamplingHandle { SamplingNoHandle = 0, SamplingBlackHandle = 1, SamplingWhiteHandle = 2 };
}

SamplingSlideWidget::SamplingSlideWidget(QWidget* parent) : QWidget(parent)
{
    setMouseTracking(true);
}

SamplingSlideWidget::~SamplingSlideWidget() = default;

void SamplingSlideWidget::setBlackValue(int value)
{
    if (value < 0 || value > 50)
        throw InvalidArgumentException(QStringLiteral("invalid black value"));
    m_black = value - 50;
    update();
}

void SamplingSlideWidget::setWhiteValue(int value)
{
    if (value < 51 || value > 100)
        throw InvalidArgumentException(QStringLiteral("invalid white value"));
    m_white = value - 50;
    update();
}

QPoint SamplingSlideWidget::logicalPoint(QPoint const& p) const
{
    const double w = std::max(1, width());
    const double h = std::max(1, height());
    return QPoint(int(std::lround((p.x() - w / 2) * 104 / w)), int(std::lround(p.y() * 10 / h)));
}

bool SamplingSlideWidget::inTriangle(QPoint const& l) const
{
    if (l.y() < 4 || l.y() > 9)
        return false;
    return std::abs(l.x() - m_black) <= 2 || std::abs(l.x() - m_white) <= 2;
}

void SamplingSlideWidget::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint l = logicalPoint(event->pos());
    if (event->buttons() == Qt::NoButton && !m_pressed) {
        if (inTriangle(l)) {
            setCursor(Qt::SizeHorCursor);
            m_hovering = true;
        } else {
            setCursor(Qt::ArrowCursor);
            m_handle = SamplingNoHandle;
            m_hovering = false;
        }
        return;
    }
    if ((event->buttons() & Qt::LeftButton) && m_handle != SamplingNoHandle) {
        if (m_handle == SamplingBlackHandle)
            m_black = std::clamp(l.x(), -50, 0);
        else
            m_white = std::clamp(l.x(), 1, 50);
        update();
    }
}

void SamplingSlideWidget::mousePressEvent(QMouseEvent* event)
{
    m_pressed = true;
    if (!m_hovering)
        return;
    const int x = logicalPoint(event->pos()).x();
    if (x >= m_black + 2 || x > m_white - 2)
        m_handle = SamplingWhiteHandle;
    else
        m_handle = SamplingBlackHandle;
    m_pressPosition = m_handle == SamplingBlackHandle ? m_black : m_white;
}

void SamplingSlideWidget::mouseReleaseEvent(QMouseEvent* event)
{
    m_pressed = false;
    if (m_handle == SamplingBlackHandle && m_black != m_pressPosition)
        emit blackValueChanged(m_black + 50);
    else if (m_handle == SamplingWhiteHandle && m_white != m_pressPosition)
        emit whiteValueChanged(m_white + 50);
    m_handle = SamplingNoHandle;
    m_pressPosition = 0;
    if (!inTriangle(logicalPoint(event->pos())))
        setCursor(Qt::ArrowCursor);
}

void SamplingSlideWidget::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setWindow(-52, 0, 104, 10);
    QLinearGradient gradient(-50, 0, 50, 0);
    gradient.setColorAt(0, Qt::black);
    gradient.setColorAt(0.5, Qt::gray);
    gradient.setColorAt(1, Qt::white);
    gradient.setSpread(QGradient::RepeatSpread);
    painter.fillRect(QRectF(-50, 2, 100, 3), gradient);
    const auto triangle = [&painter](int at, QColor const& colour) {
        QPolygonF shape;
        shape << QPointF(at, 4) << QPointF(at - 2, 9) << QPointF(at + 2, 9);
        painter.setBrush(colour);
        painter.drawPolygon(shape);
    };
    triangle(m_black, Qt::black);
    triangle(m_white, Qt::white);
}
