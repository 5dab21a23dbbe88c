#include "ui/frame/QueueWidget.h"

#include "core/state/Globals.h"
#include "core/state/Queue.h"
#include "library/import/NotifyQueueItems.h"
#include "library/output/BatchQueue.h"
#include "library/output/BatchQueuePrompts.h"
#include "ui/frame/DBDialog.h"
#include "ui/base/ModalRunner.h"
#include "ui/dialogs/CWarningDialog.h"
#include "ui/frame/TarvelMainWindow.h"
#include "ui/output/batch/NewBatchSettingsDialog.h"
#include "ui/frame/UberWindow.h"
#include "tasks/assets/WorkieHub.h"
#include "ui/print/PrintQueue.h"
#include "ui/workspace/QueueTableView.h"

#include <QCoreApplication>
#include <QVBoxLayout>

namespace {

template <class Panel> void tellTables(const QList<Panel*>& panels, void (QueueTableView::*step)(Queue*), Queue* queue)
{
    // A copy: a table's answer may open or close panels.
    const QList<Panel*> open = panels;
    for (Panel* panel : open) {
        if (QueueTableView* table = panel->queueTableView())
            (table->*step)(queue);
    }
}

void announce(void (QueueTableView::*step)(Queue*), Queue* queue)
{
    if (!queue)
        return;
    if (dynamic_cast<BatchQueue*>(queue))
        tellTables(BatchQueueWidget::batchQueueWidgets(), step, queue);
    else if (dynamic_cast<PrintQueue*>(queue))
        tellTables(PrintQueueWidget::printQueueWidgets(), step, queue);
}

} // namespace

QueueWidget::QueueWidget(QWidget* parent) : QFrame(parent)
{
}

void QueueWidget::initialize()
{
    m_table = createQueueTableView();
    m_table->initialize();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_table, 0);
}

void QueueWidget::staticItemAdded(Queue* queue)
{
    announce(&QueueTableView::itemAdded, queue);
}

void QueueWidget::staticItemRemoved(Queue* queue)
{
    announce(&QueueTableView::itemRemoved, queue);
}

void QueueWidget::staticItemUpdated(Queue* queue)
{
    announce(&QueueTableView::itemUpdated, queue);
}

void QueueWidget::installHooks()
{
    // What batch queues ask of the user.
    BatchQueuePrompts prompts;
    prompts.settingsDialog = [](BatchQueue& queue) {
        NewBatchSettingsDialog dialog(globals ? globals->mainWindow : nullptr);
        dialog.setConfig(queue);
        const int result = ModalRunner::current().exec(dialog);
        if (result == QDialog::Accepted)
            dialog.saveConfig(queue);
        return result;
    };
    prompts.chooseFolder = [](const QString& caption, const QString& start) {
        return ModalRunner::current().chooseFolder(globals ? globals->mainWindow : nullptr, caption, start);
    };
    // The catalog folder an importing copy imports into, from the mounted
    // catalogs' tree; false when the user cancels or picks nothing.
    prompts.chooseLibrary = [](const DbID& openAt, DbID& chosen, QString& location) {
        DBDialog picker(globals ? globals->mainWindow : nullptr);
        picker.setWindowTitle(QCoreApplication::translate("QueueWidget", "Choose Library import location"));
        if (openAt.catalog() != 0 && openAt.row() != 0)
            picker.view()->openToID(openAt, 1);
        if (ModalRunner::current().exec(picker) != QDialog::Accepted)
            return false;
        chosen = picker.view()->selectedID();
        location = picker.view()->locationText();
        return chosen.catalog() != 0 && chosen.row() != 0;
    };
    prompts.inform = [](const QString& text, const QString& id, const QString& detail) {
        CWarningDialog warning(text, id, globals ? globals->mainWindow : nullptr, detail, QString(), QString());
        warning.runInform();
    };
    prompts.sendSelection = [](BatchQueue* queue) {
        if (UberWindow* top = globals ? globals->getTopWindow() : nullptr)
            top->batchSelected(queue);
    };
    prompts.sendFolder = [](const QString& folder, BatchQueue* queue, int flags) {
        if (UberWindow* top = globals ? globals->getTopWindow() : nullptr)
            top->sendFolderToBatchQueue(folder, queue, flags);
    };
    BatchQueuePrompts::install(prompts);

    Queue::ListHooks hooks;
    hooks.itemAdded = &QueueWidget::staticItemAdded;
    hooks.itemRemoved = &QueueWidget::staticItemRemoved;
    hooks.itemUpdated = &QueueWidget::staticItemUpdated;
    Queue::installListHooks(hooks);
    // Counts change on workers; the rows follow the statuses that the
    // job-status hub delivers on this thread, so "Web (5 of 5)" becomes
    // "Web" when the run ends.
    WorkieHub::setStatusListener([](const WorkStatus& status) {
        if (!globals)
            return;
        for (BatchQueue* queue : globals->batchQueues()) {
            if (queue->jobId() == status.id) {
                QueueWidget::staticItemUpdated(queue);
                return;
            }
        }
    });
    NotifyBatchQueueItems::installHook([](const QString& name, const QList<HID>& items) {
        if (!globals)
            return;
        for (BatchQueue* queue : globals->batchQueues()) {
            if (!BatchQueue::isExcluded(queue) && queue->name() == name) {
                BatchQueueWidget::staticQueueItems(QStringList(), items, queue, false);
                return;
            }
        }
    });
    NotifyPrintQueueItems::installHook([](const QString& name, const QList<HID>& items) {
        // The built-in print queue is not among the user's queues.
        for (Queue* each : PrintQueue::userQueues()) {
            auto* queue = dynamic_cast<PrintQueue*>(each);
            if (queue && queue->name() == name) {
                PrintQueueWidget::staticQueueItems(QStringList(), items, queue, false);
                return;
            }
        }
    });
}

