#include "app/scene/phases/MergeHDRImageScenePivot.h"

#include "app/tools/BrushTool.h"
#include "app/base/HDRException.h"
#include "app/scene/view/HDRImageScene.h"
#include "app/scene/view/HDRPreviewImageItem.h"

#include <QThread>

MergeHDRImageScenePivot::MergeHDRImageScenePivot() : DefaultPhaseHDRImageScenePivot(new HDRImageScene) {}

MergeHDRImageScenePivot::MergeHDRImageScenePivot(HDRImage const& image, HDRImageScene* scene)
    : DefaultPhaseHDRImageScenePivot(scene)
{
    DefaultPhaseHDRImageScenePivot::setImage(new PhaseImage(image, Initialized));
}

MergeHDRImageScenePivot::~MergeHDRImageScenePivot() = default;

void MergeHDRImageScenePivot::setImage(PhaseImage* image)
{
    if (!image)
        throw InvalidArgumentException(QStringLiteral("null phase image"));
    if (image->phase() != MergeEnginePhases::Brushed && !isBrushDataEmpty()) {
        delete image;
        throw LogicException(QStringLiteral("brushed phase must be cleared before apply other phase image"));
    }
    DefaultPhaseHDRImageScenePivot::setImage(image);
}

void MergeHDRImageScenePivot::revertByPhase(unsigned int phase)
{
    DefaultPhaseHDRImageScenePivot::revertByPhase(phase);
}

void MergeHDRImageScenePivot::clearBrushData()
{
    revertByPhase(MergeEnginePhases::Brushed);
}

bool MergeHDRImageScenePivot::isBrushDataEmpty() const
{
    PhaseImage const* top = topPhase();
    return !top || top->phase() != MergeEnginePhases::Brushed;
}

bool MergeHDRImageScenePivot::hasAttached(HDRTool* tool)
{
    return tool && getHDRScene()->attachedTool() == tool;
}

bool MergeHDRImageScenePivot::isAttached()
{
    return getHDRScene()->attachedTool() != nullptr;
}

void MergeHDRImageScenePivot::clearAll()
{
    getWritableHDRScene()->clear();
}

void MergeHDRImageScenePivot::attachBrushTool(BrushTool* tool)
{
    HDRImageScene* scene = getWritableHDRScene();
    if (scene->attachedTool() == tool)
        throw LogicException(QStringLiteral("brush tool already attached!"));
    if (scene->attachedTool())
        scene->detachTool();
    scene->attachTool(tool);
}

void MergeHDRImageScenePivot::detachBrushTool(BrushTool* tool)
{
    HDRImageScene* scene = getWritableHDRScene();
    if (!tool || scene->attachedTool() != tool)
        throw LogicException(QStringLiteral("NO brush tool can be detached!"));
    scene->detachTool();
}

HDRPreviewImage MergeHDRImageScenePivot::previewImage() const
{
    HDRImageScene const* scene = getHDRScene();
    if (scene->thread() != QThread::currentThread())
        throw LogicException(QStringLiteral("can NOT access preview image from ohter thread"));
    return scene->previewItem() ? scene->previewItem()->preview() : HDRPreviewImage();
}
