#include "app/scene/view/HDRImageScenePivot.h"

#include "app/base/HDRException.h"
#include "app/scene/view/HDRImageScene.h"

HDRImageScenePivot::HDRImageScenePivot(QObject* parent) : QObject(parent) {}

HDRImageScenePivot::~HDRImageScenePivot() = default;

void HDRImageScenePivot::attachTool(HDRTool* tool)
{
    if (!tool)
        throw InvalidArgumentException(QStringLiteral("null tool"));
    HDRImageScene* scene = getWritableHDRScene();
    if (scene->attachedTool() == tool)
        scene->detachTool();
    scene->attachTool(tool);
}

void HDRImageScenePivot::detachTool(HDRTool* tool)
{
    HDRImageScene* scene = getWritableHDRScene();
    if (!tool || scene->attachedTool() != tool)
        throw LogicException(QStringLiteral("NO tool can be detached!"));
    scene->detachTool();
}

bool HDRImageScenePivot::hasAttached(HDRTool* tool)
{
    return tool && getWritableHDRScene()->attachedTool() == tool;
}
