// The batch window's control panel: the preset every set is merged with (from
// the presets list), the output folder and format, how the tray is grouped
// into sets, alignment, and Process; and its reporter, which shows the
// progress of loading and of runs inside the panel.
#pragma once

#include "app/controllers/merge/AlignEngineController.h"
#include "app/options/ExternalOptimizationParams.h"

#include <QObject>
#include <QSharedPointer>
#include <QString>
#include <QWeakPointer>
#include <QWidget>

#include <functional>

class AdjustmentsEngineController;
class BatchGroupEngineController;
class BatchProcessController;
class PresetsAccordion;
class QLabel;
class QProgressBar;
class Ui_BatchProcessControlPanel;

class BatchProcessReporter : public QObject
{
    Q_OBJECT
public:
    BatchProcessReporter(QWidget* processingWidget, QProgressBar* progressBar, QLabel* fileLabel, QLabel* countLabel,
                         QLabel* stopLabel, QObject* parent);

    bool event(QEvent* event) override;

public slots:
    // Back to idle whatever the run's state.
    void forceEnd();

signals:
    void tryCancelled();
    void processStarted();
    void processEnded();
    void processEnabled(bool processing);

private:
    void onStarted();
    void onEnded();
    void showPiece(int value, QString const& text, unsigned int finished, unsigned int total);
    void setWidgetsVisible(bool visible);

    QWidget* m_processingWidget;
    QProgressBar* m_progressBar;
    QLabel* m_fileLabel;
    QLabel* m_countLabel;
    QLabel* m_stopLabel;
};

class BatchProcessControlPanel : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(ExternalOptimizationParams externalOptimizationParams READ currentPreset)
public:
    explicit BatchProcessControlPanel(QWidget* parent = nullptr);
    ~BatchProcessControlPanel() override;
    BatchProcessControlPanel(BatchProcessControlPanel const&) = delete;
    BatchProcessControlPanel& operator=(BatchProcessControlPanel const&) = delete;

    // InvalidArgumentException "null group engine controller"; applies the
    // grouping shown.
    void setBatchGroupEngineController(BatchGroupEngineController* controller);
    // InvalidArgumentException "null batch process engine controller".
    void setBatchProcessController(BatchProcessController* controller);
    // Wrapped in a proxy that the presets list owns.
    void setAdjustmentsEngineController(AdjustmentsEngineController* controller);
    void reset();
    QWeakPointer<QObject> processReporter() const;
    BatchProcessReporter* reporter() const { return m_reporter.data(); }

    void saveUserOpt();
    void loadUserOpt();

    BatchGroupEngineController* batchGroupEngineController() const { return m_groupController; }
    BatchProcessController* batchProcessController() const { return m_processController; }
    PresetsAccordion* presetsAccordion() const { return m_presets; }
    ExternalOptimizationParams currentPreset() const { return m_preset; }
    Ui_BatchProcessControlPanel* form() const { return m_ui; }

    // The folder dialog: true when accepted, with the first chosen path (may
    // be empty) in `chosen`. Tests answer it.
    using FolderQuery = std::function<bool(QWidget* parent, QString& chosen)>;
    static FolderQuery& folderQuery();
    // The seconds the time slider shows at `value`.
    static double secondsForSliderValue(int value);

public slots:
    // LogicException "no process controller"; what the controller throws
    // passes on.
    void startProcess();
    void onGroupByTimeFailed();

protected:
    bool event(QEvent* event) override;

private slots:
    void onPhotoSetCountChanged(QString const& text);
    void onGroupByIndexChanged(int index);
    void on_autoAlignCheckBox_toggled(bool checked);
    void on_presetPushButton_toggled(bool checked);
    void on_browsePushButton_clicked();
    void on_saveAsComboBox_currentIndexChanged(int index);
    void on_secPerGroupSlider_valueChanged(int value);
    void on_secPerGroupSlider_sliderReleased();
    void on_secPerGroupSlider_actionTriggered(int action);

private:
    void showGroupingWidgets(bool byTime);
    double shownSeconds() const;

    Ui_BatchProcessControlPanel* m_ui;
    BatchGroupEngineController* m_groupController = nullptr;
    BatchProcessController* m_processController = nullptr;
    PresetsAccordion* m_presets;
    QSharedPointer<BatchProcessReporter> m_reporter;
    ExternalOptimizationParams m_preset;
};
