// The straighten line: the user lays it along something that should be
// level or upright. A square at each end moves that end, a band along the
// line moves the whole line; the tool reports the angle while an end is
// dragged and the line's place, as fractions of the preview, after a drag.
// Item coordinates are preview pixels; angles are clockwise degrees on
// screen in hundredths, truncated.
#pragma once

#include "app/tools/HDRTool.h"

#include <QCursor>
#include <QGraphicsItem>
#include <QLineF>
#include <QPointF>
#include <QPolygon>

class StraightenTool : public HDRTool, public QGraphicsItem
{
    Q_OBJECT
    Q_INTERFACES(QGraphicsItem)
public:
    enum GrabKind { NoGrab = 0, FirstEnd = 1, SecondEnd = 2, WholeLine = 3 };

    explicit StraightenTool(QObject* parent = nullptr);
    ~StraightenTool() override;

    QCursor toolCursor() const override;
    void onAttached() override;
    void onDetached() override;
    void onTargetRectChanged(QRectF const& rect) override;

    QRectF boundingRect() const override;
    void paint(QPainter* painter, QStyleOptionGraphicsItem const* option, QWidget* widget) override;

    QLineF line() const;
    qreal angle() const;
    // Puts the line back to its default place and announces it.
    void reset();

    // What the tests and the controller inspect.
    int activeGrab() const;
    QPolygon lineGrabRegion() const;
    qreal currentAngle() const;

public slots:
    void setAngle(qreal angle);
    void setLine(QPointF const& ratioCenter, qreal ratioLength);

signals:
    void angleChanged(qreal angle);
    void lineChanged(QPointF const& ratioCenter, qreal ratioLength);

protected:
    void hoverMoveEvent(QGraphicsSceneHoverEvent* event) override;
    void mouseMoveEvent(QGraphicsSceneMouseEvent* event) override;
    void mousePressEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent* event) override;

private:
    struct PrivateData;
    PrivateData* m_d;
};
