// A named print batch: the versions sent to it, the page format that lays
// them out, the printer and paper, the output resolution, colour profile and
// presets, and whether it prints to a printer or into a PDF or PostScript
// file. Each user queue lives in its own file in the user data folder's
// "layouts" folder; the built-in queue of the Print command has its own.
//
// Everything runs on the GUI thread. The item lock (not recursive) guards
// the waiting and printing lists and the items' cleared-to-print flags; no
// operation that holds it calls another that takes it.
#pragma once

#include "core/base/BString.h"
#include "core/base/DbID.h"
#include "core/state/Queue.h"
#include "ui/print/PrintFormat.h"

#include <QList>
#include <QMutex>
#include <QPointer>
#include <QString>
#include <QTreeWidgetItem>

#include <functional>
#include <memory>

class BSettings;
class PrintLayout;
class PrintProgressDialog;
class PrintQueue;
class QPrinter;
class QTreeWidget;
class PrintListViewItem;

// One version queued on a print queue.
struct PrintItem
{
    BString name;
    DbID version;
    HID entry;
    // The item's row in the queue dialog's list; null without a dialog.
    PrintListViewItem* row = nullptr;
    bool clearedToPrint = false;
    int batch = 0;
};

// A row of the queue dialog's image list: column 0 the name, 1 the status.
class PrintListViewItem : public QTreeWidgetItem
{
public:
    PrintListViewItem(QTreeWidget* view, PrintQueue* queue, PrintItem* item);
    // Printing items first in printing order, then waiting items; 1, 0 or -1.
    int compare(const PrintListViewItem* other) const;
    bool operator<(const QTreeWidgetItem& other) const override;

    PrintQueue* queue() const { return m_queue; }
    PrintItem* item() const { return m_item; }

private:
    int priority() const;

    PrintQueue* m_queue;
    PrintItem* m_item;
};

class PrintQueue : public Queue
{
public:
    enum printFormats : qint32 { eCustom = 0, eFixed = 1, eNxM = 2, eContact = 3 };

    explicit PrintQueue(const BString& name);
    // The queue's own number for the run, never reused: notifications find
    // their queue by it whatever its name has become.
    quint64 serial() const { return m_serial; }
    // Deletes the printer, the formats and the items still listed.
    ~PrintQueue() override;

    using Queue::name;
    // The name and every per-language name.
    void setName(const QString& name) override;
    QList<QString> names() const { return m_names; }
    void setNames(const QList<QString>& names) { m_names = names; }

    // ---- files ----
    // The user data folder's "/layouts/" + name + ".queue"; the name is made
    // one file name, so it never leaves the folder. Empty for a name that
    // cannot name a file.
    static QString buildFilename(const QString& name);
    // The file this queue is saved in.
    virtual QString queueFilePath();
    // Start-up: every "*.queue" file of the layouts folder by name (case
    // ignored), then the built-in queue, into the print queue list.
    static void loadAllQueues();
    // A new queue named "default" read from `path`; never null.
    static PrintQueue* loadQueue(const QString& path);
    // Reads `path` into `target`. A missing, unreadable or oversized file
    // reads nothing. Always true.
    static bool loadQueue(const QString& path, PrintQueue* target);
    // Writes the whole file (keys no longer written disappear); a failed
    // write keeps the old file, is logged and gives false. A file left under
    // a former name goes once the new one is complete.
    bool saveQueue() override;
    // Removes the queue's file; a missing file is no error.
    void deleteQueue();
    // False for the built-in queue, a static object.
    virtual bool isOnHeap();

    // The application's print queues in list order (the built-in one last).
    static QList<PrintQueue*>& queues();
    // The user's queues, as the hotkey lists show them: all but the
    // built-in one.
    static QList<Queue*> userQueues();

    // ---- items ----
    // Takes the item over and appends it to the waiting list.
    void queueItem(PrintItem* item);
    // Removes and deletes a waiting item, or a printing one when
    // `alsoPrinting`; an item in neither list is left alone.
    void removeItem(PrintItem* item, bool alsoPrinting);
    // Moves a waiting item to the end of the printing list.
    void makeActiveItem(PrintItem* item);
    // Moves a printing item back to the head of the waiting list; unless
    // `keepCleared` it waits for the Print command again.
    void returnToWaiting(PrintItem* item, bool keepCleared);
    // Removes the waiting items of the dialog's selected rows.
    void doRemove();
    // Removes every waiting item, last first; printing items stay.
    void doCancel();
    int totalCount() const override;
    int activeCount() const override;
    int completedCount() const override { return m_completed; }
    void addCompleted(int count) { m_completed += count; }
    int clearedToPrintCount();
    void setClearedToPrint(bool cleared);
    int waitingCount() const { return m_waiting.size(); }
    const QList<PrintItem*>& waitingItems() const { return m_waiting; }
    const QList<PrintItem*>& printingItems() const { return m_printing; }
    QList<PrintItem*>& previewItems() { return m_preview; }
    QMutex& itemLock() { return m_itemLock; }
    // Stamps a group of items about to be queued; the counter before.
    int nextSubmission();

