#include "app/controllers/batch/BatchProcessController.h"

#include "app/adjust/ImageOptimizeEngine.h"
#include "app/adjust/ImageVibrancyEngine.h"
#include "app/adjust/ImageWhiteBalanceEngine.h"
#include "app/base/HDRException.h"
#include "app/images/CancellableFile.h"
#include "app/images/ComposedDataSet.h"
#include "app/images/HDRImageReader.h"
#include "app/images/HDRImageWriter.h"
#include "app/merge/HDRFileEngine.h"
#include "app/merge/ImageComposeEngine.h"
#include "app/options/ExternalOptimizationParamsConvertor.h"
#include "app/scene/sources/ImageLoader.h"
#include "app/tasks/DefaultProgressDelegate.h"
#include "app/tasks/RunnableTask.h"
#include "app/tasks/SequenceProgressDelegateProxy.h"

#include "core/state/UserPrompt.h"

#include <QCoreApplication>
#include <QDir>
#include <QMetaObject>
#include <QFileInfo>

#include <utility>

namespace {

ProgressRange const kStepRange(0, 100);

// The form two paths are compared in: canonical where the file exists, so a
// photo reached through a link or "..", and the output, compare equal.
QString comparablePath(QString const& path)
{
    const QFileInfo info(path);
    const QString canonical = info.canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : canonical;
}

} // namespace

BatchProcessController::~BatchProcessController() = default;

// ---- BatchProcessNotifiee ----

BatchProcessNotifiee::BatchProcessNotifiee(QWeakPointer<QObject> const& progressReceiver, ResultPresenter presenter)
    : m_progressReceiver(progressReceiver), m_presenter(std::move(presenter))
{
}

void BatchProcessNotifiee::setSequenceCount(unsigned int count)
{
    if (count == 0)
        throw InvalidArgumentException(QStringLiteral("count can NOT be 0"));
    m_sequenceCount = count;
}

void BatchProcessNotifiee::setResultParentWidget(QWidget* widget)
{
    m_resultParent = widget;
}

ProgressDelegate* BatchProcessNotifiee::acquireDelegate() const
{
    return new SequenceProgressDelegate(m_sequenceCount, m_progressReceiver.toStrongRef(), ProgressRange(0, 100));
}

void BatchProcessNotifiee::onRanToCompletion(QVariant const& result)
{
    const BatchProcessResult unboxed = BatchProcessResult::unboxed(result);
    if (m_presenter)
        m_presenter(m_resultParent.data(), unboxed);
}

void BatchProcessNotifiee::onInterrupted()
{
    TaskNotifiee::onInterrupted();
    endAbnormally(QCoreApplication::translate("BatchProcessNotifiee", "The batch run was interrupted."));
}

void BatchProcessNotifiee::onExceptionOccurred(QString const& message)
{
    TaskNotifiee::onExceptionOccurred(message);
    endAbnormally(QCoreApplication::translate("BatchProcessNotifiee", "The batch run stopped: %1").arg(message));
}

void BatchProcessNotifiee::endAbnormally(QString const& message)
{
    if (const QSharedPointer<QObject> receiver = m_progressReceiver.toStrongRef())
        QMetaObject::invokeMethod(receiver.data(), "forceEnd", Qt::DirectConnection);
    UserPrompt::show(UserPrompt::Critical, QCoreApplication::translate("BatchProcessNotifiee", "Batch Merge"), message);
}

// ---- BatchProcessControllerImpl ----

BatchProcessControllerImpl::BatchProcessControllerImpl(GroupEngine* engine, ImageAlignEngine* align,
                                                       ImageComposeEngine* compose, ImageOptimizeEngine* optimize,
                                                       ImageWhiteBalanceEngine* whiteBalance,
                                                       ImageVibrancyEngine* vibrancy)
    : BatchGroupEngineController(engine), m_alignEngine(align), m_composeEngine(compose), m_optimizeEngine(optimize),
      m_whiteBalanceEngine(whiteBalance), m_vibrancyEngine(vibrancy)
{
}

void BatchProcessControllerImpl::setNotifiee(QWeakPointer<BatchProcessNotifiee> const& notifiee)
{
    if (m_notifiee != notifiee)
        m_notifiee = notifiee;
}

void BatchProcessControllerImpl::startBatchProcess(ExternalOptimizationParams const& params,
                                                   BatchProcessSaveInfo const& saveInfo)
{
    start(params, saveInfo, false, AlignEngineController::EdgeBased, false);
}

void BatchProcessControllerImpl::startBatchProcess(ExternalOptimizationParams const& params,
                                                   BatchProcessSaveInfo const& saveInfo,
                                                   AlignEngineController::AlignMethod method, bool autoCrop)
{
    start(params, saveInfo, true, method, autoCrop);
}

