#include "ui/tools/CloneBrushEngineController.h"

#include "app/adjust/ImageCloneBrushEngine.h"
#include "app/controllers/finetune/FineTuneAdjustmentController.h"
#include "app/scene/history/UndoHDRImageScenePivot.h"
#include "app/tools/CloneBrushTool.h"

#include <QSize>

#include <algorithm>

namespace {

// Tool outlines take unsigned sizes; a negative preset value shows none.
unsigned int cloneOutlineValue(int v)
{
    return unsigned(std::max(v, 0));
}

} // namespace

CloneBrushEngineControllerImpl::CloneBrushEngineControllerImpl(UndoHDRImageScenePivot* pivot)
    : m_pivot(pivot), m_tool(new CloneBrushTool)
{
    connect(m_tool, &CloneBrushTool::pressed, this, &CloneBrushEngineControllerImpl::onBrushPressed);
    connect(m_tool, &CloneBrushTool::moved, this, &CloneBrushEngineControllerImpl::onBrushMoved);
    connect(m_tool, &CloneBrushTool::released, this, &CloneBrushEngineControllerImpl::onBrushReleased);
}

CloneBrushEngineControllerImpl::~CloneBrushEngineControllerImpl()
{
    detachIfAttached(m_pivot, m_tool);
    delete m_tool;
}

void CloneBrushEngineControllerImpl::enableTool()
{
    if (!isAttached(m_pivot, m_tool))
        m_pivot->attachTool(m_tool);
}

void CloneBrushEngineControllerImpl::disableTool()
{
    if (!isAttached(m_pivot, m_tool))
        return;
    // Left open, the stroke would keep the history from undoing anything.
    if (m_strokeRecord.stroke() && m_strokeRecord.state() != ContinuousOptionsWrapperNS::Idle) {
        m_strokeRecord.setState(ContinuousOptionsWrapperNS::Released);
        m_strokeRecord.setRecord(UndoPixelOptionsWrapper<CloneBrushOptions>(m_options));
        link()->appyCloneBrushAdjustment(m_strokeRecord);
        m_strokeRecord.clear();
    }
    m_pivot->detachTool(m_tool);
}

void CloneBrushEngineControllerImpl::dab(ContinuousOptionsWrapperNS::State state)
{
    if (!m_tool->isRightClick())
        return;
    // A move or release that no press opened would carry no stroke pair,
    // which the workflow cannot file.
    if (state != ContinuousOptionsWrapperNS::Pressed && !m_strokeRecord.stroke())
        return;
    m_options.setPoint(m_tool->sourcePoint(), m_tool->destinationPoint());
    m_strokeRecord.setState(state);
    m_strokeRecord.setRecord(UndoPixelOptionsWrapper<CloneBrushOptions>(m_options));
    link()->appyCloneBrushAdjustment(m_strokeRecord);
    if (state == ContinuousOptionsWrapperNS::Released)
        m_strokeRecord.clear();
}

void CloneBrushEngineControllerImpl::onBrushPressed()
{
    dab(ContinuousOptionsWrapperNS::Pressed);
}

void CloneBrushEngineControllerImpl::onBrushMoved()
{
    dab(ContinuousOptionsWrapperNS::Moved);
}

void CloneBrushEngineControllerImpl::onBrushReleased()
{
    dab(ContinuousOptionsWrapperNS::Released);
}

void CloneBrushEngineControllerImpl::tipChanged()
{
    const QSize mask = ImageCloneBrushEngine::getMaskSize(m_options.shape(), m_options.size(), m_options.thickness(),
                                                          m_options.hardness(), m_options.rotation());
    m_options.setMaskSize(mask);
    m_tool->setInteractiveSize(cloneOutlineValue(std::max(mask.width(), mask.height())));
}

void CloneBrushEngineControllerImpl::setRoundShape()
{
    if (m_options.shape() == 0)
        return;
    m_tool->setInteractiveCircleShape(true);
    m_options.setShape(0);
    tipChanged();
}

void CloneBrushEngineControllerImpl::setSquareShape()
{
    if (m_options.shape() == 1)
        return;
    m_tool->setInteractiveCircleShape(false);
    m_options.setShape(1);
    tipChanged();
}

