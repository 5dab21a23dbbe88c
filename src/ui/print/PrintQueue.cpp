#include "ui/print/PrintQueue.h"

#include "ui/print/PrintController.h"
#include "ui/print/PrintPreviewWidget.h"
#include "ui/print/PrintProgressDialog.h"
#include "ui/print/PrintProgressWidget.h"

#include <QCoreApplication>
#include <QDebug>
#include <QMutexLocker>
#include <QPrinter>
#include <QPushButton>
#include <QTreeWidget>

#include <algorithm>
#include <atomic>
#include <climits>

namespace {

std::function<void()>& printControllerWake()
{
    static std::function<void()> wake;
    return wake;
}

quint64 nextPrintQueueSerial()
{
    static std::atomic<quint64> serial{0};
    return ++serial;
}

QString statusText(const char* text)
{
    return QCoreApplication::translate("QObject", text);
}

} // namespace

// ---- rows ----

PrintListViewItem::PrintListViewItem(QTreeWidget* view, PrintQueue* queue, PrintItem* item)
    : QTreeWidgetItem(view), m_queue(queue), m_item(item)
{
}

int PrintListViewItem::priority() const
{
    if (!m_queue || !m_item)
        return INT_MAX;
    const int printing = m_queue->printingItems().indexOf(m_item);
    if (printing >= 0)
        return printing;
    const int waiting = m_queue->waitingItems().indexOf(m_item);
    return waiting >= 0 ? 10 + waiting : INT_MAX;
}

int PrintListViewItem::compare(const PrintListViewItem* other) const
{
    const int mine = priority();
    const int theirs = other ? other->priority() : INT_MAX;
    return mine > theirs ? 1 : (mine < theirs ? -1 : 0);
}

bool PrintListViewItem::operator<(const QTreeWidgetItem& other) const
{
    return compare(dynamic_cast<const PrintListViewItem*>(&other)) < 0;
}

// ---- the queue ----

PrintQueue::PrintQueue(const BString& name) : Queue(name.toQString(), QString()), m_serial(nextPrintQueueSerial())
{
    for (int i = 0; i < 6; ++i)
        m_names.append(QString());
    m_formats[eCustom] = std::make_unique<CustomPrintFormat>();
    m_formats[eFixed] = std::make_unique<FixedSizePrintFormat>();
    m_formats[eNxM] = std::make_unique<NxMPrintFormat>();
    m_formats[eContact] = std::make_unique<ContactPrintFormat>();
}

PrintQueue::~PrintQueue()
{
    release();
}

void PrintQueue::release()
{
    queues().removeAll(this);
    if (PrintControllerAsset* controller = PrintControllerAsset::existing())
        controller->queueDestroyed(this);
    // Items still listed belong to nobody else; their rows go with them.
    QList<PrintItem*> items = m_waiting + m_printing;
    m_waiting.clear();
    m_printing.clear();
    m_preview.clear();
    for (PrintItem* item : items) {
        delete item->row;
        delete item;
    }
    // No control of the dialog may reach the queue once it is gone.
    if (PrintProgressDialog* dialog = m_dialog) {
        m_dialog = nullptr;
        dialog->forgetQueue();
        dialog->hide();
        delete dialog;
    }
    m_layout = nullptr;
    m_printer.reset();
}

void PrintQueue::setName(const QString& name)
{
    Queue::setName(name);
    for (QString& each : m_names)
        each = name;
}

QList<PrintQueue*>& PrintQueue::queues()
{
    static QList<PrintQueue*> list;
    return list;
}

QList<Queue*> PrintQueue::userQueues()
{
    QList<Queue*> list;
    for (PrintQueue* queue : qAsConst(queues()))
        if (queue->isOnHeap())
            list.append(queue);
    return list;
}

void PrintQueue::installControllerWake(std::function<void()> wake)
{
    printControllerWake() = std::move(wake);
}

QString PrintQueue::statusOf(const PrintItem* item) const
{
    return item->clearedToPrint ? statusText("Ready to print") : statusText("Batched");
}

void PrintQueue::queueItem(PrintItem* item)
{
    if (!item)
        return;
    QMutexLocker lock(&m_itemLock);
    if (m_waiting.contains(item) || m_printing.contains(item)) {
        qWarning("PrintQueue::queueItem: the item is queued already");
        return;
    }
    if (m_waiting.size() + m_printing.size() == 0)
        m_completed = 0;
    m_waiting.append(item);
    item->row = nullptr;
    if (m_dialog) {
        item->row = new PrintListViewItem(m_dialog->form()->m_listView, this, item);
        item->row->setText(0, item->name.toQString());
        item->row->setText(1, statusOf(item));
    }
}

