#include "app/controllers/merge/MergeCore.h"

#include "app/controllers/merge/AlignEngineCallableWrapper.h"
#include "app/controllers/merge/AutoBrushEngineCallableWrapper.h"
#include "app/merge/ImageAlignEngine.h"
#include "app/merge/ImageAutoBrushEngine.h"
#include "app/scene/sources/MergeEnhancementManager.h"
#include "app/controllers/merge/PreviewBrushEngineCallableWrapper.h"
#include "app/merge/PreviewImageBrushEngine.h"
#include "app/merge/PreviewImageMasksVisualizeEngine.h"
#include "app/controllers/merge/PreviewStackImageController.h"
#include "app/merge/PreviewStackImageEngine.h"

MergeCore::MergeCore(QObject* parent)
    : QObject(parent),
      m_manager(nullptr),
      m_alignEngine(new ImageAlignEngine),
      m_autoBrushEngine(new ImageAutoBrushEngine),
      m_masksVisualizer(new PreviewImageMasksVisualizeEngine),
      m_stackEngine(new PreviewStackImageEngine),
      m_alignController(nullptr),
      m_autoBrushController(nullptr)
{
    m_manager = new MergeEnhancementManager(this);
    m_alignController = new AlignEngineCallableWrapper(m_alignEngine);
    m_alignController->setScenePivot(m_manager);
    m_autoBrushController = new AutoBrushEngineCallableWrapper(m_autoBrushEngine);
    PhasePivotsRepository* repository = m_manager;
    m_autoBrushController->setScenePivot(repository);
}

// The controllers go before the engines they drive, the repository last.
MergeCore::~MergeCore()
{
    delete m_alignController;
    delete m_autoBrushController;
    delete m_alignEngine;
    delete m_autoBrushEngine;
    delete m_stackEngine;
    delete m_masksVisualizer;
    delete m_manager;
}

PreviewStackImageController* MergeCore::acquirePreviewStackImageController() const
{
    auto* controller = new PreviewStackImageCallableWrapper(m_stackEngine);
    controller->setScenePivot(m_manager);
    return controller;
}

PreviewBrushEngineController* MergeCore::acquireBrushEngineController() const
{
    auto* controller = new PreviewBrushEngineCallableWrapper(new PreviewImageBrushEngine, m_masksVisualizer);
    controller->setScenePivot(m_manager);
    return controller;
}
