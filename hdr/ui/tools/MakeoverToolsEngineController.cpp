#include "ui/tools/MakeoverToolsEngineController.h"

#include "app/base/HDRAppResources.h"
#include "app/controllers/finetune/FineTuneAdjustmentController.h"
#include "app/scene/history/UndoHDRImageScenePivot.h"
#include "app/tools/RegionInteractive.h"
#include "app/tools/RegionInteractivePressedTool.h"
#include "ui/tools/ToolRingWidths.h"

#include <QPixmap>

#include <climits>
#include <cmath>

QPair<int, int> MakeoverToolsEngineController::currentData() const
{
    return m_settings.value(m_current, qMakePair(0, 0));
}

QPair<int, int> MakeoverToolsEngineController::currentBrushSizeRange() const
{
    return m_sizeRanges.value(m_current, qMakePair(0, 0));
}

namespace {

struct MakeoverBrushRow
{
    MakeoverToolsEngineController::SupportTools tool;
    int smallest;
    int largest;
    int strength;
    int brushSize;
    const char* cursor;
};

const MakeoverBrushRow kMakeoverBrushes[] = {
    {MakeoverToolsEngineController::Blemish, 2, 500, 100, 20, ":/resources/images/BlemishFixerCur.png"},
    {MakeoverToolsEngineController::Thinify, 0, 0, 10, 0, ":/resources/images/ThinifyCur.png"},
    {MakeoverToolsEngineController::Tooth, 0, 0, 50, 0, ":/resources/images/ToothbrushCur.png"},
    {MakeoverToolsEngineController::EyeDrop, 0, 0, 50, 0, ":/resources/images/EyeDropCursor.png"},
    {MakeoverToolsEngineController::Suntan, 1, 999, 0, 0, ":/resources/images/SuntanBrush.png"},
};

} // namespace

MakeoverToolsEngineControllerImpl::MakeoverToolsEngineControllerImpl(UndoHDRImageScenePivot* pivot)
    : m_pivot(pivot), m_tool(new RegionInteractivePressedTool), m_blemishRing(new InteractiveConcentricDualRing),
      m_suntanRing(new InteractiveRing)
{
    initHDRAppResources();
    const SuntanBrushOptions suntan;
    for (MakeoverBrushRow const& row : kMakeoverBrushes) {
        m_sizeRanges.insert(row.tool, qMakePair(row.smallest, row.largest));
        // The suntan brush starts from an empty record's values.
        m_settings.insert(row.tool, row.tool == Suntan ? qMakePair(suntan.strength(), suntan.brushSize())
                                                       : qMakePair(row.strength, row.brushSize));
        const QPixmap pixmap{QString::fromLatin1(row.cursor)};
        m_cursors.insert(row.tool, QCursor(pixmap, pixmap.width() / 2, pixmap.height() / 2));
    }
    m_current = Blemish;
    m_tool->setToolCursor(m_cursors.value(Blemish));
    connect(m_tool, &PressedTool::pressed, this, &MakeoverToolsEngineControllerImpl::onPressed);
}

MakeoverToolsEngineControllerImpl::~MakeoverToolsEngineControllerImpl()
{
    detachIfAttached(m_pivot, m_tool);
    delete m_tool;
    delete m_blemishRing;
    delete m_suntanRing;
}

void MakeoverToolsEngineControllerImpl::showCurrentShape()
{
    if (m_current == Suntan)
        m_tool->setInternal(m_suntanRing);
    else if (m_current == Blemish)
        m_tool->setInternal(m_blemishRing);
    else
        m_tool->setInternal(nullptr);
}

void MakeoverToolsEngineControllerImpl::enableTool()
{
    if (isAttached(m_pivot, m_tool))
        return;
    showCurrentShape();
    m_pivot->attachTool(m_tool);
}

void MakeoverToolsEngineControllerImpl::disableTool()
{
    detachIfAttached(m_pivot, m_tool);
}

void MakeoverToolsEngineControllerImpl::setCurrent(SupportTools tool)
{
    if (tool == m_current)
        return;
    m_current = tool;
    showCurrentShape();
    m_tool->setToolCursor(m_cursors.value(tool));
}

void MakeoverToolsEngineControllerImpl::setBrushSize(qint32 brushSize)
{
    m_settings[m_current].second = brushSize;
    if (m_current == Suntan) {
        m_suntanRing->setInteractiveWidth(ToolRingWidths::scaled(brushSize, 2));
        m_tool->setInternal(m_suntanRing);
    } else if (m_current == Blemish) {
        m_blemishRing->setInteractiveWidth(ToolRingWidths::scaled(brushSize, 1));
    }
}