    // ---- format, layout and pages ----
    PrintLayout* layout();
    PrintFormat* format(int index) const { return m_formats[index].get(); }
    int formatIndex() const { return m_formatIndex; }
    void changeFormat(int format);
    void regenLayout();
    void updateNumPages();
    int numPages() const { return m_numPages; }
    bool isRunnable();

    // ---- dialog ----
    // Created on first use, with a row for every item; deleted with the
    // queue.
    PrintProgressDialog* dialog();
    // Null before first use and once the main window took it down.
    PrintProgressDialog* existingDialog() const;
    void updateDialog();

    // ---- printer and print start ----
    QPrinter* printer() const { return m_printer.get(); }
    void rebuildPrinter(bool force);
    void setDefaultMetrics(const QString& printerName);
    void setMargins(double left, double top, double right, double bottom);
    void getMargins(double& left, double& top, double& right, double& bottom) const;
    void enablePrintingToFile(bool on);
    bool showGetPrintFileName();
    bool doShowPrintDialog();
    bool showPrintDialog(bool force);
    void checkShowPrintDialog();
    bool continuousPrinting() const { return m_continuous; }
    void setContinuousPrinting(bool on);
    void hitPrintButton();
    void setPaused(bool paused);
    bool isPaused() const { return m_paused; }
    void doPause();
    void handlePrintError();
    bool hasWorkToDo();
    bool partialPage() const { return m_partialPage; }
    void setPartialPage(bool partial) { m_partialPage = partial; }
    bool printSheetPending() const { return m_printSheetPending; }
    bool completionPending() const { return m_completionPending; }
    void setCompletionPending(bool pending) { m_completionPending = pending; }

    // Wakes the print controller when a queue may print (installed by it).
    static void installControllerWake(std::function<void()> wake);

    // ---- settings kept in the queue file ----
    qint32 settingsMode = 0;
    QString settingsFile;
    QString profileFile;
    bool ignoreCrop = false;
    bool preserveRotation = false;
    bool preserveCrop = false;
    qint32 dpi = 300;
    bool fileOutput = false;
    QString fileName;
    QString presets;
    double paperWidth = -1;
    double paperHeight = -1;
    QString printerName;
    double marginTop = 0;
    double marginLeft = 0;
    double marginRight = 0;
    double marginBottom = 0;
    qint32 orientation = 0;
    qint32 colorMode = 1;
    qint32 paperSource = 6;
    qint32 pageSize = 30;
    qint32 copies = 1;

protected:
    // Deletes the items, the dialog and the printer.
    void release();

private:
    void writeFile(BSettings& store);
    void readFile(BSettings& store);
    QString statusOf(const PrintItem* item) const;
    // Regenerates the current format's layout for the printer and takes it.
    void takeLayout();
    void applyPaper();
    void applyMargins();

    quint64 m_serial;
    QList<QString> m_names;
    QMutex m_itemLock;
    PrintLayout* m_layout = nullptr;
    // The main window owns the dialog as a child and may delete it first.
    QPointer<PrintProgressDialog> m_dialog;
    bool m_paused = true;
    bool m_continuous = false;
    bool m_partialPage = true;
    int m_completed = 0;
    bool m_completionPending = false;
    std::unique_ptr<QPrinter> m_printer;
    QList<PrintItem*> m_waiting;
    QList<PrintItem*> m_printing;
    QList<PrintItem*> m_preview;
    qint32 m_formatIndex = eFixed;
    std::unique_ptr<PrintFormat> m_formats[4];
    int m_submission = 0;
    bool m_printSheetPending = true;
    int m_numPages = 0;
};

// The built-in queue of the Print command: its own file "Print.queue" at the
// top of the user data folder, always named "Print", no hotkey, never on
// the heap and left out of the user's queue lists.
class FilePrintBatch : public PrintQueue
{
public:
    // Loads the file on the first call.
    static FilePrintBatch* instance();
    QString buildFilename() const;
    QString queueFilePath() override { return buildFilename(); }
    bool isOnHeap() override { return false; }
    // Shut-down, while Qt still runs: the static queue lets its items, its
    // printer and its dialog go before the program's statics are destroyed.
    static void shutDown();

private:
    FilePrintBatch();
};