void BatchProcessControllerImpl::start(ExternalOptimizationParams const& params, BatchProcessSaveInfo const& saveInfo,
                                       bool align, AlignEngineController::AlignMethod method, bool autoCrop)
{
    const QList<QList<HDRThumbnailImage>> groups = groupEngine() ? groupEngine()->groupThumbnails()
                                                                 : QList<QList<HDRThumbnailImage>>();
    if (groups.isEmpty())
        throw LogicException(QStringLiteral("empty images"));
    const QSharedPointer<BatchProcessNotifiee> notifiee = m_notifiee.toStrongRef();
    if (!notifiee)
        throw LogicException(QStringLiteral("notifiee null"));
    notifiee->setSequenceCount(unsigned(groups.size()));

    Private::BatchProcessTask* task = createTask(groups, params, saveInfo, align, method, autoCrop);
    RunnableTask::asyncRun(task, notifiee.staticCast<TaskNotifiee>().toWeakRef());
}

Private::BatchProcessTask* BatchProcessControllerImpl::createTask(QList<QList<HDRThumbnailImage>> const& groups,
                                                                 ExternalOptimizationParams const& params,
                                                                 BatchProcessSaveInfo const& saveInfo, bool align,
                                                                 AlignEngineController::AlignMethod method,
                                                                 bool autoCrop) const
{
    OptimizationOptions optimization;
    WhiteBalanceOptions whiteBalance;
    int vibrancy = 0;
    ExternalOptimizationParamsConvertor::toOptions(params, optimization, whiteBalance, vibrancy);
    auto* task = new Private::BatchProcessTask(groups, saveInfo, m_composeEngine, ComposeOptions(), m_optimizeEngine,
                                               optimization);
    if (align)
        task->enableAlignEngine(m_alignEngine, ImageAlignEngine::AlignMethod(int(method)), autoCrop);
    const auto& map = params.params();
    if (map.contains(ExternalOptimizationParams::EnableWhiteBalance) &&
        map.value(ExternalOptimizationParams::EnableWhiteBalance) != 0)
        task->enableWhiteBalanceEngine(m_whiteBalanceEngine, whiteBalance);
    if (map.contains(ExternalOptimizationParams::Vibrance) && map.value(ExternalOptimizationParams::Vibrance) != 0)
        task->enableVibrancyEngine(m_vibrancyEngine, vibrancy);
    return task;
}

// ---- Private::BatchProcessTask ----

