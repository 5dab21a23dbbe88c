#include "app/controllers/merge/PreviewStackImageController.h"

#include "app/base/HDRException.h"
#include "app/base/LoggedSlot.h"
#include "app/scene/sources/MergeEnhancementManager.h"
#include "app/scene/phases/PhaseHDRImageScenePivot.h"

PreviewStackImageController::~PreviewStackImageController() = default;

PreviewStackImageCallableWrapper::PreviewStackImageCallableWrapper(PreviewStackImageEngine* engine)
    : EngineCallableWrapper(engine)
{
}

PreviewStackImageCallableWrapper::~PreviewStackImageCallableWrapper() = default;

void PreviewStackImageCallableWrapper::setScenePivot(MergeEnhancementManager* const& manager)
{
    if (m_manager)
        m_manager->disconnect(this);
    EngineCallableWrapper::setScenePivot(manager);
    if (m_manager)
        // A refused stack (sources of another size) is logged, never thrown
        // through the signal's emitter.
        connect(m_manager, &PhasePivotsRepository::sceneSelectedChanged, this,
                loggedSlot("PreviewStackImageCallableWrapper::onSelectionChanged", [this] { onSelectionChanged(); }));
}

void PreviewStackImageCallableWrapper::enablePreview(QList<PreviewBrushData> const& brushes)
{
    if (!m_manager)
        throw LogicException(QStringLiteral("null pivot"));
    m_brushes = brushes;
    m_manager->setPreviewEnabled(true);
    onSelectionChanged();
}

void PreviewStackImageCallableWrapper::disablePreview()
{
    if (!m_manager)
        throw LogicException(QStringLiteral("null pivot"));
    m_brushes.clear();
    m_manager->setPreviewEnabled(false);
}

void PreviewStackImageCallableWrapper::onSelectionChanged()
{
    if (!m_manager)
        throw LogicException(QStringLiteral("no pivot"));
    if (!m_manager->isPreviewEnabled())
        return;
    const QList<PhaseHDRImageScenePivot*> pivots = m_manager->allPivots();
    QList<HDRPreviewImage> sources;
    QList<PreviewBrushData> brushes;
    for (int index : m_manager->selectedIndex()) {
        HDRPreviewImage source;
        source << pivots.at(index)->current();
        sources << source;
        if (!m_brushes.isEmpty())
            brushes << m_brushes.value(index);
    }
    m_engine->updatePreviewImage(m_manager->previewSourceImage(), sources, brushes, nullptr);
    m_manager->updateZoomImage();
}
