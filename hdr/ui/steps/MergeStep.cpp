#include "ui/steps/MergeStep.h"

#include "app/ComposeEvent.h"
#include "app/base/HDRException.h"
#include "app/controllers/merge/AlignEngineCallableWrapper.h"
#include "app/controllers/merge/AutoBrushEngineCallableWrapper.h"
#include "app/controllers/merge/MergeCore.h"
#include "app/scene/view/HDRImageViewerBase.h"
#include "app/scene/sources/MergeEnhancementManager.h"
#include "app/scene/phases/PhaseHDRImageScenePivot.h"
#include "app/scene/sources/SlideController.h"
#include "ui/bars/ImageToolBars.h"
#include "ui/panels/MergeControlPanel.h"
#include "ui/panels/MergeSlideSourceGuard.h"
#include "ui/widgets/controls/ShadowWidget.h"
#include "ui/widgets/thumbs/SlideView.h"
#include "ui/panels/ThumbnailSlideBar.h"
#include "ui/steps/StepWindowParts.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QMainWindow>
#include <QPushButton>
#include <QVBoxLayout>

#include <memory>

namespace {

constexpr int kMergeStepCacheValue = 0;

} // namespace

// --- MergeLeftDockWidget ----------------------------------------------------

class Ui_MergeLeftDockWidget
{
public:
    QWidget* dockWidgetContents;
    QVBoxLayout* verticalLayout;
    MergeControlPanel* mergeControlPanel;
    ShadowWidget* widget;
    QHBoxLayout* horizontalLayout;
    QPushButton* processPushButton;

    void setupUi(QDockWidget* dock)
    {
        dock->setObjectName(QStringLiteral("MergeLeftDockWidget"));
        dock->resize(290, 773);
        dock->setMinimumSize(290, 103);
        dock->setMaximumSize(290, 524287);
        dock->setLayoutDirection(Qt::LeftToRight);
        dock->setAutoFillBackground(false);
        dock->setFeatures(QDockWidget::NoDockWidgetFeatures);
        dockWidgetContents = new QWidget;
        dockWidgetContents->setObjectName(QStringLiteral("dockWidgetContents"));
        verticalLayout = new QVBoxLayout(dockWidgetContents);
        verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
        verticalLayout->setSpacing(0);
        verticalLayout->setContentsMargins(0, 0, 0, 0);
        mergeControlPanel = new MergeControlPanel(dockWidgetContents);
        mergeControlPanel->setObjectName(QStringLiteral("mergeControlPanel"));
        mergeControlPanel->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
        verticalLayout->addWidget(mergeControlPanel);
        widget = new ShadowWidget(dockWidgetContents);
        widget->setObjectName(QStringLiteral("widget"));
        widget->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        widget->setFixedHeight(10);
        verticalLayout->addWidget(widget);
        horizontalLayout = new QHBoxLayout;
        horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
        horizontalLayout->setSpacing(0);
        horizontalLayout->setContentsMargins(9, 18, 9, 18);
        processPushButton = new QPushButton(dockWidgetContents);
        processPushButton->setObjectName(QStringLiteral("processPushButton"));
        processPushButton->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        processPushButton->setFixedSize(270, 25);
        horizontalLayout->addWidget(processPushButton);
        verticalLayout->addLayout(horizontalLayout);
        dock->setWidget(dockWidgetContents);
        retranslateUi(dock);
    }

    void retranslateUi(QDockWidget* dock)
    {
        dock->setWindowTitle(QCoreApplication::translate("MergeLeftDockWidget", "DockWidget"));
        processPushButton->setText(QCoreApplication::translate("MergeLeftDockWidget", "Process"));
    }
};

MergeLeftDockWidget::MergeLeftDockWidget(QWidget* parent) : QDockWidget(parent), m_ui(new Ui_MergeLeftDockWidget)
{
    m_ui->setupUi(this);
    m_panel = m_ui->mergeControlPanel;
    m_process = m_ui->processPushButton;
    StepWindowParts::frameLeftDock(this);
    m_process->setEnabled(false);
    connect(m_process, &QPushButton::clicked, this, &MergeLeftDockWidget::onProcessClicked);
    connect(m_panel, &MergeControlPanel::processEnabled, m_process, &QPushButton::setEnabled, Qt::QueuedConnection);
}

MergeLeftDockWidget::~MergeLeftDockWidget()
{
    delete m_ui;
}


void MergeLeftDockWidget::onProcessClicked()
{
    disableInteraction();
    if (!StepWindowParts::postForwardRequest(m_navigator, this)) {
        qWarning("MergeLeftDockWidget::onProcessClicked: no navigator");
        enableInteraction();
    }
}

