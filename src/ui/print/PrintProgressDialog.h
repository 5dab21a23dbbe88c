// A print queue's dialog as the queue sees it: the list of its items, the
// printer choice, the Print and pause button and the page range of the
// preview. Only what the queue calls is here; the dialog's form, preview
// and editors are built on top of it.
#pragma once

#include <QDialog>

class PrintPreviewWidget;
class PrintQueue;
class QComboBox;
class QPushButton;
class QTreeWidget;

class PrintProgressDialog : public QDialog
{
    Q_OBJECT

public:
    explicit PrintProgressDialog(PrintQueue* queue, QWidget* parent = nullptr);

    // The preview's page (from 1; 0 while there is none) and the count.
    int currentPage() const;
    void setCurrentPage(int page);
    int pageCount() const { return m_pageCount; }
    void updatePageRange(int page, int pages);
    // The Print button acts only while the queue is paused.
    void enablePrintButton(bool paused);
    // The settings controls are locked while a batch prints.
    void enableDialogControls(bool enabled);
    bool dialogControlsEnabled() const { return m_controlsEnabled; }
    // The queue is going: nothing of it is shown or asked any more.
    void forgetQueue();
    // The print file's field was edited or set from outside.
    void printToFileEditingFinished();

    QTreeWidget* m_listView;
    QComboBox* m_printerComboBox;
    QPushButton* m_pauseButton;
    PrintPreviewWidget* m_previewWidget;

private:
    PrintQueue* m_queue;
    int m_pageCount = 0;
    bool m_controlsEnabled = true;
};
