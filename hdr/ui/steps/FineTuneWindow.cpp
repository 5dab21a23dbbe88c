#include "ui/steps/FineTuneWindow.h"

#include "app/base/HDRException.h"
#include "app/base/HDRStackedWidget.h"
#include "app/base/Style.h"
#include "app/scene/view/HDRImageViewerBase.h"
#include "app/scene/sources/Navigator.h"
#include "ui/bars/ImageToolBars.h"
#include "ui/panels/FineTuneControlPanel.h"
#include "ui/steps/FineTuneLeftDockWidgetForm.h"
#include "ui/widgets/dialogs/CloseDialog.h"
#include "ui/widgets/controls/StatusBar.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLayout>
#include <QMainWindow>
#include <QMessageBox>
#include <QMetaMethod>
#include <QShowEvent>

// --- FineTuneLeftDockWidget -------------------------------------------------

FineTuneLeftDockWidget::CloseDialogRunner& FineTuneLeftDockWidget::closeDialogRunner()
{
    static CloseDialogRunner runner = [](CloseDialog* dialog) { return dialog->exec(); };
    return runner;
}

FineTuneLeftDockWidget::QuestionRunner& FineTuneLeftDockWidget::questionRunner()
{
    static QuestionRunner runner = [](QString const& title, QString const& text) {
        return int(QMessageBox::question(nullptr, title, text, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel));
    };
    return runner;
}

FineTuneLeftDockWidget::FineTuneLeftDockWidget(QWidget* parent)
    : QDockWidget(parent), m_ui(new Ui_FineTuneLeftDockWidget)
{
    m_ui->setupUi(this);
    setFeatures(QDockWidget::NoDockWidgetFeatures);
    setTitleBarWidget(new QWidget(this));
    setFixedWidth(300);
    setMinimumHeight(500);
    connect(m_ui->backPushButton, &QPushButton::clicked, this, &FineTuneLeftDockWidget::onBackClicked);
    connect(m_ui->saveClosePushButton, &QPushButton::clicked, this, &FineTuneLeftDockWidget::onSaveAndCloseClicked);
}

FineTuneLeftDockWidget::~FineTuneLeftDockWidget()
{
    delete m_ui;
}

FineTuneControlPanel* FineTuneLeftDockWidget::controlPanel() const
{
    return m_ui->controlPanel;
}

QPushButton* FineTuneLeftDockWidget::backButton() const
{
    return m_ui->backPushButton;
}

QPushButton* FineTuneLeftDockWidget::saveCloseButton() const
{
    return m_ui->saveClosePushButton;
}

void FineTuneLeftDockWidget::setButtonsDisabled(bool disabled)
{
    m_ui->backPushButton->setDisabled(disabled);
    m_ui->saveClosePushButton->setDisabled(disabled);
}

void FineTuneLeftDockWidget::enableInteraction()
{
    setButtonsDisabled(false);
}

void FineTuneLeftDockWidget::disableInteraction()
{
    setButtonsDisabled(true);
}

