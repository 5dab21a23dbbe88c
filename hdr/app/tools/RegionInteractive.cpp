#include "app/tools/RegionInteractive.h"

#include <QGraphicsEllipseItem>
#include <QPainter>
#include <QPen>
#include <QTransform>

#include <algorithm>

RegionInteractive::~RegionInteractive() = default;

void RegionInteractive::setInteractiveMode(int) {}

int RegionInteractive::interactiveMode() const
{
    return -1;
}

InteractiveRing::InteractiveRing() : m_item(new QGraphicsEllipseItem(0, 0, 1, 1))
{
    m_item->setBrush(Qt::NoBrush);
    m_item->setPen(QPen(QColor(Qt::white)));
    m_item->setAcceptedMouseButtons(Qt::NoButton);
}

InteractiveRing::~InteractiveRing()
{
    delete m_item;
}

void InteractiveRing::setInteractiveWidth(unsigned int width)
{
    const qreal half = qreal(width / 2);
    m_item->setRect(-half, -half, qreal(width), qreal(width));
}

unsigned int InteractiveRing::interactiveWidth() const
{
    return unsigned(m_item->rect().width());
}

QGraphicsItem* InteractiveRing::interactiveRingShape() const
{
    return m_item;
}

InteractiveConcentricDualRing::ConcentricDualRing::ConcentricDualRing()
{
    setAcceptedMouseButtons(Qt::NoButton);
}

void InteractiveConcentricDualRing::ConcentricDualRing::setWidth(unsigned int const& width)
{
    prepareGeometryChange();
    m_width = width;
}

QRect InteractiveConcentricDualRing::ConcentricDualRing::outerCircle() const
{
    const int w = int(m_width);
    return QRect(QPoint(-(w / 2), -(w / 2)), QPoint(w - w / 2 - 1, w - w / 2 - 1));
}

QRect InteractiveConcentricDualRing::ConcentricDualRing::innerCircle() const
{
    const int w = int(m_width);
    return QRect(QPoint(-(w / 4), -(w / 4)), QPoint(w / 2 - w / 4 - 1, w / 2 - w / 4 - 1));
}

QRectF InteractiveConcentricDualRing::ConcentricDualRing::boundingRect() const
{
    const qreal half = qreal(m_width / 2);
    return QRectF(-half, -half, qreal(m_width), qreal(m_width));
}

void InteractiveConcentricDualRing::ConcentricDualRing::paint(QPainter* painter, QStyleOptionGraphicsItem const*,
                                                              QWidget*)
{
    painter->setBrush(Qt::NoBrush);
    painter->setPen(QPen(QColor(255, 255, 255, 96)));
    painter->drawEllipse(outerCircle());
    painter->drawEllipse(innerCircle());
}

InteractiveConcentricDualRing::InteractiveConcentricDualRing() : m_item(new ConcentricDualRing) {}

InteractiveConcentricDualRing::~InteractiveConcentricDualRing()
{
    delete m_item;
}

void InteractiveConcentricDualRing::setInteractiveWidth(unsigned int width)
{
    m_item->setWidth(width);
}

unsigned int InteractiveConcentricDualRing::interactiveWidth() const
{
    return m_item->width();
}

QGraphicsItem* InteractiveConcentricDualRing::interactiveRingShape() const
{
    return m_item;
}

InteractiveVariantShape::ConcentricVariantShape::ConcentricVariantShape()
{
    setAcceptedMouseButtons(Qt::NoButton);
}

void InteractiveVariantShape::ConcentricVariantShape::formationChange()
{
    prepareGeometryChange();
}

void InteractiveVariantShape::ConcentricVariantShape::setWidth(unsigned int width)
{
    formationChange();
    m_width = width;
}

void InteractiveVariantShape::ConcentricVariantShape::setSize(unsigned int size)
{
    formationChange();
    m_size = size;
}

void InteractiveVariantShape::ConcentricVariantShape::setThickness(unsigned int thickness)
{
    formationChange();
    m_thickness = thickness;
}

void InteractiveVariantShape::ConcentricVariantShape::setTipRotation(unsigned int rotation)
{
    formationChange();
    m_rotation = rotation;
}

void InteractiveVariantShape::ConcentricVariantShape::setHardness(unsigned int hardness)
{
    formationChange();
    m_hardness = hardness;
}

void InteractiveVariantShape::ConcentricVariantShape::setCircle(bool circle)
{
    formationChange();
    m_circle = circle;
}

