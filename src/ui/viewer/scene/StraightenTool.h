// The straighten tool on the image: the user drags a line along something
// that should be level or plumb, and on release the version's free rotation
// becomes the angle that makes it so, as one undoable change that carries
// the red-eye spot lists along. While dragging it draws the line and a
// protractor with a grid turned to the line. It lives while the image tool
// bar is in the straightening mode.
#pragma once

#include "tasks/assets/AssetPtr.h"
#include "tasks/assets/AssetRequestor.h"

#include <QGraphicsItem>
#include <QObject>
#include <QPointF>
#include <QRectF>

class ImageItem;
class VersionAsset;

class StraightenTool : public QObject, public QGraphicsItem, public AssetRequestor
{
    Q_OBJECT
    Q_INTERFACES(QGraphicsItem)
public:
    explicit StraightenTool(ImageItem* item);
    ~StraightenTool() override;

    QRectF boundingRect() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

    // The rotation that makes the line from `start` to `end`, drawn on an
    // image already rotated by `current` degrees, level or plumb: the new
    // absolute angle, between -45 and 45 degrees.
    static float straightenAngle(const QPointF& start, const QPointF& end, double current);
    // The line's direction in radians (clockwise on screen, from the x axis).
    static float lineAngle(const QPointF& start, const QPointF& end);

    bool dragging() const { return m_dragging; }
    float angle() const { return m_angle; }

protected:
    void mouseMoveEvent(QGraphicsSceneMouseEvent* event) override;
    void mousePressEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent* event) override;
    void hoverMoveEvent(QGraphicsSceneHoverEvent* event) override;

private:
    void sendSettingsUpdate();

    AssetPtr<VersionAsset> m_version;
    bool m_dragging = false;
    QPointF m_start;
    QPointF m_end;
    QRectF m_rect;
    float m_lineAngle = 0.0f;
    float m_angle = 0.0f;
};