namespace Private {

BatchProcessTask::BatchProcessTask(QList<QList<HDRThumbnailImage>> const& groups, BatchProcessSaveInfo const& saveInfo,
                                   ImageComposeEngine* composeEngine, ComposeOptions const& composeOptions,
                                   ImageOptimizeEngine* optimizeEngine, OptimizationOptions const& optimizationOptions)
    : m_composeEngine(composeEngine), m_composeOptions(composeOptions), m_optimizeEngine(optimizeEngine),
      m_optimizationOptions(optimizationOptions), m_groups(groups), m_saveInfo(saveInfo)
{
    for (QList<HDRThumbnailImage> const& set : groups)
        for (HDRThumbnailImage const& photo : set)
            m_inputs.insert(comparablePath(photo.getFilePath()));
}

void BatchProcessTask::enableAlignEngine(ImageAlignEngine* engine, ImageAlignEngine::AlignMethod method, bool autoCrop)
{
    m_alignEngine = engine;
    m_alignMode = (int(method) << 1) | (autoCrop ? 1 : 0);
}

void BatchProcessTask::enableWhiteBalanceEngine(ImageWhiteBalanceEngine* engine, WhiteBalanceOptions const& options)
{
    m_whiteBalanceEngine = engine;
    m_whiteBalanceOptions = options;
}

void BatchProcessTask::enableVibrancyEngine(ImageVibrancyEngine* engine, int vibrancy)
{
    m_vibrancyEngine = engine;
    m_vibrancy = vibrancy;
}

int BatchProcessTask::stepCount() const
{
    return 4 + (m_alignEngine ? 1 : 0) + (m_whiteBalanceEngine ? 1 : 0) + (m_vibrancyEngine ? 1 : 0);
}

QVariant BatchProcessTask::onRunning(QScopedPointer<ProgressDelegate> const& delegate)
{
    const unsigned int total = unsigned(m_groups.size());
    const QDir outputDir(m_saveInfo.directory);
    SequenceProgressDelegateProxy proxy(unsigned(stepCount()), delegate.data());
    unsigned int processed = 0;
    while (!m_groups.isEmpty()) {
        proxy.reset();
        try {
            nextProcessing(outputDir, &proxy);
            ++processed;
        } catch (CancellationException const&) {
            if (delegate)
                delegate->commitCancelledAsync(0, kStepRange, QString());
            break;
        } catch (HDRException const&) {
            // The set counts as done for the bar, not as written.
            if (delegate)
                delegate->reportFinishedAsync(100, kStepRange, QString());
        }
    }
    return BatchProcessResult(m_saveInfo.directory, total, processed).boxed();
}

void BatchProcessTask::nextProcessing(QDir const& outputDir, SequenceProgressDelegateProxy* proxy)
{
    const QList<HDRThumbnailImage> set = m_groups.takeFirst();
    if (set.isEmpty())
        throw HDRException(QStringLiteral("empty processing group"));
    const QString firstPhoto = QFileInfo(set.first().getFilePath()).absoluteFilePath();
    proxy->setText(firstPhoto);
    const auto ownStep = [proxy](auto&& work) {
        proxy->reportStartedAsync(0, kStepRange, QString());
        work();
        proxy->reportFinishedAsync(100, kStepRange, QString());
    };
    const auto checkCancelled = [proxy] {
        if (proxy->isCancelled())
            throw CancellationException();
    };

    QList<HDRImage> images;
    checkCancelled();
    ownStep([&] { images = loadProcessedImages(set); });
    const HDRImage first = images.first();

    if (m_alignEngine) {
        if (images.size() < 2)
            ownStep([] {});
        else
            images = m_alignEngine->align(images, ImageAlignEngine::AlignMethod(m_alignMode >> 1),
                                          (m_alignMode & 1) != 0, proxy);
    }
    checkCancelled();
    const ComposedDataSet composed = m_composeEngine->compose(images, m_composeOptions, proxy, nullptr);
    images.clear();
    checkCancelled();

    const QString basePath = outputBasePath(outputDir, firstPhoto);
    if (m_saveInfo.isSaveFile) {
        const QString radiance = basePath + QStringLiteral(".hdr");
        HDRFileEngine().writeToFile(radiance, composed, nullptr);
        m_written.insert(comparablePath(radiance));
    }

    HDRImage image = m_optimizeEngine->optimize(composed, first.imageSize(), m_optimizationOptions, proxy,
                                                first.format() == Format16Bit);
    checkCancelled();
    if (m_whiteBalanceEngine)
        image = m_whiteBalanceEngine->apply(image, m_whiteBalanceOptions, proxy);
    if (m_vibrancyEngine)
        image = m_vibrancyEngine->apply(image, m_vibrancy, proxy);
    checkCancelled();
    ownStep([&] { saveProcessedToFile(basePath, image); });
}

QList<HDRImage> BatchProcessTask::loadProcessedImages(QList<HDRThumbnailImage> const& set)
{
    QList<HDRImage> images;
    HDRImageReader reader;
    MergeSourceConstraint constraint;
    for (HDRThumbnailImage const& photo : set) {
        CancellableFile file(photo.getFilePath());
        const HDRImage image = reader.read(&file);
        if (images.isEmpty())
            constraint = MergeSourceConstraint(int(image.format()), image.width(), image.height());
        else
            constraint(image);
        images << image;
    }
    return images;
}

QString BatchProcessTask::imageSuffix() const
{
    return m_saveInfo.saveStyle == 0 ? QStringLiteral(".jpg") : QStringLiteral(".tiff");
}

QString BatchProcessTask::outputBasePath(QDir const& outputDir, QString const& firstPhoto) const
{
    const QString name = QFileInfo(firstPhoto).baseName();
    const auto taken = [this](QString const& path) {
        const QString key = comparablePath(path);
        return m_inputs.contains(key) || m_written.contains(key);
    };
    for (int n = 1;; ++n) {
        const QString base = outputDir.filePath(n == 1 ? name : QStringLiteral("%1-%2").arg(name).arg(n));
        if (taken(base + imageSuffix()))
            continue;
        if (m_saveInfo.isSaveFile && taken(base + QStringLiteral(".hdr")))
            continue;
        return base;
    }
}

void BatchProcessTask::saveProcessedToFile(QString const& basePath, HDRImage const& image)
{
    if (image.isNull())
        throw IOException(QStringLiteral("null processed image"));
    HDRImageWriter writer;
    if (m_saveInfo.saveStyle == 0)
        writer.setQuality(m_saveInfo.jpegQuality);
    else if (m_saveInfo.saveStyle == 2)
        writer.setBps(16);
    const QString path = basePath + imageSuffix();
    CancellableFile file(path);
    writer.write(image, &file);
    m_written.insert(comparablePath(path));
}

} // namespace Private