void InteractiveVariantShape::ConcentricVariantShape::setCross(bool cross)
{
    formationChange();
    m_cross = cross;
}

void InteractiveVariantShape::ConcentricVariantShape::copyAttribute(ConcentricVariantShape const& other)
{
    formationChange();
    m_width = other.m_width;
    m_hardness = other.m_hardness;
    m_size = other.m_size;
    m_thickness = other.m_thickness;
    m_rotation = other.m_rotation;
    m_circle = other.m_circle;
}

QRect InteractiveVariantShape::ConcentricVariantShape::outlineRect() const
{
    // The product wraps as unsigned, as the outline's own arithmetic does.
    const unsigned int e = m_size * m_thickness;
    const int u = e < 100 ? 1 : int(e / 100);
    const int x0 = -int(e / 200);
    const int y0 = -int(std::min(m_size, m_width) / 2);
    return QRect(x0, y0, u, int(m_size));
}

int InteractiveVariantShape::ConcentricVariantShape::roundness() const
{
    return m_hardness >= 1 && m_hardness <= 100 ? int(100 - m_hardness) : 99;
}

QRectF InteractiveVariantShape::ConcentricVariantShape::boundingRect() const
{
    const qreal half = qreal(m_width / 2);
    return QTransform().rotate(qreal(m_rotation)).mapRect(QRectF(-half, -half, qreal(m_width), qreal(m_width)));
}

void InteractiveVariantShape::ConcentricVariantShape::paint(QPainter* painter, QStyleOptionGraphicsItem const*,
                                                            QWidget*)
{
    painter->setBrush(Qt::NoBrush);
    painter->setPen(QPen(QColor(255, 255, 255, 200)));
    painter->setCompositionMode(QPainter::CompositionMode_Difference);
    if (m_cross) {
        painter->drawLine(QPoint(-10, 10), QPoint(10, -10));
        painter->drawLine(QPoint(-10, -10), QPoint(10, 10));
    }
    if (m_rotation != 0)
        painter->rotate(qreal(m_rotation));
    const QRect outline = outlineRect();
    if (m_circle) {
        painter->drawEllipse(outline);
    } else {
        const qreal r = qreal(roundness());
        painter->drawRoundedRect(outline, r, r, Qt::RelativeSize);
    }
}

InteractiveVariantShape::InteractiveVariantShape() : m_item(new ConcentricVariantShape) {}

InteractiveVariantShape::~InteractiveVariantShape()
{
    delete m_item;
}

void InteractiveVariantShape::setInteractiveSize(unsigned int const& size)
{
    m_item->setSize(size);
    m_item->setWidth(std::max(size, 20u));
}

void InteractiveVariantShape::setInteractiveThickness(unsigned int const& thickness)
{
    m_item->setThickness(thickness);
}

void InteractiveVariantShape::setInteractiveRotation(unsigned int const& rotation)
{
    m_item->setTipRotation(rotation);
}

void InteractiveVariantShape::setInteractiveHardness(unsigned int const& hardness)
{
    m_item->setHardness(hardness);
}

void InteractiveVariantShape::setInteractiveWidth(unsigned int width)
{
    m_item->setWidth(width);
}

void InteractiveVariantShape::setInteractiveCircleShape(bool circle)
{
    m_item->setCircle(circle);
}

void InteractiveVariantShape::setCross(bool cross)
{
    m_item->setCross(cross);
}

unsigned int InteractiveVariantShape::interactiveSize() const
{
    return m_item->size();
}

unsigned int InteractiveVariantShape::interactiveThickness() const
{
    return m_item->thickness();
}

unsigned int InteractiveVariantShape::interactiveRotation() const
{
    return m_item->rotationDegrees();
}

unsigned int InteractiveVariantShape::interactiveHardness() const
{
    return m_item->hardness();
}

unsigned int InteractiveVariantShape::interactiveWidth() const
{
    return m_item->width();
}

bool InteractiveVariantShape::interactiveCircleShape() const
{
    return m_item->isCircle();
}

bool InteractiveVariantShape::cross() const
{
    return m_item->hasCross();
}

QGraphicsItem* InteractiveVariantShape::interactiveRingShape() const
{
    return m_item;
}

void InteractiveVariantShape::copyAttribute(InteractiveVariantShape& other)
{
    if (other.m_item)
        m_item->copyAttribute(*other.m_item);
}
