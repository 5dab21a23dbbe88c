// The settings and progress window of one print queue: the preview of the
// current page with its arrows, the printer and page setup, the output
// resolution, printing into a PDF or PostScript file, continuous printing,
// the page format with its four editors, the presets applied before
// printing, the output profile, and the queued images with Remove, Print
// and Close.
//
// There is no OK or Cancel: every change goes into the queue at once and
// the queue file is saved. Close only hides the window. The queue creates
// its dialog on first use and deletes it when it goes itself, so the dialog
// never outlives its queue. GUI thread only.
#pragma once

#include <QDialog>
#include <QString>

class CPresetsController;
class CPresetsDataModel;
class PrintProgressWidget;
class PrintQueue;
class QDragEnterEvent;
class QDropEvent;
class QListWidgetItem;
class SimplePresetsView;

class PrintProgressDialog : public QDialog
{
    Q_OBJECT

public:
    // Parented to the main window when there is one; saves the queue file.
    explicit PrintProgressDialog(PrintQueue* queue);
    ~PrintProgressDialog() override;

    // The form host; the queue fills its image list and sets its preview's
    // page directly.
    PrintProgressWidget* form() const { return m_form; }
    PrintQueue* queue() const { return m_queue; }
    // The presets chooser the add button runs, and its tree.
    QDialog* presetsChooser() const { return m_presetsDialog; }
    SimplePresetsView* presetsView() const { return m_presetsView; }
    // The profile entry the combo returns to when a choice fails.
    int lastProfileIndex() const { return m_lastProfileIndex; }

    // The queue is going: no control reaches it any more.
    void forgetQueue();
    // The settings frames and the Print button together; the image list,
    // Remove, Close and the page arrows stay usable.
    void enableDialogControls(bool enabled);
    // Refills the printer list from the installed printers, selecting the
    // queue's printer, else the default one.
    void initPrinterComboBox();
    // Fills the preset list from a comma-joined list of preset paths (those
    // no longer found are left out) and joins the list back.
    void setPresets(QString presets);
    QString getPresets();
    // The spin box's step rule of dpiChanged, not connected to anything.
    void setDpiStep();
    // Kept for the main window's close; the dialog closes with its parent.
    void closeAll();

public slots:
    // Locks the settings while the queue prints, refreshes the title and
    // the printer list and shows the window.
    void show();
    // Enables the Print button; the queue passes its paused flag.
    void enablePrintButton(bool enabled);
    void updatePageRange(int page, int total);
    // Checks the print file's folder again; a file in a missing folder is
    // dropped and file output switched off. Does not save.
    void printToFileEditingFinished();
    void changeFormat(int format);
    void setContinuousPrinting(bool b);
    void setdpi();
    void dpiChanged(int value);
    void setPrintToFile(bool b);
    void hitPrintToFileBrowse();
    void hitPageSetup();
    void printerSelectionChanged(int index);
    void profileComboBox_currentIndexChanged(int i);
    virtual void addPresetButton_clicked();
    virtual void removePresetButton_clicked();
    virtual void presetList_itemDoubleClicked(QListWidgetItem* i);
    void hitRemove();
    void hitPause();
    void hitPrev();
    void hitNext();
    void setProfile(bool b);
    void hitCancel();
    void hitProfile();
    void toggleExtension();
    void openExtension();
    void closeExtension();

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void updateTitle();
    void buildPresetsChooser();
    void fillProfiles();
    void browseForProfile();
    void saveQueue();
    void insertPresetRow(const QString& name, const QString& relativePath);
    void storePresets();

    PrintProgressWidget* m_form;
    PrintQueue* m_queue;
    QDialog* m_presetsDialog = nullptr;
    SimplePresetsView* m_presetsView = nullptr;
    CPresetsController* m_presetsController = nullptr;
    CPresetsDataModel* m_presetsModel = nullptr;
    qint32 m_lastProfileIndex = 0;
};