void FineTuneLeftDockWidget::resetLayout()
{
    // Lay the dock out now, so the buttons have their real widths.
    for (QLayout* l : {layout(), static_cast<QLayout*>(m_ui->verticalLayout),
                       static_cast<QLayout*>(m_ui->horizontalLayout)}) {
        l->invalidate();
        l->activate();
    }
    QPushButton* save = m_ui->saveClosePushButton;
    if (save->sizeHint().width() < save->width())
        return;
    m_ui->horizontalLayout->setDirection(QBoxLayout::TopToBottom);
    m_ui->horizontalLayout->setSpacing(12);
    save->setMaximumWidth(m_ui->widget_2->width());
    save->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void FineTuneLeftDockWidget::showEvent(QShowEvent* event)
{
    QDockWidget::showEvent(event);
    resetLayout();
}

void FineTuneLeftDockWidget::onBackClicked()
{
    disableInteraction();
    QObject* navigator = m_navigator ? m_navigator.data() : AppUtils::retrieveNavigator();
    if (!navigator) {
        qWarning("FineTuneLeftDockWidget::onBackClicked: no navigator");
        enableInteraction();
        return;
    }
    const QMetaObject* meta = metaObject();
    QCoreApplication::postEvent(
        navigator, new BackwardNavigateEvent(this, meta->method(meta->indexOfSlot("enableInteraction()"))));
}

bool FineTuneLeftDockWidget::saveIgnoringCancel(char const* operation)
{
    try {
        controlPanel()->saveAndClose();
        m_savePending = true;
        return true;
    } catch (CancellationException const&) {
        // The user declined the save: the step stays as it is.
    } catch (LogicException const& error) {
        qWarning("FineTuneLeftDockWidget::%s: %s", operation, error.what());
    }
    return false;
}

void FineTuneLeftDockWidget::onWorkingChanged(bool working)
{
    if (!working)
        m_savePending = false;
}

void FineTuneLeftDockWidget::onSaveAndCloseClicked()
{
    saveIgnoringCancel("onSaveAndCloseClicked");
}

bool FineTuneLeftDockWidget::onUserCancelled(QString const& imageName, QString const& note)
{
    const QString text =
        QCoreApplication::translate("FineTuneLeftDockWidget", "Save changes to %1?\n%2").arg(imageName, note);
    const int answer = questionRunner()(QCoreApplication::translate("FineTuneLeftDockWidget", "Zandrel HDR"), text);
    if (answer == QMessageBox::Yes) {
        // The saving task closes the program once the file is written.
        saveIgnoringCancel("onUserCancelled");
        return false;
    }
    return answer != QMessageBox::Cancel;
}

bool FineTuneLeftDockWidget::answerCloseRequest()
{
    // The saving task closes the program once the file is written; until
    // then a further request must neither ask again nor close.
    if (m_savePending)
        return false;
    CloseDialog dialog;
    if (closeDialogRunner()(&dialog) != QDialog::Accepted)
        return onUserCancelled(dialog.getImageName(), QString());
    switch (dialog.closeChoice) {
    case 0:
        if (!dialog.imageSelected)
            return true;
        // Closing now would drop the queued save; a cancelled or failed save
        // keeps the image open.
        saveIgnoringCancel("event");
        return false;
    case 1:
        return true;
    case 2:
        return onUserCancelled(dialog.getImageName(), QString());
    default:
        return false;
    }
}

bool FineTuneLeftDockWidget::event(QEvent* e)
{
    if (CloseEvent != QEvent::None && e->type() == CloseEvent)
        return answerCloseRequest();
    return QDockWidget::event(e);
}

// --- FineTuneWindow ---------------------------------------------------------

FineTuneWindow::FineTuneWindow()
{
    initElements();
    initLayout();
    initConnections();
}

FineTuneWindow::~FineTuneWindow()
{
    delete m_notifier;
}

FineTuneControlPanel* FineTuneWindow::controlPanel() const
{
    return m_leftDock->controlPanel();
}

void FineTuneWindow::initElements()
{
    m_mainWindow = new QMainWindow;
    m_mainWindow->setCorner(Qt::BottomLeftCorner, Qt::LeftDockWidgetArea);
    m_bottomDock = UIUtils::createCustomizedDockWidget(nullptr);
    m_bottomDock->setFixedHeight(38);
    m_leftDock = new FineTuneLeftDockWidget;
    m_viewer = new HDRImageViewer;
    m_viewer->setFitMargin(3);
    m_viewingToolBar = new FitViewNextToColoredPan;
    m_manipulateToolBar = new ColoredImageManipulateToolBar;
    m_statusBar = new StatusBar;
    m_notifier = new StatusBarNotifier;
    m_notifier->setStatusBar(m_statusBar);
    m_viewingToolBar->setStatusBarNotifier(m_notifier);
    m_manipulateToolBar->setStatusBarNotifier(m_notifier);
    controlPanel()->setStatusBarNotifier(m_notifier);
}

void FineTuneWindow::initLayout()
{
    auto* bars = new QWidget;
    auto* layout = new QHBoxLayout(bars);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_manipulateToolBar, 0, Qt::AlignLeft);
    layout->addWidget(m_viewingToolBar, 0, Qt::AlignRight);
    m_bottomDock->setWidget(bars);
    m_mainWindow->addDockWidget(Qt::LeftDockWidgetArea, m_leftDock);
    m_mainWindow->addDockWidget(Qt::BottomDockWidgetArea, m_bottomDock);
    m_mainWindow->setCentralWidget(m_viewer);
    m_mainWindow->setStatusBar(m_statusBar);
}

void FineTuneWindow::initConnections()
{
    ImageViewingConnectionPolicy<HDRImageViewer>(m_viewer).connect(m_viewingToolBar->actions);
    controlPanel()->connect(m_viewingToolBar->actions);
    QObject::connect(controlPanel(), &FineTuneControlPanel::statusChanged, m_statusBar, &StatusBar::updateStatus);
    ImageManipulateToolBarActions& manip = m_manipulateToolBar->actions;
    QObject::connect(manip.rotateLeftAction, &QAction::triggered, controlPanel(), &FineTuneControlPanel::rotate270d);
    QObject::connect(manip.rotateRightAction, &QAction::triggered, controlPanel(), &FineTuneControlPanel::rotate90d);
}

void FineTuneWindow::connectUndoActions(QObject* records)
{
    ImageManipulateToolBarActions& manip = m_manipulateToolBar->actions;
    QObject::connect(manip.undoAction, SIGNAL(triggered()), records, SLOT(onUndoTriggered()));
    QObject::connect(manip.redoAction, SIGNAL(triggered()), records, SLOT(onRedoTriggered()));
    QObject::connect(records, SIGNAL(undoEnableChanged(bool)), manip.undoAction, SLOT(setEnabled(bool)));
    QObject::connect(records, SIGNAL(redoEnableChanged(bool)), manip.redoAction, SLOT(setEnabled(bool)));
}

void FineTuneWindow::connectEnablePolicy(QObject* records)
{
    QObject::connect(records, SIGNAL(workingEnableChanged(bool)), m_manipulateToolBar, SLOT(setDisabled(bool)));
    QObject::connect(records, SIGNAL(workingEnableChanged(bool)), m_viewingToolBar, SLOT(setDisabled(bool)));
    QObject::connect(records, SIGNAL(workingEnableChanged(bool)), m_leftDock, SLOT(setDisabled(bool)));
    QObject::connect(records, SIGNAL(workingEnableChanged(bool)), m_leftDock, SLOT(onWorkingChanged(bool)));
}
