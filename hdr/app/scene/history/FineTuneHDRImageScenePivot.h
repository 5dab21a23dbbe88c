// The fine-tune step's pivot: an undo pivot with its own scene and the image
// information line ("Image: W x H x RGB - 16 bits/channel").
#pragma once

#include "app/scene/view/PixelReaders.h"
#include "app/scene/history/UndoHDRImageScenePivot.h"

class FineTuneHDRImageScenePivot : public DefaultUndoHDRImageScenePivot
{
    Q_OBJECT
public:
    FineTuneHDRImageScenePivot();
    ~FineTuneHDRImageScenePivot() override;

    HDRImageScene const* getHDRScene() const override;
    QGraphicsScene* getGraphicsScene() const override;
    HDRImageScene* getWritableHDRScene() override;

    // The readers of the current pixels off the GUI thread; changes in place
    // wait for them first.
    PixelReaders& pixelReaders() { return m_readers; }

signals:
    void imageInfoChanged(QString const& info);

public slots:
    void onSceneImageChanged();

private:
    HDRImageScene* m_scene;
    PixelReaders m_readers;
};
