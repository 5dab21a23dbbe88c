#include "commands/selection/SelectionList.h"

#include <QMetaMethod>
#include <QMutexLocker>

#include <algorithm>
#include <vector>

std::atomic<int> SelectionList::s_nextUid{0};
QMap<int, SelectionList*> SelectionList::s_uidMap;
QMutex SelectionList::s_uidMapLock;

SelectionList::SelectionList()
    : m_uid(s_nextUid.fetch_add(1))
{
    QMutexLocker locker(&s_uidMapLock);
    s_uidMap.insert(m_uid, this);
}

SelectionList::~SelectionList()
{
    QMutexLocker locker(&s_uidMapLock);
    s_uidMap.remove(m_uid);
}

SelectionList* SelectionList::listFromUid(int uid)
{
    QMutexLocker locker(&s_uidMapLock);
    return s_uidMap.value(uid, nullptr);
}

SelectionRecord SelectionList::hotness() const
{
    if (m_hot == HID())
        return SelectionRecord();
    const SelectionRecord* held = m_records.find(m_hot);
    return held ? *held : SelectionRecord();
}

static QList<DbID> idsOf(const QList<SelectionRecord>& records)
{
    QList<DbID> ids;
    ids.reserve(records.size());
    for (const SelectionRecord& record : records)
        ids.append(record.id);
    return ids;
}

QList<DbID> SelectionList::selectedDbIDs() const
{
    return idsOf(m_selected);
}

QList<DbID> SelectionList::visibleDbIDs() const
{
    return idsOf(m_visible);
}

QList<DbID> SelectionList::activeDbIDs() const
{
    return idsOf(m_active);
}

SelectionRecord& SelectionList::findChangableReference(const HID& hid)
{
    if (SelectionRecord* changed = m_stagedChanged.find(hid))
        return *changed;
    if (SelectionRecord* added = m_stagedAdded.find(hid))
        return *added;
    // An entry staged for removal stays removed: editing it must not bring
    // it back through the changes applied after the removals.
    if (!m_stagedRemoved.contains(hid)) {
        if (const SelectionRecord* held = m_records.find(hid))
            return m_stagedChanged.insert(*held);
    }
    m_scratch = SelectionRecord();
    return m_scratch;
}

void SelectionList::beginChange()
{
    m_stagedAdded.clear();
    m_stagedRemoved.clear();
    m_stagedChanged.clear();
    m_pendingHot = m_hot;
    m_inChange = true;
}

void SelectionList::addItem(SelectionRecord record)
{
    m_stagedRemoved.remove(record.hid);
    // The addition replaces the held record; a staged change of it would put
    // the entry back at its old place as well, listing it twice.
    m_stagedChanged.remove(record.hid);
    record.sequence = m_nextSequence++;
    m_stagedAdded.insert(record);
}

void SelectionList::removeItem(const HID& hid)
{
    if (const SelectionRecord* held = m_records.find(hid))
        m_stagedRemoved.insert(*held);
    m_stagedAdded.remove(hid);
    m_stagedChanged.remove(hid);
}

void SelectionList::removeHeldAt(int position)
{
    const SelectionRecord& held = m_records.at(position);
    m_stagedRemoved.insert(held);
    m_stagedAdded.remove(held.hid);
    m_stagedChanged.remove(held.hid);
}

void SelectionList::setFlag(const HID& hid, quint32 flag, bool on)
{
    SelectionRecord& record = findChangableReference(hid);
    if (on)
        record.flags |= flag;
    else
        record.flags &= ~flag;
}

void SelectionList::setVisible(const HID& hid, bool visible)
{
    setFlag(hid, SelectionRecord::Visible, visible);
}

void SelectionList::setActive(const HID& hid, bool active)
{
    setFlag(hid, SelectionRecord::Active, active);
}

void SelectionList::setPinned(const HID& hid, bool pinned)
{
    setFlag(hid, SelectionRecord::Pinned, pinned);
}

void SelectionList::setParentId(const HID& hid, DbID newid)
{
    findChangableReference(hid).parentId = newid;
}

void SelectionList::setHot(const HID& hid, bool hot)
{
    m_pendingHot = hot ? hid : HID();
}

