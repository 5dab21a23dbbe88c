#include "commands/selection/SelectionList.h"

#include <QMetaMethod>
#include <QMutexLocker>

#include <algorithm>
#include <atomic>
#include <utility>

std::atomic<int> SelectionList::s_nextUid{0};
QMap<int, SelectionList*> SelectionList::s_uidMap;
QMutex SelectionList::s_uidMapLock;

namespace {

const std::shared_ptr<const RecordTable>& noRecords()
{
    static const std::shared_ptr<const RecordTable> empty = std::make_shared<const RecordTable>();
    return empty;
}

bool countsAsVisible(const SelectionRecord& record)
{
    return record.isVisible();
}

bool countsAsActive(const SelectionRecord& record)
{
    return (record.flags & (SelectionRecord::Active | SelectionRecord::Hot)) != 0;
}

// The same entry as the same selection shows it: order numbers aside.
bool sameFields(const SelectionRecord& a, const SelectionRecord& b)
{
    return a.hid == b.hid && a.parentId == b.parentId && a.id == b.id && a.flags == b.flags;
}

bool bySequence(const SelectionRecord& a, const SelectionRecord& b)
{
    return a.sequence < b.sequence;
}

bool isSortedBySequence(const RecordTable& records)
{
    return std::is_sorted(records.begin(), records.end(), bySequence);
}

void sortBySequence(std::vector<SelectionRecord>& records)
{
    if (!std::is_sorted(records.begin(), records.end(), bySequence))
        std::sort(records.begin(), records.end(), bySequence);
}

} // namespace

SelectionRecords::SelectionRecords()
    : m_table(noRecords())
{
}

SelectionRecords::SelectionRecords(std::shared_ptr<const RecordTable> table)
    : m_table(table ? std::move(table) : noRecords())
{
}

QList<SelectionRecord> SelectionRecords::toList() const
{
    QList<SelectionRecord> list;
    list.reserve(size());
    for (const SelectionRecord& record : *this)
        list.append(record);
    return list;
}

SelectionList::SelectionList()
    : m_uid(s_nextUid.fetch_add(1))
    , m_selected(std::make_shared<RecordTable>())
{
    QMutexLocker locker(&s_uidMapLock);
    s_uidMap.insert(m_uid, this);
}

SelectionList::SelectionList(const SelectionList& source, ShareTag)
    : m_uid(s_nextUid.fetch_add(1))
    , m_nextSequence(source.m_nextSequence)
    , m_selected(source.m_selected)
    , m_visibleCount(source.m_visibleCount)
    , m_activeCount(source.m_activeCount)
    , m_catalogCounts(source.m_catalogCounts)
    , m_visiblePart(source.m_visiblePart)
    , m_activePart(source.m_activePart)
    // Only a held hot entry carries over, as only it carries the hot bit.
    , m_hot(source.hotness().hid)
    , m_lastTouched(source.m_lastTouched)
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

RecordTable& SelectionList::ownRecords()
{
    if (m_selected.use_count() > 1)
        m_selected = std::make_shared<RecordTable>(*m_selected);
    // The last other holder may have let go on another thread: its reads
    // come before the edits that follow.
    std::atomic_thread_fence(std::memory_order_acquire);
    return *m_selected;
}

SelectionRecords SelectionList::visible() const
{
    if (m_visibleCount == m_selected->size())
        return selected();
    if (!m_visiblePart) {
        std::vector<SelectionRecord> part;
        part.reserve(size_t(m_visibleCount));
        for (const SelectionRecord& record : *m_selected) {
            if (countsAsVisible(record))
                part.push_back(record);
        }
        auto table = std::make_shared<RecordTable>();
        table->assign(std::move(part));
        m_visiblePart = std::move(table);
    }
    return SelectionRecords(m_visiblePart);
}

SelectionRecords SelectionList::active() const
{
    if (m_activeCount == m_selected->size())
        return selected();
    if (!m_activePart) {
        std::vector<SelectionRecord> part;
        part.reserve(size_t(m_activeCount));
        for (const SelectionRecord& record : *m_selected) {
            if (countsAsActive(record))
                part.push_back(record);
        }
        auto table = std::make_shared<RecordTable>();
        table->assign(std::move(part));
        m_activePart = std::move(table);
    }
    return SelectionRecords(m_activePart);
}

