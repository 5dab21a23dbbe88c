#include "ui/steps/FineTuneStep.h"

#include "app/CacheManager.h"
#include "app/controllers/finetune/ColorSpaceAreaChartEngine.h"
#include "app/controllers/finetune/FineTuneAdjustmentController.h"
#include "app/scene/history/FineTuneHDRImageScenePivot.h"
#include "app/scene/view/HDRImageViewerBase.h"
#include "app/scene/history/UndoRecords.h"
#include "app/tasks/PreprocessingTaskQueue.h"
#include "ui/bars/FineTuneQueueableTaskNotifiee.h"
#include "ui/panels/FineTuneControlPanel.h"
#include "ui/steps/FineTuneCore.h"
#include "ui/tools/CloneBrushEngineController.h"
#include "ui/tools/ColorIdentityToolController.h"
#include "ui/tools/CropToolEngineController.h"
#include "ui/tools/MakeoverToolsEngineController.h"
#include "ui/tools/RedEyeToolEngineController.h"
#include "ui/tools/StraightenToolEngineController.h"
#include "ui/widgets/views/AreaChartView.h"
#include "ui/widgets/controls/StatusBar.h"

#include <QEvent>
#include <QMainWindow>

FineTuneNavigateItem::FineTuneNavigateItem()
    : m_core(new FineTuneCore(m_window.statusBar(), m_window.controlPanel()->areaChartView()))
{
    FineTuneControlPanel* panel = m_window.controlPanel();
    FineTuneHDRImageScenePivot* pivot = m_core->pivot().data();
    m_window.viewer()->setHDRImageScenePivot(pivot);
    // Before the tools: the panel refuses them without it.
    panel->setFineTuneQueueableAdjustmentController(m_core->controller());
    panel->setCropToolEngineController(new CropToolEngineControllerImpl(pivot));
    panel->setStraightenToolEngineController(new StraightenToolEngineControllerImpl(pivot));
    panel->setRedEyeToolEngineController(new RedEyeToolEngineControllerImpl(pivot));
    panel->setMakeoverToolsEngineController(new MakeoverToolsEngineControllerImpl(pivot));
    panel->setCloneBrushEngineController(new CloneBrushEngineControllerImpl(pivot));
    panel->setColorIdentityToolController(new ColorIdentityToolControllerImpl(pivot));

    UndoRecords* records = m_core->undoRecords();
    m_window.connectUndoActions(records);
    m_window.connectEnablePolicy(records);

    connect(m_core->notifiee().data(), &FineTuneQueueableTaskNotifiee::reverted, records,
            &UndoRecords::onRevertTriggered);
    connect(records, &UndoRecords::smartAdjustRecordChanged, panel, &FineTuneControlPanel::onSmartAdjustRecordChanged);
    connect(records, &UndoRecords::noiseRemovalRecordChanged, panel,
            &FineTuneControlPanel::onNoiseRemovalRecordChanged);
    connect(records, &UndoRecords::highPassRecordChanged, panel, &FineTuneControlPanel::onHighPassRecordChanged);
    connect(records, &UndoRecords::localToneMappingRecordChanged, panel,
            &FineTuneControlPanel::onLocalToneMappingRecordChanged);
    connect(records, &UndoRecords::fillLightClarityRecordChanged, panel,
            &FineTuneControlPanel::onFillLightClarityRecordChanged);
    connect(records, &UndoRecords::whiteBalanceRecordChanged, panel,
            &FineTuneControlPanel::onWhiteBalanceRecordChanged);
    connect(records, &UndoRecords::brightContrastRecordChanged, panel,
            &FineTuneControlPanel::onBrightContrastRecordChanged);
    connect(records, &UndoRecords::initUndo, panel, &FineTuneControlPanel::resetData);
    connect(records, &UndoRecords::thinifyRecordChanged, panel, &FineTuneControlPanel::onThinifyRecordChanged);
    connect(records, &UndoRecords::blemishRecordChanged, panel, &FineTuneControlPanel::onBlemishRecordChanged);
    connect(records, &UndoRecords::toothbrushRecordChanged, panel, &FineTuneControlPanel::onToothbrushRecordChanged);
    connect(records, &UndoRecords::eyeDropRecordChanged, panel, &FineTuneControlPanel::onEyeDropRecordChanged);
    connect(records, &UndoRecords::suntaBrushRecordChanged, panel, &FineTuneControlPanel::onSuntanBrushRecordChanged);
    connect(records, &UndoRecords::cropRecordChanged, panel, &FineTuneControlPanel::onCropRecordChanged);
    connect(records, &UndoRecords::straightenRecordChanged, panel, &FineTuneControlPanel::onStraightenRecordChanged);
    connect(records, &UndoRecords::rotateRecordChanged, panel, &FineTuneControlPanel::onRotateRecordChanged);
    connect(records, &UndoRecords::redEyeRecordChanged, panel, &FineTuneControlPanel::onRedEyeRecordChanged);
    connect(records, &UndoRecords::cloneBrushRecordChanged, panel, &FineTuneControlPanel::onCloneBrushRecordChanged);
    connect(pivot, &FineTuneHDRImageScenePivot::imageInfoChanged, m_window.statusBar(), &StatusBar::updateImageInfo);
    connect(records, &UndoRecords::smartAdjustOptionsReverted, panel, &FineTuneControlPanel::setSmartAdjustOptions);
    connect(records, &UndoRecords::noiseRemovalOptionsReverted, panel, &FineTuneControlPanel::setNoiseRemovalOptions);
    connect(records, &UndoRecords::highPassOptionsReverted, panel, &FineTuneControlPanel::setHighPassOptions);
    connect(records, &UndoRecords::localToneMappingOptionsReverted, panel,
            &FineTuneControlPanel::setLocalToneMappingOptions);
    connect(records, &UndoRecords::fillLightClarityOptionsReverted, panel,
            &FineTuneControlPanel::setFillLightClarityOptions);
    connect(records, &UndoRecords::whiteBalanceOptionsReverted, panel, &FineTuneControlPanel::setWhiteBalanceOptions);
    connect(records, &UndoRecords::brightContrastOptionsReverted, panel,
            &FineTuneControlPanel::setBrightContrastOptions);
}

FineTuneNavigateItem::~FineTuneNavigateItem()
{
    // The panel's tool controllers reach into the core's pivot: the window's
    // widgets go first.
    delete m_window.mainWindow();
    delete m_core;
}

HDRImageScenePivot* FineTuneNavigateItem::pivot() const
{
    return m_core->pivot().data();
}

FineTuneHDRImageScenePivot* FineTuneNavigateItem::finePivot() const
{
    return m_core->pivot().data();
}

QWidget* FineTuneNavigateItem::itemWidget() const
{
    return m_window.mainWindow();
}

void FineTuneNavigateItem::afterForwardNavigateIn()
{
    m_core->queue()->start();
    m_window.controlPanel()->areaChartView()->clear();
    m_core->chartWrapper()->asyncUpdateChartView();
    m_window.controlPanel()->reset();
}

void FineTuneNavigateItem::beforeBackwardNavigateOut()
{
    m_core->pivot()->clear();
    m_core->queue()->waitTillFinish();
    CacheManager::getInstance().clear();
}

bool FineTuneNavigateItem::event(QEvent* e)
{
    if (e->type() == QEvent::Quit) {
        m_core->queue()->waitTillFinish();
        e->accept();
        return true;
    }
    return NavigateItem::event(e);
}