void CloneBrushEngineControllerImpl::setSize(qint32 size)
{
    if (m_options.size() == size)
        return;
    m_options.setSize(size);
    tipChanged();
}

void CloneBrushEngineControllerImpl::setHardness(qint32 hardness)
{
    if (m_options.hardness() == hardness)
        return;
    m_options.setHardness(hardness);
    const QSize mask = ImageCloneBrushEngine::getMaskSize(m_options.shape(), m_options.size(), m_options.thickness(),
                                                          m_options.hardness(), m_options.rotation());
    m_options.setMaskSize(mask);
    m_tool->setInteractiveHardness(cloneOutlineValue(hardness));
    m_tool->setInteractiveSize(cloneOutlineValue(std::max(mask.width(), mask.height())));
}

void CloneBrushEngineControllerImpl::setOpacity(qint32 opacity)
{
    if (m_options.opacity() != opacity)
        m_options.setOpacity(opacity);
}

void CloneBrushEngineControllerImpl::setDensity(qint32 density)
{
    if (m_options.density() != density)
        m_options.setDensity(density);
}

void CloneBrushEngineControllerImpl::setThickness(qint32 thickness)
{
    if (m_options.thickness() == thickness)
        return;
    m_tool->setInteractiveThickness(cloneOutlineValue(thickness));
    m_options.setThickness(thickness);
    tipChanged();
}

void CloneBrushEngineControllerImpl::setRotation(qint32 rotation)
{
    if (m_options.rotation() == rotation)
        return;
    m_tool->setInteractiveRotation(cloneOutlineValue(rotation));
    m_options.setRotation(rotation);
    tipChanged();
}

void CloneBrushEngineControllerImpl::setBlendMode(int blendMode)
{
    if (blendMode < 0 || blendMode >= int(sizeof(CloneBrushOptions::blendMap) / sizeof(int)))
        return;
    if (CloneBrushOptions::blendMap[blendMode] != m_options.blendMode())
        m_options.setBlendMode(blendMode);
}

void CloneBrushEngineControllerImpl::setStep(qint32 step)
{
    if (m_options.step() != step)
        m_options.setStep(step);
}

int CloneBrushEngineControllerImpl::blendListIndex(int blendMode)
{
    const int* begin = CloneBrushOptions::blendMap;
    const int* end = begin + sizeof(CloneBrushOptions::blendMap) / sizeof(int);
    const int* found = std::find(begin, end, blendMode);
    return found == end ? -1 : int(found - begin);
}

void CloneBrushEngineControllerImpl::invoke(FineTuneToolsAdjustmentController* controller,
                                            UndoPixelOptionsWrapper<CloneBrushOptions> const& record)
{
    const CloneBrushOptions old = m_options;
    m_options = record.options();
    CloneBrushOptions const& now = m_options;
    if (now.shape() != old.shape()) {
        m_tool->setInteractiveCircleShape(now.shape() == 0);
        emit shapeChanged(now.shape() == 1);
    }
    if (now.size() != old.size()) {
        // The record's size, not the mask's side: the panel shows the size.
        m_tool->setInteractiveSize(cloneOutlineValue(now.size()));
        emit sizeChanged(now.size());
    }
    if (now.hardness() != old.hardness()) {
        m_tool->setInteractiveHardness(cloneOutlineValue(now.hardness()));
        emit hardnessChanged(now.hardness());
    }
    if (now.opacity() != old.opacity())
        emit opacityChanged(now.opacity());
    if (now.density() != old.density())
        emit densityChanged(now.density());
    if (now.thickness() != old.thickness()) {
        m_tool->setInteractiveThickness(cloneOutlineValue(now.thickness()));
        emit thicknessChanged(now.thickness());
    }
    if (now.rotation() != old.rotation()) {
        m_tool->setInteractiveRotation(cloneOutlineValue(now.rotation()));
        emit rotationChanged(now.rotation());
    }
    if (now.blendMode() != old.blendMode())
        emit blendModeChanged(blendListIndex(now.blendMode()));
    if (now.step() != old.step())
        emit stepChanged(now.step());
    controller->appyCloneBrushAdjustment(CloneBrushStrokeWrapper(
        UndoPixelOptionsWrapper<CloneBrushOptions>(record.options(), record.pixels(), record.origin())));
}
