// The fine-tune step's pivot: an undo pivot with its own scene and the image
// information line ("Image: W x H x RGB - 16 bits/channel").
#pragma once

#include "app/scene/UndoHDRImageScenePivot.h"

class FineTuneHDRImageScenePivot : public DefaultUndoHDRImageScenePivot
{
    Q_OBJECT
public:
    FineTuneHDRImageScenePivot();
    ~FineTuneHDRImageScenePivot() override;

    HDRImageScene const* getHDRScene() const override;
    QGraphicsScene* getGraphicsScene() const override;
    HDRImageScene* getWritableHDRScene() override;

signals:
    void imageInfoChanged(QString const& info);

public slots:
    void onSceneImageChanged();

private:
    HDRImageScene* m_scene;
};
