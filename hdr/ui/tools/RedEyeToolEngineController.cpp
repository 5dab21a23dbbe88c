#include "ui/tools/RedEyeToolEngineController.h"

#include "app/base/HDRAppResources.h"
#include "app/controllers/finetune/FineTuneAdjustmentController.h"
#include "app/scene/history/UndoHDRImageScenePivot.h"
#include "app/tools/RegionInteractive.h"
#include "app/tools/RegionInteractivePressedTool.h"
#include "ui/tools/ToolRingWidths.h"

#include <QPixmap>

#include <climits>
#include <cmath>

RedEyeToolEngineControllerImpl::RedEyeToolEngineControllerImpl(UndoHDRImageScenePivot* pivot)
    : m_pivot(pivot), m_ring(new InteractiveRing), m_tool(new RegionInteractivePressedTool)
{
    initHDRAppResources();
    m_tool->setToolCursor(QCursor(QPixmap(QStringLiteral(":/resources/images/RedeyeCursor.png"))));
    connect(m_tool, &PressedTool::pressed, this, &RedEyeToolEngineControllerImpl::onPressed);
}

RedEyeToolEngineControllerImpl::~RedEyeToolEngineControllerImpl()
{
    detachIfAttached(m_pivot, m_tool);
    delete m_tool;
    delete m_ring;
}

void RedEyeToolEngineControllerImpl::enableTool()
{
    if (isAttached(m_pivot, m_tool))
        return;
    m_tool->setInternal(m_ring);
    m_pivot->attachTool(m_tool);
}

void RedEyeToolEngineControllerImpl::disableTool()
{
    detachIfAttached(m_pivot, m_tool);
}

void RedEyeToolEngineControllerImpl::setRedEyeSize(qint32 redEyeSize)
{
    m_redEyeSize = redEyeSize;
    m_ring->setInteractiveWidth(ToolRingWidths::scaled(redEyeSize, 2));
}

void RedEyeToolEngineControllerImpl::onPressed(QPointF pointInTargetRect)
{
    const RedEyeOptions options(PressedTool::roundedPoint(pointInTargetRect), m_redEyeSize);
    link()->asyncQueueRedEyeAdjustment(UndoPixelOptionsWrapper<RedEyeOptions>(options));
}

void RedEyeToolEngineControllerImpl::invoke(FineTuneToolsAdjustmentController* controller,
                                            UndoPixelOptionsWrapper<RedEyeOptions> const& record)
{
    const double size = record.options().size();
    if (size != m_redEyeSize && std::isfinite(size)) {
        m_redEyeSize = size;
        m_ring->setInteractiveWidth(ToolRingWidths::scaled(size, 2));
        emit redEyeSizeChanged(qint32(qBound(double(INT_MIN), size, double(INT_MAX))));
    }
    controller->asyncQueueRedEyeAdjustment(record);
}
