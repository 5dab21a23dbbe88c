#include "ui/tools/StraightenToolEngineController.h"

#include "app/controllers/finetune/FineTuneAdjustmentController.h"
#include "app/scene/history/UndoHDRImageScenePivot.h"
#include "app/tools/StraightenTool.h"

#include <QtGlobal>

#include <cmath>

StraightenToolEngineControllerImpl::StraightenToolEngineControllerImpl(UndoHDRImageScenePivot* pivot)
    : m_pivot(pivot), m_tool(new StraightenTool)
{
    connect(m_tool, &StraightenTool::angleChanged, this, &StraightenToolEngineController::angleChanged);
    connect(m_tool, &StraightenTool::lineChanged, this, &StraightenToolEngineController::lineChanged);
}

StraightenToolEngineControllerImpl::~StraightenToolEngineControllerImpl()
{
    detachIfAttached(m_pivot, m_tool);
    delete m_tool;
}

void StraightenToolEngineControllerImpl::enableTool()
{
    if (!isAttached(m_pivot, m_tool))
        m_pivot->attachTool(m_tool);
}

void StraightenToolEngineControllerImpl::disableTool()
{
    detachIfAttached(m_pivot, m_tool);
}

void StraightenToolEngineControllerImpl::setAngle(qreal angle)
{
    m_tool->setAngle(angle);
}

void StraightenToolEngineControllerImpl::setLine(QPointF center, qreal len)
{
    m_tool->setLine(center, len);
}

void StraightenToolEngineControllerImpl::resetTool()
{
    m_tool->reset();
}

void StraightenToolEngineControllerImpl::apply(StraightenOptions::RotateMode mode, bool enabled)
{
    StraightenOptions options;
    options.setMode(mode);
    options.setLine(m_tool->line());
    options.setCropImage(enabled);
    link()->asyncQueueStraighten(UndoPixelOptionsWrapper<StraightenOptions>(options));
    resetTool();
}

void StraightenToolEngineControllerImpl::invoke(FineTuneToolsAdjustmentController* controller,
                                                UndoPixelOptionsWrapper<StraightenOptions> const& record)
{
    const qreal old = m_tool->angle();
    // A level line gives 360, which the panel's box would clamp to 359.99
    // and send back as a turn: the angle is kept within one turn.
    const qreal angle = std::fmod(360 - record.options().line().angle(), 360.0);
    m_tool->setAngle(angle);
    if (!qFuzzyCompare(old, angle))
        emit angleChanged(angle);
    controller->asyncQueueStraighten(record);
}
