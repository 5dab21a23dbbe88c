// An on-image tool (crop, straighten, colour picker, brushes, pan). At most
// one is attached to a scene; the scene tells it the shown image's rectangle,
// the zoom and the visible part. A tool that is also a QGraphicsItem (and
// says so through qt_metacast) is put into the scene while attached.
#pragma once

#include "app/images/HDRPreviewImage.h"

#include <QCursor>
#include <QObject>
#include <QRectF>

class QGraphicsItem;
class QGraphicsSceneMouseEvent;

class HDRTool : public QObject
{
    Q_OBJECT
public:
    explicit HDRTool(QObject* parent = nullptr);
    ~HDRTool() override;

    virtual QCursor toolCursor() const = 0;
    virtual void onZoomFactorChanged(int zoomPercent);
    virtual void onVisibleSceneRectChanged(QRectF const& rect);
    virtual void onAttached() = 0;
    virtual void onDetached() = 0;
    virtual void onTargetRectChanged(QRectF const& rect) = 0;
    virtual void onPreviewImageChanged(HDRPreviewImage const& preview);
    // The scene passes every mouse release to the attached tool before its
    // own handling, so a tool sees releases it does not grab; empty here.
    virtual void doMouseRelease(QGraphicsSceneMouseEvent* event);

    // The tool's graphics item, or null when it is none.
    QGraphicsItem* graphicsItem();

signals:
    void toolCursorChanged();
};
