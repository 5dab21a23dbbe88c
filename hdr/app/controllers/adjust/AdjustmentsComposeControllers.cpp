#include "app/controllers/adjust/AdjustmentsComposeControllers.h"

#include "app/base/EventHandOff.h"
#include "app/base/HDRException.h"
#include "app/base/UndoCommand.h"
#include "app/adjust/ImageOptimizeEngine.h"
#include "app/controllers/adjust/AsyncAdjustmentsEngineController.h"
#include "app/controllers/merge/ComposeEngineController.h"
#include "app/merge/ImageComposeEngine.h"
#include "app/scene/phases/AdjustmentsInitializedPhaseImage.h"
#include "app/scene/phases/PhaseHDRImageScenePivot.h"
#include "app/scene/history/UndoHDRImageScenePivot.h"
#include "app/tasks/DialogBlockTaskNotifiee.h"
#include "app/tasks/ProgressEvent.h"
#include "app/tasks/RunnableTask.h"
#include "app/tasks/TaskNotifieeEvent.h"

#include "core/state/UserPrompt.h"

#include <QCoreApplication>
#include <QScopedPointer>

namespace {

// The first pass's grid keeps this far inside the viewer.
constexpr int kViewerMargin = 40;

// Stored with the axes exchanged, as the compose options keep them.
QRect composeGrid(QSize const& size)
{
    return QRect(QPoint(0, 0), QPoint(size.height() - 1, size.width() - 1));
}

} // namespace

AsyncComposeOptimizationController::~AsyncComposeOptimizationController() = default;
FullOptimizationController::~FullOptimizationController() = default;

