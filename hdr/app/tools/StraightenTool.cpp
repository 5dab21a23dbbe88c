#include "app/tools/StraightenTool.h"

#include "app/base/HDRAppResources.h"
#include "app/tools/ToolGeometry.h"

#include <QGraphicsSceneHoverEvent>
#include <QGraphicsSceneMouseEvent>
#include <QPainter>
#include <QPen>
#include <QPixmap>
#include <QtGlobal>

#include <cmath>

namespace Private {

struct StraightenToolConstants
{
    static constexpr int MoveGrabSize = 8;
    static constexpr int MoveGrabInteractivePadding = 3;
    static constexpr int TranslateGrabHeight = 5;
};

struct Grab
{
    explicit Grab(QCursor const& cursor) : grabCursor(cursor) {}
    QPolygon region;
    QCursor grabCursor;
};

// The band along the line that moves the whole line.
struct TranslateGrab
{
    TranslateGrab() : grab(cursorFrom(QStringLiteral(":/resources/images/rotate_s.png"))) {}
    static QCursor cursorFrom(QString const& path)
    {
        const QPixmap pixmap(path);
        return QCursor(pixmap, pixmap.width() / 2, pixmap.height() / 2);
    }
    Grab grab;
};

// One end of the line: the square drawn around it and a hit area three
// squares wide reaching down and right of it.
struct MoveGrab
{
    using C = StraightenToolConstants;
    MoveGrab()
        : grab(TranslateGrab::cursorFrom(QStringLiteral(":/resources/images/rotate_p.png"))),
          squareRect(C::MoveGrabInteractivePadding, C::MoveGrabInteractivePadding, C::MoveGrabSize, C::MoveGrabSize)
    {
        const int side = 3 * C::MoveGrabSize - 1;
        grab.region << QPoint(0, 0) << QPoint(side, 0) << QPoint(side, side) << QPoint(0, side);
    }
    QPoint point() const { return squareRect.center(); }
    void translateRegion(QPoint const& offset)
    {
        squareRect.translate(offset);
        grab.region.translate(offset);
    }
    void moveRegion(QPoint const& target) { translateRegion(target - point()); }

    Grab grab;
    QRect squareRect;
};

} // namespace Private

namespace {
using Private::StraightenToolConstants;
using ToolGeometry::clampCoordinate;
using ToolGeometry::hundredthsWithinTurn;

QPoint roundedStraightenPoint(QPointF const& p)
{
    return ToolGeometry::roundHalfUp(p);
}
} // namespace

struct StraightenTool::PrivateData
{
    quint32 pressed : 1;
    quint32 activeGrab : 2;
    QPoint lastPoint;
    Private::TranslateGrab lineGrab;
    Private::MoveGrab firstGrab;
    Private::MoveGrab secondGrab;
    double currentAngle = 0;
    QRectF targetRect = QRectF(0, 0, 0, 0);

    PrivateData() : pressed(0), activeGrab(NoGrab) {}

    QLineF line() const { return QLineF(firstGrab.point(), secondGrab.point()); }

    void updateTranslateGrab()
    {
        const QPoint q1 = firstGrab.grab.region.boundingRect().center();
        const QPoint q2 = secondGrab.grab.region.boundingRect().center();
        const int b = StraightenToolConstants::TranslateGrabHeight;
        // In 64 bits: lines placed from presets may span the whole range.
        const qint64 slope = qint64(q1.x() - q2.x()) * qint64(q1.y() - q2.y());
        const int h = slope < 0 ? -b : b;
        QPolygon band;
        band << QPoint(q1.x() - b, q1.y() + h) << QPoint(q1.x() + b, q1.y() - h) << QPoint(q2.x() + b, q2.y() - h)
             << QPoint(q2.x() - b, q2.y() + h);
        lineGrab.grab.region = band;
    }

    void placeDefault(double width, double height)
    {
        const int fifth = int(width / 5);
        firstGrab.moveRegion(QPoint(fifth, int(height / 2)));
        secondGrab.moveRegion(QPoint(int(width - fifth), int(height / 2)));
        updateTranslateGrab();
    }
};

StraightenTool::StraightenTool(QObject* parent) : HDRTool(parent)
{
    initHDRAppResources();
    m_d = new PrivateData;
    setZValue(99);
    setAcceptHoverEvents(true);
}

StraightenTool::~StraightenTool()
{
    delete m_d;
}

QCursor StraightenTool::toolCursor() const
{
    return QCursor(Qt::ArrowCursor);
}

void StraightenTool::onAttached() {}

void StraightenTool::onDetached() {}

QRectF StraightenTool::boundingRect() const
{
    return m_d->targetRect;
}

QLineF StraightenTool::line() const
{
    return m_d->line();
}

qreal StraightenTool::angle() const
{
    return hundredthsWithinTurn(360 - m_d->line().angle());
}

int StraightenTool::activeGrab() const
{
    return int(m_d->activeGrab);
}

QPolygon StraightenTool::lineGrabRegion() const
{
    return m_d->lineGrab.grab.region;
}

qreal StraightenTool::currentAngle() const
{
    return m_d->currentAngle;
}

void StraightenTool::onTargetRectChanged(QRectF const& rect)
{
    prepareGeometryChange();
    const qreal kept = angle();
    m_d->placeDefault(rect.width(), rect.height());
    setRotation(0);
    m_d->targetRect = rect;
    setAngle(kept);
}

