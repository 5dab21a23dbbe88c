// The widgets of the fine-tune step around its control panel: the main
// window with the image viewer, the left dock with the control panel over
// Back and "Save and close", the bottom dock with the manipulating and
// viewing tool bars, and the status bar with its notifier.
#pragma once

#include <QDockWidget>
#include <QMainWindow>
#include <QPointer>
#include <QString>

#include <functional>

class CloseDialog;
class ColoredImageManipulateToolBar;
class FineTuneControlPanel;
class FitViewNextToColoredPan;
class HDRImageViewer;
class QPushButton;
class StatusBar;
class StatusBarNotifier;
class Ui_FineTuneLeftDockWidget;

class FineTuneLeftDockWidget : public QDockWidget
{
    Q_OBJECT
public:
    explicit FineTuneLeftDockWidget(QWidget* parent = nullptr);
    ~FineTuneLeftDockWidget() override;
    FineTuneLeftDockWidget(FineTuneLeftDockWidget const&) = delete;
    FineTuneLeftDockWidget& operator=(FineTuneLeftDockWidget const&) = delete;

    // Run the close dialog modally and the Yes/No/Cancel question (answering
    // a QMessageBox::StandardButton); tests replace them.
    using CloseDialogRunner = std::function<int(CloseDialog*)>;
    static CloseDialogRunner& closeDialogRunner();
    using QuestionRunner = std::function<int(QString const& title, QString const& text)>;
    static QuestionRunner& questionRunner();

    FineTuneControlPanel* controlPanel() const;
    QPushButton* backButton() const;
    QPushButton* saveCloseButton() const;
    // Where Back posts its request; the application's navigator when none
    // is set.
    void setNavigator(QObject* navigator) { m_navigator = navigator; }
    // Stacks the buttons when "Save and close" does not fit beside Back.
    void resetLayout();
    // The save-changes question on closing: whether the program may close.
    bool onUserCancelled(QString const& imageName, QString const& note);

    // Whether a save asked for here may still be queued or running.
    bool savePending() const { return m_savePending; }

public slots:
    void setButtonsDisabled(bool disabled);
    void enableInteraction();
    // The queue's busy state; an idle queue has written or failed the save.
    void onWorkingChanged(bool working);

protected:
    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private slots:
    void onBackClicked();
    void onSaveAndCloseClicked();
    void disableInteraction();

private:
    // The panel's save; a cancelled save is the user's choice, not an error.
    // Answers whether the save was queued.
    bool saveIgnoringCancel(char const* operation);
    // Answers the program's close request.
    bool answerCloseRequest();

    Ui_FineTuneLeftDockWidget* m_ui;
    QPointer<QObject> m_navigator;
    bool m_savePending = false;
};

// A plain record held by the step's navigate item; the main window owns
// every widget, the record only the notifier, which has no parent.
class FineTuneWindow
{
public:
    FineTuneWindow();
    ~FineTuneWindow();
    FineTuneWindow(FineTuneWindow const&) = delete;
    FineTuneWindow& operator=(FineTuneWindow const&) = delete;

    FineTuneControlPanel* controlPanel() const;
    QMainWindow* mainWindow() const { return m_mainWindow; }
    FineTuneLeftDockWidget* leftDock() const { return m_leftDock; }
    QDockWidget* bottomDock() const { return m_bottomDock; }
    HDRImageViewer* viewer() const { return m_viewer; }
    ColoredImageManipulateToolBar* manipulateToolBar() const { return m_manipulateToolBar; }
    FitViewNextToColoredPan* viewingToolBar() const { return m_viewingToolBar; }
    StatusBar* statusBar() const { return m_statusBar; }
    StatusBarNotifier* statusBarNotifier() const { return m_notifier; }

    // Undo and Redo reach the records, which switch them on and off.
    void connectUndoActions(QObject* records);
    // While a task works the tool bars and the left dock are disabled.
    void connectEnablePolicy(QObject* records);

private:
    void initElements();
    void initLayout();
    void initConnections();

    // Guarded: the page stack that shows it may delete it first.
    QPointer<QMainWindow> m_mainWindow;
    QDockWidget* m_bottomDock = nullptr;
    FineTuneLeftDockWidget* m_leftDock = nullptr;
    HDRImageViewer* m_viewer = nullptr;
    ColoredImageManipulateToolBar* m_manipulateToolBar = nullptr;
    FitViewNextToColoredPan* m_viewingToolBar = nullptr;
    StatusBar* m_statusBar = nullptr;
    StatusBarNotifier* m_notifier = nullptr;
};
