#include "ui/steps/StepItems.h"

#include "app/CacheManager.h"
#include "app/controllers/ColorSpaceAreaChartEngine.h"
#include "app/ComposeEvent.h"
#include "app/scene/FineTuneHDRImageScenePivot.h"
#include "app/base/HDRException.h"
#include "app/scene/HDRImageScene.h"
#include "app/scene/HDRImageViewerBase.h"
#include "app/scene/PhaseHDRImageScenePivot.h"
#include "app/base/UndoCommand.h"
#include "app/scene/UndoHDRImageScenePivot.h"
#include "app/scene/PhasePivotsRepository.h"
#include "ui/widgets/AreaChartView.h"
#include "ui/bars/ImageToolBars.h"
#include "ui/widgets/ShadowWidget.h"

#include <QCoreApplication>
#include <QDockWidget>
#include <QHBoxLayout>
#include <QLabel>
#include <QMainWindow>
#include <QPushButton>
#include <QVBoxLayout>


namespace {

// Cache step values of the steps.
constexpr int kAdjustmentsStepValue = 3;

void stampStepValue(int value)
{
    CacheManager& cache = CacheManager::getInstance();
    cache.clear();
    cache.lock();
    cache.stepValue = value;
    cache.unlock();
}

QDockWidget* stepDockWidget(QMainWindow* window, QWidget* content)
{
    auto* dock = new QDockWidget(window);
    dock->setFeatures(QDockWidget::NoDockWidgetFeatures);
    dock->setTitleBarWidget(new QWidget(dock));
    dock->setWidget(content);
    return dock;
}

} // namespace

// --- StepPage ---------------------------------------------------------------

StepPage::StepPage(QString const& title, QWidget* parent)
    : QWidget(parent), m_title(new QLabel(title)), m_window(new QMainWindow(nullptr, Qt::Widget))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_title->setObjectName(QStringLiteral("steptitle"));
    // Light on dark of its own, so the title reads under any application style.
    m_title->setStyleSheet(QStringLiteral("color: #F0F0F0; background-color: #2D2D2D; font-size: 16px; padding: 8px;"));
    layout->addWidget(m_title);
    layout->addWidget(m_window, 1);
}

// --- StepDock ---------------------------------------------------------------

StepDock::StepDock(bool process, bool back, QWidget* parent) : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    auto* shadow = new ShadowWidget;
    shadow->setMinimumHeight(8);
    layout->addWidget(shadow);
    if (process) {
        m_process = new QPushButton(tr("Process"));
        m_process->setObjectName(QStringLiteral("processButton"));
        layout->addWidget(m_process);
        connect(m_process, &QPushButton::clicked, this, [this] {
            QObject* target = navigator();
            if (!target)
                return;
            m_process->setEnabled(false);
            const QMetaObject* meta = metaObject();
            QCoreApplication::postEvent(
                target, new ForwardNavigateEvent(this, meta->method(meta->indexOfSlot("reenable()"))));
        });
    }
    if (back) {
        m_back = new QPushButton(tr("Back"));
        m_back->setObjectName(QStringLiteral("backButton"));
        layout->addWidget(m_back);
        connect(m_back, &QPushButton::clicked, this, [this] {
            if (QObject* target = navigator())
                QCoreApplication::postEvent(target, new BackwardNavigateEvent);
        });
    }
    layout->addStretch(1);
    setMinimumWidth(220);
}

QObject* StepDock::navigator() const
{
    return m_navigator ? m_navigator.data() : AppUtils::retrieveNavigator();
}

void StepDock::addPanel(QWidget* panel)
{
    static_cast<QVBoxLayout*>(layout())->insertWidget(layout()->count() - 1, panel);
}

void StepDock::reenable()
{
    if (m_process)
        m_process->setEnabled(true);
}

// --- TitledNavigateItem -----------------------------------------------------

TitledNavigateItem::TitledNavigateItem(QString const& title) : m_page(new StepPage(title)) {}

