#include "app/scene/history/FineTuneHDRImageScenePivot.h"

#include "app/scene/view/HDRImageScene.h"

#include <QVariant>

FineTuneHDRImageScenePivot::FineTuneHDRImageScenePivot()
{
    connect(this, &UndoHDRImageScenePivot::sceneImageChanged, this, &FineTuneHDRImageScenePivot::onSceneImageChanged);
    m_scene = new HDRImageScene(this);
}

FineTuneHDRImageScenePivot::~FineTuneHDRImageScenePivot() = default;

HDRImageScene const* FineTuneHDRImageScenePivot::getHDRScene() const
{
    return m_scene;
}

QGraphicsScene* FineTuneHDRImageScenePivot::getGraphicsScene() const
{
    return m_scene;
}

HDRImageScene* FineTuneHDRImageScenePivot::getWritableHDRScene()
{
    return m_scene;
}

void FineTuneHDRImageScenePivot::onSceneImageChanged()
{
    const HDRImage image = current();
    emit imageInfoChanged(tr("Image: %1 x %2 x %3 - %4 bits/channel")
                              .arg(image.width())
                              .arg(image.height())
                              .arg(property("ColorFormat").toString())
                              .arg(image.isHDRImage() ? 16 : 8));
}
