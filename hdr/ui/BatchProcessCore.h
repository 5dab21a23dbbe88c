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
    BatchImageLoadNotifiee* batchImageLoadNotifiee() const { return loadNotifiee.data(); }

    // Runs the result dialog modally (a QDialog::DialogCode); tests answer.
    using DialogRunner = std::function<int(BatchProcessResultDialog*)>;
    static DialogRunner& resultDialogRunner();

private:
    QSharedPointer<BatchProcessNotifiee> notifiee;
    QSharedPointer<BatchImageLoadNotifiee> loadNotifiee;
    ImageAlignEngine alignEngine;
    ImageComposeEngine composeEngine;
    ImageOptimizeEngine optimizeEngine;
    ImageWhiteBalanceEngine whiteBalanceEngine;
    ImageVibrancyEngine vibrancyEngine;
    DefaultPhaseHDRImageScenePivot* presetPreviewPivot;
    DefaultAdjustmentsEngineController* adjustmentsController;
    BatchProcessControllerImpl* processController;
    BatchImageLoaderControllerImpl* loaderController;
};
