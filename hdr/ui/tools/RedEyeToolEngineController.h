// The red-eye tool: a click on the picture removes the red of the eye round
// the clicked pixel, within the eye radius the panel sets; a ring twice the
// radius across follows the pointer.
#pragma once

#include "app/options/RedEyeOptions.h"
#include "app/options/UndoPixelOptionsWrapper.h"
#include "ui/tools/ToolEngineController.h"

#include <QPointF>

class InteractiveRing;
class RegionInteractivePressedTool;

class RedEyeToolEngineController : public ToolEngineController
{
    Q_OBJECT
public:
    virtual void invoke(FineTuneToolsAdjustmentController* controller,
                        UndoPixelOptionsWrapper<RedEyeOptions> const& record) = 0;

public slots:
    virtual void setRedEyeSize(qint32 redEyeSize) = 0;

signals:
    void redEyeSizeChanged(qint32 redEyeSize);
};

class RedEyeToolEngineControllerImpl : public RedEyeToolEngineController
{
    Q_OBJECT
public:
    explicit RedEyeToolEngineControllerImpl(UndoHDRImageScenePivot* pivot);
    ~RedEyeToolEngineControllerImpl() override;

    void enableTool() override;
    void disableTool() override;
    void invoke(FineTuneToolsAdjustmentController* controller,
                UndoPixelOptionsWrapper<RedEyeOptions> const& record) override;

    double redEyeSize() const { return m_redEyeSize; }
    RegionInteractivePressedTool* tool() const { return m_tool; }
    InteractiveRing* ring() const { return m_ring; }

public slots:
    void setRedEyeSize(qint32 redEyeSize) override;

private slots:
    void onPressed(QPointF pointInTargetRect);

private:
    UndoHDRImageScenePivot* m_pivot;
    InteractiveRing* m_ring;
    RegionInteractivePressedTool* m_tool;
    double m_redEyeSize = 1.0;
};