void PrintQueue::removeItem(PrintItem* item, bool alsoPrinting)
{
    bool removed = false;
    {
        QMutexLocker lock(&m_itemLock);
        if (m_waiting.removeOne(item) || (alsoPrinting && m_printing.removeOne(item))) {
            m_preview.removeAll(item);
            delete item->row;
            delete item;
            removed = true;
        }
    }
    if (removed) {
        updateNumPages();
        Queue::notifyItemUpdated(this);
    }
}

void PrintQueue::makeActiveItem(PrintItem* item)
{
    QMutexLocker lock(&m_itemLock);
    if (!m_waiting.removeOne(item))
        return;
    m_printing.append(item);
    if (item->row)
        item->row->setText(1, statusText("printing"));
}

void PrintQueue::returnToWaiting(PrintItem* item, bool keepCleared)
{
    QMutexLocker lock(&m_itemLock);
    if (!m_printing.removeOne(item))
        return;
    item->clearedToPrint = keepCleared && item->clearedToPrint;
    m_waiting.prepend(item);
    if (item->row)
        item->row->setText(1, statusOf(item));
}

void PrintQueue::doRemove()
{
    qDebug("doRemove");
    if (!m_dialog)
        return;
    QTreeWidget* view = m_dialog->form()->m_listView;
    int index = 0;
    while (index < view->topLevelItemCount()) {
        auto* row = static_cast<PrintListViewItem*>(view->topLevelItem(index));
        if (!row->isSelected()) {
            ++index;
            continue;
        }
        row->setSelected(false);
        PrintItem* item = row->item();
        const bool waiting = m_waiting.contains(item);
        removeItem(item, false);
        // A removed row lets the next one move up to this index.
        if (!waiting)
            ++index;
    }
}

void PrintQueue::doCancel()
{
    qDebug("doCancel");
    while (!m_waiting.isEmpty())
        removeItem(m_waiting.last(), false);
}

int PrintQueue::totalCount() const
{
    return m_waiting.size() + m_printing.size();
}

int PrintQueue::activeCount() const
{
    return m_printing.size();
}

int PrintQueue::clearedToPrintCount()
{
    QMutexLocker lock(&m_itemLock);
    int count = 0;
    for (const PrintItem* item : qAsConst(m_waiting))
        count += item->clearedToPrint ? 1 : 0;
    for (const PrintItem* item : qAsConst(m_printing))
        count += item->clearedToPrint ? 1 : 0;
    return count;
}

void PrintQueue::setClearedToPrint(bool cleared)
{
    QMutexLocker lock(&m_itemLock);
    for (PrintItem* item : qAsConst(m_waiting))
        item->clearedToPrint = cleared;
}

int PrintQueue::nextSubmission()
{
    QMutexLocker lock(&m_itemLock);
    return m_submission++;
}

// ---- format, layout, pages ----

PrintLayout* PrintQueue::layout()
{
    return m_formats[m_formatIndex]->layout();
}

void PrintQueue::takeLayout()
{
    m_formats[m_formatIndex]->regenLayout(m_printer.get());
    m_layout = m_formats[m_formatIndex]->layout();
}

void PrintQueue::changeFormat(int format)
{
    if (format < eCustom || format > eContact)
        return;
    m_formatIndex = format;
    if (!m_printer)
        return;
    takeLayout();
    updateNumPages();
}

void PrintQueue::regenLayout()
{
    if (!m_printer)
        return;
    takeLayout();
    updateNumPages();
}

void PrintQueue::updateNumPages()
{
    if (!m_layout) {
        if (!m_printer)
            return;
        takeLayout();
    }
    const int perPage = std::max(1, m_layout ? m_layout->numImages() : 0);
    m_numPages = (m_waiting.size() + perPage - 1) / perPage + (m_printing.isEmpty() ? 0 : 1);
    if (!m_dialog)
        return;
    PrintPreviewWidget* preview = m_dialog->form()->m_previewWidget;
    int page = std::min(preview->currentPage(), m_numPages);
    if (page == 0 && m_numPages > 0)
        page = 1;
    preview->setCurrentPage(page);
    m_dialog->updatePageRange(page, m_numPages);
    preview->regenPreview();
    preview->update();
    m_dialog->enablePrintButton(m_paused);
}

bool PrintQueue::isRunnable()
{
    if (!m_layout || m_layout->isEmpty())
        return false;
    return totalCount() > 0;
}

