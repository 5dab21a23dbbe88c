#include "ui/steps/AdjustmentsWindow.h"

#include "app/base/Style.h"
#include "app/scene/view/HDRImageViewerBase.h"
#include "app/scene/sources/Navigator.h"
#include "ui/bars/ImageToolBars.h"
#include "ui/panels/AdjustmentsControlPanel.h"
#include "ui/steps/AdjustmentsLeftDockWidgetForm.h"

#include <QCoreApplication>
#include <QEvent>
#include <QMainWindow>

// --- AdjustmentsLeftDockWidget ----------------------------------------------

AdjustmentsLeftDockWidget::AdjustmentsLeftDockWidget(QWidget* parent)
    : QDockWidget(parent), m_ui(new Ui_AdjustmentsLeftDockWidget)
{
    m_ui->setupUi(this);
    configDockWidget();
    connect(m_ui->backPushButton, &QPushButton::clicked, this, &AdjustmentsLeftDockWidget::onBackClicked);
    connect(m_ui->processPushButton, &QPushButton::clicked, this, &AdjustmentsLeftDockWidget::onProcessClicked);
    connect(m_ui->createHDRFilePushButton, &QPushButton::clicked, this,
            &AdjustmentsLeftDockWidget::onHDRFileCreateClicked);
    m_ui->controlPanel->installEventFilter(this);
}

AdjustmentsLeftDockWidget::~AdjustmentsLeftDockWidget()
{
    delete m_ui;
}

void AdjustmentsLeftDockWidget::configDockWidget()
{
    setProperty("name", QStringLiteral("leftdock"));
    setFeatures(QDockWidget::NoDockWidgetFeatures);
    setTitleBarWidget(new QWidget(this));
}

AdjustmentsControlPanel* AdjustmentsLeftDockWidget::controlPanel() const
{
    return m_ui->controlPanel;
}

QPushButton* AdjustmentsLeftDockWidget::backButton() const
{
    return m_ui->backPushButton;
}

QPushButton* AdjustmentsLeftDockWidget::processButton() const
{
    return m_ui->processPushButton;
}

QPushButton* AdjustmentsLeftDockWidget::createHDRFileButton() const
{
    return m_ui->createHDRFilePushButton;
}

QObject* AdjustmentsLeftDockWidget::navigator() const
{
    return m_navigator ? m_navigator.data() : AppUtils::retrieveNavigator();
}

bool AdjustmentsLeftDockWidget::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_ui->controlPanel && event->type() == QEvent::EnabledChange) {
        const bool enabled = m_ui->controlPanel->isEnabled();
        for (QPushButton* button : {m_ui->backPushButton, m_ui->createHDRFilePushButton, m_ui->processPushButton})
            button->setEnabled(enabled);
        return true;
    }
    return QDockWidget::eventFilter(watched, event);
}

void AdjustmentsLeftDockWidget::onBackClicked()
{
    if (QObject* target = navigator())
        QCoreApplication::postEvent(target, new BackwardNavigateEvent);
    else
        qWarning("AdjustmentsLeftDockWidget::onBackClicked: no navigator");
}

void AdjustmentsLeftDockWidget::onProcessClicked()
{
    if (QObject* target = navigator())
        QCoreApplication::postEvent(target, new ForwardNavigateEvent);
    else
        qWarning("AdjustmentsLeftDockWidget::onProcessClicked: no navigator");
}

void AdjustmentsLeftDockWidget::onHDRFileCreateClicked()
{
    controlPanel()->saveToFile();
}

// --- AdjustmentsWindow ------------------------------------------------------

AdjustmentsWindow::AdjustmentsWindow()
{
    initElements();
    initLayout();
    initConnections();
}

AdjustmentsControlPanel* AdjustmentsWindow::controlPanel() const
{
    return m_leftDock->controlPanel();
}

void AdjustmentsWindow::initElements()
{
    m_mainWindow = UIUtils::createCustomizedMainWindow(nullptr, Qt::Widget);
    m_bottomDock = UIUtils::createCustomizedDockWidget(nullptr);
    m_bottomDock->setFixedHeight(45);
    m_leftDock = new AdjustmentsLeftDockWidget;
    m_viewer = new HDRImageViewer;
    m_toolBar = new ColoredPanRightSideToolBar;
}

void AdjustmentsWindow::initLayout()
{
    m_bottomDock->setWidget(m_toolBar);
    m_mainWindow->setCentralWidget(m_viewer);
    m_mainWindow->addDockWidget(Qt::LeftDockWidgetArea, m_leftDock);
    m_mainWindow->addDockWidget(Qt::BottomDockWidgetArea, m_bottomDock);
}

void AdjustmentsWindow::initConnections()
{
    ImageViewingConnectionPolicy<HDRImageViewer>(m_viewer).connect(m_toolBar->actions);
}
