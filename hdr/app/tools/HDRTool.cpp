#include "app/tools/HDRTool.h"

#include <QGraphicsItem>

HDRTool::HDRTool(QObject* parent) : QObject(parent) {}

HDRTool::~HDRTool() = default;

void HDRTool::onZoomFactorChanged(int) {}

void HDRTool::onVisibleSceneRectChanged(QRectF const&) {}

void HDRTool::onPreviewImageChanged(HDRPreviewImage const&) {}

void HDRTool::doMouseRelease(QGraphicsSceneMouseEvent*) {}

QGraphicsItem* HDRTool::graphicsItem()
{
    return static_cast<QGraphicsItem*>(qt_metacast("QGraphicsItem"));
}