BatchQueueWidget::BatchQueueWidget(QWidget* parent) : QueueWidget(parent)
{
    setObjectName(tr("Batch Output"));
    batchQueueWidgets().append(this);
}

BatchQueueWidget::~BatchQueueWidget()
{
    batchQueueWidgets().removeAll(this);
}

QList<BatchQueueWidget*>& BatchQueueWidget::batchQueueWidgets()
{
    static QList<BatchQueueWidget*> panels;
    return panels;
}

void BatchQueueWidget::staticQueueItems(const QStringList& files, const QList<HID>& items, BatchQueue* queue,
                                        bool interactive)
{
    BatchQueueTableView::staticQueueItems(files, items, queue, interactive);
}

QueueTableView* BatchQueueWidget::createQueueTableView()
{
    return new BatchQueueTableView(this);
}

PrintQueueWidget::PrintQueueWidget(QWidget* parent) : QueueWidget(parent)
{
    setObjectName(tr("Printing"));
    printQueueWidgets().append(this);
}

PrintQueueWidget::~PrintQueueWidget()
{
    printQueueWidgets().removeAll(this);
}

QList<PrintQueueWidget*>& PrintQueueWidget::printQueueWidgets()
{
    static QList<PrintQueueWidget*> panels;
    return panels;
}

void PrintQueueWidget::staticQueueItems(const QStringList& files, const QList<HID>& items, PrintQueue* queue,
                                        bool interactive)
{
    PrintQueueTableView::staticQueueItems(files, items, queue, interactive);
}

QueueTableView* PrintQueueWidget::createQueueTableView()
{
    return new PrintQueueTableView(this);
}

BatchQueueDWidget::BatchQueueDWidget(QWidget* parent) : DWidget(parent, "batch_output_dwidget")
{
    setObjectName(QStringLiteral("batch_output_dwidget"));
    m_content = new BatchQueueWidget(this);
    m_content->initialize();
    setWidget(m_content);
    setFrameShadow(QFrame::Sunken);
    setFrameShape(QFrame::NoFrame);
}

PrintQueueDWidget::PrintQueueDWidget(QWidget* parent) : DWidget(parent, "print_queue_dwidget")
{
    setObjectName(QStringLiteral("print_queue_dwidget"));
    m_content = new PrintQueueWidget(this);
    m_content->initialize();
    setWidget(m_content);
    setFrameShadow(QFrame::Sunken);
    setFrameShape(QFrame::NoFrame);
}
