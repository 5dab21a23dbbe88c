// Step 1 of merge mode: the window (viewer, left dock with the control panel
// and "Process", bottom dock with the viewing tool bar over the slide tray)
// and the step item that owns it together with the merge core.
#pragma once

#include "app/scene/sources/Navigator.h"

#include <QDockWidget>
#include <QPointer>

class ColoredPanRightSideToolBar;
class MergeControlPanel;
class MergeCore;
class MergeHDRImageViewer;
class QMainWindow;
class QPushButton;
class ThumbnailSlideBar;
class Ui_MergeLeftDockWidget;

class MergeLeftDockWidget : public QDockWidget
{
    Q_OBJECT
public:
    explicit MergeLeftDockWidget(QWidget* parent = nullptr);
    ~MergeLeftDockWidget() override;

    MergeControlPanel* controlPanel() const { return m_panel; }
    QPushButton* processButton() const { return m_process; }
    // Where "Process" posts its request; the application's navigator when
    // none is set.
    void setNavigator(QObject* navigator) { m_navigator = navigator; }

public slots:
    void enableInteraction();

private slots:
    void onProcessClicked();
    void disableInteraction();

private:
    Ui_MergeLeftDockWidget* m_ui;
    MergeControlPanel* m_panel;
    QPushButton* m_process;
    QPointer<QObject> m_navigator;
};

// A plain class held by the step item; the main window owns every part.
class MergeWindow
{
public:
    MergeWindow();

    MergeControlPanel* controlPanel() const;
    QMainWindow* mainWindow() const { return m_mainWindow; }
    MergeLeftDockWidget* leftDock() const { return m_leftDock; }
    MergeHDRImageViewer* viewer() const { return m_viewer; }
    ThumbnailSlideBar* slideBar() const { return m_slideBar; }
    ColoredPanRightSideToolBar* toolBar() const { return m_toolBar; }

private:
    void initElements();
    void initLayout();
    void initConnections();

    QMainWindow* m_mainWindow = nullptr;
    QDockWidget* m_bottomDock = nullptr;
    MergeLeftDockWidget* m_leftDock = nullptr;
    MergeHDRImageViewer* m_viewer = nullptr;
    ThumbnailSlideBar* m_slideBar = nullptr;
    ColoredPanRightSideToolBar* m_toolBar = nullptr;
};

class MergeNavigateItem : public NavigateItem, public ForwardNotifiable, public BackwardNotifiable
{
    Q_OBJECT
    Q_INTERFACES(ForwardNotifiable BackwardNotifiable)
public:
    MergeNavigateItem();
    ~MergeNavigateItem() override;

    HDRImageScenePivot* pivot() const override;
    QWidget* itemWidget() const override;
    ThumbnailSlideBar* slideWidget() const;
    MergeWindow const& window() const { return m_window; }
    MergeCore* core() const { return m_core; }

    void afterForwardNavigateIn() override {}
    void beforeForwardNavigateOut() override {}
    // Writes the options, composes the sources into `next`'s pivot under the
    // progress dialog and posts them on; InvalidArgumentException "null
    // navigate item" or "current navigate item not support" for a step that
    // cannot take them.
    void forwardTransfer(NavigateItem* next) override;
    void afterBackwardNavigateIn() override;
    void beforeBackwardNavigateOut() override {}
    void backwardTransfer(NavigateItem*) override {}

protected:
    bool event(QEvent* event) override;

private:
    MergeWindow m_window;
    MergeCore* m_core;
};
