#include "ui/steps/FineTuneCore.h"

#include "app/adjust/ImageAdjustBrightContrastEngine.h"
#include "app/adjust/ImageAdjustFillLightClarityEngine.h"
#include "app/adjust/ImageBlemishFixerEngine.h"
#include "app/adjust/ImageCloneBrushEngine.h"
#include "app/adjust/ImageCropEngine.h"
#include "app/adjust/ImageHighPassEngine.h"
#include "app/adjust/ImageLocalToneMappingEngine.h"
#include "app/adjust/ImageNoiseRemovalEngine.h"
#include "app/adjust/ImageRedEyeEngine.h"
#include "app/adjust/ImageSmartAdjustEngine.h"
#include "app/adjust/ImageStraightenEngine.h"
#include "app/adjust/ImageThinifyEngine.h"
#include "app/adjust/ImageToothBrushEngine.h"
#include "app/adjust/ImageWhiteBalanceEngine.h"
#include "app/controllers/finetune/ColorSpaceAreaChartEngine.h"
#include "app/images/StoreLoadPolicy.h"
#include "app/scene/history/FineTuneHDRImageScenePivot.h"
#include "app/scene/view/PixelReaders.h"
#include "app/scene/history/UndoRecords.h"
#include "app/tasks/PreprocessingTaskQueue.h"
#include "ui/bars/FineTuneProgressReporter.h"
#include "ui/bars/FineTuneQueueableTaskNotifiee.h"

FineTuneCoreEngines::FineTuneCoreEngines()
{
    m_engines.smartAdjust = new ImageSmartAdjustEngine;
    m_engines.noiseRemoval = new ImageNoiseRemovalEngine;
    m_engines.brightContrast = new ImageAdjustBrightContrastEngine;
    m_engines.fillLightClarity = new ImageAdjustFillLightClarityEngine;
    m_engines.whiteBalance = new ImageWhiteBalanceEngine;
    m_engines.highPass = new ImageHighPassEngine;
    m_engines.localToneMapping = new ImageLocalToneMappingEngine;
    m_engines.straighten = new ImageStraightenEngine;
    m_engines.crop = new ImageCropEngine;
}

FineTuneCoreEngines::~FineTuneCoreEngines()
{
    delete m_engines.smartAdjust;
    delete m_engines.noiseRemoval;
    delete m_engines.brightContrast;
    delete m_engines.fillLightClarity;
    delete m_engines.whiteBalance;
    delete m_engines.highPass;
    delete m_engines.localToneMapping;
    delete m_engines.straighten;
    delete m_engines.crop;
}

FineTuneToolsEngines::FineTuneToolsEngines()
{
    m_engines.blemishFixer = new ImageBlemishFixerEngine;
    m_engines.thinify = new ImageThinifyEngine;
    m_engines.toothBrush = new ImageToothBrushEngine;
    m_engines.redEye = new ImageRedEyeEngine;
    m_engines.cloneBrush = new ImageCloneBrushEngine;
}

FineTuneToolsEngines::~FineTuneToolsEngines()
{
    delete m_engines.blemishFixer;
    delete m_engines.thinify;
    delete m_engines.toothBrush;
    delete m_engines.redEye;
    delete m_engines.cloneBrush;
}

FineTuneCore::FineTuneCore(StatusBar* statusBar, QObject* chartView)
    : m_pivot(QSharedPointer<FineTuneHDRImageScenePivot>::create()),
      m_chartEngine(new ColorSpaceAreaChartEngine),
      m_chartWrapper(new AreaChartEngineCallableWrapper(m_chartEngine))
{
    m_chartWrapper->setScenePivot(m_pivot.data());
    m_chartWrapper->setNotifiee(chartView);
    const auto reporter = QSharedPointer<FineTuneProgressReporter>::create(statusBar);
    m_notifiee = QSharedPointer<FineTuneQueueableTaskNotifiee>::create(reporter, m_pivot);
    m_queue = QSharedPointer<PreprocessingTaskQueue>::create(m_notifiee);
    m_notifiee->setPreprocessingTaskQueue(m_queue.data());
    m_controller = new FineTuneAsyncAdjustmentDoingController(m_queue.data(), m_pivot.data(),
                                                              m_adjustmentEngines.engines(), m_toolsEngines.engines());
    m_undoRecords = new UndoRecords(m_queue.data(), m_pivot.data());
    StoreLoadPolicy::getInstance();
}

FineTuneCore::~FineTuneCore()
{
    // The step stops the worker at quit; stopping it again costs nothing and
    // keeps a task from running on engines deleted below.
    m_queue->waitTillFinish();
    delete m_controller;
    delete m_chartWrapper;
    // A chart still computing on the pool uses the engine and the pixels.
    m_pivot->pixelReaders().waitForReaders();
    delete m_chartEngine;
    delete m_undoRecords;
    // The members go in reverse: the tool engines, the adjustment engines,
    // then the queue, the notifiee and the pivot.
}