void MakeoverToolsEngineControllerImpl::setStrength(qint32 strength)
{
    m_settings[m_current].first = strength;
}

void MakeoverToolsEngineControllerImpl::onPressed(QPointF p)
{
    const QPair<int, int> settings = currentData();
    const int strength = settings.first;
    const int brushSize = settings.second;
    const QPoint rounded = PressedTool::roundedPoint(p);
    switch (m_current) {
    case Blemish:
        link()->asyncQueueBlemishAdjustment(
            UndoPixelOptionsWrapper<BlemishFixerOptions>(BlemishFixerOptions(strength, brushSize, rounded)));
        break;
    case Thinify: {
        // The effect's centre line in percent of the picture's width.
        const double width = m_tool->boundingRect().width();
        const double position = width > 0 ? p.x() / width * 100 : 0.0;
        link()->asyncQueueThinifyAdjustment(
            UndoPixelOptionsWrapper<ThinifyOptions>(ThinifyOptions(strength / 100.0, position)));
        break;
    }
    case Tooth:
        link()->asyncQueueToothAdjustment(
            UndoPixelOptionsWrapper<ToothbrushOptions>(ToothbrushOptions(strength, int(p.x()), int(p.y()))));
        break;
    case EyeDrop:
        link()->asyncQueueEyeDropAdjustment(
            UndoPixelOptionsWrapper<EyeDropOptions>(EyeDropOptions(strength, int(p.x()), int(p.y()))));
        break;
    case Suntan:
        link()->appySuntanBrushAdjustment(UndoPixelOptionsWrapper<SuntanBrushOptions>(
            SuntanBrushOptions(strength, brushSize).setPoint(rounded)));
        break;
    }
}

void MakeoverToolsEngineControllerImpl::invoke(FineTuneToolsAdjustmentController* controller,
                                               UndoPixelOptionsWrapper<BlemishFixerOptions> const& record)
{
    QPair<int, int>& row = m_settings[Blemish];
    const int oldSize = row.second;
    row.first = record.options().strength();
    row.second = record.options().patchRadius();
    if (m_current == Blemish) {
        if (row.second != oldSize)
            m_blemishRing->setInteractiveWidth(ToolRingWidths::scaled(row.second, 1));
        emit currentChanged();
    }
    controller->asyncQueueBlemishAdjustment(record);
}

void MakeoverToolsEngineControllerImpl::storeStrength(SupportTools tool, int strength, bool signalIfChanged)
{
    QPair<int, int>& row = m_settings[tool];
    const bool changed = row.first != strength;
    row.first = strength;
    if (signalIfChanged && changed && m_current == tool)
        emit currentChanged();
}

void MakeoverToolsEngineControllerImpl::invoke(FineTuneToolsAdjustmentController* controller,
                                               UndoPixelOptionsWrapper<ThinifyOptions> const& record)
{
    // Rounded: truncating would turn a stored 0.29 back into 28.
    const double percent = record.options().strength() * 100;
    const int strength = std::isfinite(percent) ? qRound(qBound(double(INT_MIN), percent, double(INT_MAX))) : 0;
    storeStrength(Thinify, strength, true);
    controller->asyncQueueThinifyAdjustment(record);
}

void MakeoverToolsEngineControllerImpl::invoke(FineTuneToolsAdjustmentController* controller,
                                               UndoPixelOptionsWrapper<ToothbrushOptions> const& record)
{
    storeStrength(Tooth, record.options().strength(), true);
    controller->asyncQueueToothAdjustment(record);
}

void MakeoverToolsEngineControllerImpl::invoke(FineTuneToolsAdjustmentController* controller,
                                               UndoPixelOptionsWrapper<EyeDropOptions> const& record)
{
    storeStrength(EyeDrop, record.options().strength(), true);
    controller->asyncQueueEyeDropAdjustment(record);
}

void MakeoverToolsEngineControllerImpl::invoke(FineTuneToolsAdjustmentController* controller,
                                               UndoPixelOptionsWrapper<SuntanBrushOptions> const& record)
{
    QPair<int, int>& row = m_settings[Suntan];
    const int oldSize = row.second;
    row.first = record.options().strength();
    row.second = record.options().brushSize();
    if (m_current == Suntan) {
        if (row.second != oldSize)
            m_suntanRing->setInteractiveWidth(ToolRingWidths::scaled(row.second, 2));
        emit currentChanged();
    }
    controller->appySuntanBrushAdjustment(record);
}
