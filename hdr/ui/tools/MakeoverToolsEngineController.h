// The five makeover brushes (blemish fixer, thinify, toothbrush, eye drop,
// suntan) on one pressed tool: each click applies the current brush with its
// own strength and size, which the controller keeps per brush. The blemish
// fixer shows two concentric rings, the suntan brush one ring twice its size
// across, the others the brush's cursor only.
#pragma once

#include "app/options/BlemishFixerOptions.h"
#include "app/options/CloneBrushOptions.h"
#include "app/options/ThinifyOptions.h"
#include "app/options/ToothbrushOptions.h"
#include "app/options/UndoPixelOptionsWrapper.h"
#include "ui/tools/ToolEngineController.h"

#include <QCursor>
#include <QMap>
#include <QPair>
#include <QPointF>

class InteractiveConcentricDualRing;
class InteractiveRing;
class RegionInteractivePressedTool;

class MakeoverToolsEngineController : public ToolEngineController
{
    Q_OBJECT
public:
    enum SupportTools { Blemish = 0, Thinify = 1, Tooth = 2, EyeDrop = 3, Suntan = 4 };
    Q_ENUM(SupportTools)

    virtual void invoke(FineTuneToolsAdjustmentController* controller,
                        UndoPixelOptionsWrapper<BlemishFixerOptions> const& record) = 0;
    virtual void invoke(FineTuneToolsAdjustmentController* controller,
                        UndoPixelOptionsWrapper<ThinifyOptions> const& record) = 0;
    virtual void invoke(FineTuneToolsAdjustmentController* controller,
                        UndoPixelOptionsWrapper<ToothbrushOptions> const& record) = 0;
    virtual void invoke(FineTuneToolsAdjustmentController* controller,
                        UndoPixelOptionsWrapper<EyeDropOptions> const& record) = 0;
    virtual void invoke(FineTuneToolsAdjustmentController* controller,
                        UndoPixelOptionsWrapper<SuntanBrushOptions> const& record) = 0;
    virtual void setCurrent(SupportTools tool) = 0;

    SupportTools current() const { return m_current; }
    // (strength, brush size) and (smallest, largest brush size) of the
    // current brush; (0, 0) for one without an entry.
    QPair<int, int> currentData() const;
    QPair<int, int> currentBrushSizeRange() const;
    QPair<int, int> data(SupportTools tool) const { return m_settings.value(tool); }

public slots:
    virtual void setBrushSize(qint32 brushSize) = 0;
    virtual void setStrength(qint32 strength) = 0;

signals:
    void currentChanged();

protected:
    QMap<SupportTools, QPair<int, int> > m_settings;
    QMap<SupportTools, QPair<int, int> > m_sizeRanges;
    SupportTools m_current = Blemish;
};

class MakeoverToolsEngineControllerImpl : public MakeoverToolsEngineController
{
    Q_OBJECT
public:
    explicit MakeoverToolsEngineControllerImpl(UndoHDRImageScenePivot* pivot);
    ~MakeoverToolsEngineControllerImpl() override;

    void enableTool() override;
    void disableTool() override;
    void invoke(FineTuneToolsAdjustmentController* controller,
                UndoPixelOptionsWrapper<BlemishFixerOptions> const& record) override;
    void invoke(FineTuneToolsAdjustmentController* controller,
                UndoPixelOptionsWrapper<ThinifyOptions> const& record) override;
    void invoke(FineTuneToolsAdjustmentController* controller,
                UndoPixelOptionsWrapper<ToothbrushOptions> const& record) override;
    void invoke(FineTuneToolsAdjustmentController* controller,
                UndoPixelOptionsWrapper<EyeDropOptions> const& record) override;
    void invoke(FineTuneToolsAdjustmentController* controller,
                UndoPixelOptionsWrapper<SuntanBrushOptions> const& record) override;
    void setCurrent(SupportTools tool) override;

    RegionInteractivePressedTool* tool() const { return m_tool; }
    InteractiveConcentricDualRing* blemishRing() const { return m_blemishRing; }
    InteractiveRing* suntanRing() const { return m_suntanRing; }
    QCursor cursorOf(SupportTools tool) const { return m_cursors.value(tool); }

public slots:
    void setBrushSize(qint32 brushSize) override;
    void setStrength(qint32 strength) override;

private slots:
    void onPressed(QPointF pointInTargetRect);

private:
    // The outline of the current brush, or none.
    void showCurrentShape();
    void storeStrength(SupportTools tool, int strength, bool signalIfChanged);

    UndoHDRImageScenePivot* m_pivot;
    RegionInteractivePressedTool* m_tool;
    InteractiveConcentricDualRing* m_blemishRing;
    InteractiveRing* m_suntanRing;
    QMap<SupportTools, QCursor> m_cursors;
};
