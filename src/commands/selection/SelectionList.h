// The shared selection of one thumbnail browser. Edits are staged between
// beginChange() and endChange(); endChange() applies them in a fixed order,
// moves the hot mark and reports exactly which records were added, removed
// and changed. Undoable commands keep only a list's uid and find it again,
// so they do nothing once the list is gone.
//
// A browser may hold 100,000 records and a selection step changes two of
// them: the records are edited in place and shared, never copied whole for
// a step. A command's working copy shares the list's records until it
// commits, and keeps only what the step changed (a SelectionDelta).
#pragma once

#include "commands/undo/CatalogGate.h"
#include "commands/undo/RecordTable.h"
#include "commands/undo/SelectionRecord.h"

#include <QList>
#include <QMap>
#include <QMimeData>
#include <QMutex>
#include <QObject>
#include <QVector>

#include <atomic>
#include <memory>
#include <utility>
#include <vector>

// The records of one list at one moment, in the list's order: shared, and
// never changed afterwards (a list edits its records in place only while
// nobody else holds them). Reading them costs nothing however many there
// are; a QList is made only where one is asked for.
class SelectionRecords
{
public:
    using const_iterator = std::vector<SelectionRecord>::const_iterator;

    SelectionRecords();
    explicit SelectionRecords(std::shared_ptr<const RecordTable> table);

    int size() const { return m_table->size(); }
    int count() const { return size(); }
    bool isEmpty() const { return m_table->isEmpty(); }
    const SelectionRecord& at(int i) const { return m_table->at(i); }
    const SelectionRecord& operator[](int i) const { return at(i); }
    const SelectionRecord& first() const { return at(0); }
    const SelectionRecord& last() const { return at(size() - 1); }
    const_iterator begin() const { return m_table->begin(); }
    const_iterator end() const { return m_table->end(); }
    bool contains(const HID& hid) const { return m_table->contains(hid); }
    const SelectionRecord* find(const HID& hid) const { return m_table->find(hid); }
    // True when both are the same records, not merely equal ones.
    bool isSharedWith(const SelectionRecords& other) const { return m_table == other.m_table; }

    QList<SelectionRecord> toList() const;
    operator QList<SelectionRecord>() const { return toList(); }

private:
    std::shared_ptr<const RecordTable> m_table;
};

// What one change did to a list: the records it replaced or removed as
// they were (`before`) and the records it added or changed as they became
// (`after`), each in its list's order, with the hot entry on either side.
// Applied forward or back it makes the change or takes it back, at the
// cost of the records it names, not of the list.
struct SelectionDelta
{
    std::vector<SelectionRecord> before;
    std::vector<SelectionRecord> after;
    HID hotBefore;
    HID hotAfter;

    bool isEmpty() const { return before.empty() && after.empty() && hotBefore == hotAfter; }
};

class SelectionList : public QObject
{
    Q_OBJECT
public:
    SelectionList();
    // A working copy of `source`: the same records, hot entry and order,
    // shared until one of the two commits a change. Registered under a uid
    // of its own.
    struct ShareTag
    {
    };
    SelectionList(const SelectionList& source, ShareTag);
    ~SelectionList() override;

    static SelectionList* listFromUid(int uid);

    int uid() const { return m_uid; }
    HID lastTouched() const { return m_lastTouched; }
    HID hot() const { return m_hot; }
    SelectionRecords selected() const { return SelectionRecords(m_selected); }
    SelectionRecords visible() const;
    SelectionRecords active() const;
    int selectedCount() const { return m_selected->size(); }
    // The catalogs of the held versions, each once.
    QList<quint64> catalogs() const;
    bool contains(const HID& hid) const { return m_selected->contains(hid); }
    // Whether `hid` is held once the staged edits are applied.
    bool holdsAfterChange(const HID& hid) const;

    SelectionRecord hotness() const;
    QList<DbID> selectedDbIDs() const;
    QList<DbID> visibleDbIDs() const;
    QList<DbID> activeDbIDs() const;

    // The record an edit of `hid` goes to; a scratch record nothing reads
    // when the HID is neither held nor staged (or is staged for removal).
    // Valid until the next edit.
    SelectionRecord& findChangableReference(const HID& hid);

