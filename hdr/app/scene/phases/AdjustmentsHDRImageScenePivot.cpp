#include "app/scene/phases/AdjustmentsHDRImageScenePivot.h"

#include "app/base/HDRException.h"
#include "app/scene/view/HDRImageScene.h"
#include "app/tools/ColorPickerTool.h"

AdjustmentsHDRImageScenePivot::AdjustmentsHDRImageScenePivot() : DefaultPhaseHDRImageScenePivot(new HDRImageScene) {}

bool AdjustmentsHDRImageScenePivot::hasAttached(ColorPickerTool* tool)
{
    return tool && getWritableHDRScene()->attachedTool() == tool;
}

void AdjustmentsHDRImageScenePivot::attachColorPickerTool(ColorPickerTool* tool)
{
    if (!tool)
        throw InvalidArgumentException(QStringLiteral("null tool"));
    HDRImageScene* scene = getWritableHDRScene();
    if (scene->attachedTool())
        scene->detachTool();
    scene->attachTool(tool);
}

void AdjustmentsHDRImageScenePivot::detachColorPickerTool(ColorPickerTool* tool)
{
    if (!hasAttached(tool))
        throw LogicException(QStringLiteral("NO color picker tool can be detached!"));
    getWritableHDRScene()->detachTool();
}

ColorPickerToolController::ColorPickerToolController() = default;
ColorPickerToolController::~ColorPickerToolController() = default;

ColorPickerToolControllerImpl::ColorPickerToolControllerImpl(AdjustmentsHDRImageScenePivot* pivot)
    : m_pivot(pivot), m_tool(new ColorPickerTool)
{
    connect(m_tool, &ColorPickerTool::onColorHovered, this, &ColorPickerToolController::colorHovered);
    connect(m_tool, &ColorPickerTool::onColorPressed, this, &ColorPickerToolController::colorPressed);
}

ColorPickerToolControllerImpl::~ColorPickerToolControllerImpl()
{
    // The scene must not keep a pointer to the tool that goes now.
    if (m_pivot && m_pivot->hasAttached(m_tool))
        m_pivot->detachColorPickerTool(m_tool);
    delete m_tool;
}

void ColorPickerToolControllerImpl::setToolEnabled(bool enabled)
{
    if (!m_pivot)
        throw LogicException(QStringLiteral("pivot is null"));
    if (enabled)
        m_pivot->attachColorPickerTool(m_tool);
    else if (m_pivot->hasAttached(m_tool))
        m_pivot->detachColorPickerTool(m_tool);
}
