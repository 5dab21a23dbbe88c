#include "app/controllers/adjust/AsyncAdjustmentsEngineController.h"

#include "app/tasks/DialogBlockTaskNotifiee.h"
#include "app/base/HDRException.h"
#include "app/adjust/ImageAutoWhitePointEngine.h"
#include "app/adjust/ImageOptimizeEngine.h"
#include "app/adjust/ImageVibrancyEngine.h"
#include "app/adjust/ImageWhiteBalanceEngine.h"
#include "app/scene/phases/PhaseHDRImageScenePivot.h"
#include "app/tasks/ProgressDelegate.h"
#include "app/tasks/RunnableTask.h"
#include "app/tasks/SequenceProgressDelegateProxy.h"

#include <QObject>
#include <QScopedPointer>
#include <QSize>
#include <QThread>

#include <memory>

namespace {

// The progress weights of the render's steps.
constexpr unsigned int ToneMappingWeight = 100;
constexpr unsigned int WhiteBalanceWeight = 10;
constexpr unsigned int VibrancyWeight = 20;

// The search starts from a warm white, in the shown picture's units.
constexpr unsigned short AutoWhiteStart[3] = {255, 239, 239};

} // namespace

AsyncAdjustmentsEngineController::~AsyncAdjustmentsEngineController() = default;

AsyncAdjustmentsEngineCallableWrapper::AsyncAdjustmentsEngineCallableWrapper(ImageOptimizeEngine* optimize,
                                                                             ImageWhiteBalanceEngine* whiteBalance,
                                                                             ImageVibrancyEngine* vibrancy,
                                                                             ImageAutoWhitePointEngine* autoWhitePoint)
    : EngineCallableWrapper(optimize), m_whiteBalance(whiteBalance), m_vibrancy(vibrancy),
      m_autoWhitePoint(autoWhitePoint)
{
}

void AsyncAdjustmentsEngineCallableWrapper::setNotifiee(QWeakPointer<TaskNotifiee> const& prototype)
{
    m_prototype = prototype;
}

Private::OptimizationAsyncTask* AsyncAdjustmentsEngineCallableWrapper::taskFrom(
    InitializedPhaseSnapshot const& source, OptimizationOptions const& options,
    WhiteBalanceOptions const& whiteBalance, int vibrance, bool applyWhiteBalance, QRect const& rect) const
{
    auto* task = new Private::OptimizationAsyncTask(m_engine, options, source.m_dataSet, source.m_image);
    task->setOutputRect(rect);
    if (applyWhiteBalance)
        task->setWhiteBalance(m_whiteBalance, whiteBalance);
    if (vibrance != 0)
        task->setVibrancy(m_vibrancy, vibrance);
    return task;
}

Private::OptimizationAsyncTask* AsyncAdjustmentsEngineCallableWrapper::checkedTask(
    OptimizationOptions const& options, WhiteBalanceOptions const& whiteBalance, int vibrance,
    bool applyWhiteBalance, QRect const& rect) const
{
    if (!m_manager)
        throw LogicException(QStringLiteral("pivot is null"));
    if (m_manager->thread() != QThread::currentThread())
        throw LogicException(QStringLiteral("calling thread must be same to pivot living thread"));
    const InitializedPhaseSnapshot source = m_manager->initializedSnapshot();
    if (!source.m_present)
        throw LogicException(QStringLiteral("no initialized image"));
    return taskFrom(source, options, whiteBalance, vibrance, applyWhiteBalance, rect);
}

QSharedPointer<TaskNotifiee> AsyncAdjustmentsEngineCallableWrapper::asyncOptimize(
    OptimizationOptions const& options, WhiteBalanceOptions const& whiteBalance, int vibrance,
    bool applyWhiteBalance, QRect const& rect)
{
    const QSharedPointer<TaskNotifiee> prototype = m_prototype.toStrongRef();
    if (!prototype)
        throw LogicException(QStringLiteral("null notifiee"));
    const QSharedPointer<TaskNotifiee> notifiee(prototype->clone());
    RunnableTask::asyncRun(checkedTask(options, whiteBalance, vibrance, applyWhiteBalance, rect),
                           notifiee.toWeakRef());
    return notifiee;
}

QSharedPointer<TaskNotifiee> AsyncAdjustmentsEngineCallableWrapper::asyncApplyWhiteBalance(
    OptimizationOptions const& options, WhiteBalanceOptions const& whiteBalance, int vibrance, QRect const& rect)
{
    return asyncOptimize(options, whiteBalance, vibrance, true, rect);
}

void AsyncAdjustmentsEngineCallableWrapper::runBlocking(Private::OptimizationAsyncTask* task)
{
    const QSharedPointer<BlockTaskNotifiee> notifiee(new DialogBlockTaskNotifiee(nullptr), &QObject::deleteLater);
    const QVariant result = RunnableTask::blockRun(task, notifiee);
    std::unique_ptr<PhaseImage> image(result.value<PhaseImage*>());
    if (!image)
        throw LogicException(QStringLiteral("optimization gave no image"));
    m_manager->setImage(image.release());
}

void AsyncAdjustmentsEngineCallableWrapper::optimize(OptimizationOptions const& options,
                                                     WhiteBalanceOptions const& whiteBalance, int vibrance,
                                                     bool applyWhiteBalance, QRect const& rect)
{
    runBlocking(checkedTask(options, whiteBalance, vibrance, applyWhiteBalance, rect));
}

