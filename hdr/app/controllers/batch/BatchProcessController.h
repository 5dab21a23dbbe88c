// Merges every set of the batch tray with one preset, one set after another
// on the global pool: load, align (optional), compose, the radiance file
// (optional), tone mapping, white balance and vibrancy (when the preset asks
// for them), and the output file. The run's progress goes to the batch
// panel's reporter; its result (sets written of sets) to a presenter on the
// GUI thread.
#pragma once

#include "app/controllers/merge/AlignEngineController.h"
#include "app/controllers/batch/BatchGroupEngineController.h"
#include "app/controllers/batch/BatchProcessResult.h"
#include "app/images/HDRImage.h"
#include "app/images/HDRPreviewImage.h"
#include "app/merge/ImageAlignEngine.h"
#include "app/options/ComposeOptions.h"
#include "app/options/ExternalOptimizationParams.h"
#include "app/options/OptimizationOptions.h"
#include "app/options/WhiteBalanceOptions.h"
#include "app/tasks/RunningTask.h"
#include "app/tasks/TaskNotifiee.h"

#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QWeakPointer>
#include <QWidget>

#include <functional>

class ImageComposeEngine;
class ImageOptimizeEngine;
class ImageVibrancyEngine;
class ImageWhiteBalanceEngine;
class QDir;
class SequenceProgressDelegateProxy;

struct BatchProcessSaveInfo
{
    // Also write each set's radiance image as "<name>.hdr".
    bool isSaveFile = false;
    int jpegQuality = 80;
    // 0 JPEG, 1 TIFF of 8 bits per sample, 2 TIFF of 16 bits per sample.
    int saveStyle = 0;
    QString directory;
};

class BatchProcessController
{
public:
    virtual ~BatchProcessController();
    virtual void startBatchProcess(ExternalOptimizationParams const& params, BatchProcessSaveInfo const& saveInfo) = 0;
    virtual void startBatchProcess(ExternalOptimizationParams const& params, BatchProcessSaveInfo const& saveInfo,
                                   AlignEngineController::AlignMethod method, bool autoCrop) = 0;
};

// Hands the run's progress to the reporter and its result to the presenter.
class BatchProcessNotifiee : public TaskNotifiee
{
    Q_OBJECT
public:
    // Shows a finished run's result over `parent` (null when it is gone).
    using ResultPresenter = std::function<void(QWidget* parent, BatchProcessResult const& result)>;

    BatchProcessNotifiee(QWeakPointer<QObject> const& progressReceiver, ResultPresenter presenter);

    // InvalidArgumentException "count can NOT be 0".
    void setSequenceCount(unsigned int count);
    quint32 sequenceCount() const { return m_sequenceCount; }
    void setResultParentWidget(QWidget* widget);
    QWidget* resultParentWidget() const { return m_resultParent; }

    // One piece per set.
    ProgressDelegate* acquireDelegate() const override;
    void onRanToCompletion(QVariant const& result) override;
    // A run that ended in a failure outside any set: the reporter is told to
    // end (no finished event may come) and the user sees why.
    void onInterrupted() override;
    void onExceptionOccurred(QString const& message) override;

private:
    void endAbnormally(QString const& message);

    quint32 m_sequenceCount = 0;
    QWeakPointer<QObject> m_progressReceiver;
    QPointer<QWidget> m_resultParent;
    ResultPresenter m_presenter;
};

namespace Private {
class BatchProcessTask;
}

class BatchProcessControllerImpl : public BatchGroupEngineController, public BatchProcessController
{
public:
    BatchProcessControllerImpl(GroupEngine* engine, ImageAlignEngine* align, ImageComposeEngine* compose,
                               ImageOptimizeEngine* optimize, ImageWhiteBalanceEngine* whiteBalance,
                               ImageVibrancyEngine* vibrancy);

    void setNotifiee(QWeakPointer<BatchProcessNotifiee> const& notifiee);

    // LogicException "empty images" without a set, "notifiee null" without a
    // notifiee; otherwise the run starts on the pool and this returns.
    void startBatchProcess(ExternalOptimizationParams const& params, BatchProcessSaveInfo const& saveInfo) override;
    void startBatchProcess(ExternalOptimizationParams const& params, BatchProcessSaveInfo const& saveInfo,
                           AlignEngineController::AlignMethod method, bool autoCrop) override;

