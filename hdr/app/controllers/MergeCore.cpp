#include "app/engines/MergeCore.h"

#include "app/engines/AlignEngineCallableWrapper.h"
#include "app/engines/AutoBrushEngineCallableWrapper.h"
#include "app/engines/ImageAlignEngine.h"
#include "app/engines/ImageAutoBrushEngine.h"
#include "app/scene/MergeEnhancementManager.h"
#include "app/engines/PreviewBrushEngineCallableWrapper.h"
#include "app/engines/PreviewImageBrushEngine.h"
#include "app/engines/PreviewImageMasksVisualizeEngine.h"
#include "app/engines/PreviewStackImageController.h"
#include "app/engines/PreviewStackImageEngine.h"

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
