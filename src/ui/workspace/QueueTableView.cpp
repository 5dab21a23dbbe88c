#include "ui/workspace/QueueTableView.h"

#include "commands/catalog/BatchQueueCommands.h"
#include "commands/selection/Commander.h"
#include "commands/selection/SelectionList.h"
#include "core/state/Globals.h"
#include "library/output/BatchQueue.h"
#include "ui/base/ModalRunner.h"
#include "ui/base/ZandrelStyle.h"
#include "ui/dialogs/CWarningDialog.h"
#include "ui/frame/TarvelMainWindow.h"
#include "ui/output/batch/NewBatchSettingsDialog.h"
#include "ui/output/batch/QueueModel.h"
#include "ui/print/PrintFormat.h"
#include "ui/print/PrintProgressDialog.h"
#include "ui/print/PrintQueue.h"
#include "ui/print/PrintQueueCommands.h"
#include "ui/workspace/QueuePopupMenu.h"
#include "ui/frame/UberWindow.h"

#include <QDragEnterEvent>
#include <QHeaderView>
#include <QLineEdit>
#include <QMessageBox>
#include <QRegExp>
#include <QRegExpValidator>
#include <QResizeEvent>
#include <QScrollBar>

namespace {

QWidget* queueUiParent()
{
    return globals ? globals->mainWindow : nullptr;
}

void informNoQueue(const QString& text)
{
    QMessageBox box(QMessageBox::Information, QCoreApplication::translate("QueueTableView", "Zandrel 2"), text,
                    QMessageBox::Ok, queueUiParent());
    ModalRunner::current().exec(box);
}

} // namespace

QWidget* QueueTableViewEditorFactory::createEditor(int userType, QWidget* parent) const
{
    QWidget* editor = QItemEditorFactory::defaultFactory()->createEditor(userType, parent);
    if (auto* line = qobject_cast<QLineEdit*>(editor))
        line->setValidator(new QRegExpValidator(
            QRegExp(QStringLiteral("^[\\w\\.\\-]+[\\w\\s\\.\\-]*$"), Qt::CaseInsensitive, QRegExp::RegExp), line));
    return editor;
}

QueueTableViewDelegate::QueueTableViewDelegate(QObject* parent)
    : QStyledItemDelegate(parent), m_factory(new QueueTableViewEditorFactory)
{
    setItemEditorFactory(m_factory);
}

QueueTableViewDelegate::~QueueTableViewDelegate()
{
    delete m_factory;
}

QSize QueueTableViewDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    if (!index.isValid())
        return QSize();
    return QSize(QStyledItemDelegate::sizeHint(option, index).width(), option.fontMetrics.lineSpacing());
}

QueueTableView::QueueTableView(QWidget* parent)
    : QTableView(parent), m_queueMenu(new QueuePopupMenu(this, nullptr)), m_model(new QueueModel(this))
{
    setObjectName(QStringLiteral("queue_table_view"));
    setModel(m_model);
    setFrameShadow(QFrame::Sunken);
    setFrameShape(QFrame::NoFrame);
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this, &QueueTableView::doSaveLastSelected);
    connect(m_model, &QueueModel::renameItem, this, &QueueTableView::doRename);
    setItemDelegate(new QueueTableViewDelegate(this));
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setEditTriggers(QAbstractItemView::SelectedClicked | QAbstractItemView::EditKeyPressed);
}

void QueueTableView::initialize()
{
    setShowGrid(false);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    verticalHeader()->hide();
    horizontalHeader()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    horizontalHeader()->setStretchLastSection(true);
    horizontalHeader()->hide();
    resizeRowsToContents();
    if (globals && globals->style)
        globals->style->applyTo(this);
    m_queueMenu->initMenu();
    m_emptyMenu = new QueueUberPopupMenu(globals ? globals->getTopWindow() : nullptr, this);
    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this, &QueueTableView::slotCustomContextMenuRequested);
}

Queue* QueueTableView::selectedItem() const
{
    const QModelIndexList rows = selectionModel()->selectedRows(0);
    return rows.isEmpty() ? nullptr : m_model->queueForRow(rows.first().row());
}

QString QueueTableView::selectedItemName() const
{
    Queue* queue = selectedItem();
    return queue ? queue->name() : QString();
}

void QueueTableView::setSelectedItemName(const QString& name)
{
    const QModelIndex index = m_model->indexForQueueName(name, NameColumn);
    if (index.isValid())
        selectionModel()->setCurrentIndex(index, QItemSelectionModel::Rows);
}

void QueueTableView::itemAdded(Queue* queue)
{
    m_model->itemAdded(queue);
    handleItemAdded(queue);
    resizeRowsToContents();
}

