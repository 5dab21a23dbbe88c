// The batch mode's window as the shell needs it: the tool bar that receives
// the command line's images, the graphics view whose scene the batch core
// uses, and the control panel that the core's controllers are handed to.
// The batch windows themselves fill these pieces.
#pragma once

#include "app/controllers/AdjustmentsEngineController.h"
#include "app/controllers/BatchGroupEngineController.h"
#include "app/controllers/BatchImageLoaderController.h"
#include "app/adjust/ImageOptimizeEngine.h"
#include "app/adjust/ImageVibrancyEngine.h"
#include "app/adjust/ImageWhiteBalanceEngine.h"

#include <QObject>
#include <QPointer>
#include <QSharedPointer>
#include <QStringList>
#include <QWeakPointer>
#include <QWidget>

#include <memory>

class QGraphicsView;
class QLabel;

class BatchProcessController : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
};

class ThumbnailToolBar : public QWidget
{
    Q_OBJECT
public:
    explicit ThumbnailToolBar(QWidget* parent = nullptr);

    void setBatchImageLoaderController(BatchImageLoaderController* controller) { m_controller = controller; }
    BatchImageLoaderController* batchImageLoaderController() const { return m_controller; }
    QStringList const& receivedPaths() const { return m_paths; }

protected:
    bool event(QEvent* event) override;

private:
    BatchImageLoaderController* m_controller = nullptr;
    QStringList m_paths;
    QLabel* m_summary;
};

class BatchProcessControlPanel : public QWidget
{
    Q_OBJECT
public:
    explicit BatchProcessControlPanel(QWidget* parent = nullptr);

    QWeakPointer<QObject> processReporter() const { return m_reporter; }
    void setBatchGroupEngineController(BatchGroupEngineController* c) { m_groupController = c; }
    void setBatchProcessController(BatchProcessController* c) { m_processController = c; }
    void setAdjustmentsEngineController(AdjustmentsEngineController* c) { m_adjustmentsController = c; }
    void reset();

    BatchGroupEngineController* batchGroupEngineController() const { return m_groupController; }
    BatchProcessController* batchProcessController() const { return m_processController; }
    AdjustmentsEngineController* adjustmentsEngineController() const { return m_adjustmentsController; }
    bool wasReset() const { return m_reset; }

private:
    QSharedPointer<QObject> m_reporterOwner;
    QWeakPointer<QObject> m_reporter;
    BatchGroupEngineController* m_groupController = nullptr;
    QPointer<BatchProcessController> m_processController;
    AdjustmentsEngineController* m_adjustmentsController = nullptr;
    bool m_reset = false;
};

class BatchProcessWindow : public QWidget
{
    Q_OBJECT
public:
    BatchProcessWindow();
    ~BatchProcessWindow() override;

    GroupEngine* groupEngine() const { return m_engine; }
    BatchProcessControlPanel* controlPanel() const { return m_panel; }
    ThumbnailToolBar* thumbnailToolBar() const { return m_toolBar; }
    QGraphicsView* graphicsView() const { return m_view; }

private:
    // The view's scene: the grouped tray.
    GroupEngine* m_engine = nullptr;
    ThumbnailToolBar* m_toolBar;
    QGraphicsView* m_view;
    BatchProcessControlPanel* m_panel;
};

class BatchProcessCore : public QObject
{
    Q_OBJECT
public:
    BatchProcessCore(GroupEngine* engine, QWeakPointer<QObject> const& reporter, QObject* scene, QWidget* parent);

    BatchImageLoaderController* loadController() const { return m_loader.get(); }
    BatchImageLoadNotifiee* loadNotifiee() const { return m_loadNotifiee.data(); }
    BatchGroupEngineController* batchGroupEngineController() const { return m_group.get(); }
    BatchProcessController* batchProcessController() const { return m_process; }
    AdjustmentsEngineController* adjustmentsEngineController() const { return m_adjustments.get(); }

private:
    QSharedPointer<BatchImageLoadNotifiee> m_loadNotifiee;
    std::unique_ptr<BatchImageLoaderController> m_loader;
    std::unique_ptr<BatchGroupEngineController> m_group;
    BatchProcessController* m_process;
    // The preset previews' controller over engines of the core's own.
    ImageOptimizeEngine m_optimizeEngine;
    ImageWhiteBalanceEngine m_whiteBalanceEngine;
    ImageVibrancyEngine m_vibrancyEngine;
    std::unique_ptr<DefaultAdjustmentsEngineController> m_adjustments;
};
