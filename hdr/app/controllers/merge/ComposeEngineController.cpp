#include "app/controllers/merge/ComposeEngineController.h"

#include "app/scene/phases/AdjustmentsInitializedPhaseImage.h"
#include "app/images/ComposedDataSet.h"
#include "app/tasks/DialogBlockTaskNotifiee.h"
#include "app/base/HDRException.h"
#include "app/adjust/ImageOptimizeEngine.h"
#include "app/options/OptimizationOptions.h"
#include "app/scene/phases/PhaseHDRImageScenePivot.h"
#include "app/tasks/ProgressDelegate.h"
#include "app/tasks/RunnableTask.h"

#include <QObject>
#include <QScopedPointer>

#include <memory>

namespace {

// The quick merge when leaving the merge step works on at most this much.
constexpr int QuickComposeWidth = 300;
constexpr int QuickComposeHeight = 210;

std::unique_ptr<ComposedPhaseImages> takeComposeResult(QVariant const& result)
{
    std::unique_ptr<ComposedPhaseImages> images(result.value<ComposedPhaseImages*>());
    if (!images || !images->m_initialized || !images->m_optimized) {
        if (images) {
            delete images->m_initialized;
            delete images->m_optimized;
        }
        throw LogicException(QStringLiteral("compose gave no images"));
    }
    return images;
}

} // namespace

ComposeEngineController::~ComposeEngineController() = default;

ComposeEngineCallableWrapper* ComposeEngineController::acquireDefault(PhaseHDRImageScenePivot* pivot)
{
    static ImageComposeEngine engine;
    auto* wrapper = new ComposeEngineCallableWrapper(&engine);
    wrapper->setScenePivot(pivot);
    return wrapper;
}

Private::NonDialogComposeEngineCallableWrapper* ComposeEngineController::acquireNonDialog(PhaseHDRImageScenePivot* pivot)
{
    static ImageComposeEngine engine;
    auto* wrapper = new Private::NonDialogComposeEngineCallableWrapper(&engine);
    wrapper->setScenePivot(pivot);
    return wrapper;
}

void installComposedPhaseImages(PhaseHDRImageScenePivot* pivot, ComposedPhaseImages* result)
{
    // The first empties the stack, the second goes on top and is shown.
    pivot->setImage(result->m_initialized);
    result->m_initialized = nullptr;
    pivot->setImage(result->m_optimized);
    result->m_optimized = nullptr;
    delete result;
}

ComposeEngineCallableWrapper::ComposeEngineCallableWrapper(ImageComposeEngine* engine) : EngineCallableWrapper(engine)
{
}

void ComposeEngineCallableWrapper::compose(QList<HDRImage> const& images, ComposeOptions const& options,
                                           QList<ImageMasks> const& masks)
{
    if (!m_manager)
        throw LogicException(QStringLiteral("pivot is null"));
    const QSharedPointer<BlockTaskNotifiee> notifiee(new SequenceDialogBlockTaskNotifiee(2, nullptr),
                                                     &QObject::deleteLater);
    const QVariant result =
        RunnableTask::blockRun(new Private::ComposeRunningTask(m_engine, images, options, masks), notifiee);
    installComposedPhaseImages(m_manager, takeComposeResult(result).release());
}

namespace Private {

NonDialogComposeEngineCallableWrapper::NonDialogComposeEngineCallableWrapper(ImageComposeEngine* engine)
    : EngineCallableWrapper(engine)
{
}

void NonDialogComposeEngineCallableWrapper::compose(QList<HDRImage> const& images, ComposeOptions const& options,
                                                    QList<ImageMasks> const& masks)
{
    if (!m_manager)
        throw LogicException(QStringLiteral("pivot is null"));
    ComposeRunningTask task(m_engine, images, options, masks);
    const QScopedPointer<ProgressDelegate> noDelegate;
    installComposedPhaseImages(m_manager, takeComposeResult(task.onRunning(noDelegate)).release());
}

ComposeRunningTask::ComposeRunningTask(ImageComposeEngine* engine, QList<HDRImage> const& images,
                                       ComposeOptions const& options, QList<ImageMasks> const& masks)
    : m_engine(engine), m_images(images), m_options(options), m_masks(masks)
{
}

ComposeRunningTask::~ComposeRunningTask() = default;

QVariant ComposeRunningTask::onRunning(QScopedPointer<ProgressDelegate> const& delegate)
{
    if (m_images.isEmpty())
        throw InvalidArgumentException(QStringLiteral("null compose images"));
    const int width = m_images.first().width();
    const int height = m_images.first().height();
    // The options keep the axes exchanged: (0, 0)-(height − 1, width − 1).
    if (width < QuickComposeWidth || height < QuickComposeHeight)
        m_options.setComposeRect(QRect(QPoint(0, 0), QPoint(height - 1, width - 1)));
    else
        m_options.setComposeRect(QRect(QPoint(0, 0), QPoint(QuickComposeHeight - 1, QuickComposeWidth - 1)));
    const ComposedDataSet data = m_engine->compose(m_images, m_masks, m_options, delegate.data());
    ImageOptimizeEngine optimize;
    const HDRImage rendered = optimize.optimize(data, QSize(width, height), OptimizationOptions(), delegate.data());
    auto* result = new ComposedPhaseImages;
    result->m_initialized = new AdjustmentsInitializedPhaseImage(data, rendered, QSize(width, height));
    result->m_optimized = new PhaseImage(rendered, AdjustmentsPhases::Optimized);
    return QVariant::fromValue(result);
}

} // namespace Private