void QueueTableView::itemUpdated(Queue* queue)
{
    m_model->itemUpdated(queue);
    handleItemUpdated(queue);
    resizeRowsToContents();
}

void QueueTableView::itemRemoved(Queue* queue)
{
    if (m_dragQueue == queue)
        m_dragQueue = nullptr;
    if (m_queueMenu->queue() == queue)
        m_queueMenu->setQueue(nullptr);
    m_model->itemRemoved(queue);
    handleItemRemoved(queue);
}

void QueueTableView::handleItemRemoved(Queue*)
{
    if (selectedItemName().isEmpty() && m_model->rowCount() > 0)
        setSelectedItemName(m_model->queueForRow(0)->name());
}

void QueueTableView::startRename(Queue* queue, Columns column)
{
    if (!queue)
        return;
    const QModelIndex index = m_model->indexForQueueName(queue->name(), column);
    if (!index.isValid())
        return;
    setCurrentIndex(index);
    edit(index);
}

void QueueTableView::doSaveLastSelected(const QItemSelection& selected, const QItemSelection&)
{
    if (selected.isEmpty() || !globals)
        return;
    const QModelIndex first = selected.indexes().value(0);
    if (!first.isValid())
        return;
    const QString key = type() == 1 ? QStringLiteral("/LastRun/Queues/BatchQueue/Selected")
                                    : QStringLiteral("/LastRun/Queues/PrintQueue/Selected");
    globals->settings.setValue(key, m_model->queueForRow(first.row())->name());
}

void QueueTableView::restoreSelected(const QString& key)
{
    const QString name = globals ? globals->settings.value(key).toString() : QString();
    if (Queue* queue = m_model->queueForName(name)) {
        setSelectedItemName(queue->name());
        scrollTo(m_model->indexForQueueName(queue->name(), NameColumn), QAbstractItemView::EnsureVisible);
        horizontalScrollBar()->setValue(0);
    }
}

void QueueTableView::slotCustomContextMenuRequested(const QPoint& pos)
{
    const QModelIndex index = indexAt(pos);
    const QPoint global = viewport()->mapToGlobal(pos);
    if (!index.isValid()) {
        if (m_emptyMenu) {
            m_emptyMenu->updateMenu();
            m_emptyMenu->popup(global);
        }
        return;
    }
    m_queueMenu->setQueue(m_model->queueForRow(index.row()));
    m_queueMenu->updateMenu();
    m_queueMenu->popup(global);
}

void QueueTableView::scrollTo(const QModelIndex& index, ScrollHint hint)
{
    QTableView::scrollTo(index.isValid() ? index.sibling(index.row(), HotkeyColumn) : index, hint);
}

void QueueTableView::resizeEvent(QResizeEvent* event)
{
    QTableView::resizeEvent(event);
    horizontalScrollBar()->setValue(0);
}

QList<HID> QueueTableView::droppedEntries(QDropEvent* event)
{
    QList<HID> entries;
    const auto* mime = qobject_cast<const SelectionMime*>(event->mimeData());
    if (!mime)
        return entries;
    for (const SelectionRecord& record : mime->list().selected()) {
        if (record.hid.isComplete())
            entries << record.hid;
    }
    return entries;
}

void QueueTableView::dragEnterEvent(QDragEnterEvent* event)
{
    if (qobject_cast<const SelectionMime*>(event->mimeData()))
        event->acceptProposedAction();
    setFocus(Qt::OtherFocusReason);
    m_dragQueue = selectedItem();
}

void QueueTableView::dragMoveEvent(QDragMoveEvent* event)
{
    if (!qobject_cast<const SelectionMime*>(event->mimeData()))
        return;
    event->acceptProposedAction();
    const QModelIndex index = indexAt(event->pos());
    if (index.isValid())
        selectionModel()->setCurrentIndex(m_model->index(index.row(), NameColumn), QItemSelectionModel::Rows);
}

void QueueTableView::dragLeaveEvent(QDragLeaveEvent*)
{
    if (m_dragQueue)
        setSelectedItemName(m_dragQueue->name());
    clearFocus();
    m_dragQueue = nullptr;
}

void QueueTableView::dropEvent(QDropEvent* event)
{
    const QModelIndex index = indexAt(event->pos());
    if (index.isValid())
        dropped(m_model->queueForRow(index.row()), event);
}

void QueueTableView::dropped(Queue* queue, QDropEvent* event)
{
    const QList<HID> entries = droppedEntries(event);
    if (entries.isEmpty())
        return;
    event->acceptProposedAction();
    queueEntries(entries, queue);
}

// ---- batch ----

