// Step 1 of single-RAW mode: one RAW file split into three exposures
// (centre − interval, centre, centre + interval, in thirds of an EV) that
// step 2 merges. The panel chooses the exposures; the slide view keeps the
// tray's state: 0 empty, 1 a RAW file not split yet, 2 the split images.
#pragma once

#include "app/options/ComposeOptions.h"
#include "app/images/HDRImage.h"
#include "app/scene/sources/Navigator.h"
#include "ui/widgets/thumbs/SlideView.h"

#include <QDockWidget>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>

class ColoredPanRightSideToolBar;
class HDRImageViewer;
class QMainWindow;
class QPushButton;
class SplitEngineCallableWrapper;
class SplitEngineController;
class SplitPivotsManager;
class ThumbnailSlideBar;
class Ui_EvIntervalControl;
class Ui_SplitControlPanel;
class Ui_SplitLeftDockWidget;

// The three exposures on a scale of ±3 EV.
class EvIntervalControl : public QWidget
{
    Q_OBJECT
public:
    explicit EvIntervalControl(QWidget* parent = nullptr);
    ~EvIntervalControl() override;

    int intervalThirds() const { return m_interval; }
    int centreThirds() const { return m_centre; }

public slots:
    void setEvInterval(double enInterval);
    void setCenterExposure(double centerExposure);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Ui_EvIntervalControl* m_ui;
    int m_interval = 1;
    int m_centre = 0;
};

class SplitControlPanel : public QWidget
{
    Q_OBJECT
public:
    explicit SplitControlPanel(QWidget* parent = nullptr);
    ~SplitControlPanel() override;

    void setSplitEngineController(SplitEngineController* controller);
    ComposeOptions composeOptions() const;
    // LogicException "no split controller"; the view's and controller's
    // refusals pass through.
    void splitCurrentImage();

    // The nearest allowed step of the slider's current range (the lower one
    // on a tie); true when `value` is that step.
    bool EvIntervalValidator(double value, int& position, double& snapped) const;
    bool CenterExposureValidator(double value, int& position, double& snapped) const;

    Ui_SplitControlPanel* form() const { return m_ui; }
    EvIntervalControl* intervalControl() const { return m_control; }

signals:
    void processEnabled(bool enabled);
    void centerExposureChanged(double value);
    void evIntervalChanged(double value);
    void imageSplitStarted();
    void imageSplited(QList<HDRImage> images);

public slots:
    // Swallows cancels and refusals: the tray shows what happened.
    void onSplitClicked();
    void onScenePivotEmpty();
    void onScenePivotEmptyChanged();

private slots:
    void on_evIntervalSlider_valueChanged(int value);
    void on_evIntervalDoubleSpinBox_valueChanged(double value);
    void on_centerExposureSlider_valueChanged(int value);
    void on_centerExposureDoubleSpinBox_valueChanged(double value);

private:
    void setControlsEnabled(bool enabled);

    Ui_SplitControlPanel* m_ui;
    EvIntervalControl* m_control;
    SplitEngineController* m_split = nullptr;
};

class SplitLeftDockWidget : public QDockWidget
{
    Q_OBJECT
public:
    explicit SplitLeftDockWidget(QWidget* parent = nullptr);
    ~SplitLeftDockWidget() override;

    SplitControlPanel* controlPanel() const { return m_panel; }
    QPushButton* processButton() const { return m_process; }
    void setNavigator(QObject* navigator) { m_navigator = navigator; }

private slots:
    void onProcessClicked();
    void enableInteraction();
    void disableInteraction();

private:
    Ui_SplitLeftDockWidget* m_ui;
    SplitControlPanel* m_panel;
    QPushButton* m_process;
    QPointer<QObject> m_navigator;
};

// The split tray: one RAW file, then the exposures split from it. Its
// state: 0 empty, 1 a RAW file not split yet, 2 the split images.
class SplitSlideView : public SlideView
{
    Q_OBJECT
public:
    explicit SplitSlideView(QWidget* parent = nullptr);

    int state() const { return m_state; }
    // The open-file dialog (parent, caption, folder, filter → the chosen
    // file or empty); tests answer it.
    using FileQuery = std::function<QString(QWidget*, QString const&, QString const&, QString const&)>;
    static FileQuery& fileQuery();
    // Exactly one non-empty path is loaded; anything else is ignored.
    void importFormPathList(QStringList const& paths) override;

signals:
    void importEnableStateChanged(bool enabled);

public slots:
    // LogicException "invalid state to import raw image" unless empty.
    void importFromFileSystem() override;
    // LogicException "invalid state to remove raw image" when empty; split
    // images go only after the user confirms.
    void removeSelected() override;
    void importFromSplitedImages(QList<HDRImage> images);
    void onSplitStarted();

private:
    int m_state = 0;
};

class SplitWindow
{
public:
    SplitWindow();

    SplitControlPanel* controlPanel() const;
    QMainWindow* mainWindow() const { return m_mainWindow; }
    SplitLeftDockWidget* leftDock() const { return m_leftDock; }
    HDRImageViewer* viewer() const { return m_viewer; }
    SplitSlideView* slideView() const { return m_slideView; }
    ThumbnailSlideBar* slideBar() const { return m_slideBar; }

private:
    void initElements();
    void initLayout();
    void initConnections();

    QMainWindow* m_mainWindow = nullptr;
    QDockWidget* m_bottomDock = nullptr;
    SplitLeftDockWidget* m_leftDock = nullptr;
    HDRImageViewer* m_viewer = nullptr;
    SplitSlideView* m_slideView = nullptr;
    ThumbnailSlideBar* m_slideBar = nullptr;
    ColoredPanRightSideToolBar* m_toolBar = nullptr;
};

class SplitCore : public QObject
{
public:
    explicit SplitCore(QObject* parent = nullptr);
    ~SplitCore() override;

    SplitPivotsManager* manager() const { return m_manager; }
    SplitEngineCallableWrapper* splitController() const { return m_split; }

private:
    SplitPivotsManager* m_manager;
    SplitEngineCallableWrapper* m_split;
};

class SplitNavigateItem : public NavigateItem, public ForwardNotifiable, public BackwardNotifiable
{
    Q_OBJECT
    Q_INTERFACES(ForwardNotifiable BackwardNotifiable)
public:
    SplitNavigateItem();
    ~SplitNavigateItem() override;

    HDRImageScenePivot* pivot() const override;
    QWidget* itemWidget() const override;
    ThumbnailSlideBar* slideWidget() const;
    SplitWindow const& window() const { return m_window; }
    SplitCore* core() const { return m_core; }

    void afterForwardNavigateIn() override {}
    // LogicException "no split images" when empty; an unsplit RAW file asks
    // whether to split it first (CancellationException on No).
    void beforeForwardNavigateOut() override;
    void forwardTransfer(NavigateItem* next) override;
    void afterBackwardNavigateIn() override;
    void beforeBackwardNavigateOut() override {}
    void backwardTransfer(NavigateItem*) override {}

protected:
    bool event(QEvent* event) override;

private:
    SplitWindow m_window;
    SplitCore* m_core;
};
