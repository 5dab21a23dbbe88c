#include "app/scene/UndoHDRImageScenePivot.h"

#include "app/scene/HDRImageScene.h"
#include "app/scene/UndoCommand.h"

UndoHDRImageScenePivot::UndoHDRImageScenePivot(QObject* parent) : HDRImageScenePivot(parent) {}

UndoHDRImageScenePivot::~UndoHDRImageScenePivot() = default;

DefaultUndoHDRImageScenePivot::DefaultUndoHDRImageScenePivot() = default;

DefaultUndoHDRImageScenePivot::~DefaultUndoHDRImageScenePivot() = default;

HDRImage DefaultUndoHDRImageScenePivot::current() const
{
    return m_current;
}

void DefaultUndoHDRImageScenePivot::setImageUndoCommand(UndoCommand* command, HDRImage const& image)
{
    // No history is kept yet: the record is not needed once the image shows.
    delete command;
    getWritableHDRScene()->setSceneImage(image);
    m_current = image;
    emit sceneImageChanged();
}
