// The shared selection of one thumbnail browser. Edits are staged between
// beginChange() and endChange(); endChange() applies them in a fixed order,
// moves the hot mark and reports exactly which records were added, removed
// and changed. Undoable commands keep only a list's uid and find it again,
// so they do nothing once the list is gone.
#pragma once

#include "commands/undo/CatalogGate.h"
#include "commands/undo/RecordTable.h"
#include "commands/undo/SelectionRecord.h"

#include <QList>
#include <QMap>
#include <QMimeData>
#include <QMutex>
#include <QObject>

#include <atomic>

class SelectionList : public QObject
{
    Q_OBJECT
public:
    SelectionList();
    ~SelectionList() override;

    static SelectionList* listFromUid(int uid);

    int uid() const { return m_uid; }
    HID lastTouched() const { return m_lastTouched; }
    HID hot() const { return m_hot; }
    const QList<SelectionRecord>& selected() const { return m_selected; }
    const QList<SelectionRecord>& visible() const { return m_visible; }
    const QList<SelectionRecord>& active() const { return m_active; }
    bool contains(const HID& hid) const { return m_records.contains(hid); }

    SelectionRecord hotness() const;
    QList<DbID> selectedDbIDs() const;
    QList<DbID> visibleDbIDs() const;
    QList<DbID> activeDbIDs() const;

    // The record an edit of `hid` goes to; a scratch record nothing reads
    // when the HID is neither held nor staged (or is staged for removal).
    // Valid until the next edit.
    SelectionRecord& findChangableReference(const HID& hid);

public slots:
    void beginChange();
    void endChange();
    void addItem(SelectionRecord record);
    void removeItem(const HID& hid);
    void removeItem(const SelectionRecord& record) { removeItem(record.hid); }
    void setVisible(const HID& hid, bool visible);
    void setActive(const HID& hid, bool active);
    void setPinned(const HID& hid, bool pinned);
    void setParentId(const HID& hid, DbID newid);
    void setHot(const HID& hid, bool hot);
    void setLastTouched(const HID& hid) { m_lastTouched = hid; }
    void setList(const QList<SelectionRecord>& newList);

signals:
    void selectionChanged();
    void selectionChanged(QList<SelectionRecord>& added, QList<SelectionRecord>& removed,
                          QList<SelectionRecord>& changed);

private:
    void setFlag(const HID& hid, quint32 flag, bool on);
    void removeHeldAt(int position);
    void commitStaged();
    void rebuildLists();

    static std::atomic<int> s_nextUid;
    static QMap<int, SelectionList*> s_uidMap;
    static QMutex s_uidMapLock;

    int m_uid;
    quint32 m_nextSequence = 1;
    bool m_inChange = false;
    QList<SelectionRecord> m_selected;
    QList<SelectionRecord> m_visible;
    QList<SelectionRecord> m_active;
    RecordTable m_stagedAdded;
    RecordTable m_stagedRemoved;
    RecordTable m_stagedChanged;
    HID m_pendingHot;
    // The held records in ascending sequence, found by HID through the
    // table's index; only ever appended to or replaced as a whole, so the
    // order holds.
    RecordTable m_records;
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
