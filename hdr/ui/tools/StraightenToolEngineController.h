// The straighten line's controller: relays the line's angle and place to the
// straighten panel, passes the panel's settings to the line, and turns the
// panel's Apply into one record, after which the line goes back to its
// default place.
#pragma once

#include "app/options/StraightenOptions.h"
#include "app/options/UndoPixelOptionsWrapper.h"
#include "ui/tools/ToolEngineController.h"

#include <QPointF>

class StraightenTool;

class StraightenToolEngineController : public ToolEngineController
{
    Q_OBJECT
public:
    virtual void invoke(FineTuneToolsAdjustmentController* controller,
                        UndoPixelOptionsWrapper<StraightenOptions> const& record) = 0;

public slots:
    virtual void setAngle(qreal angle) = 0;
    virtual void setLine(QPointF center, qreal len) = 0;
    virtual void apply(StraightenOptions::RotateMode mode, bool enabled) = 0;
    virtual void resetTool() = 0;

signals:
    void angleChanged(qreal angle);
    void lineChanged(QPointF center, qreal len);
};

class StraightenToolEngineControllerImpl : public StraightenToolEngineController
{
    Q_OBJECT
public:
    explicit StraightenToolEngineControllerImpl(UndoHDRImageScenePivot* pivot);
    ~StraightenToolEngineControllerImpl() override;

    void enableTool() override;
    void disableTool() override;
    void invoke(FineTuneToolsAdjustmentController* controller,
                UndoPixelOptionsWrapper<StraightenOptions> const& record) override;

    StraightenTool* tool() const { return m_tool; }

public slots:
    void setAngle(qreal angle) override;
    void setLine(QPointF center, qreal len) override;
    void apply(StraightenOptions::RotateMode mode, bool enabled) override;
    void resetTool() override;

private:
    UndoHDRImageScenePivot* m_pivot;
    StraightenTool* m_tool;
};