namespace Private {

AsyncComposeOptimizationControllerImpl::AsyncComposeOptimizationControllerImpl(
    QList<HDRImage> const& images, ComposeOptions const& options, QList<ImageMasks> const& masks,
    QRect const& viewerRect, ComposedDataSet* dataSet, DefaultPhaseHDRImageScenePivot* pivot)
    : m_images(images), m_options(options), m_masks(masks), m_viewerRect(viewerRect), m_dataSet(dataSet),
      m_pivot(pivot)
{
}

QSharedPointer<QObject> AsyncComposeOptimizationControllerImpl::asyncComposeOptimize(OptimizationOptions const&,
                                                                                     WhiteBalanceOptions const&, int,
                                                                                     bool)
{
    auto* task = new ComposeAsyncTask(m_images, m_options, m_masks, m_viewerRect);
    const QSharedPointer<TaskNotifiee> notifiee(new AsyncComposeOptimizationNotifiee(m_dataSet, m_pivot),
                                                &QObject::deleteLater);
    RunnableTask::asyncFor(task, notifiee.toWeakRef(), task);
    return notifiee;
}

ComposeAsyncTask::ComposeAsyncTask(QList<HDRImage> const& images, ComposeOptions const& options,
                                   QList<ImageMasks> const& masks, QRect const& viewerRect)
    : m_images(images), m_options(options), m_masks(masks), m_viewerRect(viewerRect),
      m_composer(std::make_unique<ImageComposeEngine>()), m_optimizer(std::make_unique<ImageOptimizeEngine>())
{
}

ComposeAsyncTask::~ComposeAsyncTask() = default;

bool ComposeAsyncTask::next()
{
    return m_iteration++ < iterationCount();
}

QSize ComposeAsyncTask::calculateBestSize(QSize const& source, QRect const& viewerRect, bool& fullSize)
{
    const int w = source.width();
    const int h = source.height();
    const int viewW = viewerRect.width();
    const int viewH = viewerRect.height();
    if (!viewerRect.isValid() || viewW <= 0 || viewH <= 0 || h == 0)
        return source;
    fullSize = false;
    if (double(w) / double(h) > double(viewW) / double(viewH))
        return QSize(viewW - kViewerMargin, int(double(h) * double(viewW - kViewerMargin) / double(w)));
    return QSize(int(double(w) * double(viewH - kViewerMargin) / double(h)), viewH - kViewerMargin);
}

ComposedDataSet ComposeAsyncTask::composeAt(QSize const& grid)
{
    m_options.setComposeRect(composeGrid(grid));
    return m_composer->compose(m_images, m_masks, m_options, nullptr);
}

QVariant ComposeAsyncTask::onRunning(QScopedPointer<ProgressDelegate> const&)
{
    if (m_images.isEmpty())
        throw InvalidArgumentException(QStringLiteral("null compose images"));
    return m_iteration == 1 ? firstPass() : secondPass();
}

QVariant ComposeAsyncTask::firstPass()
{
    const QSize source(m_images.first().width(), m_images.first().height());
    bool fullSize = true;
    const QSize grid = calculateBestSize(source, m_viewerRect, fullSize);
    const ComposedDataSet data = composeAt(grid);
    if (fullSize)
        m_kept = data;
    const HDRImage optimized = m_optimizer->optimize(data, source, OptimizationOptions(), nullptr, false);
    auto* result = new ComposedPhaseImages;
    result->m_initialized = new AdjustmentsInitializedPhaseImage(data, optimized);
    result->m_optimized = new PhaseImage(optimized, AdjustmentsPhases::Optimized);
    return QVariant::fromValue(result);
}

QVariant ComposeAsyncTask::secondPass()
{
    if (m_kept.isValid())
        return QVariant::fromValue(m_kept);
    const QSize source(m_images.first().width(), m_images.first().height());
    const ComposedDataSet data = composeAt(source);
    m_kept = data;
    const HDRImage optimized = m_optimizer->optimize(data, source, OptimizationOptions(), nullptr, false);
    const HDRImage rendered = m_optimizer->render(data, source, nullptr);
    auto* result = new ComposedPhaseImages;
    result->m_initialized = new AdjustmentsInitializedPhaseImage(data, rendered, source);
    result->m_optimized = new PhaseImage(optimized, AdjustmentsPhases::Optimized);
    return QVariant::fromValue(result);
}

AsyncComposeOptimizationNotifiee::AsyncComposeOptimizationNotifiee(ComposedDataSet* dataSet,
                                                                   DefaultPhaseHDRImageScenePivot* pivot)
    : m_dataSet(dataSet), m_pivot(pivot)
{
}

bool AsyncComposeOptimizationNotifiee::event(QEvent* e)
{
    // The task's events are built on a pool thread: even their type is read
    // only after the hand-over.
    receiveHandedOffEvent(e);
    const QEvent::Type type = e->type();
    if (isRegisteredEventType(type, TaskCompletedNotifieeEvent::PartCompletedType)) {
        auto* completed = static_cast<TaskCompletedNotifieeEvent*>(e);
        const QVariant value = completed->result();
        completed->clearResult();
        if (!m_pivot) {
            qWarning("AsyncComposeOptimizationNotifiee::event: the step is gone; the pass is dropped");
            if (value.userType() == qMetaTypeId<ComposedPhaseImages*>()) {
                std::unique_ptr<ComposedPhaseImages> pair(value.value<ComposedPhaseImages*>());
                delete pair->m_initialized;
                delete pair->m_optimized;
            }
        } else if (value.userType() == qMetaTypeId<ComposedPhaseImages*>()) {
            std::unique_ptr<ComposedPhaseImages> pair(value.value<ComposedPhaseImages*>());
            std::unique_ptr<AdjustmentsInitializedPhaseImage> initialized(pair->m_initialized);
            std::unique_ptr<PhaseImage> optimized(pair->m_optimized);
            if (m_dataSet && initialized)
                *m_dataSet = initialized->dataSet();
            auto* present = dynamic_cast<AdjustmentsInitializedPhaseImage*>(
                m_pivot->phaseImageByPhase(PhaseHDRImageScenePivot::Initialized));
            if (present && initialized) {
                // The stored full size of step 1's preview stays: it sizes the
                // render handed to step 3.
                const QSize size = present->sourceSize();
                initialized.reset(new AdjustmentsInitializedPhaseImage(initialized->dataSet(), initialized->image(),
                                                                       size));
            }
            if (initialized)
                m_pivot->setImage(initialized.release());
            if (optimized)
                m_pivot->setImage(optimized.release());
        } else if (value.userType() == qMetaTypeId<ComposedDataSet>()) {
            if (m_dataSet)
                *m_dataSet = value.value<ComposedDataSet>();
        }
        e->accept();
        return true;
    }
    if (isRegisteredEventType(type, TaskExceptionOccurredNotifieeEvent::PartExceptionOccurredType)) {
        const QString message = static_cast<TaskExceptionOccurredNotifieeEvent*>(e)->message();
        qWarning("AsyncComposeOptimizationNotifiee::event: compose pass failed: %s", qPrintable(message));
        UserPrompt::show(UserPrompt::Critical, QObject::tr("Zandrel HDR"), message);
        e->accept();
        return true;
    }
    return TaskNotifiee::event(e);
}

FullOptimizationControllerImpl::FullOptimizationControllerImpl(UndoHDRImageScenePivot* target,
                                                               ComposedDataSet const& dataSet,
                                                               ImageOptimizeEngine* optimize,
                                                               ImageVibrancyEngine* vibrancy,
                                                               ImageWhiteBalanceEngine* whiteBalance,
                                                               QSize const& outputSize)
    : m_target(target), m_dataSet(dataSet), m_optimize(optimize), m_vibrancy(vibrancy), m_whiteBalance(whiteBalance),
      m_outputSize(outputSize)
{
}

void FullOptimizationControllerImpl::optimize(OptimizationOptions const& options,
                                              WhiteBalanceOptions const& whiteBalance, int vibrancy,
                                              bool applyWhiteBalance, QRect const&)
{
    if (!m_target)
        throw LogicException(QStringLiteral("null target pivot"));
    auto* task = new OptimizationAsyncTask(m_optimize, options, m_dataSet, m_outputSize, true);
    if (applyWhiteBalance)
        task->setWhiteBalance(m_whiteBalance, whiteBalance);
    if (vibrancy != 0)
        task->setVibrancy(m_vibrancy, vibrancy);
    const QSharedPointer<BlockTaskNotifiee> notifiee(new DialogBlockTaskNotifiee(nullptr), &QObject::deleteLater);
    const QVariant result = RunnableTask::blockRun(task, notifiee);
    std::unique_ptr<PhaseImage> image(result.value<PhaseImage*>());
    if (!image)
        throw HDRException(QStringLiteral("optimization failed"));
    m_target->clear();
    m_target->setImageUndoCommand(new UndoCommand(UndoCommand::InitType), image->image());
}

} // namespace Private
