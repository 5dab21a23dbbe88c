// The crop rectangle over the uncropped image while the crop tool is on:
// it shades what the crop leaves out, draws a grid, a frame, the handle
// under the pointer and the crop's position and size, lets the user draw,
// move and resize the crop with the mouse and the wheel, and sends each
// gesture as one undoable "Adjust crop" change (with the red-eye spot lists
// that follow). It shows the rectangle the crop stage computes, re-read
// after every change of the crop, whoever made it.
#pragma once

#include "tasks/assets/AssetPtr.h"
#include "tasks/assets/AssetRequestor.h"

#include <QGraphicsItem>
#include <QObject>
#include <QPointF>
#include <QRectF>

class BaseOptionList;
class ImageItem;
class VersionAsset;

class CroppingItem : public QObject, public QGraphicsItem, public AssetRequestor
{
    Q_OBJECT
    Q_INTERFACES(QGraphicsItem)
public:
    // What a press at a point would take hold of.
    enum Grab {
        TopLeft = 0,
        Top = 1,
        TopRight = 2,
        Left = 3,
        Inside = 4,
        Right = 5,
        BottomLeft = 6,
        Bottom = 7,
        BottomRight = 8,
        None = 9
    };

    explicit CroppingItem(ImageItem* item);
    ~CroppingItem() override;

    QRectF boundingRect() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

    // The version's stacks follow a change: the rectangle is read again.
    void assetChanged(const BaseAssetPtr& asset) override;
    void settingsChanged(const AssetPtr<SettingsAsset>& settingsAsset, const AssetPtr<VersionAsset>& version,
                         Settings* changes, bool beforeChange) override;

    // The grab code at a point of the image, for the current rectangle and
    // zoom.
    int grabAt(const QPointF& point) const;
    void sendSettingsUpdate();

    // Read by tests.
    QRectF cropRect() const { return m_cropRect; }
    QRectF imageRect() const { return m_imageRect; }
    int grab() const { return m_grab; }
    bool dragging() const { return m_dragging; }
    double pixelsPerUnit() const { return m_pixelsPerUnit; }

protected:
    void hoverMoveEvent(QGraphicsSceneHoverEvent* event) override;
    void mousePressEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseMoveEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent* event) override;
    void wheelEvent(QGraphicsSceneWheelEvent* event) override;

private:
    // Takes the crop options a change holds (all of them for the version's
    // own list); values that are not numbers or sides of no length count
    // as no side.
    void takeOptions(const BaseOptionList& options, bool all);
    void readCropRect();
    bool isHot() const;
    // The aspect constrains only with two sides of some length.
    bool hasAspect() const { return m_aspectWidth > 0.0 && m_aspectHeight > 0.0; }
    bool lockedToAspect() const { return m_locked && hasAspect(); }
    void dragCorner(const QPointF& q, bool constrained);
    void dragEdge(const QPointF& q, bool constrained);
    void keepScale(double scale);
    void moveInside(QRectF& rect) const;
    void updateCursor();
    void fitThroughToolBar();

    AssetPtr<VersionAsset> m_version;
    QRectF m_cropRect;
    QRectF m_imageRect;
    int m_wheelStep = 25;
    float m_zoom = 1.0f;
    int m_grab = None;
    bool m_dragging = false;
    int m_style = 0;
    bool m_locked = true;
    bool m_enabled = false;
    double m_aspectWidth = 3.0;
    double m_aspectHeight = 2.0;
    double m_pixelsPerUnit = 300.0;
    QPointF m_down;
    QPointF m_last;
    int m_wheelRemainder = 0;
};