void MergeLeftDockWidget::enableInteraction()
{
    m_process->setEnabled(true);
}

void MergeLeftDockWidget::disableInteraction()
{
    m_process->setEnabled(false);
}

// --- MergeWindow ------------------------------------------------------------

MergeWindow::MergeWindow()
{
    initElements();
    initLayout();
    initConnections();
}

MergeControlPanel* MergeWindow::controlPanel() const
{
    return m_leftDock->controlPanel();
}

void MergeWindow::initElements()
{
    m_mainWindow = new QMainWindow;
    m_bottomDock = StepWindowParts::newBottomDock();
    m_leftDock = new MergeLeftDockWidget;
    m_viewer = new MergeHDRImageViewer;
    m_viewer->setDragMode(QGraphicsView::NoDrag);
    m_viewer->setBackgroundBrush(QColor(38, 38, 38));
    m_slideBar = new ThumbnailSlideBar;
    m_toolBar = new ColoredPanRightSideToolBar;
}

void MergeWindow::initLayout()
{
    StepWindowParts::assemble(m_mainWindow, m_leftDock, m_bottomDock, m_viewer, m_toolBar, m_slideBar);
}

void MergeWindow::initConnections()
{
    ImageViewingConnectionPolicy<MergeHDRImageViewer>(m_viewer).connect(m_toolBar->actions);
    m_slideBar->setSourceGuard(new MergeSlideSourceGuard(controlPanel()));
    controlPanel()->setSlideController(m_slideBar->slideView()->slideController());
}

// --- MergeNavigateItem ------------------------------------------------------

MergeNavigateItem::MergeNavigateItem() : m_core(new MergeCore(this))
{
    MergeEnhancementManager* manager = m_core->manager();
    manager->setImageViewer(m_window.viewer());
    MergeControlPanel* panel = m_window.controlPanel();
    panel->setAlignEngineController(m_core->alignController());
    panel->setAutoBrushEngineController(m_core->autoBrushController());
    panel->setPreviewBrushEngineController(m_core->acquireBrushEngineController());
    panel->setStackImageController(m_core->acquirePreviewStackImageController());
    m_window.slideBar()->slideView()->slideController()->setManipulatable(manager);
    connect(manager, &PhasePivotsRepository::scenePivotEmpty, panel, &MergeControlPanel::onScenePivotEmpty);
    connect(manager, &PhasePivotsRepository::scenePivotEmptyChanged, panel,
            &MergeControlPanel::onScenePivotEmptyChanged);
    connect(manager, &PhasePivotsRepository::scenePivotHasExposureImage, panel,
            &MergeControlPanel::onScenePivotHasExposureImage);
    connect(manager, &PhasePivotsRepository::scenePivotCountChanged, panel,
            &MergeControlPanel::onScenePivotCountChanged);
    StepWindowParts::stampCache(kMergeStepCacheValue, false);
}

MergeNavigateItem::~MergeNavigateItem()
{
    // The window's parts reach into the core's manager: they go first.
    delete m_window.mainWindow();
    delete m_core;
}

HDRImageScenePivot* MergeNavigateItem::pivot() const
{
    return m_core->manager()->activatedPivot();
}

QWidget* MergeNavigateItem::itemWidget() const
{
    return m_window.mainWindow();
}

ThumbnailSlideBar* MergeNavigateItem::slideWidget() const
{
    return m_window.slideBar();
}

void MergeNavigateItem::forwardTransfer(NavigateItem* next)
{
    PhaseHDRImageScenePivot* target = StepWindowParts::composeTarget(next);
    MergeControlPanel* panel = m_window.controlPanel();
    panel->saveUserOpt();
    StepWindowParts::composeAndHandOn(target, next, m_core->manager()->allHDRImages(),
                                      [panel] { return panel->composeOptions(); }, panel->getImageMasksSet(), this);
}

void MergeNavigateItem::afterBackwardNavigateIn()
{
    StepWindowParts::stampCache(kMergeStepCacheValue, true);
    m_window.slideBar()->slideView()->reloadCollectedImages();
}

bool MergeNavigateItem::event(QEvent* e)
{
    if (CollectEvent != QEvent::None && e->type() == CollectEvent) {
        try {
            m_window.slideBar()->slideView()->collectSourceImages();
        } catch (HDRException const& error) {
            qWarning("MergeNavigateItem::event: collecting the sources: %s", error.what());
        }
        e->accept();
        return true;
    }
    return NavigateItem::event(e);
}