void SelectionList::setList(const QList<SelectionRecord>& newList)
{
    m_pendingHot = HID();
    m_stagedAdded.reserve(m_stagedAdded.size() + std::max(0, newList.size() - m_records.size()));
    // Which held records the new list names, by their place in the order.
    std::vector<char> seen(size_t(m_records.size()), 0);
    int seenCount = 0;
    for (const SelectionRecord& record : newList) {
        const int heldAt = m_records.indexOf(record.hid);
        if (heldAt < 0) {
            // A new addition, or one earlier in this batch that the record
            // replaces in its place.
            bool added = false;
            SelectionRecord& staged = m_stagedAdded.findOrAdd(record.hid, &added);
            const quint32 sequence = added ? m_nextSequence++ : staged.sequence;
            staged = record;
            staged.sequence = sequence;
            if (added) {
                m_stagedRemoved.remove(record.hid);
                m_stagedChanged.remove(record.hid);
            }
        } else {
            if (!seen[size_t(heldAt)]) {
                seen[size_t(heldAt)] = 1;
                ++seenCount;
            }
            const SelectionRecord& held = m_records.at(heldAt);
            if (SelectionRecord* staged = m_stagedAdded.find(record.hid)) {
                const quint32 sequence = staged->sequence;
                *staged = record;
                staged->sequence = sequence;
            } else if (held.parentId != record.parentId || held.id != record.id || held.flags != record.flags) {
                SelectionRecord changed = record;
                changed.sequence = held.sequence;
                m_stagedChanged.insert(changed);
                m_stagedRemoved.remove(record.hid);
            } else {
                // Kept as held: an earlier removal or change in this batch is undone.
                m_stagedRemoved.remove(record.hid);
                m_stagedChanged.remove(record.hid);
            }
        }
        if (record.isHot())
            m_pendingHot = record.hid;
    }
    m_stagedRemoved.reserve(m_stagedRemoved.size() + m_records.size() - seenCount);
    for (int i = 0; i < m_records.size(); ++i) {
        if (!seen[size_t(i)])
            removeHeldAt(i);
    }
}

void SelectionList::endChange()
{
    if (m_hot.isComplete() && m_records.contains(m_hot) && !m_stagedRemoved.contains(m_hot))
        findChangableReference(m_hot);

    if (m_stagedRemoved.contains(m_pendingHot)) {
        HID replacement;
        for (int i = m_records.size() - 1; i >= 0; --i) {
            if (!m_stagedRemoved.contains(m_records.at(i).hid)) {
                replacement = m_records.at(i).hid;
                break;
            }
        }
        if (replacement == HID() && !m_stagedAdded.isEmpty()) {
            replacement = std::min_element(m_stagedAdded.begin(), m_stagedAdded.end(),
                                           [](const SelectionRecord& a, const SelectionRecord& b) {
                                               return a.hid < b.hid;
                                           })
                              ->hid;
        }
        m_pendingHot = replacement;
    }
    if (m_pendingHot.isComplete())
        findChangableReference(m_pendingHot);

    // Only the hot mark decides which record carries the hot bit; a bit that
    // came in with a record (from setList or addItem) would make a second one.
    for (RecordTable* staged : {&m_stagedAdded, &m_stagedChanged}) {
        for (SelectionRecord& record : *staged)
            record.flags &= ~quint32(SelectionRecord::Hot);
    }

    commitStaged();

    auto markHot = [this](const HID& hid, bool on) {
        for (RecordTable* table : {&m_records, &m_stagedAdded, &m_stagedChanged}) {
            if (SelectionRecord* record = table->find(hid))
                record->flags = on ? record->flags | SelectionRecord::Hot : record->flags & ~quint32(SelectionRecord::Hot);
        }
    };
    markHot(m_hot, false);
    markHot(m_pendingHot, true);
    m_hot = m_pendingHot;

    rebuildLists();

    // The record lists are only built for someone who reads them: a
    // command's private copy has no listener and may hold 50,000 records.
    static const QMetaMethod detailedSignal = QMetaMethod::fromSignal(
        qOverload<QList<SelectionRecord>&, QList<SelectionRecord>&, QList<SelectionRecord>&>(
            &SelectionList::selectionChanged));
    const bool detailed = isSignalConnected(detailedSignal);
    QList<SelectionRecord> added, removed, changed;
    if (detailed) {
        added = m_stagedAdded.sortedByHid();
        removed = m_stagedRemoved.sortedByHid();
        changed = m_stagedChanged.sortedByHid();
    }
    m_inChange = false;
    emit selectionChanged();
    if (detailed)
        emit selectionChanged(added, removed, changed);
}

