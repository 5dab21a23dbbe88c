// The fine-tune core with its picture in a real viewer and the six tool
// controllers over its pivot, linked to its adjustment controller as the
// control panel links them. Undo and redo of tool records go through the
// controllers' `invoke` with the undo or redo side; the other records through
// the record replay. Mouse and hover events go to the viewer's viewport.
#pragma once

#include "FineTuneRig.h"

#include "app/scene/view/HDRImageViewerBase.h"
#include "ui/tools/CloneBrushEngineController.h"
#include "ui/tools/ColorIdentityToolController.h"
#include "ui/tools/CropToolEngineController.h"
#include "ui/tools/MakeoverToolsEngineController.h"
#include "ui/tools/RedEyeToolEngineController.h"
#include "ui/tools/StraightenToolEngineController.h"

#include <QObject>
#include <QPointF>

#include <memory>

namespace uitest {

class ToolRig
{
public:
    enum Tool { None, Crop, Straighten, RedEye, Clone, Makeover };

    ToolRig(HDRImage const& initial, quint32 zoom = 100, QSize viewSize = QSize(640, 480));
    ~ToolRig();

    FineTuneRig rig;
    HDRImageViewer viewer;
    std::unique_ptr<CropToolEngineControllerImpl> crop;
    std::unique_ptr<StraightenToolEngineControllerImpl> straighten;
    std::unique_ptr<RedEyeToolEngineControllerImpl> redEye;
    std::unique_ptr<CloneBrushEngineControllerImpl> clone;
    std::unique_ptr<MakeoverToolsEngineControllerImpl> makeover;
    std::unique_ptr<ColorIdentityToolControllerImpl> colorIdentity;

    // As the control panel does when a tool button is chosen: the other
    // tools off, the chosen one on.
    void choose(Tool tool);
    ToolEngineController* controllerOf(Tool tool) const;

    void mouse(QEvent::Type type, QPointF scenePoint, Qt::MouseButton button, Qt::MouseButtons buttons);
    void hover(QPointF p) { mouse(QEvent::MouseMove, p, Qt::NoButton, Qt::NoButton); }
    void press(QPointF p, Qt::MouseButton b = Qt::LeftButton) { mouse(QEvent::MouseButtonPress, p, b, b); }
    void drag(QPointF p) { mouse(QEvent::MouseMove, p, Qt::NoButton, Qt::LeftButton); }
    void release(QPointF p, Qt::MouseButton b = Qt::LeftButton)
    {
        mouse(QEvent::MouseButtonRelease, p, b, Qt::NoButton);
    }
    void click(QPointF p, Qt::MouseButton b = Qt::LeftButton)
    {
        press(p, b);
        release(p, b);
    }

    // Hands the controller to a panel, which then owns it; the replay still
    // reaches it. The panel must go before the rig.
    RedEyeToolEngineControllerImpl* takeRedEye();
    MakeoverToolsEngineControllerImpl* takeMakeover();
    StraightenToolEngineControllerImpl* takeStraighten();
    CropToolEngineControllerImpl* takeCrop();
    CloneBrushEngineControllerImpl* takeClone();

    void undo();
    void redo();
    // Runs events until the queue is idle.
    bool idle() { return rig.idle(); }

private:
    QObject m_replay;
    RedEyeToolEngineControllerImpl* m_redEye;
    MakeoverToolsEngineControllerImpl* m_makeover;
    StraightenToolEngineControllerImpl* m_straighten;
    CropToolEngineControllerImpl* m_crop;
    CloneBrushEngineControllerImpl* m_clone;
};

} // namespace uitest
