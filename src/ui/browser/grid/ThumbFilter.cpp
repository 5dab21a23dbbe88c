#include "ui/filter/ThumbFilter.h"

#include "catalog/engine/BSqlQuery.h"
#include "catalog/engine/DbManager.h"
#include "catalog/engine/SqlRowReader.h"
#include "commands/selection/SelectionList.h"
#include "core/base/BError.h"
#include "core/base/ContainerChildItem.h"
#include "core/state/Globals.h"
#include "library/containers/NContainerAsset.h"
#include "library/versions/VersionAsset.h"
#include "options/OptionList.h"
#include "options/OptionTable.h"
#include "settings/Settings.h"
#include "settings/SettingsLayer.h"
#include "tasks/threads/TMWaitList.h"
#include "tasks/threads/ThreadClass.h"
#include "ui/browser/grid/CImageCountWidget.h"
#include "ui/filter/SortFields.h"

#include <QByteArray>
#include <QDebug>
#include <QSet>
#include <QSqlDriver>
#include <QStringList>
#include <QThread>
#include <QVector>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <iterator>
#include <limits>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

#include <sqlite3.h>

FilterEntry::~FilterEntry() = default;

namespace {

const QString kWorkColumns = QStringLiteral(
    "hiddb, hidid, idid, parentid, type, parentIsStack, s1, os1, s2, os2, userOrder, rating, label, tag, selected");

// Comma-separated decimal keys, written straight into one byte buffer: a
// string per number cost more than the statement's reading of a long list.
template <class List, class Key> QString filterJoinedNumbers(const List& list, Key key)
{
    QByteArray text;
    text.reserve(int(list.size()) * 8);
    char digits[24];
    for (const auto& item : list) {
        if (!text.isEmpty())
            text += ',';
        quint64 value = key(item);
        char* end = digits + sizeof(digits);
        char* digit = end;
        do {
            *--digit = char('0' + value % 10);
            value /= 10;
        } while (value != 0);
        text.append(digit, int(end - digit));
    }
    return QString::fromLatin1(text);
}

template <class Key> QString filterJoinedKeys(const QList<Key>& keys)
{
    return filterJoinedNumbers(keys, [](Key key) { return quint64(key); });
}

QString filterJoinedHandles(const QList<HID>& hids)
{
    return filterJoinedNumbers(hids, [](const HID& hid) { return quint64(hid.handle()); });
}

// A condition on hidid that holds for exactly these handles, given sorted
// and without repeats: each run of consecutive handles as a range, the rest
// as one list. Selecting all of a folder names 100,000 handles in a few
// runs; SQLite reads a range along the index, where a list of 100,000
// numbers is first parsed and sorted.
QString filterSortedHandleCondition(const std::vector<quint64>& handles)
{
    constexpr size_t kShortestRange = 4;
    QString ranges;
    std::vector<quint64> single;
    for (size_t start = 0; start < handles.size();) {
        size_t end = start + 1;
        while (end < handles.size() && handles[end] == handles[end - 1] + 1)
            ++end;
        if (end - start >= kShortestRange) {
            ranges += QStringLiteral("hidid between %1 and %2 or ").arg(handles[start]).arg(handles[end - 1]);
        } else {
            single.insert(single.end(), handles.begin() + std::ptrdiff_t(start), handles.begin() + std::ptrdiff_t(end));
        }
        start = end;
    }
    if (single.empty()) {
        if (ranges.isEmpty())
            return QStringLiteral("0");
        ranges.chop(4);
        return QLatin1Char('(') + ranges + QLatin1Char(')');
    }
    return QLatin1Char('(') + ranges + QStringLiteral("hidid in (")
           + filterJoinedNumbers(single, [](quint64 handle) { return handle; }) + QStringLiteral("))");
}

void filterSortUnique(std::vector<quint64>& handles)
{
    std::sort(handles.begin(), handles.end());
    handles.erase(std::unique(handles.begin(), handles.end()), handles.end());
}

QString filterHandleCondition(const QList<HID>& hids)
{
    std::vector<quint64> handles;
    handles.reserve(size_t(hids.size()));
    for (const HID& hid : hids)
        handles.push_back(hid.handle());
    filterSortUnique(handles);
    return filterSortedHandleCondition(handles);
}

// The records' handles by catalog, sorted and without repeats.
std::map<quint64, std::vector<quint64>> filterHandlesByCatalog(const QVector<SelectionRecord>& records)
{
    std::map<quint64, std::vector<quint64>> grouped;
    for (const SelectionRecord& record : records)
        grouped[record.hid.catalog()].push_back(record.hid.handle());
    for (auto& each : grouped)
        filterSortUnique(each.second);
    return grouped;
}

// a without the members of b, both sorted.
std::vector<quint64> filterWithout(const std::vector<quint64>& a, const std::vector<quint64>& b)
{
    std::vector<quint64> out;
    out.reserve(a.size());
    std::set_difference(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(out));
    return out;
}

std::vector<quint64> filterUnion(const std::vector<quint64>& a, const std::vector<quint64>& b)
{
    std::vector<quint64> out;
    out.reserve(a.size() + b.size());
    std::set_union(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(out));
    return out;
}

// Appends "name = 'k' or " for each set flag; an empty group when none or
// all are set, since such a group excludes nothing.
QString filterGroup(const char* column, quint32 flags, int count)
{
    const quint32 all = (1u << count) - 1;
    flags &= all;
    if (flags == 0 || flags == all)
        return QString();
    QString group = QStringLiteral("(");
    for (int k = 0; k < count; ++k) {
        if (flags & (1u << k))
            group += QLatin1String(column) + QStringLiteral(" = '") + QString::number(k) + QStringLiteral("' or ");
    }
    group.chop(4);
    return group + QLatin1Char(')');
}

// The order SQLite gives two values of an ORDER BY term: NULL first, then
// numbers by value (an integer and a real compared exactly), then texts
// (by the NOCASE collation, which folds only ASCII letters, or byte by
// byte), then blobs byte by byte.
int filterStorageRank(int storage)
{
    switch (storage) {
    case SQLITE_NULL:
        return 0;
    case SQLITE_INTEGER:
    case SQLITE_FLOAT:
        return 1;
    case SQLITE_TEXT:
        return 2;
    default:
        return 3;
    }
}

int filterCompareIntegerReal(qint64 integer, double real)
{
    if (real < -9223372036854775808.0)
        return 1;
    if (real >= 9223372036854775808.0)
        return -1;
    const qint64 whole = qint64(real);
    if (integer != whole)
        return integer < whole ? -1 : 1;
    // Beyond 2^53 every double is whole; below it `whole` is exact.
    const double fraction = real - double(whole);
    return fraction > 0 ? -1 : fraction < 0 ? 1 : 0;
}

int filterCompareBytes(const std::string& a, const std::string& b, bool foldCase)
{
    const size_t common = std::min(a.size(), b.size());
    for (size_t i = 0; i < common; ++i) {
        auto x = static_cast<unsigned char>(a[i]);
        auto y = static_cast<unsigned char>(b[i]);
        if (foldCase) {
            if (x >= 'A' && x <= 'Z')
                x = static_cast<unsigned char>(x + ('a' - 'A'));
            if (y >= 'A' && y <= 'Z')
                y = static_cast<unsigned char>(y + ('a' - 'A'));
        }
        if (x != y)
            return x < y ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : a.size() < b.size() ? -1 : 1;
}

template <class Value> int filterCompareValues(const Value& a, const Value& b, bool foldCase)
{
    const int rankA = filterStorageRank(a.storage);
    const int rankB = filterStorageRank(b.storage);
    if (rankA != rankB)
        return rankA < rankB ? -1 : 1;
    switch (rankA) {
    case 0:
        return 0;
    case 1:
        if (a.storage == SQLITE_INTEGER && b.storage == SQLITE_INTEGER)
            return a.integer == b.integer ? 0 : a.integer < b.integer ? -1 : 1;
        if (a.storage == SQLITE_FLOAT && b.storage == SQLITE_FLOAT)
            return a.real == b.real ? 0 : a.real < b.real ? -1 : 1;
        return a.storage == SQLITE_INTEGER ? filterCompareIntegerReal(a.integer, b.real)
                                           : -filterCompareIntegerReal(b.integer, a.real);
    case 2:
        return filterCompareBytes(a.bytes, b.bytes, foldCase);
    default:
        return filterCompareBytes(a.bytes, b.bytes, false);
    }
}

template <class Value> void filterReadValue(const SqlRowReader& rows, int column, Value& value)
{
    value.storage = rows.storageClass(column);
    value.bytes.clear();
    switch (value.storage) {
    case SQLITE_INTEGER:
        value.integer = rows.integer(column);
        break;
    case SQLITE_FLOAT:
        value.real = rows.real(column);
        break;
    case SQLITE_TEXT:
    case SQLITE_BLOB: {
        const QByteArray bytes = rows.rawBytes(column);
        value.bytes.assign(bytes.constData(), size_t(bytes.size()));
        break;
    }
    default:
        break;
    }
}

// Two output entries' order: the terms of the output's ORDER BY in turn,
// the first two in the orders asked for, the others ascending.
template <class Key> int filterCompareKeys(const Key& a, const Key& b, bool descending1, bool descending2)
{
    if (const int c = filterCompareValues(a.s1, b.s1, true))
        return descending1 ? -c : c;
    if (const int c = filterCompareValues(a.s2, b.s2, true))
        return descending2 ? -c : c;
    if (const int c = filterCompareValues(a.parent, b.parent, false))
        return c;
    if (const int c = filterCompareValues(a.userOrder, b.userOrder, false))
        return c;
    if (a.catalog != b.catalog)
        return a.catalog < b.catalog ? -1 : 1;
    return a.handle == b.handle ? 0 : a.handle < b.handle ? -1 : 1;
}

// Everything a step of the filter runs shares one busy budget, unless an
// outer step has opened it already.
class FilterWorkPass
{
public:
    explicit FilterWorkPass(ThumbFilterDbConnection& connection)
        : m_connection(connection), m_owner(!connection.inPass())
    {
        if (m_owner)
            m_connection.beginPass();
    }
    ~FilterWorkPass()
    {
        if (m_owner)
            m_connection.endPass();
    }
    FilterWorkPass(const FilterWorkPass&) = delete;
    FilterWorkPass& operator=(const FilterWorkPass&) = delete;

private:
    ThumbFilterDbConnection& m_connection;
    bool m_owner;
};

} // namespace

ThumbFilter::ThumbFilter(QObject* parent) : QObject(parent)
{
    qRegisterMetaType<FilterSpec>("FilterSpec");
    qRegisterMetaType<ThumbFilter::SortOrder>("ThumbFilter::SortOrder");
    m_filterSpec.setFlagWord(0);
    m_filterSpec.matchAny = false;
    m_filterSpec.showSelected = true;
    m_tableName = QStringLiteral("sf%1").arg(quintptr(this));
    m_updateTimer.setSingleShot(true);
    m_updateTimer.setInterval(0);
    m_containerInfoTimer.setSingleShot(true);
    m_containerInfoTimer.setInterval(0);
    initializeTable();
    connect(&m_updateTimer, &QTimer::timeout, this, &ThumbFilter::postUpdate);
    connect(&m_containerInfoTimer, &QTimer::timeout, this, &ThumbFilter::postContainerInfoUpdate);
    if (CImageCountWidget* label = globals ? globals->imageCountWidget.data() : nullptr)
        connect(this, &ThumbFilter::containerChanged, label, &CImageCountWidget::imageCountChanged);
}

ThumbFilter::~ThumbFilter()
{
    if (m_worker.joinable()) {
        {
            std::lock_guard<std::mutex> locker(m_queueLock);
            m_stopping = true;
            m_queue.clear();
        }
        m_queueReady.notify_all();
        // A run under way is cut short: each of its statements ends at once.
        const QVariant handle = m_connection.database()->sqlDatabase().driver()->handle();
        sqlite3* raw = handle.isValid() && qstrcmp(handle.typeName(), "sqlite3*") == 0
            ? *static_cast<sqlite3* const*>(handle.data())
            : nullptr;
        while (m_running.load()) {
            if (raw)
                sqlite3_interrupt(raw);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        m_worker.join();
    }
    {
        BSqlQuery query(m_connection, true);
        query.exec(QStringLiteral("drop table temp.%1").arg(m_tableName));
    }
    if (m_container)
        removeAsset(m_container);
    delete m_entries;
}

void ThumbFilter::deferToOwnThread(std::function<void()> work)
{
    {
        std::lock_guard<std::mutex> locker(m_foreignLock);
        m_foreign.append(std::move(work));
    }
    QMetaObject::invokeMethod(this, "applyForeignBroadcasts", Qt::QueuedConnection);
}

void ThumbFilter::applyForeignBroadcasts()
{
    QList<std::function<void()>> work;
    {
        std::lock_guard<std::mutex> locker(m_foreignLock);
        work.swap(m_foreign);
    }
    for (const std::function<void()>& item : qAsConst(work))
        item();
}

bool ThumbFilter::onOwnThread() const
{
    return QThread::currentThread() == thread();
}

bool ThumbFilter::isMounted(quint64 catalog)
{
    return ThumbFilterDbConnection::isBrowsable(catalog);
}

bool ThumbFilter::settled() const
{
    {
        std::lock_guard<std::mutex> locker(m_foreignLock);
        if (!m_foreign.isEmpty())
            return false;
    }
    return m_added.isEmpty() && m_addedChildren.isEmpty() && m_removed.isEmpty() && m_changed.isEmpty()
        && m_changedVersions.isEmpty() && !m_rebuildPending && m_outstanding == 0 && !m_updateTimer.isActive() && !m_containerInfoTimer.isActive()
        && !m_containerInfoDirty;
}

int ThumbFilter::outcomesWaiting() const
{
    std::lock_guard<std::mutex> locker(m_queueLock);
    return int(m_readyOutcomes.size());
}

// Runs ----------------------------------------------------------------------

void ThumbFilter::request(Run run)
{
    run.settings.sort1 = m_sort1;
    run.settings.sort2 = m_sort2;
    run.settings.order1 = m_order1;
    run.settings.order2 = m_order2;
    run.settings.spec = m_filterSpec;
    run.settings.hasSelection = m_selectionList != nullptr;
    // A selection change reads none of the records: held by the run, they
    // would be copied whole by the list's next change.
    if (m_selectionList && run.work != Work::Selection)
        run.settings.selection = m_selectionList->selected();
    run.forceResort = std::exchange(m_forceResort, false);
    int adding = 0;
    for (const QList<HID>& hids : qAsConst(run.added))
        adding += hids.size();
    adding += run.addedChildren.size();
    ++m_outstanding;
    m_addsInFlight.push_back({run.added, run.addedChildren});
    if (m_outstanding == 1 && m_publishedRows + adding < kBackgroundRows) {
        // The catalogs the run attached are detached when the pass ends,
        // which took as long as building the output: held until the
        // outcome is published, they no longer delay the placement.
        const FilterWorkPass pass(m_connection);
        const std::unique_ptr<Outcome> outcome = perform(run);
        publish(*outcome);
        return;
    }
    {
        std::lock_guard<std::mutex> locker(m_queueLock);
        m_queue.push_back(std::move(run));
        if (!m_worker.joinable())
            m_worker = std::thread([this] {
                // A run on this thread is never part of a frame: the
                // frames, and the pictures they wait for, go first.
                threadclass::enterBackground();
                workerLoop();
            });
    }
    m_queueReady.notify_one();
}

void ThumbFilter::workerLoop()
{
    for (;;) {
        Run run;
        std::vector<std::shared_ptr<Outcome>> published;
        {
            std::unique_lock<std::mutex> locker(m_queueLock);
            m_queueReady.wait(locker,
                              [this] { return m_stopping || !m_queue.empty() || !m_publishedOutcomes.empty(); });
            if (m_stopping)
                return;
            published.swap(m_publishedOutcomes);
            if (!m_queue.empty()) {
                run = std::move(m_queue.front());
                m_queue.pop_front();
                m_running = true;
            }
        }
        // Published outcomes hold the output they replaced: freed here.
        published.clear();
        if (!m_running)
            continue;
        const std::shared_ptr<Outcome> outcome(perform(run).release());
        m_running = false;
        bool post = false;
        {
            std::lock_guard<std::mutex> locker(m_queueLock);
            m_readyOutcomes.push_back(outcome);
            post = !std::exchange(m_publishPosted, true);
        }
        if (post)
            postPublishNext();
    }
}

void ThumbFilter::postPublishNext()
{
    // Dropped with the filter when it goes first.
    QMetaObject::invokeMethod(this, [this] { publishNext(); }, Qt::QueuedConnection);
}

void ThumbFilter::publishNext()
{
    // One outcome a turn of the event loop: outcomes that came together
    // (an import's batches reach the filter faster than a turn at times)
    // published in one turn held the GUI thread for the placement of each.
    std::shared_ptr<Outcome> outcome;
    bool more = false;
    {
        std::lock_guard<std::mutex> locker(m_queueLock);
        if (m_readyOutcomes.empty()) {
            m_publishPosted = false;
            return;
        }
        outcome = std::move(m_readyOutcomes.front());
        m_readyOutcomes.pop_front();
        more = !m_readyOutcomes.empty();
        if (!more)
            m_publishPosted = false;
    }
    publish(*outcome);
    {
        std::lock_guard<std::mutex> locker(m_queueLock);
        m_publishedOutcomes.push_back(std::move(outcome));
    }
    m_queueReady.notify_one();
    if (more)
        postPublishNext();
}

std::unique_ptr<ThumbFilter::Outcome> ThumbFilter::perform(Run& run)
{
    auto outcome = std::make_unique<Outcome>();
    m_outcome = outcome.get();
    m_run = run.settings;
    m_runForceResort = m_runForceResort || run.forceResort;
    // Every other run may read, copy or rewrite the selected column.
    if (run.work != Work::Selection)
        writeSelectionBacklog();
    switch (run.work) {
    case Work::UpdatePass:
        groupAddedChildren(run);
        resolveChangedVersions(run);
        // Versions none of whose entries the table holds change nothing.
        if (!run.added.isEmpty() || !run.removed.isEmpty() || !run.changed.isEmpty() || m_runRebuildPending)
            applyPending(run);
        break;
    case Work::ContainerInfo:
        repopulateContainerInfo();
        updateSelectionListVisible();
        outcome->emitChanged = true;
        break;
    case Work::Repopulate:
        repopulateTable();
        break;
    case Work::Output:
        if (m_runTableRows == 0)
            emptyOutput();
        else
            rebuildOutputList();
        break;
    case Work::StacksAndOutput:
        // An empty table (a new filter given the bar's spec before its
        // first pass) has no stacks to pick tops of and no entries.
        if (m_runTableRows == 0) {
            emptyOutput();
        } else {
            doStackLovin();
            rebuildOutputList();
        }
        break;
    case Work::Selection:
        changeSelection(run);
        break;
    }
    if (outcome->stackInfoChanged)
        outcome->stackInfo = m_runStackInfo;
    outcome->rebuildPending = m_runRebuildPending;
    // Only a pass and a repopulation add or drop rows.
    if (run.work == Work::UpdatePass || run.work == Work::Repopulate)
        m_runTableRows = tableRows();
    outcome->rows = std::max(m_runTableRows, 0);
    // Let go of the selection's records at once, not at the next run.
    m_run.selection = SelectionRecords();
    m_outcome = nullptr;
    return outcome;
}

void ThumbFilter::publish(Outcome& outcome)
{
    --m_outstanding;
    m_addsInFlight.pop_front();
    m_rebuildPending = outcome.rebuildPending;
    m_publishedRows = outcome.rows;
    for (auto it = outcome.retryAdded.cbegin(); it != outcome.retryAdded.cend(); ++it)
        m_added[it.key()] += it.value();
    for (const HID& hid : qAsConst(outcome.retryChanged))
        m_changed.insert(hid, false);
    if (outcome.retryDelay >= 0)
        armUpdate(outcome.retryDelay);
    if (outcome.containerInfoRetry) {
        m_containerInfoDirty = true;
        m_containerInfoTimer.start(kRetryDelayMs);
    }
    if (outcome.stackInfoChanged)
        m_stackInfo = outcome.stackInfo;
    if (outcome.entries) {
        // The outcome keeps the output it replaces, to be freed with it.
        std::swap(m_entries, outcome.entries);
        if (outcome.shownChanged) {
            for (const HID& hid : qAsConst(outcome.shownLeft))
                m_shown.remove(hid);
            for (const HID& hid : qAsConst(outcome.shownCame))
                m_shown.insert(hid);
        } else {
            m_shown.swap(outcome.shown);
        }
        m_outputChange = outcome.change;
    }
    if (outcome.selectionChecked)
        showSelectionVisible(outcome.passingSelected);
    else if (!outcome.addedPassing.isEmpty())
        showAddedVisible(outcome.addedPassing);
    if (outcome.emitChanged)
        emit containerChanged();
}

int ThumbFilter::tableRows()
{
    try {
        BSqlQuery query(m_connection, false);
        if (query.exec(QStringLiteral("select count(*) from temp.%1").arg(m_tableName)) && query.next())
            return query.value(0).toInt();
        qDebug() << "ThumbFilter::tableRows:" << query.lastError().text();
    } catch (const BError& error) {
        qDebug() << "ThumbFilter::tableRows:" << int(error.type()) << error.message();
    }
    return -1;
}

void ThumbFilter::retryLater()
{
    m_outcome->retryDelay = kRetryDelayMs;
}

void ThumbFilter::armUpdate(int delayMs)
{
    // A retry never delays work that is due now.
    if (m_updateTimer.isActive() && m_updateTimer.interval() <= delayMs)
        return;
    m_updateTimer.start(delayMs);
}

bool ThumbFilter::stackIsOpen(DbID id) const
{
    const auto it = m_stackInfo.constFind(id);
    return it != m_stackInfo.cend() && it.value().open;
}

int ThumbFilter::stackCount(DbID id) const
{
    const auto it = m_stackInfo.constFind(id);
    return it != m_stackInfo.cend() ? it.value().count : 0;
}

// Table --------------------------------------------------------------------

void ThumbFilter::initializeTable()
{
    BSqlQuery query(m_connection, true);
    if (!query.exec(QStringLiteral("create temporary table temp.%1 (hiddb integer, hidid integer, idid integer, "
                                   "parentid integer, type integer, parentIsStack integer, s1 integer COLLATE NOCASE, "
                                   "os1 integer, s2 integer COLLATE NOCASE, os2 integer, userOrder integer, rating "
                                   "integer, label integer, tag integer, selected integer)")
                        .arg(m_tableName)))
        qDebug() << "ThumbFilter::initializeTable:" << query.lastError().text();
    createIndexes();
}

void ThumbFilter::createIndexes()
{
    BSqlQuery query(m_connection, true);
    query.exec(QStringLiteral("create index hiddb_parentid_idx on %1 (hiddb, parentid)").arg(m_tableName));
    // Every statement that asks for versions names their catalog too: an
    // index of the version alone served none, and cost its upkeep at every
    // row written and its creation with every table.
    query.exec(QStringLiteral("create index hiddb_idid_idx on %1 (hiddb, idid)").arg(m_tableName));
    // Entries are deleted, refreshed and selected by hid.
    query.exec(QStringLiteral("create index hiddb_hidid_idx on %1 (hiddb, hidid)").arg(m_tableName));
}

void ThumbFilter::dropIndexes()
{
    BSqlQuery query(m_connection, true);
    query.exec(QStringLiteral("drop index hiddb_parentid_idx"));
    query.exec(QStringLiteral("drop index hiddb_idid_idx"));
    query.exec(QStringLiteral("drop index hiddb_hidid_idx"));
}

// Binding -------------------------------------------------------------------

void ThumbFilter::setContainer(const AssetPtr<NContainerAsset>& container)
{
    if (m_container)
        removeAsset(m_container);
    m_container = container;
    if (!m_container)
        return;
    addAsset(m_container, 0);
    m_container->waitRedispatch()->unlock();
    const QMap<HID, DbID> children = m_container->children();
    if (children.isEmpty())
        return;
    m_addedChildren.maps.append(children);
    armUpdate();
}

// Update pass ----------------------------------------------------------------

void ThumbFilter::postUpdate()
{
    if (m_added.isEmpty() && m_addedChildren.isEmpty() && m_removed.isEmpty() && m_changed.isEmpty() && m_changedVersions.isEmpty()
        && !m_rebuildPending)
        return;
    if (m_container) {
        // A container in the middle of a step (an import's batch reaching
        // it) holds its lock for tens of milliseconds: the GUI thread looks
        // again shortly rather than wait for it.
        TMWaitList* list = m_container->waitList();
        if (!list->tryLock()) {
            armUpdate(kContainerBusyDelayMs);
            return;
        }
        list->unlock();
        if (!m_container->valid())
            return;
    }
    Run run;
    run.work = Work::UpdatePass;
    run.added.swap(m_added);
    run.addedChildren.swap(m_addedChildren);
    run.removed.swap(m_removed);
    run.changed.swap(m_changed);
    run.changedVersions.swap(m_changedVersions);
    // The pass's table rebuild refreshes the stack information.
    m_containerInfoDirty = false;
    request(std::move(run));
}

int ThumbFilter::AddedChildren::size() const
{
    int n = 0;
    for (const QMap<HID, DbID>& map : maps)
        n += map.size();
    for (const QList<QPair<HID, DbID>>& list : lists)
        n += list.size();
    return n;
}

void ThumbFilter::groupAddedChildren(Run& run)
{
    // The entries are a set to the pass, so their order within a catalog
    // does not matter; children mostly come in runs of one catalog, so one
    // lookup serves each run.
    QList<HID>* into = nullptr;
    quint64 catalog = 0;
    auto add = [&](const HID& hid) {
        if (!into || hid.catalog() != catalog) {
            catalog = hid.catalog();
            into = &run.added[catalog];
        }
        into->append(hid);
    };
    for (const QMap<HID, DbID>& children : qAsConst(run.addedChildren.maps)) {
        for (auto it = children.cbegin(); it != children.cend(); ++it)
            add(it.key());
    }
    for (const QList<QPair<HID, DbID>>& children : qAsConst(run.addedChildren.lists)) {
        for (const auto& child : children)
            add(child.first);
    }
    run.addedChildren = AddedChildren();
}

void ThumbFilter::resolveChangedVersions(Run& run)
{
    QMap<quint64, QList<quint64>> byCatalog;
    for (const DbID& id : qAsConst(run.changedVersions))
        byCatalog[id.catalog()].append(id.row());
    try {
        BSqlQuery query(m_connection, false);
        for (auto it = byCatalog.cbegin(); it != byCatalog.cend(); ++it) {
            if (!query.exec(QStringLiteral("select hidid from temp.%1 where hiddb='%2' and idid in (%3)")
                                .arg(m_tableName)
                                .arg(it.key())
                                .arg(filterJoinedKeys(it.value()))))
                continue;
            SqlRowReader rows(query.sqlQuery());
            while (rows.next())
                run.changed.insert(HID(it.key(), quint64(rows.integer(0))), false);
        }
    } catch (const BError& error) {
        qDebug() << "ThumbFilter::resolveChangedVersions:" << int(error.type()) << error.message();
    }
}

void ThumbFilter::applyPending(Run& run)
{
    // A pass of changed entries alone, on a table whose sort values are for
    // the keys in force, refreshes their rows and their stacks only.
    const bool changesOnly =
        run.added.isEmpty() && run.removed.isEmpty() && !run.changed.isEmpty() && !resortDue() && !m_runRebuildPending;
    const QList<HID> changed = run.changed.keys();
    // The table's stacks are known again once its stack information is read.
    const bool stacksKnown = std::exchange(m_runStacksKnown, false);
    // Whether the last output can take this pass's rows by placing them:
    // the table sorted for the keys in force, nothing waiting for a
    // rebuild, and an output read whole for these settings.
    bool place = !resortDue() && !m_runRebuildPending && m_lastKeysValid && m_runTableRows > 0
        && m_lastKeysSpec == m_run.spec && m_lastKeysOrder1 == m_run.order1 && m_lastKeysOrder2 == m_run.order2
        && m_lastKeysSort1 == m_tableSort1 && m_lastKeysSort2 == m_tableSort2;
    for (const HID& hid : qAsConst(run.removed))
        run.changed.remove(hid);
    for (auto it = run.changed.cbegin(); it != run.changed.cend(); ++it) {
        run.removed.append(it.key());
        run.added[it.key().catalog()].append(it.key());
    }
    run.changed.clear();

    FilterWorkPass pass(m_connection);
    bool insertedSorted = false;
    QList<quint64> insertedCatalogs;
    try {
        BSqlQuery query(m_connection, true);
        QMap<quint64, QList<HID>> removedByCatalog;
        for (const HID& hid : qAsConst(run.removed))
            removedByCatalog[hid.catalog()].append(hid);
        run.removed.clear();
        QList<quint64> catalogs = removedByCatalog.keys();
        for (quint64 catalog : run.added.keys()) {
            if (!removedByCatalog.contains(catalog))
                catalogs.append(catalog);
        }
        std::sort(catalogs.begin(), catalogs.end());
        // A table with no rows yet (the first pass over a container) has
        // nothing to delete, and the statement naming every new entry cost
        // as much as reading them. Each catalog's rows come only in its own
        // turn, after its deletes, so this holds for every catalog below.
        bool tableEmpty = false;
        if (query.exec(QStringLiteral("select 1 from temp.%1 limit 1").arg(m_tableName))) {
            tableEmpty = !query.next();
            query.finish();
        }
        // The rows the pass touches, by catalog, and the versions they held
        // before it. A few of them, none in a stack, leave the rest of the
        // output as it is: every stack keeps its top, and its members
        // their sort values.
        QMap<quint64, QList<HID>> touched;
        QMap<quint64, QList<quint64>> oldVersions;
        if (place && !tableEmpty) {
            int count = 0;
            for (const quint64 catalog : qAsConst(catalogs)) {
                QList<HID> rows = removedByCatalog.value(catalog) + run.added.value(catalog);
                std::sort(rows.begin(), rows.end());
                rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
                count += rows.size();
                touched.insert(catalog, rows);
            }
            // Many rows cost the full pass less than placing each.
            place = count > 0 && count <= m_runTableRows / kPlacedShare;
            for (auto it = touched.cbegin(); place && it != touched.cend(); ++it) {
                // No DISTINCT: SQLite would read every row of the catalog
                // along its version index to give them in order.
                if (!query.exec(QStringLiteral("select idid, parentIsStack, type from temp.%1 where "
                                               "hiddb = %2 and hidid in (%3)")
                                    .arg(m_tableName)
                                    .arg(it.key())
                                    .arg(filterJoinedHandles(it.value())))) {
                    place = false;
                    break;
                }
                SqlRowReader rows(query.sqlQuery());
                QList<quint64>& versions = oldVersions[it.key()];
                while (rows.next()) {
                    if (rows.integer(1) != 0 || rows.integer(2) != 2)
                        place = false;
                    versions.append(quint64(rows.integer(0)));
                }
                if (rows.failed())
                    place = false;
                std::sort(versions.begin(), versions.end());
                versions.erase(std::unique(versions.begin(), versions.end()), versions.end());
            }
        } else {
            place = false;
        }
        auto deleteRows = [&](quint64 catalog, const QList<HID>& hids) {
            if (!hids.isEmpty() && !tableEmpty
                && !query.exec(QStringLiteral("delete from temp.%1 where hiddb=%2 and hidid in (%3)")
                                   .arg(m_tableName)
                                   .arg(catalog)
                                   .arg(filterJoinedHandles(hids))))
                qDebug() << "ThumbFilter::postUpdate:" << query.lastError().text();
        };

        const bool resortPending = resortDue();
        // Whether every row the table holds after the loop was inserted by
        // it with the sort values of the keys in force: the table was empty
        // and no catalog's insert left them out. The catalogs of those rows
        // then need only their selection marked.
        insertedSorted = tableEmpty && !resortPending;
        QMap<quint64, QList<HID>> retry;
        for (const quint64 catalog : qAsConst(catalogs)) {
            const QList<HID> removed = removedByCatalog.value(catalog);
            const QList<HID> added = run.added.value(catalog);
            if (added.isEmpty() || !isMounted(catalog)) {
                if (!added.isEmpty())
                    qDebug() << "ThumbFilter::postUpdate: catalog" << catalog << "is not mounted; its entries are skipped";
                deleteRows(catalog, removed);
                continue;
            }
            const ThumbFilterDbConnection::Use use = m_connection.use(catalog);
            bool busy = use == ThumbFilterDbConnection::Use::Busy;
            if (use == ThumbFilterDbConnection::Use::Attached) {
                // While the stored sort values are those of the current
                // keys, the table rebuild after this pass would only read
                // the new rows again to compute theirs, with these very
                // expressions and joins: they are read here with the rows.
                // Rows left at -1 (a busy key lookup, another key) are
                // computed by the rebuild as before.
                QString expression1 = QStringLiteral("-1"), expression2 = expression1, join1, join2;
                bool sorted = false;
                if (!resortPending) {
                    QString e1, j1, e2, j2;
                    if (sortExpression(query, m_run.sort1, QStringLiteral("A"), catalog, e1, j1)
                        && sortExpression(query, m_run.sort2, QStringLiteral("B"), catalog, e2, j2)) {
                        expression1 = e1;
                        expression2 = e2;
                        join1 = j1;
                        join2 = j2;
                        sorted = true;
                    }
                }
                // A changed entry is deleted and read again; should the
                // catalog be busy, the savepoint gives its old row back so
                // it stays shown until the retry. An entry announced again
                // (the container's notice of entries the filter already
                // took from its result) replaces its row too: a second row
                // would count twice where passing entries are counted.
                query.exec(QStringLiteral("savepoint filterpass"));
                deleteRows(catalog, removed + added);
                const QString sql =
                    QStringLiteral("insert into temp.%1 (%8) select %2, C.hid, C.childid, C.id, C.type, D.isStack, "
                                   "%3, %3, %4, %4, C.userOrder, V.rating, V.label, V.tag, 0 from db%2.Container C, "
                                   "db%2.Version V, db%2.Container D %5 %6 where C.hid in (%7) and V.id = C.childID "
                                   "and D.childID=C.id")
                        .arg(m_tableName)
                        .arg(catalog)
                        .arg(expression1, expression2, join1, join2, filterJoinedHandles(added), kWorkColumns);
                if (!query.exec(sql)) {
                    busy = ThumbFilterDbConnection::isBusy(query.lastError());
                    qDebug() << "ThumbFilter::postUpdate:" << query.lastError().text();
                    if (busy)
                        query.exec(QStringLiteral("rollback to filterpass"));
                    else
                        insertedSorted = false;
                } else if (sorted) {
                    insertedCatalogs.append(catalog);
                } else {
                    insertedSorted = false;
                }
                query.exec(QStringLiteral("release filterpass"));
            }
            if (busy) {
                // Entries that only left go now; changed ones wait as
                // changed, new ones as new.
                QList<HID> onlyRemoved;
                for (const HID& hid : removed) {
                    if (!added.contains(hid))
                        onlyRemoved.append(hid);
                }
                deleteRows(catalog, onlyRemoved);
                for (const HID& hid : added) {
                    if (removed.contains(hid))
                        m_outcome->retryChanged.append(hid);
                    else
                        retry[catalog].append(hid);
                }
            } else if (use == ThumbFilterDbConnection::Use::Refused) {
                deleteRows(catalog, removed);
            }
            m_connection.endUse();
        }
        run.added.clear();
        m_outcome->retryAdded = retry;
        if (!retry.isEmpty() || !m_outcome->retryChanged.isEmpty())
            retryLater();
        // What a busy catalog held back is not in the table yet: the full
        // pass shows the rest as it always has.
        if (place && retry.isEmpty() && m_outcome->retryChanged.isEmpty()) {
            query.finish();
            if (placeRows(touched, oldVersions, stacksKnown)) {
                m_runRebuildPending = false;
                return;
            }
        }
    } catch (const BError& error) {
        qDebug() << "ThumbFilter::postUpdate:" << int(error.type()) << error.message();
        insertedSorted = false;
    }
    m_runRebuildPending = false;
    if (changesOnly && m_outcome->retryChanged.isEmpty() && refreshRows(changed))
        return;
    if (insertedSorted) {
        repopulateTable(&insertedCatalogs);
        return;
    }
    repopulateTable();
}

bool ThumbFilter::tableCatalogsMounted(BSqlQuery& query)
{
    // The table's catalogs one after the other along the index, each in a
    // step: reading them apart (distinct) walked every row.
    QString after = QStringLiteral("-1");
    for (;;) {
        if (!query.exec(QStringLiteral("select min(hiddb) from temp.%1 where hiddb > %2").arg(m_tableName, after))
            || !query.next())
            return false;
        const QVariant catalog = query.value(0);
        query.finish();
        if (catalog.isNull())
            return true;
        if (!isMounted(catalog.toULongLong()))
            return false;
        after = QString::number(catalog.toULongLong());
    }
}

bool ThumbFilter::markSelected(BSqlQuery& query, quint64 catalog, const QList<HID>& hids, const QSet<HID>& selected)
{
    QList<HID> chosen;
    for (const HID& hid : hids) {
        if (selected.contains(hid))
            chosen.append(hid);
    }
    return chosen.isEmpty()
        || query.exec(QStringLiteral("update temp.%1 set selected = 1 where hiddb = %2 and hidid in (%3)")
                          .arg(m_tableName)
                          .arg(catalog)
                          .arg(filterJoinedHandles(chosen)));
}

bool ThumbFilter::refreshRows(const QList<HID>& hids)
{
    FilterWorkPass pass(m_connection);
    // Its rows may join or leave stacks.
    m_runStacksKnown = false;
    QMap<quint64, QList<HID>> byCatalog;
    for (const HID& hid : hids)
        byCatalog[hid.catalog()].append(hid);
    QSet<HID> selected;
    if (m_run.hasSelection) {
        for (const SelectionRecord& record : qAsConst(m_run.selection))
            selected.insert(record.hid);
    }
    QMap<quint64, QList<quint64>> stacks;
    try {
        BSqlQuery query(m_connection, true);
        // A catalog unmounted meanwhile leaves the output through the rebuild.
        if (!tableCatalogsMounted(query))
            return false;
        for (auto it = byCatalog.cbegin(); it != byCatalog.cend(); ++it) {
            const QString rows = QStringLiteral("hiddb = %1 and hidid in (%2)")
                                     .arg(it.key())
                                     .arg(filterJoinedHandles(it.value()));
            // A row read back without its sort values (a key's lookup was
            // busy) needs the table rebuild.
            if (!query.exec(QStringLiteral("select count(*) from temp.%1 where %2 and s1 IS '-1'")
                                .arg(m_tableName, rows))
                || !query.next() || query.value(0).toInt() != 0)
                return false;
            query.finish();
            if (!markSelected(query, it.key(), it.value(), selected))
                return false;
            if (!query.exec(QStringLiteral("select distinct parentid from temp.%1 where %2 and parentIsStack = 1")
                                .arg(m_tableName, rows)))
                return false;
            SqlRowReader found(query.sqlQuery());
            while (found.next())
                stacks[it.key()].append(quint64(found.integer(0)));
        }
    } catch (const BError& error) {
        qDebug() << "ThumbFilter::refreshRows:" << int(error.type()) << error.message();
        return false;
    }
    if (!stacks.isEmpty())
        doStackLovin(&stacks);
    rebuildOutputList();
    return true;
}

bool ThumbFilter::placeRows(const QMap<quint64, QList<HID>>& rows, const QMap<quint64, QList<quint64>>& oldVersions,
                            bool stacksKnown)
{
    FilterWorkPass pass(m_connection);
    QSet<HID> selected;
    if (m_run.hasSelection) {
        for (const SelectionRecord& record : qAsConst(m_run.selection))
            selected.insert(record.hid);
    }
    struct Placed
    {
        OutputKey key;
        FilterEntry entry;
    };
    std::vector<Placed> placed;
    QSet<HID> touched;
    const QString condition = createFilterString(m_run.spec);
    int versionsBefore = 0;
    int versionsAfter = 0;
    try {
        BSqlQuery query(m_connection, true);
        // A catalog unmounted meanwhile leaves the output through the rebuild.
        if (!tableCatalogsMounted(query))
            return false;
        for (auto it = rows.cbegin(); it != rows.cend(); ++it) {
            const quint64 catalog = it.key();
            for (const HID& hid : it.value())
                touched.insert(hid);
            const QString handles = filterJoinedHandles(it.value());
            // The selection the rebuild would restore on rows read again.
            if (!markSelected(query, catalog, it.value(), selected))
                return false;
            if (!query.exec(QStringLiteral("select hidid, idid, parentid, type, parentIsStack, s1 IS '-1', %4, s1, s2, "
                                           "userOrder from temp.%1 where hiddb = %2 and hidid in (%3)")
                                .arg(m_tableName)
                                .arg(catalog)
                                .arg(handles, condition)))
                return false;
            std::vector<quint64> versions;
            {
                SqlRowReader found(query.sqlQuery());
                while (found.next()) {
                    // A row joining a stack may change its top, and only
                    // versions are placed; a row without its sort values
                    // needs the rebuild.
                    if (found.integer(4) != 0 || found.integer(3) != 2 || found.integer(5) != 0)
                        return false;
                    versions.push_back(quint64(found.integer(1)));
                    if (found.integer(6) == 0)
                        continue;
                    placed.emplace_back();
                    Placed& row = placed.back();
                    row.entry.kind = FilterEntry::VersionEntry;
                    row.entry.hid = HID(catalog, quint64(found.integer(0)));
                    row.entry.id = DbID(catalog, quint64(found.integer(1)));
                    row.entry.parentId = DbID(catalog, quint64(found.integer(2)));
                    filterReadValue(found, 7, row.key.s1);
                    filterReadValue(found, 8, row.key.s2);
                    filterReadValue(found, 2, row.key.parent);
                    filterReadValue(found, 9, row.key.userOrder);
                    row.key.catalog = catalog;
                    row.key.handle = row.entry.hid.handle();
                }
                if (found.failed())
                    return false;
            }
            // Each version the rows hold, before and after, must be held by
            // one of them alone: the output shows a version once, through
            // its lowest entry, and counts versions, not rows.
            std::sort(versions.begin(), versions.end());
            if (std::adjacent_find(versions.begin(), versions.end()) != versions.end())
                return false;
            const QList<quint64> before = oldVersions.value(catalog);
            std::vector<quint64> either(versions);
            either.insert(either.end(), before.cbegin(), before.cend());
            filterSortUnique(either);
            if (!either.empty()) {
                if (!query.exec(QStringLiteral("select count(*) from temp.%1 where hiddb = %2 and idid in (%3)")
                                    .arg(m_tableName)
                                    .arg(catalog)
                                    .arg(filterJoinedNumbers(either, [](quint64 id) { return id; })))
                    || !query.next() || query.value(0).toInt() != int(versions.size()))
                    return false;
                query.finish();
            }
            versionsBefore += before.size();
            versionsAfter += int(versions.size());
        }
    } catch (const BError& error) {
        qDebug() << "ThumbFilter::placeRows:" << int(error.type()) << error.message();
        return false;
    }

    // The new rows in the output's order, merged into the last output
    // without the rows the pass touched.
    const bool descending1 = m_run.order1 != Ascending;
    const bool descending2 = m_run.order2 != Ascending;
    std::sort(placed.begin(), placed.end(), [&](const Placed& a, const Placed& b) {
        return filterCompareKeys(a.key, b.key, descending1, descending2) < 0;
    });
    const int size = m_lastOutput.size() - versionsBefore + versionsAfter;
    const int shownBefore = int(m_lastKeys.size());
    if (size < 0 || shownBefore > m_lastOutput.size())
        return false;
    auto* entries = new QVector<FilterEntry>(size);
    std::vector<OutputKey> keys;
    keys.reserve(m_lastKeys.size() + placed.size());
    // The shown set changes by the entries that left and came: the GUI
    // thread applies the change to its set, where copying 100,000 hids
    // for each pass cost more than the rest of it.
    QVector<HID> left;
    QVector<HID> came;
    // An import's new entries have handles above every shown one: most
    // entries are known untouched without a lookup.
    quint64 lowest = std::numeric_limits<quint64>::max();
    quint64 highest = 0;
    for (const HID& hid : qAsConst(touched)) {
        lowest = std::min(lowest, hid.handle());
        highest = std::max(highest, hid.handle());
    }
    int k = 0;
    auto next = placed.begin();
    auto take = [&](const FilterEntry& entry, OutputKey&& key) {
        if (k < size)
            (*entries)[k] = entry;
        ++k;
        keys.push_back(std::move(key));
    };
    // The last output is in key order: the place of the next new row is
    // found by bisection, and the entries before it are taken without a
    // comparison each. Compared one by one, every batch of an import
    // compared its first row with all 100,000 keys when it landed at the end.
    const auto goesBefore = [&](const Placed& row, const OutputKey& key) {
        return filterCompareKeys(row.key, key, descending1, descending2) < 0;
    };
    for (int i = 0; i < shownBefore;) {
        int until = shownBefore;
        if (next != placed.end()) {
            const auto from = m_lastKeys.begin() + i;
            const auto to = m_lastKeys.begin() + shownBefore;
            until = int(std::partition_point(from, to, [&](const OutputKey& key) { return !goesBefore(*next, key); })
                        - m_lastKeys.begin());
        }
        for (; i < until; ++i) {
            const FilterEntry& entry = m_lastOutput.at(i);
            const quint64 handle = entry.hid.handle();
            if (handle >= lowest && handle <= highest && touched.contains(entry.hid)) {
                left.append(entry.hid);
                continue;
            }
            take(entry, std::move(m_lastKeys[size_t(i)]));
        }
        if (i < shownBefore) {
            while (next != placed.end() && goesBefore(*next, m_lastKeys[size_t(i)])) {
                came.append(next->entry.hid);
                take(next->entry, std::move(next->key));
                ++next;
            }
        }
    }
    for (; next != placed.end(); ++next) {
        came.append(next->entry.hid);
        take(next->entry, std::move(next->key));
    }
    if (k > size || (condition == QLatin1String("1") && k != size)) {
        // Cannot happen while the table and the last output agree; the
        // full pass puts it right if they do not.
        delete entries;
        m_lastKeysValid = false;
        m_lastKeys.clear();
        return false;
    }
    m_lastKeys.swap(keys);

    // Stack information is read again as the full pass reads it, for the
    // stacks the table held before (no row of a stack was touched); the
    // rest of its output follows from the entries as that pass makes it.
    repopulateContainerInfo(stacksKnown);
    delete m_outcome->entries;
    m_outcome->entries = entries;
    m_outcome->shownChanged = true;
    m_outcome->shownLeft.swap(left);
    m_outcome->shownCame.swap(came);
    noteOutputChange(*m_outcome);
    updateSelectionListVisible(true);
    m_outcome->emitChanged = true;
    return true;
}

// Table rebuild -------------------------------------------------------------

bool ThumbFilter::isCustomKey(int fieldIndex) const
{
    const QList<SortField> fields = SortFields::instance()->fields();
    if (fieldIndex < 0 || fieldIndex >= fields.size())
        return false;
    const SortField& field = fields.at(fieldIndex);
    return field.kind == SortField::ContainerExpression && field.value.toString() == QLatin1String("C.userOrder");
}

bool ThumbFilter::sortExpression(BSqlQuery& query, int fieldIndex, const QString& alias, quint64 catalog,
                                 QString& expression, QString& join)
{
    const QList<SortField> fields = SortFields::instance()->fields();
    join.clear();
    if (fieldIndex < 0 || fieldIndex >= fields.size()) {
        expression = QStringLiteral("'1'");
        return true;
    }
    const SortField& field = fields.at(fieldIndex);
    if (field.kind != SortField::ExifField) {
        expression = field.value.toString();
        return true;
    }
    query.prepare(QStringLiteral("select id from db%1_meta.Metadata where path=?").arg(catalog));
    query.addBindValue(QStringLiteral("Root of All Meta;EXIF;") + field.value.toString());
    if (!query.exec()) {
        qDebug() << query.lastQuery();
        qDebug() << query.lastError().text();
        expression = QStringLiteral("'1'");
        return !ThumbFilterDbConnection::isBusy(query.lastError());
    }
    if (!query.next()) {
        expression = QStringLiteral("'1'");
        return true;
    }
    const qint64 id = query.value(0).toLongLong();
    query.finish();
    expression = alias + QStringLiteral(".value");
    join = QStringLiteral("left join db%2_meta.Browse %1 on (%1.childID = C.childid and +%1.id = %3)")
               .arg(alias)
               .arg(catalog)
               .arg(id);
    return true;
}

void ThumbFilter::restoreSelection(BSqlQuery& query, quint64 catalog)
{
    if (!m_run.hasSelection)
        return;
    QList<HID> hids;
    for (const SelectionRecord& record : qAsConst(m_run.selection)) {
        if (record.hid.catalog() == catalog)
            hids.append(record.hid);
    }
    if (hids.isEmpty())
        return;
    query.exec(QStringLiteral("update temp.%1 set selected='1' where hiddb='%2' and %3")
                   .arg(m_tableName)
                   .arg(catalog)
                   .arg(filterHandleCondition(hids)));
}

bool ThumbFilter::resortDue() const
{
    return m_run.sort1 != m_tableSort1 || m_run.sort2 != m_tableSort2 || m_runForceResort;
}

bool ThumbFilter::refreshTableInPlace()
{
    if (resortDue())
        return false;
    // Per catalog, whether any of its rows waits for its sort values.
    QList<quint64> catalogs;
    {
        BSqlQuery query(m_connection, false);
        if (!query.exec(QStringLiteral("select hiddb, max(s1 IS '-1') from temp.%1 group by hiddb").arg(m_tableName)))
            return false;
        SqlRowReader rows(query.sqlQuery());
        while (rows.next()) {
            const quint64 catalog = quint64(rows.integer(0));
            if (rows.integer(1) != 0 || !isMounted(catalog))
                return false;
            catalogs.append(catalog);
        }
        if (rows.failed())
            return false;
    }
    // Every row would be copied as it is: only the selection is renewed.
    BSqlQuery query(m_connection, true);
    for (const quint64 catalog : qAsConst(catalogs))
        restoreSelection(query, catalog);
    return true;
}

void ThumbFilter::rebuildTable()
{
    dropIndexes();
    {
        BSqlQuery query(m_connection, true);
        query.exec(QStringLiteral("alter table temp.%1 rename to %1_old").arg(m_tableName));
    }
    initializeTable();
    const bool resortAll = resortDue();
    m_runForceResort = false;

    BSqlQuery query(m_connection, true);
    QList<quint64> catalogs;
    if (query.exec(QStringLiteral("select distinct hiddb from temp.%1_old").arg(m_tableName))) {
        while (query.next())
            catalogs.append(query.value(0).toULongLong());
    }
    // Rows without a sort value (NULL: no Browse row for the key) are
    // neither '-1' nor anything else: IS NOT carries them over too.
    if (!resortAll)
        query.exec(QStringLiteral("insert into temp.%1 (%2) select %2 from temp.%1_old where s1 IS NOT '-1'")
                       .arg(m_tableName, kWorkColumns));

    const QString pick = resortAll ? QStringLiteral("hiddb = %1") : QStringLiteral("s1 IS '-1' and hiddb = %1");
    for (const quint64 catalog : qAsConst(catalogs)) {
        const QString oldRows = pick.arg(catalog);
        if (!isMounted(catalog)) {
            // Its files cannot be read: its entries leave the output.
            qDebug() << "ThumbFilter::repopulateTable: catalog" << catalog << "is not mounted";
            query.exec(QStringLiteral("delete from temp.%1 where hiddb = %2").arg(m_tableName).arg(catalog));
            continue;
        }
        bool busy = false;
        const ThumbFilterDbConnection::Use use = m_connection.use(catalog);
        if (use == ThumbFilterDbConnection::Use::Busy) {
            busy = true;
        } else if (use == ThumbFilterDbConnection::Use::Attached) {
            QString expression1, join1, expression2, join2;
            busy = !sortExpression(query, m_run.sort1, QStringLiteral("A"), catalog, expression1, join1)
                || !sortExpression(query, m_run.sort2, QStringLiteral("B"), catalog, expression2, join2);
            if (!busy) {
                const QString sql =
                    QStringLiteral("insert into temp.%1 (%9) select %2, C.hid, C.childid, C.id, C.type, "
                                   "D.isStack, %3, %3, %4, %4, C.userOrder, V.rating, V.label, V.tag, 0 from "
                                   "db%2.Container C, db%2.Version V, db%2.Container D %5 %6 where C.hid in "
                                   "(select hidid from temp.%1_old where %7) and V.id = C.childID and "
                                   "D.childID=C.id %8")
                        .arg(m_tableName)
                        .arg(catalog)
                        .arg(expression1, expression2, join1, join2, oldRows, QString(), kWorkColumns);
                if (!query.exec(sql)) {
                    busy = ThumbFilterDbConnection::isBusy(query.lastError());
                    qDebug() << "ThumbFilter::repopulateTable:" << query.lastError().text();
                }
            }
        }
        if (busy) {
            // Keep the entries, marked as not computed, for the retry.
            query.exec(QStringLiteral("insert into temp.%1 (%2) select hiddb, hidid, idid, parentid, type, "
                                      "parentIsStack, -1, -1, -1, -1, userOrder, rating, label, tag, selected "
                                      "from temp.%1_old where %3")
                           .arg(m_tableName, kWorkColumns, oldRows));
            m_runRebuildPending = true;
        }
        restoreSelection(query, catalog);
        m_connection.endUse();
    }
    query.exec(QStringLiteral("drop table temp.%1_old").arg(m_tableName));
    if (resortAll) {
        m_tableSort1 = m_run.sort1;
        m_tableSort2 = m_run.sort2;
    }
}

void ThumbFilter::repopulateTable(const QList<quint64>* sortedCatalogs)
{
    FilterWorkPass pass(m_connection);
    try {
        if (sortedCatalogs) {
            // Every row was just read with its sort values: reading the
            // whole table to ask whether one waits for them answers no.
            BSqlQuery query(m_connection, true);
            for (const quint64 catalog : *sortedCatalogs)
                restoreSelection(query, catalog);
        } else if (!refreshTableInPlace()) {
            rebuildTable();
        }
    } catch (const BError& error) {
        qDebug() << "ThumbFilter::repopulateTable:" << int(error.type()) << error.message();
    }
    if (m_runRebuildPending)
        retryLater();
    repopulateContainerInfo();
    doStackLovin();
    rebuildOutputList();
}

// Output --------------------------------------------------------------------

QString ThumbFilter::createFilterString(const FilterSpec& spec)
{
    const QString rating = filterGroup("rating", spec.rating, 6);
    const QString label = filterGroup("label", spec.label, 6);
    const QString tag = filterGroup("tag", spec.tag, 3);
    if (rating.isEmpty() && label.isEmpty() && tag.isEmpty())
        return QStringLiteral("1");
    const QString joiner = spec.matchAny ? QStringLiteral(" or  ") : QStringLiteral(" and ");
    QString result = QStringLiteral("(");
    for (const QString& group : {rating, label, tag}) {
        if (!group.isEmpty())
            result += group + joiner;
    }
    result.chop(5);
    if (spec.showSelected)
        result += QStringLiteral(" or selected = '1'");
    return result + QLatin1Char(')');
}

void ThumbFilter::emptyOutput()
{
    delete m_outcome->entries;
    m_outcome->entries = new QVector<FilterEntry>();
    m_outcome->shown.clear();
    m_lastKeys.clear();
    m_lastKeysValid = false;
    noteOutputChange(*m_outcome);
    if (m_run.hasSelection) {
        m_outcome->selectionChecked = true;
        m_outcome->passingSelected.clear();
    }
    m_outcome->emitChanged = true;
}

void ThumbFilter::rebuildOutputList()
{
    try {
        BSqlQuery query(m_connection, false);
        // The output holds a slot for every version of the table. With a
        // condition every row passes, the grouped read below yields exactly
        // one row per version: the count would be read twice.
        const QString condition = createFilterString(m_run.spec);
        const bool passesAll = condition == QLatin1String("1");
        int n = 0;
        if (!passesAll) {
            if (query.exec(QStringLiteral("select count(*) from %1")
                               .arg(QStringLiteral("(select distinct hiddb, idid from temp.%1)").arg(m_tableName)))
                && query.next())
                n = query.value(0).toInt();
            query.finish();
        }
        // One row per version: min(hidid) makes the row SQLite reports for a
        // version held by several entries the same in every pass, and the
        // last tie-breaks make the order of equal keys the same too.
        // The values it is ordered by come with each row, for a later pass
        // that places a few rows among these.
        const QString sql =
            QStringLiteral("Select hiddb, min(hidid), idid, parentid, type, parentIsStack, s1, s2, userOrder "
                           "from temp.%1 where %4 %5 "
                           "order by s1 %2, s2 %3, parentid asc, userOrder asc, hiddb asc, hidid asc")
                .arg(m_tableName, m_run.order1 != Ascending ? QStringLiteral("desc") : QStringLiteral("asc"),
                     m_run.order2 != Ascending ? QStringLiteral("desc") : QStringLiteral("asc"),
                     condition, QStringLiteral("group by hiddb, idid"));
        delete m_outcome->entries;
        auto* entries = new QVector<FilterEntry>(n);
        m_outcome->entries = entries;
        QSet<HID>& shown = m_outcome->shown;
        shown.clear();
        shown.reserve(passesAll ? std::max(m_runTableRows, 0) : n);
        if (passesAll)
            entries->reserve(std::max(m_runTableRows, 0));
        m_lastKeysValid = false;
        m_lastKeys.clear();
        if (query.exec(sql)) {
            int k = 0;
            m_lastKeys.reserve(size_t(passesAll ? std::max(m_runTableRows, 0) : n));
            SqlRowReader rows(query.sqlQuery());
            while ((passesAll || k < n) && rows.next()) {
                const quint64 catalog = quint64(rows.integer(0));
                if (passesAll)
                    entries->resize(k + 1);
                FilterEntry& entry = (*entries)[k++];
                entry.kind = rows.integer(4) == 2 ? FilterEntry::VersionEntry : FilterEntry::OtherEntry;
                entry.hid = HID(catalog, quint64(rows.integer(1)));
                entry.id = DbID(catalog, quint64(rows.integer(2)));
                entry.parentId = DbID(catalog, quint64(rows.integer(3)));
                shown.insert(entry.hid);
                m_lastKeys.emplace_back();
                OutputKey& key = m_lastKeys.back();
                filterReadValue(rows, 6, key.s1);
                filterReadValue(rows, 7, key.s2);
                filterReadValue(rows, 3, key.parent);
                filterReadValue(rows, 8, key.userOrder);
                key.catalog = catalog;
                key.handle = entry.hid.handle();
            }
            // Only an output read whole can be built on.
            m_lastKeysValid = !rows.failed();
            if (m_lastKeysValid) {
                m_lastKeysSpec = m_run.spec;
                m_lastKeysOrder1 = m_run.order1;
                m_lastKeysOrder2 = m_run.order2;
                m_lastKeysSort1 = m_tableSort1;
                m_lastKeysSort2 = m_tableSort2;
            } else {
                m_lastKeys.clear();
            }
        } else {
            qDebug() << "ThumbFilter::rebuildOutputList:" << query.lastError().text();
            qDebug() << sql;
        }
    } catch (const BError& error) {
        qDebug() << "ThumbFilter::rebuildOutputList:" << int(error.type()) << error.message();
    }
    noteOutputChange(*m_outcome);
    updateSelectionListVisible();
    m_outcome->emitChanged = true;
}

namespace {

bool sameFilterEntry(const FilterEntry& a, const FilterEntry& b)
{
    return a.kind == b.kind && a.hid == b.hid && a.id == b.id && a.parentId == b.parentId;
}

} // namespace

void ThumbFilter::noteOutputChange(Outcome& outcome)
{
    // Here, on the run's thread, the whole output is compared once, so
    // that the view places only what changed.
    const QVector<FilterEntry>& now = *outcome.entries;
    const QVector<FilterEntry>& before = m_lastOutput;
    OutputChange& change = outcome.change;
    change.serial = ++m_lastOutputSerial;
    change.base = change.serial - 1;
    const int common = std::min(now.size(), before.size());
    int first = 0;
    while (first < common && sameFilterEntry(now.at(first), before.at(first)))
        ++first;
    int tail = 0;
    while (tail < common - first && sameFilterEntry(now.at(now.size() - 1 - tail), before.at(before.size() - 1 - tail)))
        ++tail;
    change.first = first;
    change.tail = tail;
    // Shared: the published output is only read from then on.
    m_lastOutput = now;
}

void ThumbFilter::updateSelectionListVisible(bool bySelection)
{
    if (!m_run.hasSelection)
        return;
    QSet<HID> passing;
    try {
        BSqlQuery query(m_connection, false);
        // Every selected entry that passes, not one per version: a version
        // held by two selected entries shows through both.
        QStringList conditions;
        if (bySelection && m_run.selection.size() <= kSelectionLookups) {
            // The column marks exactly the selected entries the table holds
            // (every earlier run wrote its part): a few of them are looked
            // up by hid rather than by reading every row.
            QMap<quint64, QList<HID>> byCatalog;
            for (const SelectionRecord& record : qAsConst(m_run.selection))
                byCatalog[record.hid.catalog()].append(record.hid);
            // A plain list: with ranges beside it SQLite reads the whole
            // catalog along the index.
            for (auto it = byCatalog.cbegin(); it != byCatalog.cend(); ++it)
                conditions.append(QStringLiteral(" and hiddb = %1 and hidid in (%2)")
                                      .arg(it.key())
                                      .arg(filterJoinedHandles(it.value())));
        } else {
            conditions.append(QString());
        }
        for (const QString& within : qAsConst(conditions)) {
            const QString sql = QStringLiteral("Select hiddb, hidid, idid from temp.%1 where (%2 and selected = 1)%3")
                                    .arg(m_tableName, createFilterString(m_run.spec), within);
            if (!query.exec(sql)) {
                qDebug() << "ThumbFilter::updateSelectionListVisible:" << query.lastError().text();
                qDebug() << sql;
                return;
            }
            SqlRowReader rows(query.sqlQuery());
            while (rows.next())
                passing.insert(HID(quint64(rows.integer(0)), quint64(rows.integer(1))));
            if (rows.failed())
                return;
        }
    } catch (const BError& error) {
        qDebug() << "ThumbFilter::updateSelectionListVisible:" << int(error.type()) << error.message();
        return;
    }
    m_outcome->selectionChecked = true;
    m_outcome->passingSelected.swap(passing);
}

void ThumbFilter::showSelectionVisible(const QSet<HID>& passing)
{
    if (!m_selectionList)
        return;
    // Only the records whose visibility changes are staged: after selecting
    // 100,000 entries, staging every one again cost the GUI thread as much
    // as the selection itself.
    QVector<HID> flipped;
    for (const SelectionRecord& record : m_selectionList->selected()) {
        if (record.isVisible() != passing.contains(record.hid))
            flipped.append(record.hid);
    }
    if (flipped.isEmpty())
        return;
    m_selectionList->beginChange();
    for (const HID& hid : qAsConst(flipped))
        m_selectionList->setVisible(hid, passing.contains(hid));
    m_selectionList->endChange();
}

void ThumbFilter::showAddedVisible(const QVector<HID>& added)
{
    if (!m_selectionList)
        return;
    // Entries deselected since the run are no longer held and are skipped.
    QVector<HID> flipped;
    const SelectionRecords held = m_selectionList->selected();
    for (const HID& hid : added) {
        const SelectionRecord* record = held.find(hid);
        if (record && !record->isVisible())
            flipped.append(hid);
    }
    if (flipped.isEmpty())
        return;
    m_selectionList->beginChange();
    for (const HID& hid : qAsConst(flipped))
        m_selectionList->setVisible(hid, true);
    m_selectionList->endChange();
}

// Stacks --------------------------------------------------------------------

void ThumbFilter::repopulateContainerInfo(bool stacksKnown)
{
    FilterWorkPass pass(m_connection);
    try {
        BSqlQuery query(m_connection, true);
        if (!stacksKnown) {
            m_runStacks.clear();
            m_runStacksKnown = false;
            if (query.exec(QStringLiteral("select distinct hiddb, parentid from temp.%1 where parentIsStack = 1")
                               .arg(m_tableName))) {
                SqlRowReader rows(query.sqlQuery());
                while (rows.next())
                    m_runStacks[quint64(rows.integer(0))].append(quint64(rows.integer(1)));
                m_runStacksKnown = !rows.failed();
            }
        }
        m_runStacksKnown = stacksKnown || m_runStacksKnown;
        const QMap<quint64, QList<quint64>>& stacks = m_runStacks;
        for (auto it = stacks.cbegin(); it != stacks.cend(); ++it) {
            const quint64 catalog = it.key();
            if (!isMounted(catalog))
                continue;
            // Read through the work connection like every other catalog
            // read here: the GUI thread never waits for a catalog connection.
            const ThumbFilterDbConnection::Use use = m_connection.use(catalog);
            bool busy = use == ThumbFilterDbConnection::Use::Busy;
            if (use == ThumbFilterDbConnection::Use::Attached) {
                const QString sql = QStringLiteral("select CI.id, CI.open, count(CI.id) from db%2.ContainerInfo CI "
                                                   "INNER JOIN db%2.Container C ON CI.id = C.id where CI.id in %1 "
                                                   "and C.remove = 0 group by CI.id")
                                        .arg(QStringLiteral("(") + filterJoinedKeys(it.value()) + QStringLiteral(")"))
                                        .arg(catalog);
                if (query.exec(sql)) {
                    SqlRowReader rows(query.sqlQuery());
                    while (rows.next()) {
                        ContainerInfo info;
                        info.valid = true;
                        info.open = rows.integer(1) != 0;
                        info.count = int(rows.integer(2));
                        m_runStackInfo.insert(DbID(catalog, quint64(rows.integer(0))), info);
                        m_outcome->stackInfoChanged = true;
                    }
                } else {
                    busy = ThumbFilterDbConnection::isBusy(query.lastError());
                    qDebug() << "ThumbFilter::repopulateContainerInfo:" << query.lastError().text();
                }
            }
            m_connection.endUse();
            if (busy)
                m_outcome->containerInfoRetry = true;
        }
    } catch (const BError& error) {
        qDebug() << "ThumbFilter::repopulateContainerInfo:" << int(error.type()) << error.message();
    }
}

void ThumbFilter::doStackLovin(const QMap<quint64, QList<quint64>>* onlyStacks)
{
    QString within;
    if (onlyStacks) {
        QStringList groups;
        for (auto it = onlyStacks->cbegin(); it != onlyStacks->cend(); ++it)
            groups << QStringLiteral("(hiddb = %1 and parentid in (%2))").arg(it.key()).arg(filterJoinedKeys(it.value()));
        within = QStringLiteral(" and (") + groups.join(QStringLiteral(" or ")) + QLatin1Char(')');
    }
    FilterWorkPass pass(m_connection);
    try {
        struct StackTop
        {
            HID top;
            DbID stack;
            QVariant primary;
            QVariant secondary;
        };
        QList<StackTop> tops;
        {
            BSqlQuery query(m_connection, false);
            if (!query.exec(QStringLiteral("select hiddb, hidid, parentid, os1, os2 from temp.%1 where parentIsStack "
                                           "= 1 and %2%3 order by hiddb, parentid, userOrder, hidid")
                                .arg(m_tableName, createFilterString(m_run.spec), within))) {
                qDebug() << "ThumbFilter::doStackLovin:" << query.lastError().text();
            } else {
                DbID current;
                SqlRowReader rows(query.sqlQuery());
                while (rows.next()) {
                    const quint64 catalog = quint64(rows.integer(0));
                    const DbID stack(catalog, quint64(rows.integer(2)));
                    if (stack == current)
                        continue;
                    current = stack;
                    // The top's own values come with it: looking each top up
                    // again by hid would scan the table once per stack.
                    tops.append({HID(catalog, quint64(rows.integer(1))), stack, rows.variant(3), rows.variant(4)});
                }
            }
        }
        for (const StackTop& top : qAsConst(tops))
            updateStack(top.stack, top.primary, top.secondary);
    } catch (const BError& error) {
        qDebug() << "ThumbFilter::doStackLovin:" << int(error.type()) << error.message();
    }
    m_connection.endUse();
}

void ThumbFilter::updateStack(DbID stack, QVariant primary, QVariant secondary)
{
    BSqlQuery query(m_connection, true);
    const bool custom1 = isCustomKey(m_tableSort1);
    const bool custom2 = isCustomKey(m_tableSort2);
    if (custom1 || custom2) {
        const quint64 catalog = stack.catalog();
        // Only one catalog stays attached: stacks of many catalogs would
        // otherwise pass SQLite's limit of attached files.
        if (!m_connection.isUsed(catalog))
            m_connection.unuse();
        const ThumbFilterDbConnection::Use use =
            isMounted(catalog) ? m_connection.use(catalog) : ThumbFilterDbConnection::Use::Refused;
        bool busy = use == ThumbFilterDbConnection::Use::Busy;
        if (use == ThumbFilterDbConnection::Use::Attached) {
            const bool found = query.exec(QStringLiteral("select C.hid from db%2.Container C where C.childID ='%1'")
                                              .arg(stack.row())
                                              .arg(catalog));
            busy = !found && ThumbFilterDbConnection::isBusy(query.lastError());
            if (found && query.next()) {
                const quint64 hid = query.value(0).toULongLong();
                query.finish();
                if (query.exec(QStringLiteral("select C.userOrder from db%2.Container C where C.hid ='%1'")
                                   .arg(hid)
                                   .arg(catalog))
                    && query.next()) {
                    if (custom1)
                        primary = query.value(0);
                    if (custom2)
                        secondary = query.value(0);
                } else {
                    busy = ThumbFilterDbConnection::isBusy(query.lastError());
                }
            }
            query.finish();
        }
        if (busy) {
            // The stack keeps its top's own values until the next pass.
            m_runRebuildPending = true;
            retryLater();
        }
    }
    query.prepare(QStringLiteral("update temp.%1 set s1 = ?, s2 = ? where hiddb = %2 and parentid = %3")
                      .arg(m_tableName)
                      .arg(stack.catalog())
                      .arg(stack.row()));
    query.addBindValue(primary);
    query.addBindValue(secondary);
    if (!query.exec()) {
        qDebug() << "ThumbFilter::updateStack:" << query.lastError().text();
        qDebug() << query.lastQuery();
    }
}

void ThumbFilter::postContainerInfoUpdate()
{
    if (!m_containerInfoDirty)
        return;
    m_containerInfoDirty = false;
    requestWork(Work::ContainerInfo);
}

void ThumbFilter::requestWork(Work work)
{
    Run run;
    run.work = work;
    request(std::move(run));
}

// Sort and filter slots ------------------------------------------------------

void ThumbFilter::setSort1(int sort)
{
    if (sort == m_sort1)
        return;
    m_sort1 = sort;
    requestWork(Work::Repopulate);
}

void ThumbFilter::setSort2(int sort)
{
    if (sort == m_sort2)
        return;
    m_sort2 = sort;
    requestWork(Work::Repopulate);
}

void ThumbFilter::setOrder1(ThumbFilter::SortOrder order)
{
    if (order == m_order1)
        return;
    m_order1 = order;
    requestWork(Work::Output);
}

void ThumbFilter::setOrder2(ThumbFilter::SortOrder order)
{
    if (order == m_order2)
        return;
    m_order2 = order;
    requestWork(Work::Output);
}

void ThumbFilter::setOrders(ThumbFilter::SortOrder order)
{
    if (order == m_order1 && order == m_order2)
        return;
    m_order1 = order;
    m_order2 = order;
    requestWork(Work::Output);
}

void ThumbFilter::setFilterSpec(FilterSpec spec)
{
    m_filterSpec = spec;
    requestWork(Work::StacksAndOutput);
}

void ThumbFilter::reloadUserOrder()
{
    m_forceResort = true;
    requestWork(Work::Repopulate);
}

// Selection -----------------------------------------------------------------

void ThumbFilter::updateSelection(const QVector<SelectionRecord>& added, const QVector<SelectionRecord>& removed,
                                  const QVector<SelectionRecord>&)
{
    if (!m_removed.isEmpty())
        armUpdate();
    // A change of the hot or active entry alone leaves the column as it is:
    // a run for it would only queue behind the others.
    if (added.isEmpty() && removed.isEmpty())
        return;
    Run run;
    run.work = Work::Selection;
    run.selectionAdded = added;
    run.selectionRemoved = removed;
    request(std::move(run));
}

void ThumbFilter::changeSelection(Run& run)
{
    const QString condition = createFilterString(m_run.spec);
    const auto addedByCatalog = filterHandlesByCatalog(run.selectionAdded);
    const auto removedByCatalog = filterHandlesByCatalog(run.selectionRemoved);
    // Without a filter no row's passing depends on the column.
    const bool columnRead = condition != QLatin1String("1");
    bool needRebuild = false;
    try {
        BSqlQuery query(m_connection, true);
        if (columnRead)
            writeSelectionBacklog();
        auto passing = [&](quint64 catalog, const QString& hids) {
            if (!query.exec(QStringLiteral("select count(*) from temp.%1 where hiddb = %2 and %3 and %4")
                                .arg(m_tableName)
                                .arg(catalog)
                                .arg(hids, condition))
                || !query.next())
                return -1;
            const int count = query.value(0).toInt();
            query.finish();
            return count;
        };
        auto mark = [&](quint64 catalog, const QString& hids, int value) {
            query.exec(QStringLiteral("update temp.%1 set selected = %2 where hiddb = %3 and %4")
                           .arg(m_tableName)
                           .arg(value)
                           .arg(catalog)
                           .arg(hids));
        };
        for (const auto& each : addedByCatalog) {
            const QString hids = filterSortedHandleCondition(each.second);
            if (passing(each.first, hids) != int(each.second.size()))
                needRebuild = true;
            if (columnRead)
                mark(each.first, hids, 1);
        }
        for (const auto& each : removedByCatalog) {
            const QString hids = filterSortedHandleCondition(each.second);
            if (columnRead)
                mark(each.first, hids, 0);
            if (passing(each.first, hids) != int(each.second.size()))
                needRebuild = true;
        }
    } catch (const BError& error) {
        qDebug() << "ThumbFilter::updateSelection:" << int(error.type()) << error.message();
    }
    if (!columnRead) {
        for (const auto& each : addedByCatalog) {
            SelectionBacklog& backlog = m_selectionBacklog[each.first];
            backlog.clear = filterWithout(backlog.clear, each.second);
            backlog.mark = filterUnion(backlog.mark, each.second);
        }
        for (const auto& each : removedByCatalog) {
            SelectionBacklog& backlog = m_selectionBacklog[each.first];
            backlog.mark = filterWithout(backlog.mark, each.second);
            backlog.clear = filterUnion(backlog.clear, each.second);
        }
    }
    if (needRebuild) {
        // The selected clause can change which member of a stack passes
        // first, and with it the stack's place; an entry the table does not
        // hold leaves the visible selection.
        writeSelectionBacklog();
        doStackLovin();
        rebuildOutputList();
    } else if (m_run.hasSelection) {
        // Every added entry passed (the count of each catalog's matched its
        // entries, and being selected only lets more rows pass): all are
        // visible, which the full pass would find as well.
        m_outcome->addedPassing.reserve(run.selectionAdded.size());
        for (const SelectionRecord& record : qAsConst(run.selectionAdded))
            m_outcome->addedPassing.append(record.hid);
    }
}

void ThumbFilter::writeSelectionBacklog()
{
    if (m_selectionBacklog.empty())
        return;
    std::map<quint64, SelectionBacklog> backlog;
    backlog.swap(m_selectionBacklog);
    try {
        BSqlQuery query(m_connection, true);
        for (const auto& each : backlog) {
            const std::pair<const std::vector<quint64>*, int> parts[] = {{&each.second.mark, 1},
                                                                          {&each.second.clear, 0}};
            for (const auto& part : parts) {
                if (part.first->empty())
                    continue;
                query.exec(QStringLiteral("update temp.%1 set selected = %2 where hiddb = %3 and %4")
                               .arg(m_tableName)
                               .arg(part.second)
                               .arg(each.first)
                               .arg(filterSortedHandleCondition(*part.first)));
            }
        }
    } catch (const BError& error) {
        qDebug() << "ThumbFilter::writeSelectionBacklog:" << int(error.type()) << error.message();
    }
}

ThumbFilterDbConnection& ThumbFilter::workConnection()
{
    // Settled, no run holds the run side.
    if (m_outstanding == 0)
        writeSelectionBacklog();
    return m_connection;
}

// Change sources ------------------------------------------------------------

void ThumbFilter::containerChildrenAdded(const AssetPtr<NContainerAsset>&, const QList<QPair<HID, DbID>>& children)
{
    if (!children.isEmpty())
        m_addedChildren.lists.append(children);
    armUpdate();
}

void ThumbFilter::containerChildrenRemoved(const AssetPtr<NContainerAsset>&, const QList<QPair<HID, DbID>>& children)
{
    QSet<HID> hids;
    for (const auto& child : children) {
        m_removed.append(child.first);
        hids.insert(child.first);
    }
    dropPendingAdds(hids);
    armUpdate();
}

void ThumbFilter::dropPendingAdds(const QSet<HID>& hids)
{
    // The pass deletes its removed entries before it inserts its added
    // ones, so an entry added and then removed before the pass would stay
    // shown: its addition is taken back here, where the order is known.
    if (hids.isEmpty())
        return;
    for (auto it = m_added.begin(); it != m_added.end();) {
        QList<HID>& list = it.value();
        list.erase(std::remove_if(list.begin(), list.end(), [&](const HID& hid) { return hids.contains(hid); }),
                   list.end());
        it = list.isEmpty() ? m_added.erase(it) : std::next(it);
    }
    // The children lists are shared with the binding: copied only when one
    // of them names a removed entry.
    for (QMap<HID, DbID>& map : m_addedChildren.maps) {
        for (const HID& hid : hids) {
            if (qAsConst(map).contains(hid))
                map.remove(hid);
        }
    }
    for (QList<QPair<HID, DbID>>& list : m_addedChildren.lists) {
        auto named = [&](const QPair<HID, DbID>& child) { return hids.contains(child.first); };
        if (std::any_of(list.cbegin(), list.cend(), named))
            list.erase(std::remove_if(list.begin(), list.end(), named), list.end());
    }
}

QSet<HID> ThumbFilter::addsInFlight(const QSet<HID>& hids) const
{
    QSet<HID> found;
    if (hids.isEmpty())
        return found;
    for (const AddsInFlight& adds : m_addsInFlight) {
        for (const QList<HID>& list : adds.added)
            for (const HID& hid : list)
                if (hids.contains(hid))
                    found.insert(hid);
        for (const QMap<HID, DbID>& map : adds.children.maps)
            for (const HID& hid : hids)
                if (map.contains(hid))
                    found.insert(hid);
        for (const QList<QPair<HID, DbID>>& list : adds.children.lists)
            for (const auto& child : list)
                if (hids.contains(child.first))
                    found.insert(child.first);
    }
    return found;
}

void ThumbFilter::containerChildrenChanged(const AssetPtr<NContainerAsset>& container,
                                           const QList<QPair<HID, DbID>>& children)
{
    containerChildrenAdded(container, children);
}

void ThumbFilter::assetComplete(const BaseAssetPtr& asset, int)
{
    if (dynamic_cast<NContainerAsset*>(asset.get()))
        armUpdate();
}

void ThumbFilter::settingsChanged(const AssetPtr<SettingsAsset>&, const AssetPtr<VersionAsset>&, Settings*, bool) {}

void ThumbFilter::snoopedVersionsMastersDirty(const QList<DbID>&) {}

void ThumbFilter::markVersionsChanged(const QList<DbID>& versions)
{
    if (!onOwnThread()) {
        // Broadcasts from a worker are applied on the filter's own thread,
        // which alone asks for runs.
        deferToOwnThread([this, versions] { markVersionsChanged(versions); });
        return;
    }
    // The next pass finds the versions' rows in the table as it then is.
    m_changedVersions += versions;
    armUpdate();
}

void ThumbFilter::snoopedSettingsChanged(const AssetPtr<SettingsAsset>&, const AssetPtr<VersionAsset>& version,
                                         Settings* settings)
{
    if (settings) {
        SettingsLayer* layer = settings->layerByID(0);
        if (layer && layer->options) {
            unsigned any = 0;
            unsigned none = 0;
            layer->options->flagsPresent(any, none);
            if (!(any & OptBrowsable))
                return;
        }
    }
    if (!version)
        return;
    markVersionsChanged({static_cast<const BaseAssetPtr&>(version)->id()});
}

void ThumbFilter::snoopedSettingsChanged(const QList<DbID>& versions, Settings*)
{
    markVersionsChanged(versions);
}

void ThumbFilter::snoopedContainerChildrenAdded(const AssetPtr<ContainerAsset>&,
                                                const QList<ContainerChildItem>& children)
{
    QList<HID> hids;
    for (const ContainerChildItem& child : children)
        hids.append(child.hid);
    auto apply = [this, hids] {
        bool any = false;
        for (const HID& hid : hids) {
            if (m_shown.contains(hid)) {
                m_added[hid.catalog()].append(hid);
                any = true;
            }
        }
        if (any)
            armUpdate();
    };
    if (onOwnThread())
        apply();
    else
        deferToOwnThread(apply);
}

void ThumbFilter::snoopedContainerChildrenRemoved(const AssetPtr<ContainerAsset>&,
                                                  const QList<ContainerChildItem>& children)
{
    QList<HID> hids;
    for (const ContainerChildItem& child : children)
        hids.append(child.hid);
    auto apply = [this, hids] {
        bool any = false;
        QSet<HID> unshown;
        for (const HID& hid : hids) {
            if (m_shown.contains(hid)) {
                m_removed.append(hid);
                any = true;
            } else {
                unshown.insert(hid);
            }
        }
        // An entry not shown yet may be waiting for the pass that adds it:
        // its addition is taken back while it waits here, and removed by a
        // pass of its own when a run already on its way adds it.
        dropPendingAdds(unshown);
        for (const HID& hid : addsInFlight(unshown)) {
            m_removed.append(hid);
            any = true;
        }
        if (any)
            armUpdate();
    };
    if (onOwnThread())
        apply();
    else
        deferToOwnThread(apply);
}

void ThumbFilter::snoopedContainerUserOrderChanged(DbID)
{
    if (!onOwnThread()) {
        deferToOwnThread([this] { snoopedContainerUserOrderChanged(DbID()); });
        return;
    }
    m_forceResort = true;
    requestWork(Work::Repopulate);
}

void ThumbFilter::snoopedStackStateChanged(const DbID&, bool)
{
    if (!onOwnThread()) {
        deferToOwnThread([this] { snoopedStackStateChanged(DbID(), false); });
        return;
    }
    m_containerInfoDirty = true;
    m_containerInfoTimer.start(0);
}
