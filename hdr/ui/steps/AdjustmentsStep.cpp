#include "ui/steps/AdjustmentsStep.h"

#include "app/CacheManager.h"
#include "app/ComposeEvent.h"
#include "app/base/HDRException.h"
#include "app/controllers/adjust/AdjustmentsComposeControllers.h"
#include "app/controllers/adjust/AsyncAdjustmentsEngineController.h"
#include "app/controllers/adjust/HDRFileEngineCallableWrapper.h"
#include "app/scene/phases/AdjustmentsHDRImageScenePivot.h"
#include "app/scene/phases/AdjustmentsInitializedPhaseImage.h"
#include "app/scene/view/HDRImageViewerBase.h"
#include "app/scene/history/UndoHDRImageScenePivot.h"
#include "ui/panels/AdjustmentsControlPanel.h"
#include "ui/steps/AdjustmentsCore.h"

#include "core/state/UserPrompt.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>

#include <cmath>

namespace {

// The preview cache's value for this step.
constexpr int kAdjustmentsStepValue = 3;

void stampAdjustmentsCache(bool clear)
{
    CacheManager& cache = CacheManager::getInstance();
    if (clear)
        cache.clear();
    cache.lock();
    cache.stepValue = kAdjustmentsStepValue;
    cache.unlock();
}

void tellAdjustmentsFailure(char const* operation, QString const& message)
{
    qWarning("AdjustmentsNavigateItem::%s: %s", operation, qPrintable(message));
    UserPrompt::show(UserPrompt::Critical, QCoreApplication::translate("AdjustmentsNavigateItem", "Zandrel HDR"),
                     message);
}

} // namespace

AdjustmentsNavigateItem::ScreenSize& AdjustmentsNavigateItem::screenSize()
{
    static ScreenSize size = [] {
        QScreen* screen = QGuiApplication::primaryScreen();
        return screen ? screen->availableGeometry().size() : QSize();
    };
    return size;
}

AdjustmentsNavigateItem::AdjustmentsNavigateItem() : m_core(new AdjustmentsCore)
{
    AdjustmentsControlPanel* panel = m_window.controlPanel();
    m_window.imageViewer()->setHDRImageScenePivot(m_core->pivot());
    panel->setAdjustmentsEngineController(m_core->adjustmentsController());
    panel->setAsyncAdjustmentsEngineController(m_core->asyncController());
    panel->setColorPickerToolController(new ColorPickerToolControllerImpl(m_core->pivot()));
    panel->setHDRFileEngineController(m_core->fileController());
}

AdjustmentsNavigateItem::~AdjustmentsNavigateItem()
{
    // The panel's picker and the presets reach into the core: the widgets
    // go first.
    delete m_window.mainWindow();
    delete m_core;
}

HDRImageScenePivot* AdjustmentsNavigateItem::pivot() const
{
    return m_core->pivot();
}

AdjustmentsHDRImageScenePivot* AdjustmentsNavigateItem::phasePivot() const
{
    return m_core->pivot();
}

QWidget* AdjustmentsNavigateItem::itemWidget() const
{
    return m_window.mainWindow();
}

void AdjustmentsNavigateItem::afterForwardNavigateIn()
{
    m_window.controlPanel()->reset();
    stampAdjustmentsCache(true);
}

void AdjustmentsNavigateItem::forwardTransfer(NavigateItem* next)
{
    if (!next)
        throw InvalidArgumentException(QStringLiteral("null navigate item"));
    AdjustmentsControlPanel* panel = m_window.controlPanel();
    HDRImageScenePivot* nextPivot = next->pivot();
    if (nextPivot)
        nextPivot->setProperty("ColorFormat", panel->isColorFormat() ? tr("RGB") : tr("Grey"));
    auto* target = qobject_cast<UndoHDRImageScenePivot*>(nextPivot);
    if (!target)
        throw InvalidArgumentException(QStringLiteral("not supported pivot for forward transfer"));
    panel->redoFullImage(m_core->createFullOptimizationController(target));
    m_core->pivot()->revertToPhase(PhaseHDRImageScenePivot::Initialized);
    CacheManager::getInstance().clear();
}

void AdjustmentsNavigateItem::updateOptimizationRect()
{
    auto* initialized = dynamic_cast<AdjustmentsInitializedPhaseImage*>(
        m_core->pivot()->phaseImageByPhase(PhaseHDRImageScenePivot::Initialized));
    if (!initialized)
        return;
    const QSize screen = screenSize()();
    const QSize image = initialized->sourceSize().isValid() ? initialized->sourceSize()
                                                            : initialized->image().imageSize();
    if (2 * screen.width() >= image.width() && 2 * screen.height() >= image.height())
        return;
    m_window.controlPanel()->setOptimizationRect(
        QRect(0, 0, int(std::lround(image.width() / 2.0)), int(std::lround(image.height() / 2.0))));
}

void AdjustmentsNavigateItem::afterBackwardNavigateIn()
{
    updateOptimizationRect();
    try {
        m_window.controlPanel()->redo();
    } catch (CancellationException const&) {
        qWarning("AdjustmentsNavigateItem::afterBackwardNavigateIn: the preview render was cancelled");
    } catch (HDRException const& error) {
        tellAdjustmentsFailure("afterBackwardNavigateIn", error.message());
    }
    stampAdjustmentsCache(false);
}

void AdjustmentsNavigateItem::beforeBackwardNavigateOut()
{
    m_window.imageViewer()->fitWindow();
}

bool AdjustmentsNavigateItem::event(QEvent* e)
{
    if (ComposeEvent::EventType == QEvent::None || e->type() != ComposeEvent::EventType)
        return NavigateItem::event(e);
    auto* compose = static_cast<ComposeEvent*>(e);
    HDRImageViewer* viewer = m_window.imageViewer();
    const QRect viewerRect(0, 0, viewer->width(), viewer->height());
    try {
        m_window.controlPanel()->appyFullComposeOptimization(new Private::AsyncComposeOptimizationControllerImpl(
            compose->image(), compose->composeOpts(), compose->masks(), viewerRect, m_core->dataSet(),
            m_core->pivot()));
    } catch (HDRException const& error) {
        tellAdjustmentsFailure("event", error.message());
    }
    if (QObject* reply = compose->replyObject)
        QCoreApplication::postEvent(reply, new QEvent(CollectEvent));
    e->accept();
    return true;
}
