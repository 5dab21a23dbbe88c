// The one-output dialog of the built-in export queues (Export Files, Make a
// Copy, Create a Web Gallery): the destination row and one output page,
// whose kind follows the queue's export mode. Its title names the queue and
// the number of photos selected in the front browser.
#pragma once

#include "library/output/OutputFormat.h"
#include "ui/output/batch/DestinationRow.h"

#include "ui_ExportFilesDialog.h"

#include <QDialog>

#include <memory>

class BatchQueue;
class SettingsDialog;

class ExportFilesDialog : public QDialog, private Ui::ExportFilesDialog
{
    Q_OBJECT
public:
    explicit ExportFilesDialog(QWidget* parent);
    ~ExportFilesDialog() override;

    // A stored output of another kind than the export mode's is not
    // loaded: the page always has the export mode's kind, with its
    // added-output defaults, so that it stores into an output of its own
    // kind.
    void setConfig(const BatchQueue& queue);
    void saveConfig(BatchQueue& queue);
    void setDstMode(int mode) { m_destination.setDstMode(mode); }

    SettingsDialog* outputPage() const { return m_page; }

public slots:
    void on_m_exportCombo_currentIndexChanged(int index);
    void on_m_browseButton_pressed();
    void on_m_exportPathEdit_textChanged();
    void on_m_exportPathEdit_editingFinished();

private:
    SettingsDialog* m_page = nullptr;
    // The stored output the page was loaded from: what no page shows
    // survives the dialog.
    std::unique_ptr<OutputFormat> m_loaded;
    DestinationRow m_destination;
};
