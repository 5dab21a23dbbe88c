// The one print controller: it prints every print queue of the program one
// page at a time. Each run picks the next queue that may print (starting at
// the queue of the last page, so a queue keeps printing while it has ready
// pages), opens a job on its printer or print file, moves one page of
// cleared items into its printing list and starts a page asset drawing with
// the controller's painter. The page calls back when drawn; the
// notifications that follow run on the GUI thread and carry the queue's
// serial, so a queue renamed or deleted meanwhile is never mistaken for
// another.
//
// On a printer each page is a job of its own; into a file all pages of a
// run go into one file (a PostScript file is written from that PDF when the
// run ends). Everything runs on the GUI thread: the controller and the pages
// are tasks of the GUI resource.
#pragma once

#include "tasks/assets/Asset.h"
#include "tasks/assets/AssetRequestor.h"
#include "tasks/threads/TMRequestor.h"
#include "ui/print/PrintPageAsset.h"

#include <QPainter>
#include <QSet>
#include <QString>

#include <functional>

class PrintQueue;

class PrintControllerAsset : public Asset, public AssetRequestor
{
public:
    static AssetPtr<PrintControllerAsset> instance();
    // The controller when it has been made, else null (nothing is made).
    static PrintControllerAsset* existing();

    // Queues the controller's run unless it is queued already.
    void queueChanged();
    TMReturnStatus run() override;
    TMResource* resource() const override;
    bool valid() override { return false; }
    // The page of the current queue is drawn.
    void assetDone(const PrintQueue* queue);
    // A finished page leaves the requestor list.
    void assetComplete(const BaseAssetPtr& asset, int error) override;

    // The queue is going: a job open on its printer ends and the controller
    // forgets it.
    void queueDestroyed(PrintQueue* queue);
    // The queue's printer is about to be replaced: a job still open on it
    // ends first.
    void printerReplaced(PrintQueue* queue);

    PrintQueue* currentQueue() const { return m_current; }
    PrintQueue* lastQueue() const { return m_last; }
    bool jobOpen() const { return m_painter.isActive(); }

    // Where "Print batch ... complete." goes (the command layer's status
    // message unless replaced).
    using MessageSink = std::function<void(const QString& text)>;
    static void installMessageSink(MessageSink sink);
    static void showMessage(const QString& text);

private:
    PrintControllerAsset();
    ~PrintControllerAsset() override;
    // Ends an open job; a PostScript run is converted into its file.
    void endJob();
    // Moves up to a page of cleared waiting items of `queue` to printing.
    static void takePageItems(PrintQueue* queue, int perPage);
    void finishRun(PrintQueue* queue);

    TMRequestor m_ownRequestor;
    PrintQueue* m_last = nullptr;
    PrintQueue* m_current = nullptr;
    QPainter m_painter;
    bool m_fileJob = false;
    // A PostScript run: the PDF the job writes and the file it becomes.
    QString m_jobPdf;
    QString m_postScriptTarget;
    PrintQueue* m_jobQueue = nullptr;
    AssetPtr<PrintPageAsset> m_page;
};

// The notifications of the print controller, run on the GUI thread. Each
// finds its queue in the print queue list by its serial.
namespace PrintNotifications {

// The printed items go (those whose image failed return, uncleared, to the
// head of the waiting list and are named in an error); the controller runs
// again.
void postPageComplete(quint64 serial, const QSet<int>& failedImages);
// Pages recounted and the panels refreshed.
void postUpdateDialog(quint64 serial);
// The queue pauses, its dialog shows, and the message appears.
void postError(quint64 serial, const QString& message);
// The end of a print run is announced; the printer points back at the
// printer.
void postComplete(quint64 serial);

} // namespace PrintNotifications
