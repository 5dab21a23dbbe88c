// The on-image tool with which the user drags the merge preview when the
// zoomed picture is larger than the view; each drag step is reported in
// image pixels.
#pragma once

#include "app/tools/HDRTool.h"

#include <QCursor>
#include <QGraphicsItem>
#include <QPointF>

class PanTool : public HDRTool, public QGraphicsItem
{
    Q_OBJECT
    Q_INTERFACES(QGraphicsItem)
public:
    PanTool();
    ~PanTool() override;

    void setPanabled(bool on);
    bool isPanabled() const { return m_panEnabled; }
    unsigned zoomFactor() const { return m_zoom; }

    QCursor toolCursor() const override;
    void onZoomFactorChanged(int zoomPercent) override;
    void onAttached() override;
    void onDetached() override;
    void onTargetRectChanged(QRectF const& rect) override;

    QRectF boundingRect() const override;
    void paint(QPainter* painter, QStyleOptionGraphicsItem const* option, QWidget* widget) override;

signals:
    // The drag step in image pixels (the cursor's movement over the zoom).
    void move(QPointF const& delta);

protected:
    void mousePressEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseMoveEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent* event) override;

private:
    QRectF m_target;
    QCursor m_cursor;
    unsigned m_zoom = 100;
    bool m_dragging = false;
    bool m_panEnabled = false;
};
