// Defines a batch queue: its name, where its files go and its outputs, one
// tab each (file, copy or gallery), with an add tab whose menu adds more.
// Modal and short-lived: the caller fills it from a queue, runs it, and only
// when it was accepted stores it back with saveConfig. For the download
// queue the name is hidden and the outputs are fixed.
#pragma once

#include "library/output/OutputFormat.h"
#include "ui/output/batch/DestinationRow.h"

#include "ui_NewBatchSettingsDialog.h"

#include <QDialog>

#include <map>
#include <memory>

class BatchQueue;
class QAction;
class SettingsDialog;

class NewBatchSettingsDialog : public QDialog, private Ui::NewBatchSettingsDialog
{
    Q_OBJECT
public:
    explicit NewBatchSettingsDialog(QWidget* parent);
    ~NewBatchSettingsDialog() override;

    void setConfig(const BatchQueue& queue);
    // A changed name renames the queue (made free, its old file removed)
    // without an undo step.
    void saveConfig(BatchQueue& queue);
    void setDstMode(int mode) { m_destination.setDstMode(mode); }

    ExportTabWidget* outputTabs() const { return m_outputTabs; }
    // The output page of a tab; null for the add tab.
    SettingsDialog* outputPage(int index) const;
    QAction* addFileAction() const { return m_addFile; }
    QAction* addCopyAction() const { return m_addCopy; }
    QAction* addGalleryAction() const { return m_addGallery; }
    bool forgetsPromptedDestination() const { return m_destination.forgetPromptedDestination; }

public slots:
    void addFileOuput();
    void addCopyOuput();
    void addGalleryOuput();
    void removeOutputTab(int index);
    void on_m_exportCombo_currentIndexChanged(int index);
    void on_m_dstBrowseButton_pressed();
    void on_m_dstDirEdit_textChanged();
    void on_m_dstDirEdit_editingFinished();

private:
    void addOutput(OutputFormat::types type, const QString& title);

    DestinationRow m_destination;
    // The output each loaded page came from: what no page shows survives.
    std::map<QWidget*, std::unique_ptr<OutputFormat>> m_loaded;
    QAction* m_addFile;
    QAction* m_addCopy;
    QAction* m_addGallery;
};