    // The run over `groups` as a start would make it (the caller owns it):
    // alignment when `align`, white balance and vibrancy as the preset asks.
    Private::BatchProcessTask* createTask(QList<QList<HDRThumbnailImage>> const& groups,
                                          ExternalOptimizationParams const& params,
                                          BatchProcessSaveInfo const& saveInfo, bool align,
                                          AlignEngineController::AlignMethod method, bool autoCrop) const;

private:
    void start(ExternalOptimizationParams const& params, BatchProcessSaveInfo const& saveInfo, bool align,
               AlignEngineController::AlignMethod method, bool autoCrop);

    ImageAlignEngine* m_alignEngine;
    ImageComposeEngine* m_composeEngine;
    ImageOptimizeEngine* m_optimizeEngine;
    ImageWhiteBalanceEngine* m_whiteBalanceEngine;
    ImageVibrancyEngine* m_vibrancyEngine;
    QWeakPointer<BatchProcessNotifiee> m_notifiee;
};

namespace Private {

class BatchProcessTask : public RunningTask
{
public:
    BatchProcessTask(QList<QList<HDRThumbnailImage>> const& groups, BatchProcessSaveInfo const& saveInfo,
                     ImageComposeEngine* composeEngine, ComposeOptions const& composeOptions,
                     ImageOptimizeEngine* optimizeEngine, OptimizationOptions const& optimizationOptions);

    void enableAlignEngine(ImageAlignEngine* alignEngine, ImageAlignEngine::AlignMethod method, bool autoCrop);
    void enableWhiteBalanceEngine(ImageWhiteBalanceEngine* whiteBalanceEngine, WhiteBalanceOptions const& options);
    void enableVibrancyEngine(ImageVibrancyEngine* vibrancyEngine, int vibrancy);

    // A BatchProcessResult; a set that fails counts as not written and the
    // run goes on, a cancellation ends it.
    QVariant onRunning(QScopedPointer<ProgressDelegate> const& delegate) override;

    // Progress steps per set.
    int stepCount() const;
    int alignMode() const { return m_alignMode; }
    bool alignsImages() const { return m_alignEngine != nullptr; }
    bool balancesWhite() const { return m_whiteBalanceEngine != nullptr; }
    bool addsVibrancy() const { return m_vibrancyEngine != nullptr; }
    int vibrancy() const { return m_vibrancy; }
    WhiteBalanceOptions const& whiteBalanceOptions() const { return m_whiteBalanceOptions; }
    OptimizationOptions const& optimizationOptions() const { return m_optimizationOptions; }
    int remainingSets() const { return m_groups.size(); }

protected:
    void nextProcessing(QDir const& outputDir, SequenceProgressDelegateProxy* proxy);
    QList<HDRImage> loadProcessedImages(QList<HDRThumbnailImage> const& set);
    void saveProcessedToFile(QString const& basePath, HDRImage const& image);

private:
    // The output name for the set's first photo: its base name, or the next
    // free "<base>-2", "-3"... when the image or the radiance file would
    // replace a photo of this run or a file this run already wrote.
    QString outputBasePath(QDir const& outputDir, QString const& firstPhoto) const;
    QString imageSuffix() const;

    int m_alignMode = 0;
    ImageAlignEngine* m_alignEngine = nullptr;
    ImageWhiteBalanceEngine* m_whiteBalanceEngine = nullptr;
    WhiteBalanceOptions m_whiteBalanceOptions;
    ImageVibrancyEngine* m_vibrancyEngine = nullptr;
    int m_vibrancy = 0;
    ImageComposeEngine* m_composeEngine;
    ComposeOptions m_composeOptions;
    ImageOptimizeEngine* m_optimizeEngine;
    OptimizationOptions m_optimizationOptions;
    QList<QList<HDRThumbnailImage>> m_groups;
    BatchProcessSaveInfo m_saveInfo;
    // Absolute paths of every photo of the run, and of the files it wrote.
    QSet<QString> m_inputs;
    QSet<QString> m_written;
};

} // namespace Private
