// The common base of the retouch and geometry tool controllers. A controller
// owns its on-image tool, puts it on the fine-tune picture while its tool is
// chosen, keeps the tool's settings, turns each finished gesture into one
// record for the workflow link, and on undo and redo brings tool and panel
// in line with a record before passing it to the undo or redo side
// (`invoke`). Setters never signal and do nothing for an unchanged value, so
// a panel control that echoes a signal back finds it equal. GUI thread only.
#pragma once

#include <QObject>

class FineTuneToolsAdjustmentController;
class HDRTool;
class UndoHDRImageScenePivot;

class ToolEngineController : public QObject
{
    Q_OBJECT
public:
    ToolEngineController();
    ~ToolEngineController() override;

    // Not owned; every gesture goes to it.
    void setDoToolsController(FineTuneToolsAdjustmentController* link);
    FineTuneToolsAdjustmentController* doToolsController() const { return m_link; }

    virtual void enableTool() = 0;
    virtual void disableTool() = 0;

protected:
    // LogicException "no tools controller" before the control panel linked
    // the controller: a gesture must never vanish unnoticed.
    FineTuneToolsAdjustmentController* link() const;
    // Whether `tool` is on the pivot's picture now.
    static bool isAttached(UndoHDRImageScenePivot* pivot, HDRTool* tool);
    // Takes `tool` off the picture when it is on it.
    static void detachIfAttached(UndoHDRImageScenePivot* pivot, HDRTool* tool);

private:
    FineTuneToolsAdjustmentController* m_link = nullptr;
};
