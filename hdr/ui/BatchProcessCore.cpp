#include "ui/BatchProcessCore.h"

#include "app/CacheManager.h"
#include "app/base/HDRException.h"
#include "app/controllers/adjust/AdjustmentsEngineController.h"
#include "app/controllers/batch/BatchImageLoaderController.h"
#include "app/controllers/batch/BatchProcessController.h"
#include "app/controllers/merge/ComposeEngineController.h"
#include "app/images/CancellableFile.h"
#include "app/images/HDRImageReader.h"
#include "app/images/ImageMasks.h"
#include "app/options/ComposeOptions.h"
#include "app/scene/view/HDRImageScene.h"
#include "app/scene/phases/PhaseHDRImageScenePivot.h"
#include "ui/widgets/dialogs/BatchProcessResultDialog.h"
#include "ui/widgets/controls/UIResources.h"

#include <QThreadPool>

#include <memory>

namespace {

void showResult(QWidget* parent, BatchProcessResult const& result)
{
    BatchProcessResultDialog dialog(parent);
    dialog.setResultDirectory(result.directory);
    dialog.setResultText(result.toString());
    BatchProcessCore::resultDialogRunner()(&dialog);
}

} // namespace

BatchProcessCore::DialogRunner& BatchProcessCore::resultDialogRunner()
{
    static DialogRunner runner = [](BatchProcessResultDialog* dialog) { return dialog->exec(); };
    return runner;
}

BatchProcessCore::BatchProcessCore(GroupEngine* engine, QWeakPointer<QObject> const& progressReceiver,
                                   QObject* thumbnailReceiver, QWidget* resultParent)
    : notifiee(new BatchProcessNotifiee(progressReceiver, &showResult), &QObject::deleteLater),
      loadNotifiee(new BatchImageLoadNotifiee(progressReceiver, thumbnailReceiver), &QObject::deleteLater),
      presetPreviewPivot(new DefaultPhaseHDRImageScenePivot(new HDRImageScene))
{
    initHDRUIResources();
    // The presets of batch mode are previewed on a photo of the program's own.
    try {
        CancellableFile file(QStringLiteral(":/resources/images/PresetPreview.jpg"));
        const HDRImage preview = HDRImageReader().read(&file);
        const std::unique_ptr<Private::NonDialogComposeEngineCallableWrapper> compose(
            ComposeEngineController::acquireNonDialog(presetPreviewPivot));
        compose->compose(QList<HDRImage>{preview}, ComposeOptions(), QList<ImageMasks>());
    } catch (std::exception const& error) {
        qWarning("BatchProcessCore: no preset preview photo: %s", error.what());
    }
    adjustmentsController =
        new DefaultAdjustmentsEngineController(&optimizeEngine, &whiteBalanceEngine, &vibrancyEngine);
    adjustmentsController->setScenePivot(presetPreviewPivot);
    processController = new BatchProcessControllerImpl(engine, &alignEngine, &composeEngine, &optimizeEngine,
                                                         &whiteBalanceEngine, &vibrancyEngine);
    processController->setNotifiee(notifiee.toWeakRef());
    loaderController = new BatchImageLoaderControllerImpl(loadNotifiee.staticCast<TaskNotifiee>().toWeakRef());
    notifiee->setResultParentWidget(resultParent);
    CacheManager& cache = CacheManager::getInstance();
    cache.lock();
    cache.stepValue = 1;
    cache.unlock();
}

BatchProcessCore::~BatchProcessCore()
{
    QThreadPool::globalInstance()->waitForDone();
    delete processController;
    delete adjustmentsController;
    delete presetPreviewPivot;
    delete loaderController;
}

BatchProcessController* BatchProcessCore::batchProcessController() const
{
    return processController;
}

BatchGroupEngineController* BatchProcessCore::batchGroupEngineController() const
{
    return processController;
}

BatchImageLoaderController* BatchProcessCore::loadController() const
{
    return loaderController;
}

AdjustmentsEngineController* BatchProcessCore::adjustmentsEngineController() const
{
    return adjustmentsController;
}