BatchQueueTableView::BatchQueueTableView(QWidget* parent) : QueueTableView(parent)
{
    setObjectName(QStringLiteral("batch_queue_table_view"));
    setAcceptDrops(true);
    connect(this, &QAbstractItemView::activated, this, &BatchQueueTableView::doSendToBatch);
    if (globals) {
        for (BatchQueue* queue : globals->batchQueues()) {
            if (!BatchQueue::isExcluded(queue) && queue->importJobId.isNull())
                itemAdded(queue);
        }
    }
    restoreSelected(QStringLiteral("/LastRun/Queues/BatchQueue/Selected"));
}

void BatchQueueTableView::handleItemAdded(Queue* queue)
{
    setSelectedItemName(queue->name());
}

void BatchQueueTableView::handleItemUpdated(Queue*)
{
}

void BatchQueueTableView::openDialog(Queue* queue)
{
    if (auto* batch = dynamic_cast<BatchQueue*>(queue))
        batch->runDialog();
}

void BatchQueueTableView::openDialog(const QModelIndex& index)
{
    if (index.isValid())
        openDialog(queueModel()->queueForRow(index.row()));
}

void BatchQueueTableView::queueEntries(const QList<HID>& items, Queue* queue)
{
    queueItems(QStringList(), items, dynamic_cast<BatchQueue*>(queue));
}

void BatchQueueTableView::queueItems(const QStringList& files, const QList<HID>& items, BatchQueue* queue)
{
    if (!queue) {
        queue = dynamic_cast<BatchQueue*>(queueModel()->queueForName(selectedItemName()));
        if (!queue && queueModel()->rowCount() > 0)
            queue = dynamic_cast<BatchQueue*>(queueModel()->queueForRow(0));
    }
    if (!queue) {
        informNoQueue(tr("There are no batches in the job list."));
        return;
    }
    staticQueueItems(files, items, queue, true);
}

QString BatchQueueTableView::freeNewQueueName()
{
    const QString base = QStringLiteral("new queue");
    const QList<BatchQueue*> queues = globals ? globals->batchQueues() : QList<BatchQueue*>();
    auto taken = [&queues](const QString& name) {
        for (BatchQueue* queue : queues) {
            if (queue->name() == name)
                return true;
        }
        return false;
    };
    QString candidate = base;
    for (int n = 1; taken(candidate); ++n)
        candidate = base + QLatin1Char('_') + QString::number(n);
    return candidate;
}

BatchQueue* BatchQueueTableView::createQueueInteractively()
{
    const QString name = freeNewQueueName();
    auto* queue = new BatchQueue(BString(name));
    queue->setName(name);
    NewBatchSettingsDialog dialog(queueUiParent());
    dialog.setConfig(*queue);
    if (ModalRunner::current().exec(dialog) != QDialog::Accepted) {
        delete queue;
        return nullptr;
    }
    dialog.saveConfig(*queue);
    auto* command = new NewBatchQueueCommand(queue);
    command->setText(tr("New batch '%1'").arg(queue->name()));
    Commander::instance()->push(command);
    return queue;
}

void BatchQueueTableView::doNew()
{
    createQueueInteractively();
}

void BatchQueueTableView::doDupe(Queue* queue)
{
    auto* batch = dynamic_cast<BatchQueue*>(queue);
    if (!batch)
        return;
    auto* command = new DuplicateBatchQueueCommand(BatchQueue::buildFilename(batch->firstName()));
    command->setText(tr("Duplicate batch '%1'").arg(batch->name()));
    Commander::instance()->push(command);
}

void BatchQueueTableView::doRename(Queue* queue, int, const QString& text)
{
    auto* batch = dynamic_cast<BatchQueue*>(queue);
    if (!batch)
        return;
    if (text.isEmpty()) {
        itemUpdated(batch);
        return;
    }
    const QString before = batch->name();
    auto* command = new RenameBatchQueueCommand(batch, text);
    command->setText(tr("Rename batch '%1'").arg(before));
    Commander::instance()->push(command);
}

void BatchQueueTableView::doSendToBatch(const QModelIndex& index)
{
    if (!index.isValid())
        return;
    auto* queue = dynamic_cast<BatchQueue*>(queueModel()->queueForRow(index.row()));
    if (!queue)
        return;
    CWarningDialog question(tr("Export selected files with this batch export preset?"), QStringLiteral("AskBatchOrNot"),
                            queueUiParent(), QString(), tr("Export"), tr("Cancel"));
    if (!question.runWarning())
        return;
    if (UberWindow* top = globals ? globals->getTopWindow() : nullptr)
        top->batchSelected(queue);
}

// ---- print ----

