#include "ui/tools/ToolEngineController.h"

#include "app/base/HDRException.h"
#include "app/scene/history/UndoHDRImageScenePivot.h"

ToolEngineController::ToolEngineController() = default;

ToolEngineController::~ToolEngineController() = default;

void ToolEngineController::setDoToolsController(FineTuneToolsAdjustmentController* link)
{
    m_link = link;
}

FineTuneToolsAdjustmentController* ToolEngineController::link() const
{
    if (!m_link)
        throw LogicException(QStringLiteral("no tools controller"));
    return m_link;
}

bool ToolEngineController::isAttached(UndoHDRImageScenePivot* pivot, HDRTool* tool)
{
    return pivot && pivot->hasAttached(tool);
}

void ToolEngineController::detachIfAttached(UndoHDRImageScenePivot* pivot, HDRTool* tool)
{
    if (isAttached(pivot, tool))
        pivot->detachTool(tool);
}