void StraightenTool::setAngle(qreal a)
{
    // Presets and panels may hand in anything; a non-finite angle is no angle.
    if (!std::isfinite(a))
        return;
    a = hundredthsWithinTurn(a);
    m_d->currentAngle = a;
    QLineF turned = m_d->line();
    const QPointF oldCenter = turned.center();
    turned.setAngle(360 - a);
    const QPoint d = roundedStraightenPoint(turned.center() - oldCenter);
    m_d->firstGrab.translateRegion(-d);
    m_d->secondGrab.translateRegion(d);
    prepareGeometryChange();
    m_d->updateTranslateGrab();
    update();
}

void StraightenTool::setLine(QPointF const& ratioCenter, qreal ratioLength)
{
    if (!std::isfinite(ratioCenter.x()) || !std::isfinite(ratioCenter.y()) || !std::isfinite(ratioLength))
        return;
    const double W = m_d->targetRect.width();
    const double H = m_d->targetRect.height();
    const double length = clampCoordinate(ratioLength * W);
    QLineF placed(0, 0, length, 0);
    placed.setAngle(360 - m_d->currentAngle);
    const QPointF center(clampCoordinate(ratioCenter.x() * W), clampCoordinate(ratioCenter.y() * H));
    placed.translate(center - placed.center());
    m_d->firstGrab.moveRegion(roundedStraightenPoint(placed.p1()));
    m_d->secondGrab.moveRegion(roundedStraightenPoint(placed.p2()));
    prepareGeometryChange();
    m_d->updateTranslateGrab();
    update();
}

void StraightenTool::reset()
{
    m_d->placeDefault(m_d->targetRect.width(), m_d->targetRect.height());
    update();
    emit angleChanged(angle());
    emit lineChanged(QPointF(0.5, 0.5), 0.5);
}

void StraightenTool::hoverMoveEvent(QGraphicsSceneHoverEvent* event)
{
    if (m_d->pressed)
        return;
    const QPoint p = roundedStraightenPoint(event->pos());
    const struct
    {
        Private::Grab const* grab;
        GrabKind kind;
    } order[]
        = {{&m_d->firstGrab.grab, FirstEnd}, {&m_d->secondGrab.grab, SecondEnd}, {&m_d->lineGrab.grab, WholeLine}};
    for (const auto& entry : order) {
        if (entry.grab->region.containsPoint(p, Qt::OddEvenFill)) {
            if (m_d->activeGrab != quint32(entry.kind)) {
                setCursor(entry.grab->grabCursor);
                m_d->activeGrab = entry.kind;
            }
            return;
        }
    }
    if (m_d->activeGrab != NoGrab) {
        setCursor(toolCursor());
        m_d->activeGrab = NoGrab;
    }
}

void StraightenTool::mousePressEvent(QGraphicsSceneMouseEvent* event)
{
    // Taken in any case, so the drag that follows stays with the tool.
    event->accept();
    if (m_d->activeGrab == NoGrab)
        return;
    m_d->pressed = 1;
    m_d->lastPoint = roundedStraightenPoint(event->pos());
}

void StraightenTool::mouseMoveEvent(QGraphicsSceneMouseEvent* event)
{
    if (m_d->activeGrab == NoGrab)
        return;
    const QPoint p = roundedStraightenPoint(event->pos());
    const QPoint d = p - m_d->lastPoint;
    if (m_d->activeGrab == WholeLine) {
        m_d->firstGrab.translateRegion(d);
        m_d->secondGrab.translateRegion(d);
    } else {
        (m_d->activeGrab == FirstEnd ? m_d->firstGrab : m_d->secondGrab).translateRegion(d);
        const qreal now = angle();
        if (!qFuzzyCompare(now, m_d->currentAngle)) {
            m_d->currentAngle = now;
            emit angleChanged(now);
        }
    }
    m_d->lastPoint = p;
    update();
}

void StraightenTool::mouseReleaseEvent(QGraphicsSceneMouseEvent*)
{
    if (m_d->activeGrab == NoGrab)
        return;
    m_d->updateTranslateGrab();
    const double W = m_d->targetRect.width();
    const double H = m_d->targetRect.height();
    // Without a target of both sides there are no fractions to report.
    if (W != 0 && H != 0) {
        const QPointF sum = QPointF(m_d->firstGrab.point() + m_d->secondGrab.point()) / 2;
        const QPoint mid = roundedStraightenPoint(sum);
        emit lineChanged(QPointF(mid.x() / W, mid.y() / H), m_d->line().length() / W);
    }
    m_d->lastPoint = QPoint(0, 0);
    m_d->pressed = 0;
    update();
}

void StraightenTool::paint(QPainter* painter, QStyleOptionGraphicsItem const*, QWidget*)
{
    const double m22 = painter->transform().m22();
    const double s = std::abs(m22) < 1e-12 ? 1.0 : 1.0 / m22;
    painter->setBrush(Qt::NoBrush);
    painter->setCompositionMode(QPainter::CompositionMode_Difference);
    QPen pen(Qt::white);
    pen.setCapStyle(Qt::SquareCap);
    pen.setJoinStyle(Qt::BevelJoin);
    pen.setWidthF(m_d->activeGrab == WholeLine ? 2 * s : s);
    painter->setPen(pen);
    painter->drawRect(m_d->firstGrab.squareRect);
    painter->drawRect(m_d->secondGrab.squareRect);
    pen.setWidthF(s);
    painter->setPen(pen);
    painter->drawLine(m_d->line());
}