bool SelectionList::holdsAfterChange(const HID& hid) const
{
    return m_stagedAdded.contains(hid) || (m_selected->contains(hid) && !m_stagedRemoved.contains(hid));
}

SelectionRecord SelectionList::hotness() const
{
    if (m_hot == HID())
        return SelectionRecord();
    const SelectionRecord* held = m_selected->find(m_hot);
    return held ? *held : SelectionRecord();
}

static QList<DbID> idsOf(const SelectionRecords& records)
{
    QList<DbID> ids;
    ids.reserve(records.size());
    for (const SelectionRecord& record : records)
        ids.append(record.id);
    return ids;
}

QList<DbID> SelectionList::selectedDbIDs() const
{
    return idsOf(selected());
}

QList<DbID> SelectionList::visibleDbIDs() const
{
    return idsOf(visible());
}

QList<DbID> SelectionList::activeDbIDs() const
{
    return idsOf(active());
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
        if (const SelectionRecord* held = m_selected->find(hid))
            return m_stagedChanged.insert(*held);
    }
    m_scratch = SelectionRecord();
    return m_scratch;
}

void SelectionList::clearStaged()
{
    m_stagedAdded.clear();
    m_stagedRemoved.clear();
    m_stagedChanged.clear();
}

void SelectionList::beginChange()
{
    clearStaged();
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

void SelectionList::addItemsNotHeld(std::vector<SelectionRecord> records)
{
    const RecordTable& held = *m_selected;
    if (nothingStaged()) {
        // The records themselves become the staged additions (a select all
        // stages 100,000): the held ones leave them, and the index made
        // for the rest drops the repeats.
        if (!held.isEmpty()) {
            records.erase(std::remove_if(records.begin(), records.end(),
                                         [&held](const SelectionRecord& record) { return held.contains(record.hid); }),
                          records.end());
        }
        m_stagedAdded.assignOnePerHid(std::move(records), RecordTable::Repeats::KeepFirst);
        for (SelectionRecord& staged : m_stagedAdded)
            staged.sequence = m_nextSequence++;
        return;
    }
    // One look-up per record in an index sized once.
    m_stagedAdded.reserve(m_stagedAdded.size() + int(records.size()));
    for (const SelectionRecord& record : records) {
        if (!held.isEmpty() && held.contains(record.hid) && !m_stagedRemoved.contains(record.hid))
            continue;
        bool added = false;
        SelectionRecord& staged = m_stagedAdded.findOrAdd(record.hid, &added);
        if (!added)
            continue;
        staged = record;
        staged.sequence = m_nextSequence++;
        m_stagedRemoved.remove(record.hid);
        m_stagedChanged.remove(record.hid);
    }
}

void SelectionList::removeItem(const HID& hid)
{
    if (const SelectionRecord* held = m_selected->find(hid))
        m_stagedRemoved.insert(*held);
    m_stagedAdded.remove(hid);
    m_stagedChanged.remove(hid);
}

void SelectionList::removeHeldAt(int position)
{
    const SelectionRecord& held = m_selected->at(position);
    m_stagedRemoved.insert(held);
    m_stagedAdded.remove(held.hid);
    m_stagedChanged.remove(held.hid);
}

void SelectionList::removeAll()
{
    m_stagedAdded.clear();
    m_stagedChanged.clear();
    // Every held record staged for removal as it is held: the held table
    // itself, index and all, without a look-up per record.
    m_stagedRemoved = *m_selected;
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

void SelectionList::stageTarget(const SelectionRecord& record)
{
    const SelectionRecord* held = m_selected->find(record.hid);
    if (!held) {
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
    } else if (SelectionRecord* staged = m_stagedAdded.find(record.hid)) {
        const quint32 sequence = staged->sequence;
        *staged = record;
        staged->sequence = sequence;
    } else if (!sameFields(*held, record)) {
        SelectionRecord changed = record;
        changed.sequence = held->sequence;
        m_stagedChanged.insert(changed);
        m_stagedRemoved.remove(record.hid);
    } else {
        // Kept as held: an earlier removal or change in this batch is undone.
        m_stagedRemoved.remove(record.hid);
        m_stagedChanged.remove(record.hid);
    }
}

void SelectionList::setList(const QList<SelectionRecord>& newList)
{
    m_pendingHot = HID();
    const RecordTable& held = *m_selected;
    m_stagedAdded.reserve(m_stagedAdded.size() + std::max(0, newList.size() - held.size()));
    // Which held records the new list names, by their place in the order.
    std::vector<char> seen(size_t(held.size()), 0);
    int seenCount = 0;
    for (const SelectionRecord& record : newList) {
        const int heldAt = held.indexOf(record.hid);
        if (heldAt >= 0 && !seen[size_t(heldAt)]) {
            seen[size_t(heldAt)] = 1;
            ++seenCount;
        }
        stageTarget(record);
        if (record.isHot())
            m_pendingHot = record.hid;
    }
    m_stagedRemoved.reserve(m_stagedRemoved.size() + held.size() - seenCount);
    for (int i = 0; i < held.size(); ++i) {
        if (!seen[size_t(i)])
            removeHeldAt(i);
    }
}

bool SelectionList::stageRemovalOfAll(const std::vector<SelectionRecord>& target,
                                      const std::vector<SelectionRecord>& other)
{
    if (!nothingStaged())
        return false;
    const RecordTable& held = *m_selected;
    if (target.empty() && !other.empty() && int(other.size()) == held.size()) {
        // Both sides are in their list's order: the change removes every
        // held record exactly when it names them in the held order.
        for (int i = 0; i < held.size(); ++i) {
            if (other[size_t(i)].hid != held.at(i).hid)
                return false;
        }
        m_stagedRemoved = held;
        return true;
    }
    return false;
}

void SelectionList::stageDelta(const SelectionDelta& delta, bool forward)
{
    const std::vector<SelectionRecord>& target = forward ? delta.after : delta.before;
    const std::vector<SelectionRecord>& other = forward ? delta.before : delta.after;
    if (m_selected->isEmpty() && nothingStaged()) {
        // Nothing held (the redo of a select all): no entry leaves, and each
        // of the target's records is an addition, staged as stageTarget()
        // stages it but without a look-up per record.
        m_stagedAdded.assignOnePerHid(std::vector<SelectionRecord>(target), RecordTable::Repeats::LaterReplaces);
        for (SelectionRecord& staged : m_stagedAdded)
            staged.sequence = m_nextSequence++;
    } else if (!stageRemovalOfAll(target, other)) {
        if (!other.empty()) {
            // Entries on the other side alone leave.
            RecordTable wanted;
            if (!target.empty()) {
                wanted.reserve(int(target.size()));
                for (const SelectionRecord& record : target)
                    wanted.insert(record);
            }
            m_stagedRemoved.reserve(m_stagedRemoved.size() + int(other.size()));
            for (const SelectionRecord& record : other) {
                if (!wanted.contains(record.hid))
                    removeItem(record.hid);
            }
        }
        m_stagedAdded.reserve(m_stagedAdded.size() + int(target.size()));
        for (const SelectionRecord& record : target)
            stageTarget(record);
    }
    // A hot entry that is not held (it left outside the history) is no hot
    // entry, as it would not be in a list that named every record.
    const HID hot = forward ? delta.hotAfter : delta.hotBefore;
    m_pendingHot = holdsAfterChange(hot) ? hot : HID();
}

void SelectionList::resolveStaged()
{
    const RecordTable& held = *m_selected;
    if (m_hot.isComplete() && held.contains(m_hot) && !m_stagedRemoved.contains(m_hot))
        findChangableReference(m_hot);

    if (m_stagedRemoved.contains(m_pendingHot)) {
        HID replacement;
        // The staged removals are held records: as many of them as held
        // leave none to take the mark.
        for (int i = m_stagedRemoved.size() < held.size() ? held.size() - 1 : -1; i >= 0; --i) {
            if (!m_stagedRemoved.contains(held.at(i).hid)) {
                replacement = held.at(i).hid;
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
    // came in with a record (from setList or addItem) would make a second
    // one. The old hot record, when it stays, is staged above and loses it.
    for (RecordTable* staged : {&m_stagedAdded, &m_stagedChanged}) {
        for (SelectionRecord& record : *staged)
            record.flags &= ~quint32(SelectionRecord::Hot);
        if (SelectionRecord* record = staged->find(m_pendingHot))
            record->flags |= SelectionRecord::Hot;
    }
}

void SelectionList::endChange()
{
    resolveStaged();
    // The record lists are only built for someone who reads them: a
    // command's private copy has no listener and may hold 50,000 records.
    // The additions' list is made before the commit, which may take them
    // over as the held records; the others after it, in the memory of the
    // records it let go (a select none frees 100,000).
    static const QMetaMethod detailedSignal = QMetaMethod::fromSignal(
        qOverload<const QVector<SelectionRecord>&, const QVector<SelectionRecord>&,
                  const QVector<SelectionRecord>&>(&SelectionList::selectionChanged));
    const bool detailed = isSignalConnected(detailedSignal);
    QVector<SelectionRecord> added, removed, changed;
    if (detailed)
        added = m_stagedAdded.sortedByHid();
    commitStaged();
    if (detailed) {
        removed = m_stagedRemoved.sortedByHid();
        changed = m_stagedChanged.sortedByHid();
    }
    m_hot = m_pendingHot;
    m_inChange = false;
    emit selectionChanged();
    if (detailed)
        emit selectionChanged(added, removed, changed);
}

SelectionDelta SelectionList::takeChange(const SelectionRecords& base, const HID& baseHot)
{
    SelectionDelta delta;
    delta.hotBefore = baseHot;
    resolveStaged();
    if (selected().isSharedWith(base)) {
        // Nothing committed since the copy was made: the staged edits are
        // the whole change.
        const RecordTable& held = *m_selected;
        delta.hotAfter = m_stagedAdded.contains(m_pendingHot) || m_stagedChanged.contains(m_pendingHot)
                             ? m_pendingHot
                             : HID();
        delta.before.reserve(size_t(m_stagedChanged.size() + m_stagedRemoved.size()));
        // The additions' records are handed over, not copied (a select all
        // stages 100,000); those that leave a held record as it was drop
        // out, and a held record they replace goes before.
        auto changes = [&](const SelectionRecord& record) {
            const SelectionRecord* was = held.find(record.hid);
            if (was && sameFields(*was, record))
                return false;
            if (was)
                delta.before.push_back(*was);
            return true;
        };
        delta.after = m_stagedAdded.takeRecords();
        if (!held.isEmpty()) {
            size_t kept = 0;
            for (const SelectionRecord& record : delta.after) {
                if (changes(record))
                    delta.after[kept++] = record;
            }
            delta.after.resize(kept);
        }
        delta.after.reserve(delta.after.size() + size_t(m_stagedChanged.size()));
        for (const SelectionRecord& record : m_stagedChanged) {
            if (changes(record))
                delta.after.push_back(record);
        }
        for (const SelectionRecord& record : m_stagedRemoved)
            delta.before.push_back(record);
    } else {
        commitStaged();
        const RecordTable& now = *m_selected;
        for (const SelectionRecord& record : now) {
            const SelectionRecord* was = base.find(record.hid);
            if (was && sameFields(*was, record))
                continue;
            if (was)
                delta.before.push_back(*was);
            delta.after.push_back(record);
        }
        for (const SelectionRecord& record : base) {
            if (!now.contains(record.hid))
                delta.before.push_back(record);
        }
        delta.hotAfter = now.contains(m_pendingHot) ? m_pendingHot : HID();
    }
    m_hot = m_pendingHot;
    sortBySequence(delta.before);
    sortBySequence(delta.after);
    clearStaged();
    m_inChange = false;
    return delta;
}

void SelectionList::recount()
{
    m_visibleCount = 0;
    m_activeCount = 0;
    m_catalogCounts.clear();
    for (const SelectionRecord& record : *m_selected) {
        m_visibleCount += countsAsVisible(record);
        m_activeCount += countsAsActive(record);
        countCatalog(record, 1);
    }
}

void SelectionList::countCatalog(const SelectionRecord& record, int delta)
{
    const quint64 catalog = record.id.catalog();
    if (catalog == 0)
        return;
    for (auto& counted : m_catalogCounts) {
        if (counted.first == catalog) {
            counted.second += delta;
            return;
        }
    }
    m_catalogCounts.emplace_back(catalog, delta);
}

QList<quint64> SelectionList::catalogs() const
{
    QList<quint64> catalogs;
    for (const auto& counted : m_catalogCounts) {
        if (counted.second > 0)
            catalogs.append(counted.first);
    }
    return catalogs;
}

// Stores the staged additions, removals and changes in the held records.
// An addition replaces the held record of its HID and takes a new place at
// the end of the order; a change keeps the place of the record it changes.
void SelectionList::commitStaged()
{
    if (m_stagedAdded.isEmpty() && m_stagedRemoved.isEmpty() && m_stagedChanged.isEmpty())
        return;
    m_visiblePart.reset();
    m_activePart.reset();
    // The staged removals and changes are held records. Two whole-list
    // changes need no look-up per record: every held record removed, and
    // additions alone to an empty list, already in their order.
    const bool allRemoved = m_stagedAdded.isEmpty() && m_stagedChanged.isEmpty()
                            && m_stagedRemoved.size() == m_selected->size();
    if (allRemoved || (m_selected->isEmpty() && isSortedBySequence(m_stagedAdded))) {
        // The staged additions, index and all, become the held records.
        m_selected = std::make_shared<RecordTable>(allRemoved ? RecordTable() : std::move(m_stagedAdded));
        m_stagedAdded = RecordTable();
        recount();
        return;
    }
    RecordTable& records = ownRecords();
    const int heldCount = records.size();
    std::vector<char> dropped;
    int droppedCount = 0;
    auto drop = [&](const HID& hid) {
        const int heldAt = records.indexOf(hid);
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
        const int heldAt = records.indexOf(record.hid);
        if (heldAt < 0 || (!dropped.empty() && dropped[size_t(heldAt)])) {
            additions.push_back(record);
            continue;
        }
        const SelectionRecord& was = records.at(heldAt);
        inOrder = inOrder && was.sequence == record.sequence;
        m_visibleCount += int(countsAsVisible(record)) - int(countsAsVisible(was));
        m_activeCount += int(countsAsActive(record)) - int(countsAsActive(was));
        if (was.id.catalog() != record.id.catalog()) {
            countCatalog(was, -1);
            countCatalog(record, 1);
        }
        records[heldAt] = record;
    }
    sortBySequence(additions);

    // New order numbers are above every held one, so additions normally
    // just go to the end.
    if (dropped.empty() && inOrder
        && (heldCount == 0 || additions.empty() || records.at(heldCount - 1).sequence < additions.front().sequence)) {
        records.reserve(heldCount + int(additions.size()));
        for (const SelectionRecord& record : additions) {
            records.insert(record);
            m_visibleCount += countsAsVisible(record);
            m_activeCount += countsAsActive(record);
            countCatalog(record, 1);
        }
        return;
    }
    std::vector<SelectionRecord> kept;
    kept.reserve(size_t(heldCount - droppedCount) + additions.size());
    for (int i = 0; i < heldCount; ++i) {
        if (dropped.empty() || !dropped[size_t(i)])
            kept.push_back(records.at(i));
    }
    kept.insert(kept.end(), additions.begin(), additions.end());
    if (!std::is_sorted(kept.begin(), kept.end(), bySequence))
        std::stable_sort(kept.begin(), kept.end(), bySequence);
    records.assign(std::move(kept));
    recount();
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
    return selection.catalogs();
}

} // namespace catalogGate
