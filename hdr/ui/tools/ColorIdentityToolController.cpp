#include "ui/tools/ColorIdentityToolController.h"

#include "app/scene/view/HDRImageScenePivot.h"
#include "app/tools/ColorIdentityTool.h"

ColorIdentityToolControllerImpl::ColorIdentityToolControllerImpl(HDRImageScenePivot* pivot)
    : m_pivot(pivot), m_tool(new ColorIdentityTool)
{
    connect(m_tool, &ColorIdentityTool::onColorHovered, this, &ColorIdentityToolController::colorHovered);
    connect(m_tool, &ColorIdentityTool::onColorPressed, this, &ColorIdentityToolController::colorPressed);
}

ColorIdentityToolControllerImpl::~ColorIdentityToolControllerImpl()
{
    if (m_pivot->hasAttached(m_tool))
        m_pivot->detachTool(m_tool);
    delete m_tool;
}

void ColorIdentityToolControllerImpl::setToolEnabled(bool enabled)
{
    if (enabled)
        m_pivot->attachTool(m_tool);
    else if (m_pivot->hasAttached(m_tool))
        m_pivot->detachTool(m_tool);
}
