#include "commands/SelectionList.h"

#include <QMutexLocker>
#include <QSet>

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
    return m_records.value(m_hot);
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
    auto changed = m_stagedChanged.find(hid);
    if (changed != m_stagedChanged.end())
        return *changed;
    auto added = m_stagedAdded.find(hid);
    if (added != m_stagedAdded.end())
        return *added;
    // An entry staged for removal stays removed: editing it must not bring
    // it back through the changes applied after the removals.
    if (!m_stagedRemoved.contains(hid)) {
        auto held = m_records.constFind(hid);
        if (held != m_records.constEnd())
            return *m_stagedChanged.insert(hid, *held);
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
    m_stagedAdded.insert(record.hid, record);
}

void SelectionList::removeItem(const HID& hid)
{
    auto held = m_records.constFind(hid);
    if (held != m_records.constEnd())
        m_stagedRemoved.insert(hid, *held);
    m_stagedAdded.remove(hid);
    m_stagedChanged.remove(hid);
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
    QSet<HID> seen;
    for (const SelectionRecord& record : newList) {
        seen.insert(record.hid);
        auto held = m_records.constFind(record.hid);
        auto staged = m_stagedAdded.find(record.hid);
        if (staged != m_stagedAdded.end()) {
            // Added earlier in this batch: the new record takes its place.
            const quint32 sequence = staged->sequence;
            *staged = record;
            staged->sequence = sequence;
        } else if (held == m_records.constEnd()) {
            addItem(record);
        } else if (held->parentId != record.parentId || held->id != record.id || held->flags != record.flags) {
            SelectionRecord changed = record;
            changed.sequence = held->sequence;
            m_stagedChanged.insert(record.hid, changed);
            m_stagedRemoved.remove(record.hid);
        } else {
            // Kept as held: an earlier removal or change in this batch is undone.
            m_stagedRemoved.remove(record.hid);
            m_stagedChanged.remove(record.hid);
        }
        if (record.isHot())
            m_pendingHot = record.hid;
    }
    for (auto it = m_records.constBegin(); it != m_records.constEnd(); ++it) {
        if (!seen.contains(it.key()))
            removeItem(it.key());
    }
}

void SelectionList::endChange()
{
    if (m_hot.isComplete() && m_records.contains(m_hot) && !m_stagedRemoved.contains(m_hot))
        findChangableReference(m_hot);

    if (m_stagedRemoved.contains(m_pendingHot)) {
        HID replacement;
        for (int i = m_selected.size() - 1; i >= 0; --i) {
            if (!m_stagedRemoved.contains(m_selected.at(i).hid)) {
                replacement = m_selected.at(i).hid;
                break;
            }
        }
        if (replacement == HID() && !m_stagedAdded.isEmpty())
            replacement = m_stagedAdded.firstKey();
        m_pendingHot = replacement;
    }
    if (m_pendingHot.isComplete())
        findChangableReference(m_pendingHot);

    // Only the hot mark decides which record carries the hot bit; a bit that
    // came in with a record (from setList or addItem) would make a second one.
    for (QMap<HID, SelectionRecord>* staged : {&m_stagedAdded, &m_stagedChanged}) {
        for (SelectionRecord& record : *staged)
            record.flags &= ~quint32(SelectionRecord::Hot);
    }

    // A stored record replaces the held one of its HID, which leaves its old
    // place in the order, so every entry has one place.
    auto store = [this](const SelectionRecord& record) {
        auto held = m_records.constFind(record.hid);
        if (held != m_records.constEnd())
            m_bySequence.remove(held->sequence);
        m_records.insert(record.hid, record);
        m_bySequence.insert(record.sequence, record);
    };
    for (const SelectionRecord& record : qAsConst(m_stagedAdded))
        store(record);
    for (auto it = m_stagedRemoved.constBegin(); it != m_stagedRemoved.constEnd(); ++it) {
        auto held = m_records.find(it.key());
        if (held == m_records.end())
            continue;
        m_bySequence.remove(held->sequence);
        m_records.erase(held);
    }
    for (const SelectionRecord& record : qAsConst(m_stagedChanged))
        store(record);

    auto markHot = [this](const HID& hid, bool on) {
        auto setBit = [on](SelectionRecord& record) {
            record.flags = on ? record.flags | SelectionRecord::Hot : record.flags & ~quint32(SelectionRecord::Hot);
        };
        auto held = m_records.find(hid);
        if (held != m_records.end()) {
            setBit(*held);
            m_bySequence[held->sequence] = *held;
        }
        for (QMap<HID, SelectionRecord>* staged : {&m_stagedAdded, &m_stagedChanged}) {
            auto copy = staged->find(hid);
            if (copy != staged->end())
                setBit(*copy);
        }
    };
    markHot(m_hot, false);
    markHot(m_pendingHot, true);
    m_hot = m_pendingHot;

    rebuildLists();

    QList<SelectionRecord> added = m_stagedAdded.values();
    QList<SelectionRecord> removed = m_stagedRemoved.values();
    QList<SelectionRecord> changed = m_stagedChanged.values();
    m_inChange = false;
    emit selectionChanged();
    emit selectionChanged(added, removed, changed);
}

void SelectionList::rebuildLists()
{
    m_selected.clear();
    m_visible.clear();
    m_active.clear();
    m_selected.reserve(m_bySequence.size());
    for (const SelectionRecord& record : qAsConst(m_bySequence)) {
        m_selected.append(record);
        if (record.isVisible())
            m_visible.append(record);
        if (record.flags & (SelectionRecord::Active | SelectionRecord::Hot))
            m_active.append(record);
    }
}

SelectionMime::SelectionMime(const SelectionList& source)
{
    m_list.beginChange();
    m_list.setList(source.visible());
    m_list.endChange();
}