// ---- dialog ----

PrintProgressDialog* PrintQueue::dialog()
{
    if (m_dialog)
        return m_dialog;
    m_dialog = new PrintProgressDialog(this);
    for (PrintItem* item : qAsConst(m_printing)) {
        item->row = new PrintListViewItem(m_dialog->form()->m_listView, this, item);
        item->row->setText(0, item->name.toQString());
    }
    for (PrintItem* item : qAsConst(m_waiting)) {
        item->row = new PrintListViewItem(m_dialog->form()->m_listView, this, item);
        item->row->setText(0, item->name.toQString());
        item->row->setText(1, statusOf(item));
    }
    updateNumPages();
    Queue::notifyItemUpdated(this);
    return m_dialog;
}

PrintProgressDialog* PrintQueue::existingDialog() const
{
    return m_dialog;
}

void PrintQueue::updateDialog()
{
    updateNumPages();
    Queue::notifyItemUpdated(this);
}

// ---- pausing and the start rule ----

void PrintQueue::setContinuousPrinting(bool on)
{
    m_continuous = on;
}

void PrintQueue::hitPrintButton()
{
    m_partialPage = true;
    if (m_dialog)
        m_dialog->enableDialogControls(false);
    QMutexLocker lock(&m_itemLock);
    if (m_waiting.isEmpty())
        return;
    const int first = m_waiting.first()->batch;
    for (PrintItem* item : qAsConst(m_waiting))
        if (item->batch >= first)
            item->clearedToPrint = true;
}

void PrintQueue::setPaused(bool paused)
{
    {
        QMutexLocker lock(&m_itemLock);
        m_paused = paused;
        for (PrintItem* item : qAsConst(m_waiting)) {
            if (item->row) {
                const char* status = !item->clearedToPrint ? "Paused" : (paused ? "Batched" : "Ready to print");
                item->row->setText(1, statusText(status));
            }
            qDebug("set paused = %s", paused ? "true" : "false");
        }
    }
    if (m_dialog)
        m_dialog->enablePrintButton(m_paused);
}

void PrintQueue::doPause()
{
    qDebug("doPause");
    setPaused(!m_paused);
    if (!m_paused) {
        if (printControllerWake())
            printControllerWake()();
        else
            qWarning("PrintQueue::doPause: no print controller is installed to print '%s'", qPrintable(name()));
    }
}

void PrintQueue::handlePrintError()
{
    setClearedToPrint(false);
    {
        QMutexLocker lock(&m_itemLock);
        m_paused = true;
        for (PrintItem* item : qAsConst(m_waiting))
            if (item->row)
                item->row->setText(1, statusText("batched"));
    }
    if (m_dialog)
        m_dialog->form()->m_pauseButton->setText(QCoreApplication::translate("PrintQueue", "Print"));
}

bool PrintQueue::hasWorkToDo()
{
    const int n = m_layout ? m_layout->numImages() : 0;
    const int cleared = clearedToPrintCount();
    auto finishFalse = [this] {
        if (m_dialog)
            m_dialog->enableDialogControls(true);
        return false;
    };
    if (totalCount() <= 0 || n <= 0) {
        setPaused(true);
        m_partialPage = !m_continuous;
        return finishFalse();
    }
    bool go;
    if (m_continuous)
        go = (m_waiting.size() >= n || cleared > 0) && (fileOutput || !m_printSheetPending);
    else
        go = cleared > 0 && m_partialPage;
    if (!go) {
        if (cleared > 0) {
            setPaused(true);
            QMutexLocker lock(&m_itemLock);
            for (PrintItem* item : qAsConst(m_waiting))
                item->clearedToPrint = false;
            m_partialPage = !m_continuous;
            lock.unlock();
            return finishFalse();
        }
        // Nothing cleared: the queue rests paused, so that its Print button
        // acts again (items queued while a batch printed wait for it).
        setPaused(true);
        if (m_continuous)
            m_partialPage = !m_continuous;
        return finishFalse();
    }
    if (cleared == 0) {
        if (m_dialog)
            m_dialog->enableDialogControls(false);
        {
            QMutexLocker lock(&m_itemLock);
            const int first = m_waiting.first()->batch;
            int set = 0;
            for (PrintItem* item : qAsConst(m_waiting)) {
                if (set >= n)
                    break;
                if (item->batch >= first) {
                    item->clearedToPrint = true;
                    ++set;
                }
            }
        }
        setPaused(false);
    }
    if (m_dialog)
        m_dialog->enableDialogControls(false);
    return true;
}