void AsyncAdjustmentsEngineCallableWrapper::applyAutoWhiteBalance(OptimizationOptions const& options,
                                                                  WhiteBalanceOptions* whiteBalance, int vibrance,
                                                                  QRect const& rect)
{
    if (!m_manager)
        throw LogicException(QStringLiteral("null pivots repo"));
    if (!whiteBalance)
        throw InvalidArgumentException(QStringLiteral("null white balance options"));
    const InitializedPhaseSnapshot source = m_manager->initializedSnapshot();
    if (!source.m_present)
        throw LogicException(QStringLiteral("no initialized image"));

    // The engine answers in the picture's units, stored in shorts: a 16-bit
    // value above 32767 keeps its bits and reads back as unsigned. The white
    // balance options take 8-bit values.
    const HDRImage shown = m_manager->current();
    const unsigned int unit = shown.isHDRImage() ? 257 : 1;
    short white[3];
    for (int c = 0; c < 3; ++c)
        white[c] = static_cast<short>(static_cast<unsigned short>(AutoWhiteStart[c] * unit));
    m_autoWhitePoint->calculateWhitePoint(shown, white, nullptr);
    unsigned short eightBit[3];
    for (int c = 0; c < 3; ++c)
        eightBit[c] = static_cast<unsigned short>((static_cast<unsigned short>(white[c]) + unit / 2) / unit);
    whiteBalance->setRGBWhitePoint(eightBit[0], eightBit[1], eightBit[2]);

    runBlocking(taskFrom(source, options, *whiteBalance, vibrance, true, rect));
}

void AsyncAdjustmentsEngineCallableWrapper::revertToPhase()
{
    if (!m_manager)
        throw LogicException(QStringLiteral("pivot is null"));
    m_manager->revertToPhase(PhaseHDRImageScenePivot::Initialized);
}

namespace Private {

OptimizationAsyncTask::OptimizationAsyncTask(ImageOptimizeEngine* engine, OptimizationOptions const& options,
                                             ComposedDataSet const& data, HDRImage const& initialImage)
    : m_sixteenBit(initialImage.isHDRImage()), m_sourceWidth(initialImage.width()),
      m_sourceHeight(initialImage.height()), m_engine(engine), m_options(options), m_data(data)
{
}

OptimizationAsyncTask::OptimizationAsyncTask(ImageOptimizeEngine* engine, OptimizationOptions const& options,
                                             ComposedDataSet const& data, QSize const& outputSize, bool sixteenBit)
    : m_sixteenBit(sixteenBit), m_sourceWidth(outputSize.width()), m_sourceHeight(outputSize.height()),
      m_engine(engine), m_options(options), m_data(data)
{
}

void OptimizationAsyncTask::setWhiteBalance(ImageWhiteBalanceEngine* engine, WhiteBalanceOptions const& options)
{
    m_whiteBalance = engine;
    m_whiteBalanceOptions = options;
}

void OptimizationAsyncTask::setVibrancy(ImageVibrancyEngine* engine, int vibrance)
{
    m_vibrancy = engine;
    m_vibrance = vibrance;
}

QVariant OptimizationAsyncTask::onRunning(QScopedPointer<ProgressDelegate> const& delegate)
{
    const QSize size = m_rect.isValid() ? m_rect.size() : QSize(m_sourceWidth, m_sourceHeight);
    QScopedPointer<SequenceProgressDelegateProxy> proxy;
    if (delegate) {
        QList<unsigned int> weights{ToneMappingWeight};
        if (m_whiteBalance)
            weights << WhiteBalanceWeight;
        if (m_vibrancy)
            weights << VibrancyWeight;
        proxy.reset(new SequenceProgressDelegateProxy(weights, delegate.data()));
    }
    HDRImage image = m_engine->optimize(m_data, size, m_options, proxy.data(), m_sixteenBit);
    if (m_whiteBalance)
        image = m_whiteBalance->apply(image, m_whiteBalanceOptions, proxy.data());
    if (m_vibrancy)
        image = m_vibrancy->apply(image, m_vibrance, proxy.data());
    if (image.isNull())
        throw HDRException(QStringLiteral("optimization failed"));
    return QVariant::fromValue(new PhaseImage(image, AdjustmentsPhases::Optimized));
}

} // namespace Private

AdjustmentsAsyncTaskNotifiee::AdjustmentsAsyncTaskNotifiee(QSharedPointer<DefaultPhaseHDRImageScenePivot> const& pivot)
    : m_pivot(pivot)
{
}

TaskNotifiee* AdjustmentsAsyncTaskNotifiee::clone()
{
    return new AdjustmentsAsyncTaskNotifiee(m_pivot);
}

void AdjustmentsAsyncTaskNotifiee::onRanToCompletion(QVariant const& result)
{
    QList<PhaseImage*> images;
    if (result.userType() == qMetaTypeId<PhaseImage*>())
        images << result.value<PhaseImage*>();
    else if (result.userType() == qMetaTypeId<QList<PhaseImage*>>())
        images = result.value<QList<PhaseImage*>>();
    for (PhaseImage* image : images) {
        if (!image)
            continue;
        if (m_pivot)
            m_pivot->setImage(image);
        else
            delete image;
    }
}