// Stores the staged additions, removals and changes in the held records.
// An addition replaces the held record of its HID and takes a new place at
// the end of the order; a change keeps the place of the record it changes.
void SelectionList::commitStaged()
{
    auto bySequence = [](const SelectionRecord& a, const SelectionRecord& b) { return a.sequence < b.sequence; };
    const int heldCount = m_records.size();
    std::vector<char> dropped;
    int droppedCount = 0;
    auto drop = [&](const HID& hid) {
        const int heldAt = m_records.indexOf(hid);
        if (heldAt < 0)
            return;
        if (dropped.empty())
            dropped.assign(size_t(heldCount), 0);
        droppedCount += !dropped[size_t(heldAt)];
        dropped[size_t(heldAt)] = 1;
    };
    for (const SelectionRecord& record : m_stagedAdded)
        drop(record.hid);
    for (const SelectionRecord& record : m_stagedRemoved)
        drop(record.hid);

    std::vector<SelectionRecord> additions(m_stagedAdded.begin(), m_stagedAdded.end());
    bool inOrder = true;
    for (const SelectionRecord& record : m_stagedChanged) {
        const int heldAt = m_records.indexOf(record.hid);
        if (heldAt < 0 || (!dropped.empty() && dropped[size_t(heldAt)])) {
            additions.push_back(record);
            continue;
        }
        inOrder = inOrder && m_records.at(heldAt).sequence == record.sequence;
        m_records[heldAt] = record;
    }
    if (!std::is_sorted(additions.begin(), additions.end(), bySequence))
        std::sort(additions.begin(), additions.end(), bySequence);

    // New order numbers are above every held one, so additions normally
    // just go to the end.
    if (dropped.empty() && inOrder
        && (heldCount == 0 || additions.empty() || m_records.at(heldCount - 1).sequence < additions.front().sequence)) {
        m_records.reserve(heldCount + int(additions.size()));
        for (const SelectionRecord& record : additions)
            m_records.insert(record);
        return;
    }
    std::vector<SelectionRecord> kept;
    kept.reserve(size_t(heldCount - droppedCount) + additions.size());
    for (int i = 0; i < heldCount; ++i) {
        if (dropped.empty() || !dropped[size_t(i)])
            kept.push_back(m_records.at(i));
    }
    kept.insert(kept.end(), additions.begin(), additions.end());
    if (!std::is_sorted(kept.begin(), kept.end(), bySequence))
        std::stable_sort(kept.begin(), kept.end(), bySequence);
    m_records.assign(std::move(kept));
}

void SelectionList::rebuildLists()
{
    QList<SelectionRecord> selected;
    selected.reserve(m_records.size());
    int visible = 0;
    int active = 0;
    for (const SelectionRecord& record : m_records) {
        selected.append(record);
        visible += record.isVisible();
        active += (record.flags & (SelectionRecord::Active | SelectionRecord::Hot)) != 0;
    }
    m_selected = selected;
    // Where every record qualifies the lists share one copy.
    auto filtered = [this](int count, auto keep) {
        if (count == m_selected.size())
            return m_selected;
        QList<SelectionRecord> list;
        list.reserve(count);
        for (const SelectionRecord& record : qAsConst(m_selected)) {
            if (keep(record))
                list.append(record);
        }
        return list;
    };
    m_visible = filtered(visible, [](const SelectionRecord& r) { return r.isVisible(); });
    m_active = filtered(active, [](const SelectionRecord& r) {
        return (r.flags & (SelectionRecord::Active | SelectionRecord::Hot)) != 0;
    });
}

SelectionMime::SelectionMime(const SelectionList& source)
{
    m_list.beginChange();
    m_list.setList(source.visible());
    m_list.endChange();
}

namespace catalogGate {

QList<quint64> catalogsOf(const SelectionList& selection)
{
    QList<DbID> ids;
    for (const SelectionRecord& record : selection.selected())
        ids.append(record.id);
    return catalogsOf(ids);
}

} // namespace catalogGate
