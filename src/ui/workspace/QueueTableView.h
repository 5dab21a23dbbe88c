// The queue tables of the side panels: one row per batch (or print) queue
// with its shortcut and name, its progress while it has work. From a row
// the user renames a queue in place, drops a browser selection on it,
// activates it (a double click) to export the front browser's selection or
// open the print dialog, and opens the queue menus. The rows follow the
// queues' announcements; the views never own a queue.
//
// The sending of versions to a queue (with its prompts, progress and
// summary) is the static staticQueueItems of each view. GUI thread only.
#pragma once

#include "core/base/DbID.h"

#include <QItemEditorFactory>
#include <QList>
#include <QStringList>
#include <QStyledItemDelegate>
#include <QTableView>

#include <functional>

class BatchQueue;
class BUndoCommand;
class PrintQueue;
class Queue;
class QueueModel;
class QueuePopupMenu;
class QueueUberPopupMenu;

class QueueTableViewEditorFactory : public QItemEditorFactory
{
public:
    // The default editor; a line edit takes only names that can be a
    // queue's (a letter, digit, "_", "." or "-" first, then those or
    // blanks).
    QWidget* createEditor(int userType, QWidget* parent) const override;
};

class QueueTableViewDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    explicit QueueTableViewDelegate(QObject* parent = nullptr);
    ~QueueTableViewDelegate() override;
    // One text line high.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    QueueTableViewEditorFactory* m_factory;
};

class QueueTableView : public QTableView
{
    Q_OBJECT
public:
    enum Columns { HotkeyColumn = 0, NameColumn = 1 };

    explicit QueueTableView(QWidget* parent);
    // The panel calls it once after construction: looks, menus, context
    // menu policy.
    void initialize();

    QueuePopupMenu* queuePopupMenu() const { return m_queueMenu; }
    QueueUberPopupMenu* queueUberPopupMenu() const { return m_emptyMenu; }
    QueueModel* queueModel() const { return m_model; }
    Queue* selectedItem() const;
    QString selectedItemName() const;
    // Moves the current-row marker to the queue's row without changing the
    // selection.
    void setSelectedItemName(const QString& name);

    void itemAdded(Queue* queue);
    void itemUpdated(Queue* queue);
    void itemRemoved(Queue* queue);
    void startRename(Queue* queue, Columns column);

    // 1 batch queues, 2 print queues.
    virtual int type() const = 0;
    virtual void dropped(Queue* queue, QDropEvent* event);
    virtual void openDialog(Queue* queue) = 0;
    virtual void handleItemAdded(Queue* queue) = 0;
    virtual void handleItemRemoved(Queue* queue);
    virtual void handleItemUpdated(Queue* queue) = 0;

public slots:
    virtual void openDialog(const QModelIndex& index) = 0;
    virtual void doNew() = 0;
    virtual void doDupe(Queue* queue) = 0;
    virtual void doRename(Queue* queue, int column, const QString& text) = 0;
    virtual void doSaveLastSelected(const QItemSelection& selected, const QItemSelection& deselected);

protected:
    // Without a horizontal scroll bar the rows always show from their
    // first column: making the name cell current must not scroll the
    // shortcut column out of sight.
    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;
    void resizeEvent(QResizeEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    // The entries of a dropped browser selection, in record order.
    static QList<HID> droppedEntries(QDropEvent* event);
    // Hands the entries to the view's kind of queue.
    virtual void queueEntries(const QList<HID>& items, Queue* queue) = 0;
    // Restores the remembered selected queue of the key.
    void restoreSelected(const QString& key);

private slots:
    void slotCustomContextMenuRequested(const QPoint& pos);

private:
    QueuePopupMenu* m_queueMenu;
    QueueUberPopupMenu* m_emptyMenu = nullptr;
    Queue* m_dragQueue = nullptr;
    QueueModel* m_model;
};

class BatchQueueTableView : public QueueTableView
{
    Q_OBJECT
public:
    explicit BatchQueueTableView(QWidget* parent);

    int type() const override { return 1; }
    void openDialog(Queue* queue) override;
    void handleItemAdded(Queue* queue) override;
    void handleItemUpdated(Queue* queue) override;
    // The drop path: the named queue, else the selected one, else the first.
    void queueItems(const QStringList& files, const QList<HID>& items, BatchQueue* queue);

    // Puts catalog versions on a batch queue: asks for a job name, a
    // destination and an import catalog as the queue needs, brings in the
    // master versions that copy outputs copy, and queues one item per
    // entry. Interactive: a progress dialog and a summary message. A
    // refused prompt queues nothing. `files` is not used.
    static void staticQueueItems(const QStringList& files, QList<HID> items, BatchQueue* queue, bool interactive);
    // The free name of a new batch queue ("new queue", "new queue_1", ...),
    // hidden queues included.
    static QString freeNewQueueName();
    // The new-queue dialog and, when accepted, the undoable creation; the
    // new queue, or null when the dialog was cancelled.
    static BatchQueue* createQueueInteractively();
    // The job-name prompt, started from the remembered name and reset
    // choice; false when cancelled. An accepted name is remembered for the
    // next prompt, and with the reset box ticked its job counter restarts
    // at 1.
    static bool promptJobName(QString& name);

public slots:
    void openDialog(const QModelIndex& index) override;
    void doNew() override;
    void doDupe(Queue* queue) override;
    void doRename(Queue* queue, int column, const QString& text) override;
    void doSendToBatch(const QModelIndex& index);

protected:
    void queueEntries(const QList<HID>& items, Queue* queue) override;
};

// How print queues are created, copied, renamed and deleted: the print
// queue commands install these. Until they do, the print menus offer none
// of the four.
struct PrintQueueCommandMakers
{
    std::function<BUndoCommand*(PrintQueue* queue)> makeNew;
    std::function<BUndoCommand*(const QString& file)> makeDuplicate;
    std::function<BUndoCommand*(PrintQueue* queue, const QString& name)> makeRename;
    std::function<BUndoCommand*(const QStringList& files)> makeDelete;

    static void install(const PrintQueueCommandMakers& makers);
    static const PrintQueueCommandMakers& current();
};

class PrintQueueTableView : public QueueTableView
{
    Q_OBJECT
public:
    explicit PrintQueueTableView(QWidget* parent);

    int type() const override { return 2; }
    void openDialog(Queue* queue) override;
    void handleItemAdded(Queue* queue) override;
    void handleItemUpdated(Queue* queue) override;
    void queueItems(const QStringList& files, const QList<HID>& items, PrintQueue* queue);

    // Puts catalog versions on a print queue as one submission, with a
    // progress dialog and a summary when interactive.
    static void staticQueueItems(const QStringList& files, QList<HID> items, PrintQueue* queue, bool interactive);

public slots:
    void openDialog(const QModelIndex& index) override;
    void doNew() override;
    void doDupe(Queue* queue) override;
    void doRename(Queue* queue, int column, const QString& text) override;

protected:
    void queueEntries(const QList<HID>& items, Queue* queue) override;
};
