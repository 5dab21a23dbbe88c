// Batch mode's one window: the grouped tray in the centre under its tool
// bar, and at the right a fixed dock with the control panel and the buttons
// Cancel, Process and Stop.
#pragma once

#include <QDockWidget>
#include <QMainWindow>

class BatchProcessControlPanel;
class GroupEngine;
class ThumbnailGroupView;
class ThumbnailToolBar;
class Ui_BatchProcessRightDockWidget;

class BatchProcessRightDockWidget : public QDockWidget
{
    Q_OBJECT
public:
    explicit BatchProcessRightDockWidget(QWidget* parent = nullptr);
    ~BatchProcessRightDockWidget() override;
    BatchProcessRightDockWidget(BatchProcessRightDockWidget const&) = delete;
    BatchProcessRightDockWidget& operator=(BatchProcessRightDockWidget const&) = delete;

    BatchProcessControlPanel* controlPanel() const;
    Ui_BatchProcessRightDockWidget* form() const { return m_ui; }

signals:
    void stopTriggered();

private slots:
    // A run that cannot start is told to the user and the dock is idle again.
    void onProcessClicked();
    void onStopClicked();
    void onCancelClicked();
    void onProcessStarted();
    void onProcessEnded();

private:
    Ui_BatchProcessRightDockWidget* m_ui;
};

class BatchProcessWindow : public QMainWindow
{
    Q_OBJECT
public:
    BatchProcessWindow();

    BatchProcessControlPanel* controlPanel() const;
    GroupEngine* groupEngine() const;
    BatchProcessRightDockWidget* rightDock() const { return m_rightDock; }
    ThumbnailToolBar* thumbnailToolBar() const { return m_toolBar; }
    ThumbnailGroupView* groupView() const { return m_view; }

private:
    BatchProcessRightDockWidget* m_rightDock;
    QDockWidget* m_topDock;
    ThumbnailToolBar* m_toolBar;
    ThumbnailGroupView* m_view;
};
