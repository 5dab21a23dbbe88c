// The crop frame of the fine-tune step: a rectangle over the preview with
// eight resize grabs, a rotation area around each corner, a rotation handle
// above the centre, a rule-of-thirds grid, a darkened surround and a
// floating toolbar below it. The item sits at the scene origin and its
// rotation is the crop angle, so the rectangle lives in the rotated frame;
// the target (the preview's rectangle) is in scene coordinates.
#pragma once

#include "app/tools/HDRTool.h"

#include <QCursor>
#include <QGraphicsItem>
#include <QRect>
#include <QRectF>
#include <QSharedPointer>

#include <functional>

class CropBottomToolBar;
class CropToolOptionsParam;
class QAction;
class QMenu;

class CropTool : public HDRTool, public QGraphicsItem
{
    Q_OBJECT
    Q_INTERFACES(QGraphicsItem)
public:
    enum InteractionMode { Idle = 0, Moving = 1, Resizing = 2, Rotating = 3, Drawing = 4, Turning = 5 };

    explicit CropTool(QObject* parent = nullptr);
    ~CropTool() override;

    QCursor toolCursor() const override;
    void onZoomFactorChanged(int zoomPercent) override;
    void onVisibleSceneRectChanged(QRectF const& rect) override;
    void onAttached() override;
    void onDetached() override;
    void onTargetRectChanged(QRectF const& rect) override;
    // The scene's copy of every release, before its own handling.
    void doMouseRelease(QGraphicsSceneMouseEvent* event) override;

    QRectF boundingRect() const override;
    void paint(QPainter* painter, QStyleOptionGraphicsItem const* option, QWidget* widget) override;

    QRectF targetRect() const;
    QRectF cropRect() const;
    // Every change of the crop rectangle but clearing goes through here.
    void setCropRect(QRectF const& rect);
    // The rectangle made positive and, at right angles only, fitted into
    // the target.
    QRectF normalized(QRectF const& rect) const;

    void setToolBarVisibility(bool visible);
    // Back to no rectangle and angle 0, without a signal.
    void setToolDisenable();
    void updateBottomToolBar();
    void setToolBarItems();
    void itemSelectedChange(QString const& text);
    void addSingleItem(QString const& name);
    void setPythonParam(CropToolOptionsParam* param);

    CropBottomToolBar* bottomToolBar() const;
    int mode() const;
    bool isCropVisible() const;
    bool isGridEnabled() const;
    bool maintainsRatio() const;
    int zoomFactor() const;
    QRectF interactiveRect() const;
    // The direction of the grab under the pointer, -1 for none.
    int currentGrabDirection() const;
    // A grab's painted square, hit rectangle and (corners) rotation area.
    QRect markRect(int direction) const;
    QRect grabRect(int direction) const;
    QRect rotateRect(int direction) const;
    QRect draggerRect() const;
    QRect centerRect() const;

    // Runs the context menu at a screen point and answers the chosen action
    // (null for none); by default QMenu::exec. Tests install their own.
    using ContextMenuRunner = std::function<QAction*(QMenu& menu, QPoint const& screenPos)>;
    static void setContextMenuRunner(ContextMenuRunner runner);

public slots:
    void onCroppedClicked();
    void onClearedClicked();
    void enableGrid();
    // A quarter turn of the rectangle about its centre.
    void rotate();
    void rotate(qreal angle);
    void setCropWidth(quint32 width);
    void setCropHeight(quint32 height);
    void setMaintainRatio(bool checked);

signals:
    void targetRectChanged(QRectF const& rect);
    void cropRectChanged(QRectF const& cropRect);
    void cropped(QRectF const& rect);
    void cleared();
    void rotationReleased(qreal angle);
    void maintainRatioEnabled(bool enabled);
    void maintainRatioChecked(bool checked);
    void pythonParamChanged();

protected:
    void hoverMoveEvent(QGraphicsSceneHoverEvent* event) override;
    void mousePressEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseMoveEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseDoubleClickEvent(QGraphicsSceneMouseEvent* event) override;
    void contextMenuEvent(QGraphicsSceneContextMenuEvent* event) override;

private:
    void setSideKeepingRatio(double width, double height, bool widthGiven);

    struct PrivateData;
    QSharedPointer<PrivateData> m_d;
};