TitledNavigateItem::~TitledNavigateItem()
{
    delete m_page;
}

void TitledNavigateItem::buildWindow(StepDock* dock, QWidget* bottom)
{
    QMainWindow* window = m_page->mainWindow();
    m_viewer = new HDRImageViewer;
    m_viewer->setBackgroundBrush(QColor(38, 38, 38));
    window->setCentralWidget(m_viewer);
    m_dock = dock;
    window->addDockWidget(Qt::LeftDockWidgetArea, stepDockWidget(window, dock));
    window->addDockWidget(Qt::BottomDockWidgetArea, stepDockWidget(window, bottom));
}

// --- AdjustmentsNavigateItem ------------------------------------------------

AdjustmentsNavigateItem::AdjustmentsNavigateItem()
    : TitledNavigateItem(tr("Adjustments")),
      m_phase(std::make_unique<DefaultPhaseHDRImageScenePivot>(new HDRImageScene)),
      m_pivot(std::make_unique<FineTuneHDRImageScenePivot>()),
      m_chartEngine(std::make_unique<ColorSpaceAreaChartEngine>()),
      m_chartWrapper(std::make_unique<AreaChartEngineCallableWrapper>(m_chartEngine.get())),
      m_chart(new AreaChartView)
{
    auto* bar = new ColoredPanRightSideToolBar;
    auto* dock = new StepDock(true, true);
    m_chart->setObjectName(QStringLiteral("chartView"));
    m_chart->setMinimumHeight(120);
    dock->addPanel(m_chart);
    buildWindow(dock, bar);
    ImageViewingConnectionPolicy<HDRImageViewer>(viewer()).connect(bar->actions);
    viewer()->setHDRImageScenePivot(m_phase.get());
    m_chartWrapper->setScenePivot(m_pivot.get());
    m_chartWrapper->setNotifiee(m_chart);
}

AdjustmentsNavigateItem::~AdjustmentsNavigateItem() = default;

HDRImageScenePivot* AdjustmentsNavigateItem::pivot() const
{
    return m_phase.get();
}

void AdjustmentsNavigateItem::afterForwardNavigateIn()
{
    stampStepValue(kAdjustmentsStepValue);
    const HDRImage picture = m_phase->current();
    if (!picture.isNull()) {
        // Each entry starts the history anew from its one initial record.
        m_pivot->clear();
        m_pivot->setImageUndoCommand(new UndoCommand(UndoCommand::InitType), picture);
    }
    m_chart->clear();
    try {
        m_chartWrapper->asyncUpdateChartView();
    } catch (HDRException const& error) {
        qWarning("AdjustmentsNavigateItem::afterForwardNavigateIn: no chart: %s", error.what());
    }
}

void AdjustmentsNavigateItem::afterBackwardNavigateIn()
{
    stampStepValue(kAdjustmentsStepValue);
}

void AdjustmentsNavigateItem::forwardTransfer(NavigateItem* next)
{
    if (!next)
        throw LogicException(QStringLiteral("null navigate item"));
    auto* target = dynamic_cast<UndoHDRImageScenePivot*>(next->pivot());
    if (!target)
        throw LogicException(QStringLiteral("not supported pivot for forward transfer"));
    const HDRImage result = m_phase->current();
    if (result.isNull())
        throw HDRException(tr("There is no merged image yet."));
    target->setProperty("ColorFormat", tr("RGB"));
    // The fine-tune history starts with this picture as its one initial record.
    target->clear();
    target->setImageUndoCommand(new UndoCommand(UndoCommand::InitType), result);
}

bool AdjustmentsNavigateItem::event(QEvent* e)
{
    if (ComposeEvent::EventType != QEvent::None && e->type() == ComposeEvent::EventType) {
        if (QObject* reply = static_cast<ComposeEvent*>(e)->replyObject)
            QCoreApplication::postEvent(reply, new QEvent(CollectEvent));
        e->accept();
        return true;
    }
    return TitledNavigateItem::event(e);
}

