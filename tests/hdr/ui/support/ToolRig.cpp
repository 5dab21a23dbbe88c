#include "ToolRig.h"

#include "app/scene/history/FineTuneHDRImageScenePivot.h"
#include "app/scene/history/UndoRecords.h"

#include <QCoreApplication>
#include <QMouseEvent>

namespace uitest {

ToolRig::ToolRig(HDRImage const& initial, quint32 zoom, QSize viewSize)
    : rig(initial, true, false), crop(std::make_unique<CropToolEngineControllerImpl>(rig.pivot())),
      straighten(std::make_unique<StraightenToolEngineControllerImpl>(rig.pivot())),
      redEye(std::make_unique<RedEyeToolEngineControllerImpl>(rig.pivot())),
      clone(std::make_unique<CloneBrushEngineControllerImpl>(rig.pivot())),
      makeover(std::make_unique<MakeoverToolsEngineControllerImpl>(rig.pivot())),
      colorIdentity(std::make_unique<ColorIdentityToolControllerImpl>(rig.pivot())), m_redEye(redEye.get()),
      m_makeover(makeover.get()), m_straighten(straighten.get()), m_crop(crop.get()), m_clone(clone.get())
{
    for (Tool t : {Crop, Straighten, RedEye, Clone, Makeover})
        controllerOf(t)->setDoToolsController(rig.controller());
    viewer.resize(viewSize);
    viewer.show();
    viewer.setHDRImageScenePivot(rig.pivot());
    QCoreApplication::processEvents();
    viewer.zoomView(zoom);
    QCoreApplication::processEvents();

    FineTuneAsyncAdjustmentDoingController* controller = rig.controller();
    auto side = [controller](bool isUndo) -> FineTuneToolsAdjustmentController* {
        return isUndo ? static_cast<FineTuneToolsAdjustmentController*>(controller->getUndoController())
                      : static_cast<FineTuneToolsAdjustmentController*>(controller->getRedoController());
    };
    UndoRecords* records = rig.records();
    QObject* r = &m_replay;
    QObject::connect(records, &UndoRecords::cropRecordChanged, r,
                     [this, side](UndoPixelOptionsWrapper<CropOptions> const& o, bool isUndo) {
                         m_crop->invoke(side(isUndo), o, isUndo);
                     });
    QObject::connect(records, &UndoRecords::straightenRecordChanged, r,
                     [this, side](UndoPixelOptionsWrapper<StraightenOptions> const& o, bool isUndo) {
                         m_straighten->invoke(side(isUndo), o);
                     });
    QObject::connect(records, &UndoRecords::redEyeRecordChanged, r,
                     [this, side](UndoPixelOptionsWrapper<RedEyeOptions> const& o, bool isUndo) {
                         m_redEye->invoke(side(isUndo), o);
                     });
    QObject::connect(records, &UndoRecords::cloneBrushRecordChanged, r,
                     [this, side](UndoPixelOptionsWrapper<CloneBrushOptions> const& o, bool isUndo) {
                         m_clone->invoke(side(isUndo), o);
                     });
    QObject::connect(records, &UndoRecords::thinifyRecordChanged, r,
                     [this, side](UndoPixelOptionsWrapper<ThinifyOptions> const& o, bool isUndo) {
                         m_makeover->invoke(side(isUndo), o);
                     });
    QObject::connect(records, &UndoRecords::blemishRecordChanged, r,
                     [this, side](UndoPixelOptionsWrapper<BlemishFixerOptions> const& o, bool isUndo) {
                         m_makeover->invoke(side(isUndo), o);
                     });
    QObject::connect(records, &UndoRecords::toothbrushRecordChanged, r,
                     [this, side](UndoPixelOptionsWrapper<ToothbrushOptions> const& o, bool isUndo) {
                         m_makeover->invoke(side(isUndo), o);
                     });
    QObject::connect(records, &UndoRecords::eyeDropRecordChanged, r,
                     [this, side](UndoPixelOptionsWrapper<EyeDropOptions> const& o, bool isUndo) {
                         m_makeover->invoke(side(isUndo), o);
                     });
    QObject::connect(records, &UndoRecords::suntaBrushRecordChanged, r,
                     [this, side](UndoPixelOptionsWrapper<SuntanBrushOptions> const& o, bool isUndo) {
                         m_makeover->invoke(side(isUndo), o);
                     });
}

ToolRig::~ToolRig()
{
    rig.idle();
    colorIdentity.reset();
    makeover.reset();
    clone.reset();
    redEye.reset();
    straighten.reset();
    crop.reset();
}

RedEyeToolEngineControllerImpl* ToolRig::takeRedEye()
{
    return redEye.release();
}

MakeoverToolsEngineControllerImpl* ToolRig::takeMakeover()
{
    return makeover.release();
}

StraightenToolEngineControllerImpl* ToolRig::takeStraighten()
{
    return straighten.release();
}

CropToolEngineControllerImpl* ToolRig::takeCrop()
{
    return crop.release();
}

CloneBrushEngineControllerImpl* ToolRig::takeClone()
{
    return clone.release();
}

ToolEngineController* ToolRig::controllerOf(Tool tool) const
{
    switch (tool) {
    case Crop:
        return m_crop;
    case Straighten:
        return m_straighten;
    case RedEye:
        return m_redEye;
    case Clone:
        return m_clone;
    case Makeover:
        return m_makeover;
    case None:
        break;
    }
    return nullptr;
}

void ToolRig::choose(Tool tool)
{
    for (Tool t : {Crop, Straighten, RedEye, Clone, Makeover})
        if (t != tool)
            controllerOf(t)->disableTool();
    if (ToolEngineController* chosen = controllerOf(tool))
        chosen->enableTool();
    QCoreApplication::processEvents();
}

void ToolRig::mouse(QEvent::Type type, QPointF scenePoint, Qt::MouseButton button, Qt::MouseButtons buttons)
{
    QWidget* port = viewer.viewport();
    const QPoint p = viewer.mapFromScene(scenePoint);
    QMouseEvent event(type, p, port->mapToGlobal(p), button, buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(port, &event);
}

void ToolRig::undo()
{
    rig.records()->onUndoTriggered();
}

void ToolRig::redo()
{
    rig.records()->onRedoTriggered();
}

} // namespace uitest
