// A graphics item showing a window onto a scene of its own: a transformation
// from inner-scene coordinates to the item's, panning by dragging, an
// animated transformation, and events routed into the inner scene.
#pragma once

#include <QGraphicsItem>
#include <QGraphicsScene>
#include <QList>
#include <QObject>
#include <QRectF>
#include <QSizeF>
#include <QTimeLine>
#include <QTransform>

class MultiImageView;
class QGraphicsSceneMouseEvent;
class QGraphicsSceneWheelEvent;

class ViewportItem : public QObject, public QGraphicsItem
{
    Q_OBJECT
    Q_INTERFACES(QGraphicsItem)
public:
    explicit ViewportItem(QGraphicsItem* parent = nullptr);
    ~ViewportItem() override;

    virtual void setSize(QSizeF size);
    QRectF boundingRect() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;
    virtual void setAntKillerMode(bool on);
    virtual bool hasAntKillerMode() const;
    virtual bool mouseWheelZooms() const;

    void setTransform(const QTransform& t, bool combine);
    const QTransform& transform() const { return m_transform; }
    void centerOn(QPointF point);
    QPointF center() const;
    static double zoomOf(const QTransform& t);
    QGraphicsScene* innerScene() { return &m_scene; }
    void setView(MultiImageView* view) { m_view = view; }
    MultiImageView* view() const { return m_view; }
    // Shown in a view whose viewports move and zoom together just now.
    bool isLinked() const;
    bool isLinked(Qt::KeyboardModifiers modifiers, Qt::MouseButtons buttons) const;

public slots:
    void handleSceneChange(const QList<QRectF>& region);
    virtual void updateTransform(qreal step);
    virtual void animationDone();

protected:
    bool sceneEvent(QEvent* event) override;
    void mousePressEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseMoveEvent(QGraphicsSceneMouseEvent* event) override;
    void wheelEvent(QGraphicsSceneWheelEvent* event) override;
    virtual void viewportChanged();
    // The new size, with the inner-scene point in the middle kept there.
    void resizeKeepingCentre(QSizeF size);
    // The inner-scene point at the centre of a rectangle of this item.
    QPointF innerCenterOf(const QRectF& rect) const;

    // A wheel, hover or context-menu event handled by the inner scene in its
    // coordinates, its positions and widget restored afterwards.
    template <class Event> void routeIntoScene(Event* event, const QTransform& inverse);

    QGraphicsScene m_scene;
    QRectF m_rect{-50, -50, 100, 100};
    QTransform m_transform;
    QTimeLine m_timeLine{500};
    QTransform m_startTransform;
    QTransform m_endTransform;
    MultiImageView* m_view = nullptr;
    bool m_antKillerMode = false;
    bool m_hasSize = false;
};
