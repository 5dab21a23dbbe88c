// A scene pivot holds the image (or images) of one picture in one step and
// keeps its HDRImageScene showing the current one. Viewers are pointed at
// pivots, tools are attached through them, and engine controllers read and
// install images through them. GUI thread only.
#pragma once

#include "app/images/HDRImage.h"

#include <QObject>

class HDRImageScene;
class HDRTool;
class QGraphicsScene;

class HDRImageScenePivot : public QObject
{
public:
    explicit HDRImageScenePivot(QObject* parent = nullptr);
    ~HDRImageScenePivot() override;

    virtual HDRImageScene const* getHDRScene() const = 0;
    virtual QGraphicsScene* getGraphicsScene() const = 0;
    virtual HDRImage current() const = 0;
    // Throws InvalidArgumentException "null tool" for a null tool.
    virtual void attachTool(HDRTool* tool);
    // Throws LogicException "NO tool can be detached!" unless `tool` is the
    // attached one.
    virtual void detachTool(HDRTool* tool);
    virtual bool hasAttached(HDRTool* tool);
    virtual HDRImageScene* getWritableHDRScene() = 0;
};
