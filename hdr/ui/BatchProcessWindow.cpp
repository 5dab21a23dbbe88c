#include "ui/BatchProcessWindow.h"

#include "app/base/HDRException.h"
#include "app/base/Style.h"
#include "core/state/UserPrompt.h"
#include "ui/BatchProcessWindowForm.h"
#include "ui/panels/BatchProcessControlPanel.h"
#include "ui/panels/PresetsAccordion.h"
#include "ui/widgets/thumbs/ThumbnailGroupScene.h"
#include "ui/widgets/thumbs/ThumbnailGroupView.h"

#include <QCoreApplication>

#include <exception>

namespace {

QString windowText(char const* text)
{
    return QCoreApplication::translate("BatchProcessRightDockWidget", text);
}

} // namespace

// ---- BatchProcessRightDockWidget ----

BatchProcessRightDockWidget::BatchProcessRightDockWidget(QWidget* parent)
    : QDockWidget(parent), m_ui(new Ui_BatchProcessRightDockWidget)
{
    m_ui->setupUi(this);
    setFixedWidth(300);
    setMinimumHeight(600);
    setFeatures(QDockWidget::NoDockWidgetFeatures);
    setTitleBarWidget(new QWidget(this));
    connect(m_ui->processButton, &QPushButton::clicked, this, &BatchProcessRightDockWidget::onProcessClicked);
    connect(m_ui->cancelPushButton, &QPushButton::clicked, this, &BatchProcessRightDockWidget::onCancelClicked);
    connect(m_ui->stopPushButton, &QPushButton::clicked, this, &BatchProcessRightDockWidget::onStopClicked);
    BatchProcessReporter* reporter = m_ui->controlPanel->reporter();
    connect(this, &BatchProcessRightDockWidget::stopTriggered, reporter, &BatchProcessReporter::tryCancelled);
    connect(reporter, &BatchProcessReporter::processStarted, this, &BatchProcessRightDockWidget::onProcessStarted);
    connect(reporter, &BatchProcessReporter::processEnded, this, &BatchProcessRightDockWidget::onProcessEnded);
}

BatchProcessRightDockWidget::~BatchProcessRightDockWidget()
{
    delete m_ui;
}

BatchProcessControlPanel* BatchProcessRightDockWidget::controlPanel() const
{
    return m_ui->controlPanel;
}

void BatchProcessRightDockWidget::onProcessClicked()
{
    m_ui->cancelPushButton->setEnabled(false);
    m_ui->processButton->setEnabled(false);
    QString reason;
    try {
        m_ui->controlPanel->startProcess();
        return;
    } catch (LogicException const& error) {
        reason = error.message() == QLatin1String("empty images")
                     ? windowText("There are no photos to process. Add photos first.")
                     : windowText("The batch could not start: %1").arg(error.message());
    } catch (std::exception const& error) {
        reason = windowText("The batch could not start: %1").arg(QString::fromLocal8Bit(error.what()));
    }
    // Nothing was posted, so nothing else would bring the buttons back.
    m_ui->controlPanel->reporter()->forceEnd();
    UserPrompt::show(UserPrompt::Critical, windowText("Batch Merge"), reason);
}

void BatchProcessRightDockWidget::onCancelClicked()
{
    QCoreApplication::quit();
}

void BatchProcessRightDockWidget::onStopClicked()
{
    m_ui->stopPushButton->setEnabled(false);
    emit stopTriggered();
}

void BatchProcessRightDockWidget::onProcessStarted()
{
    m_ui->stackedWidget->setCurrentIndex(1);
}

void BatchProcessRightDockWidget::onProcessEnded()
{
    m_ui->cancelPushButton->setEnabled(true);
    m_ui->processButton->setEnabled(true);
    m_ui->stopPushButton->setEnabled(true);
    m_ui->stackedWidget->setCurrentIndex(0);
}

// ---- BatchProcessWindow ----

BatchProcessWindow::BatchProcessWindow()
{
    setCorner(Qt::TopRightCorner, Qt::RightDockWidgetArea);
    m_topDock = UIUtils::createCustomizedDockWidget(nullptr);
    m_topDock->setParent(this);
    m_rightDock = new BatchProcessRightDockWidget(this);
    m_toolBar = new ThumbnailToolBar(this);
    m_view = new ThumbnailGroupView(this);
    controlPanel()->presetsAccordion()->setSaveEnabled(false);

    m_topDock->setWidget(m_toolBar);
    addDockWidget(Qt::TopDockWidgetArea, m_topDock);
    addDockWidget(Qt::RightDockWidgetArea, m_rightDock);
    setCentralWidget(m_view);

    connect(m_toolBar, &ThumbnailToolBar::aboutToRefresh, m_view, &ThumbnailGroupView::refresh);
    connect(m_view, &ThumbnailGroupView::groupCountChanged, m_toolBar, &ThumbnailToolBar::onThumbnailItemCountChanged);
    connect(m_view->groupScene(), &ThumbnailGroupScene::groupByTimeFailed, controlPanel(),
            &BatchProcessControlPanel::onGroupByTimeFailed);
    connect(controlPanel()->reporter(), &BatchProcessReporter::processEnabled, m_toolBar, &QWidget::setDisabled);
}

BatchProcessControlPanel* BatchProcessWindow::controlPanel() const
{
    return m_rightDock->controlPanel();
}

GroupEngine* BatchProcessWindow::groupEngine() const
{
    return m_view->groupEngine();
}
