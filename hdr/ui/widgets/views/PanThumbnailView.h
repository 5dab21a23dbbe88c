// The pan navigator: a frameless pop-up with a thumbnail of the whole image
// and a rectangle marking the part the viewer shows. It opens with that
// rectangle's centre under the mouse; the user drags the rectangle and on
// release the chosen place is announced as ratios (0..1) of the scrollable
// range in each direction.
#pragma once

#include <QGraphicsRectItem>
#include <QGraphicsView>
#include <QImage>
#include <QObject>

class QGraphicsPixmapItem;

class DragRectItem : public QObject, public QGraphicsRectItem
{
    Q_OBJECT
public:
    explicit DragRectItem(QGraphicsItem* parent = nullptr);
    ~DragRectItem() override;

    QRect limits() const { return m_limits; }
    void setLimits(QRect const& limits) { m_limits = limits; }

    void paint(QPainter* painter, QStyleOptionGraphicsItem const* option, QWidget* widget) override;

private:
    QRect m_limits;
};

class PanThumbnailView : public QGraphicsView
{
    Q_OBJECT
public:
    static const int ThumbnailSide = 276;

    explicit PanThumbnailView(QWidget* parent = nullptr);
    ~PanThumbnailView() override;

    void setImage(QImage const& image);
    static QSize fitSize(QSize const& size);
    // previewSize: the viewer's image at 100 %; viewportRect: its visible
    // area in widget pixels; zoomFactor in per cent.
    void setPanSize(QSize const& previewSize, QRect const& viewportRect, int zoomFactor);
    void setPanPosition(QPoint const& globalPoint, double xRatio, double yRatio);
    void selectionEnd();

    QImage const& thumbnail() const { return m_thumbnail; }
    DragRectItem* dragRect() const { return m_rect; }

signals:
    void panAtChanged(qreal xRatio, qreal yRatio);

protected:
    bool event(QEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QGraphicsScene* m_scene;
    QGraphicsPixmapItem* m_pixmap;
    DragRectItem* m_rect;
    QImage m_thumbnail;
};
