// The step items of the merge and single RAW modes. Each step's page holds a
// main window as the step windows are built: the image viewer in the centre,
// a bottom dock with the viewing tool bar over the photo strip, a left dock
// with "Process" and "Back". These are stand-ins: they carry a bracket from
// its thumbnails to a merged preview and on to fine-tuning with default
// settings and no option controls; the real step windows replace them.
#pragma once

#include "app/scene/Navigator.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

class AreaChartEngineCallableWrapper;
class AreaChartView;
class ColorSpaceAreaChartEngine;
class ComposeOptions;
class DefaultPhaseHDRImageScenePivot;
class FineTuneHDRImageScenePivot;
class HDRImageViewer;
class QLabel;
class QMainWindow;
class QPushButton;

// A step's page: its title over its main window.
class StepPage : public QWidget
{
    Q_OBJECT
public:
    explicit StepPage(QString const& title, QWidget* parent = nullptr);
    QLabel* titleLabel() const { return m_title; }
    QMainWindow* mainWindow() const { return m_window; }

private:
    QLabel* m_title;
    QMainWindow* m_window;
};

// The left dock: "Process" asks the navigator for the next step and stays
// disabled until the navigator calls reenable(); "Back" asks for the
// previous one.
class StepDock : public QWidget
{
    Q_OBJECT
public:
    StepDock(bool process, bool back, QWidget* parent = nullptr);

    QPushButton* processButton() const { return m_process; }
    QPushButton* backButton() const { return m_back; }
    // Where the requests go; the application's navigator when none is set.
    void setNavigator(QObject* navigator) { m_navigator = navigator; }
    void addPanel(QWidget* panel);

public slots:
    void reenable();

private:
    QObject* navigator() const;

    QPushButton* m_process = nullptr;
    QPushButton* m_back = nullptr;
    QPointer<QObject> m_navigator;
};

// A step item with a titled page (deleted with the item unless the page
// stack deleted it first).
class TitledNavigateItem : public NavigateItem
{
    Q_OBJECT
public:
    explicit TitledNavigateItem(QString const& title);
    ~TitledNavigateItem() override;

    QWidget* itemWidget() const override { return m_page; }
    StepDock* dock() const { return m_dock; }
    HDRImageViewer* viewer() const { return m_viewer; }

protected:
    StepPage* page() const { return m_page; }
    // Viewer in the centre, the left dock and an empty bottom dock.
    void buildWindow(StepDock* dock, QWidget* bottom);

private:
    QPointer<StepPage> m_page;
    StepDock* m_dock = nullptr;
    HDRImageViewer* m_viewer = nullptr;
};

// Takes part in both navigation protocols; the steps add what they hand on.
class NotifiableStep : public ForwardNotifiable, public BackwardNotifiable
{
public:
    void afterForwardNavigateIn() override {}
    void beforeForwardNavigateOut() override {}
    void forwardTransfer(NavigateItem*) override {}
    void afterBackwardNavigateIn() override {}
    void beforeBackwardNavigateOut() override {}
    void backwardTransfer(NavigateItem*) override {}
};

// Step 2: the merged preview and its histogram; "Back" returns to step 1.
class AdjustmentsNavigateItem : public TitledNavigateItem, public NotifiableStep
{
    Q_OBJECT
    Q_INTERFACES(ForwardNotifiable BackwardNotifiable)
public:
    AdjustmentsNavigateItem();
    ~AdjustmentsNavigateItem() override;

    // Step 1 composes into this pivot; its top image is the tone-mapped
    // quick merge.
    HDRImageScenePivot* pivot() const override;
    DefaultPhaseHDRImageScenePivot* phasePivot() const { return m_phase.get(); }
    // What the chart reads: the phase pivot's picture on entry.
    FineTuneHDRImageScenePivot* resultPivot() const { return m_pivot.get(); }
    AreaChartView* chartView() const { return m_chart; }

    void afterForwardNavigateIn() override;
    void afterBackwardNavigateIn() override;
    void forwardTransfer(NavigateItem* next) override;

protected:
    bool event(QEvent* event) override;

private:
    std::unique_ptr<DefaultPhaseHDRImageScenePivot> m_phase;
    std::unique_ptr<FineTuneHDRImageScenePivot> m_pivot;
    std::unique_ptr<ColorSpaceAreaChartEngine> m_chartEngine;
    std::unique_ptr<AreaChartEngineCallableWrapper> m_chartWrapper;
    AreaChartView* m_chart;
};

