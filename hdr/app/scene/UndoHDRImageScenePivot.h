// The fine-tune step's pivot family: one current image with an undo history.
// Only what the shell needs so far is here: the current image and the change
// signal; the history records join it with the fine-tune workflow.
#pragma once

#include "app/scene/HDRImageScenePivot.h"

class UndoCommand;

class UndoHDRImageScenePivot : public HDRImageScenePivot
{
    Q_OBJECT
public:
    explicit UndoHDRImageScenePivot(QObject* parent = nullptr);
    ~UndoHDRImageScenePivot() override;

    // Records `command` (owned from now on) and shows `image`.
    virtual void setImageUndoCommand(UndoCommand* command, HDRImage const& image) = 0;

signals:
    void sceneImageChanged();
};

class DefaultUndoHDRImageScenePivot : public UndoHDRImageScenePivot
{
public:
    DefaultUndoHDRImageScenePivot();
    ~DefaultUndoHDRImageScenePivot() override;

    HDRImage current() const override;
    HDRImage const& currentRef() const { return m_current; }
    void setImageUndoCommand(UndoCommand* command, HDRImage const& image) override;

private:
    HDRImage m_current;
};