namespace {

// The real print queue commands unless a caller installs others.
PrintQueueCommandMakers& printMakerStore()
{
    static PrintQueueCommandMakers makers{
        [](PrintQueue* queue) -> BUndoCommand* { return new NewPrintQueueCommand(queue); },
        [](const QString& file) -> BUndoCommand* { return new DuplicatePrintQueueCommand(file); },
        [](PrintQueue* queue, const QString& name) -> BUndoCommand* { return new RenamePrintQueueCommand(queue, name); },
        [](const QStringList& files) -> BUndoCommand* { return new DeletePrintQueueCommand(files); }};
    return makers;
}

} // namespace

void PrintQueueCommandMakers::install(const PrintQueueCommandMakers& makers)
{
    printMakerStore() = makers;
}

const PrintQueueCommandMakers& PrintQueueCommandMakers::current()
{
    return printMakerStore();
}

PrintQueueTableView::PrintQueueTableView(QWidget* parent) : QueueTableView(parent)
{
    setAcceptDrops(true);
    connect(this, &QAbstractItemView::activated, this,
            static_cast<void (QueueTableView::*)(const QModelIndex&)>(&QueueTableView::openDialog));
    for (Queue* queue : PrintQueue::userQueues())
        itemAdded(queue);
    restoreSelected(QStringLiteral("/LastRun/Queues/PrintQueue/Selected"));
}

void PrintQueueTableView::handleItemAdded(Queue*)
{
    if (queueModel()->rowCount() == 1)
        setSelectedItemName(queueModel()->queueForRow(0)->name());
}

void PrintQueueTableView::handleItemUpdated(Queue* queue)
{
    if (queueModel()->rowCount() == 1)
        setSelectedItemName(queue->name());
}

void PrintQueueTableView::openDialog(Queue* queue)
{
    if (auto* print = dynamic_cast<PrintQueue*>(queue))
        print->dialog()->show();
}

void PrintQueueTableView::openDialog(const QModelIndex& index)
{
    if (index.isValid())
        openDialog(queueModel()->queueForRow(index.row()));
}

void PrintQueueTableView::queueEntries(const QList<HID>& items, Queue* queue)
{
    queueItems(QStringList(), items, dynamic_cast<PrintQueue*>(queue));
}

void PrintQueueTableView::queueItems(const QStringList& files, const QList<HID>& items, PrintQueue* queue)
{
    if (!queue) {
        queue = dynamic_cast<PrintQueue*>(queueModel()->queueForName(selectedItemName()));
        if (!queue && queueModel()->rowCount() > 0)
            queue = dynamic_cast<PrintQueue*>(queueModel()->queueForRow(0));
    }
    if (!queue) {
        informNoQueue(tr("There are no print batches."));
        return;
    }
    staticQueueItems(files, items, queue, true);
}

void PrintQueueTableView::doNew()
{
    const auto& make = PrintQueueCommandMakers::current().makeNew;
    if (!make)
        return;
    const QString base = tr("new batch");
    auto taken = [](const QString& name) {
        for (PrintQueue* queue : PrintQueue::queues()) {
            if (queue->name() == name)
                return true;
        }
        return false;
    };
    QString candidate = base;
    for (int n = 1; taken(candidate); ++n)
        candidate = base + QLatin1Char('_') + QString::number(n);
    auto* queue = new PrintQueue(BString(candidate));
    queue->setName(candidate);
    BUndoCommand* command = make(queue);
    command->setText(tr("New batch '%1'").arg(candidate));
    // A queue whose file could not be written went with its dropped command.
    if (!Commander::instance()->push(command))
        return;
    queue->changeFormat(PrintQueue::eContact);
    queue->dialog()->show();
}

void PrintQueueTableView::doDupe(Queue* queue)
{
    auto* print = dynamic_cast<PrintQueue*>(queue);
    const auto& make = PrintQueueCommandMakers::current().makeDuplicate;
    if (!print || !make)
        return;
    BUndoCommand* command = make(PrintQueue::buildFilename(print->names().value(0)));
    command->setText(tr("Duplicate batch '%1'").arg(print->name()));
    Commander::instance()->push(command);
}

void PrintQueueTableView::doRename(Queue* queue, int, const QString& text)
{
    auto* print = dynamic_cast<PrintQueue*>(queue);
    const auto& make = PrintQueueCommandMakers::current().makeRename;
    if (!print)
        return;
    if (text.isEmpty() || !make) {
        itemUpdated(print);
        return;
    }
    BUndoCommand* command = make(print, text);
    // The step is named after the name the queue got.
    auto* rename = dynamic_cast<RenamePrintQueueCommand*>(command);
    command->setText(tr("Rename batch '%1'").arg(rename ? rename->newName() : print->name()));
    // A rename that could not be written leaves the row showing the old name.
    if (!Commander::instance()->push(command))
        itemUpdated(print);
}
