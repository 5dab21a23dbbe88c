// Everything that changes the picture in the fine-tune step, built and wired
// together: the undoable pivot, the serial queue with its notifiee and
// progress reporter, the adjustment controller that is the one door to the
// queue, the undo records, one engine per adjustment and tool, and the area
// chart. The step reads its parts; the core has no operations of its own.
// GUI thread only.
#pragma once

#include "app/controllers/finetune/FineTuneAdjustmentController.h"

#include <QSharedPointer>

class AreaChartEngineCallableWrapper;
class ColorSpaceAreaChartEngine;
class FineTuneHDRImageScenePivot;
class FineTuneQueueableTaskNotifiee;
class PreprocessingTaskQueue;
class QObject;
class StatusBar;
class UndoRecords;

// Owns the nine engines its record points to.
class FineTuneCoreEngines
{
public:
    FineTuneCoreEngines();
    ~FineTuneCoreEngines();
    FineTuneCoreEngines(FineTuneCoreEngines const&) = delete;
    FineTuneCoreEngines& operator=(FineTuneCoreEngines const&) = delete;

    AdjustmentEngines const& engines() const { return m_engines; }

private:
    AdjustmentEngines m_engines;
};

// Owns the five engines its record points to.
class FineTuneToolsEngines
{
public:
    FineTuneToolsEngines();
    ~FineTuneToolsEngines();
    FineTuneToolsEngines(FineTuneToolsEngines const&) = delete;
    FineTuneToolsEngines& operator=(FineTuneToolsEngines const&) = delete;

    ToolsEngines const& engines() const { return m_engines; }

private:
    ToolsEngines m_engines;
};

class FineTuneCore
{
public:
    // `statusBar` shows the progress, `chartView` receives the chart. The
    // queue's worker is not started here.
    FineTuneCore(StatusBar* statusBar, QObject* chartView);
    ~FineTuneCore();
    FineTuneCore(FineTuneCore const&) = delete;
    FineTuneCore& operator=(FineTuneCore const&) = delete;

    QSharedPointer<FineTuneHDRImageScenePivot> const& pivot() const { return m_pivot; }
    QSharedPointer<FineTuneQueueableTaskNotifiee> const& notifiee() const { return m_notifiee; }
    QSharedPointer<PreprocessingTaskQueue> const& queue() const { return m_queue; }
    ColorSpaceAreaChartEngine* chartEngine() const { return m_chartEngine; }
    FineTuneCoreEngines const& adjustmentEngines() const { return m_adjustmentEngines; }
    FineTuneToolsEngines const& toolsEngines() const { return m_toolsEngines; }
    AreaChartEngineCallableWrapper* chartWrapper() const { return m_chartWrapper; }
    FineTuneAsyncAdjustmentDoingController* controller() const { return m_controller; }
    UndoRecords* undoRecords() const { return m_undoRecords; }

private:
    QSharedPointer<FineTuneHDRImageScenePivot> m_pivot;
    QSharedPointer<FineTuneQueueableTaskNotifiee> m_notifiee;
    QSharedPointer<PreprocessingTaskQueue> m_queue;
    ColorSpaceAreaChartEngine* m_chartEngine;
    FineTuneCoreEngines m_adjustmentEngines;
    FineTuneToolsEngines m_toolsEngines;
    AreaChartEngineCallableWrapper* m_chartWrapper;
    FineTuneAsyncAdjustmentDoingController* m_controller;
    UndoRecords* m_undoRecords;
};
