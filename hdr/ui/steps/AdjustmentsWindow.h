// The adjustments step's window: the image viewer in the centre, the
// viewing tool bar in the bottom dock and, in the left dock, the control
// panel over Back, "Create HDR file" and Process.
#pragma once

#include <QDockWidget>
#include <QMainWindow>
#include <QPointer>

class AdjustmentsControlPanel;
class ColoredPanRightSideToolBar;
class HDRImageViewer;
class QPushButton;
class Ui_AdjustmentsLeftDockWidget;

class AdjustmentsLeftDockWidget : public QDockWidget
{
    Q_OBJECT
public:
    explicit AdjustmentsLeftDockWidget(QWidget* parent = nullptr);
    ~AdjustmentsLeftDockWidget() override;
    AdjustmentsLeftDockWidget(AdjustmentsLeftDockWidget const&) = delete;
    AdjustmentsLeftDockWidget& operator=(AdjustmentsLeftDockWidget const&) = delete;

    AdjustmentsControlPanel* controlPanel() const;
    QPushButton* backButton() const;
    QPushButton* processButton() const;
    QPushButton* createHDRFileButton() const;
    // Where the navigation requests go; the application's navigator when
    // none is set.
    void setNavigator(QObject* navigator) { m_navigator = navigator; }

    // The buttons follow the panel's enabled state, so the step cannot be
    // left while a task runs.
    bool eventFilter(QObject* watched, QEvent* event) override;

private slots:
    void onBackClicked();
    void onProcessClicked();
    void onHDRFileCreateClicked();

private:
    void configDockWidget();
    QObject* navigator() const;

    Ui_AdjustmentsLeftDockWidget* m_ui;
    QPointer<QObject> m_navigator;
};

class AdjustmentsWindow
{
public:
    AdjustmentsWindow();
    AdjustmentsWindow(AdjustmentsWindow const&) = delete;
    AdjustmentsWindow& operator=(AdjustmentsWindow const&) = delete;

    QMainWindow* mainWindow() const { return m_mainWindow; }
    AdjustmentsLeftDockWidget* leftDock() const { return m_leftDock; }
    HDRImageViewer* imageViewer() const { return m_viewer; }
    ColoredPanRightSideToolBar* toolBar() const { return m_toolBar; }
    QDockWidget* bottomDock() const { return m_bottomDock; }
    AdjustmentsControlPanel* controlPanel() const;

private:
    void initElements();
    void initLayout();
    void initConnections();

    // Guarded: the page stack may delete it before the step does.
    QPointer<QMainWindow> m_mainWindow;
    QDockWidget* m_bottomDock = nullptr;
    AdjustmentsLeftDockWidget* m_leftDock = nullptr;
    HDRImageViewer* m_viewer = nullptr;
    ColoredPanRightSideToolBar* m_toolBar = nullptr;
};
