// What batch mode merges with: the five engines, the photo preview the
// presets are rendered on, and the controllers and notifiees the batch
// window is given. Lives as long as the window; GUI thread.
#pragma once

#include "app/adjust/ImageOptimizeEngine.h"
#include "app/adjust/ImageVibrancyEngine.h"
#include "app/adjust/ImageWhiteBalanceEngine.h"
#include "app/merge/ImageAlignEngine.h"
#include "app/merge/ImageComposeEngine.h"

#include <QObject>
#include <QSharedPointer>
#include <QWeakPointer>

#include <functional>

class AdjustmentsEngineController;
class BatchGroupEngineController;
class BatchImageLoadNotifiee;
class BatchImageLoaderController;
class BatchImageLoaderControllerImpl;
class BatchProcessController;
class BatchProcessControllerImpl;
class BatchProcessNotifiee;
class BatchProcessResultDialog;
class DefaultAdjustmentsEngineController;
class DefaultPhaseHDRImageScenePivot;
class GroupEngine;
class QWidget;

class BatchProcessCore
{
public:
    BatchProcessCore(GroupEngine* engine, QWeakPointer<QObject> const& progressReceiver, QObject* thumbnailReceiver,
                     QWidget* resultParent);
    // Waits for the pool first: a run and the preset renders use the engines.
    ~BatchProcessCore();
    BatchProcessCore(BatchProcessCore const&) = delete;
    BatchProcessCore& operator=(BatchProcessCore const&) = delete;

    BatchProcessController* batchProcessController() const;
    BatchGroupEngineController* batchGroupEngineController() const;
    BatchImageLoaderController* loadController() const;
    AdjustmentsEngineController* adjustmentsEngineController() const;
    BatchProcessNotifiee* processNotifiee() const { return m_notifiee.data(); }
    BatchImageLoadNotifiee* loadNotifiee() const { return m_loadNotifiee.data(); }
    DefaultPhaseHDRImageScenePivot* presetPreviewPivot() const { return m_presetPreviewPivot; }

    // Runs the result dialog modally (a QDialog::DialogCode); tests answer.
    using DialogRunner = std::function<int(BatchProcessResultDialog*)>;
    static DialogRunner& resultDialogRunner();

private:
    QSharedPointer<BatchProcessNotifiee> m_notifiee;
    QSharedPointer<BatchImageLoadNotifiee> m_loadNotifiee;
    ImageAlignEngine m_alignEngine;
    ImageComposeEngine m_composeEngine;
    ImageOptimizeEngine m_optimizeEngine;
    ImageWhiteBalanceEngine m_whiteBalanceEngine;
    ImageVibrancyEngine m_vibrancyEngine;
    DefaultPhaseHDRImageScenePivot* m_presetPreviewPivot;
    DefaultAdjustmentsEngineController* m_adjustmentsController;
    BatchProcessControllerImpl* m_processController;
    BatchImageLoaderControllerImpl* m_loaderController;
};