    // Ends the change as endChange() would, but reports what it did against
    // `base` (the records this list had when it began, whose hot entry was
    // `baseHot`) instead of emitting it. While the list still shares those
    // records this costs the staged edits only; the list is left for
    // deletion.
    SelectionDelta takeChange(const SelectionRecords& base, const HID& baseHot);
    // Stages the change `delta` made (forward) or its undoing (back): the
    // records it names are put as they stood on that side, the others keep
    // what they hold now.
    void stageDelta(const SelectionDelta& delta, bool forward);

public slots:
    void beginChange();
    void endChange();
    void addItem(SelectionRecord record);
    // Stages the addition of each of `records` that is not held once the
    // staged edits are applied, in their order, as addItem() would one by
    // one; a HID named twice is added once.
    void addItemsNotHeld(std::vector<SelectionRecord> records);
    void removeItem(const HID& hid);
    void removeItem(const SelectionRecord& record) { removeItem(record.hid); }
    // Stages the removal of every held and staged entry.
    void removeAll();
    void setVisible(const HID& hid, bool visible);
    void setActive(const HID& hid, bool active);
    void setPinned(const HID& hid, bool pinned);
    void setParentId(const HID& hid, DbID newid);
    void setHot(const HID& hid, bool hot);
    void setLastTouched(const HID& hid) { m_lastTouched = hid; }
    void setList(const QList<SelectionRecord>& newList);

signals:
    void selectionChanged();
    // The records added, removed and changed, each in ascending HID order.
    void selectionChanged(const QVector<SelectionRecord>& added, const QVector<SelectionRecord>& removed,
                          const QVector<SelectionRecord>& changed);

private:
    // Stages `record` as the held entry of its HID keeps it (in its place)
    // or, when not held, as an addition after every held entry.
    void stageTarget(const SelectionRecord& record);
    void setFlag(const HID& hid, quint32 flag, bool on);
    void removeHeldAt(int position);
    // stageDelta() of a change that removes every held record and adds
    // none, staged without a look-up per record. False when the change is
    // not of that form or edits are staged already (the caller then stages
    // record by record).
    bool stageRemovalOfAll(const std::vector<SelectionRecord>& target, const std::vector<SelectionRecord>& other);
    bool nothingStaged() const
    {
        return m_stagedAdded.isEmpty() && m_stagedRemoved.isEmpty() && m_stagedChanged.isEmpty();
    }
    // Settles which entry is hot and puts the hot bit on its staged record
    // alone; touches the held records not at all.
    void resolveStaged();
    void commitStaged();
    void clearStaged();
    // The held records for editing: copied first when someone shares them.
    RecordTable& ownRecords();
    void recount();
    void countCatalog(const SelectionRecord& record, int delta);

    static std::atomic<int> s_nextUid;
    static QMap<int, SelectionList*> s_uidMap;
    static QMutex s_uidMapLock;

    int m_uid;
    quint32 m_nextSequence = 1;
    bool m_inChange = false;
    RecordTable m_stagedAdded;
    RecordTable m_stagedRemoved;
    RecordTable m_stagedChanged;
    HID m_pendingHot;
    // Every held record in ascending sequence, found by HID through the
    // table's index; only ever appended to, changed in place or replaced as
    // a whole, so the order holds. Never null; shared with snapshots and
    // working copies, and copied before an edit while it is.
    std::shared_ptr<RecordTable> m_selected;
    int m_visibleCount = 0;
    int m_activeCount = 0;
    // How many held versions each catalog has, in the order first met.
    std::vector<std::pair<quint64, int>> m_catalogCounts;
    // The visible and active parts, made when asked for while some held
    // record is not in them; dropped with every committed change.
    mutable std::shared_ptr<const RecordTable> m_visiblePart;
    mutable std::shared_ptr<const RecordTable> m_activePart;
    HID m_hot;
    HID m_lastTouched;
    SelectionRecord m_scratch;
};

// Drag data of thumbnails: a private copy of the visible part of a list.
// It carries no bytes; a drop target recognises it by its type.
class SelectionMime : public QMimeData
{
    Q_OBJECT
public:
    explicit SelectionMime(const SelectionList& source);
    const SelectionList& list() const { return m_list; }

private:
    SelectionList m_list;
};

namespace catalogGate {
// The catalogs of the selected versions.
QList<quint64> catalogsOf(const SelectionList& selection);
} // namespace catalogGate
