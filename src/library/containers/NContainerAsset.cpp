#include "library/containers/NContainerAsset.h"

#include "library/containers/BrowseTerms.h"

#include "catalog/engine/BSqlQuery.h"
#include "catalog/engine/DbManager.h"
#include "catalog/engine/SqlRowReader.h"
#include "library/containers/ContainerAsset.h"
#include "options/OptionList.h"
#include "options/OptionTable.h"
#include "settings/Settings.h"
#include "settings/SettingsLayer.h"
#include "tasks/assets/AssetHub.h"
#include "tasks/assets/AssetKinds.h"
#include "tasks/store/AssetManager.h"
#include "tasks/assets/AssetRequestor.h"
#include "tasks/threads/AutoUser.h"
#include "tasks/memory/DbidNamedAllocator.h"
#include "tasks/memory/ItemSizeTable.h"
#include "tasks/memory/MemoryManager.h"

#include <QCoreApplication>
#include <QDebug>
#include <QHash>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>

#include <algorithm>
#include <mutex>
#include <optional>
#include <utility>

Allocator* NContainerAsset::s_allocator = nullptr;

namespace {

std::atomic<NContainerAsset::CleanerHook> s_cleanerHook{nullptr};

Allocator* createAllocator()
{
    return new NContainerAllocator(&NContainerAsset::s_allocator, 2147483647u, false, QStringLiteral("NContainer"));
}

Allocator* nContainerAllocator()
{
    if (!NContainerAsset::s_allocator)
        MemoryManager::instance();
    return NContainerAsset::s_allocator;
}

const bool s_nContainerAllocatorRegistered = [] {
    MemoryManager::registerAllocator(&createAllocator);
    NContainerAsset::installKind();
    return true;
}();

// Key lists travel as one bound value, a JSON array of numbers, read back by
// SQLite's json_each: the driver looks up a name for every placeholder it
// binds, which costs the square of their number, and SQLite here caps the
// bound values of one statement.
QString keyIn(const QString& column)
{
    return column + QStringLiteral(" in (select value from json_each(?))");
}

// Digits are written straight into one byte buffer: a string per number
// cost more than the statement's reading of the list.
template <class List, class Key> QVariant keyArray(const List& list, Key key)
{
    QByteArray text;
    text.reserve(int(list.size()) * 8 + 2);
    text += '[';
    char digits[24];
    for (const auto& item : list) {
        if (text.size() > 1)
            text += ',';
        quint64 value = key(item);
        char* end = digits + sizeof(digits);
        char* at = end;
        do {
            *--at = char('0' + value % 10);
            value /= 10;
        } while (value != 0);
        text.append(at, int(end - at));
    }
    text += ']';
    return QString::fromLatin1(text);
}

QVariant sqlId(quint64 id)
{
    return QVariant(qint64(id));
}

} // namespace

NContainerAsset::NContainerAsset() : IoAsset(BaseAssetPtr(), nContainerAllocator())
{
    // Its signals and slots belong to the GUI thread, whoever makes it.
    if (QCoreApplication* app = QCoreApplication::instance()) {
        if (thread() != app->thread())
            moveToThread(app->thread());
    }
}

NContainerAsset::~NContainerAsset() = default;

void NContainerAsset::installKind()
{
    // Stored descriptions may name the organizer panels' term kinds.
    BrowseTerms::install();
    AssetKinds::install(AssetKinds::NContainer,
                        {[](Asset* a) { return dynamic_cast<NContainerAsset*>(a) != nullptr; },
                         {},
                         [](const DbID& id, const BaseAssetPtr&) -> Asset* {
                             auto* container = new NContainerAsset;
                             container->setId(id);
                             container->initialize(id);
                             return container;
                         },
                         {}});
}

void NContainerAsset::installCleaner(CleanerHook hook)
{
    s_cleanerHook.store(hook);
}

// Definition ----------------------------------------------------------------

void NContainerAsset::clearSingleFolder()
{
    std::lock_guard<std::mutex> folder(m_folderLock);
    m_isSingleFolder = false;
    m_inCacheCatalog = false;
    m_singleFolder = DbID();
}

bool NContainerAsset::storeRefinements(const RefinementStrings& refinements)
{
    const bool differ = m_refinements.size() != refinements.size() || !(m_refinements == refinements);
    m_refinements = refinements;
    return differ;
}

void NContainerAsset::initialize(const RefinementStrings& refinements, const QList<unsigned long long>& catalogs)
{
    const QList<unsigned long long> used = catalogs.isEmpty() ? DbManager::instance()->mountedIndices() : catalogs;
    TMWaitList* list = waitList();
    list->lock();
    clearSingleFolder();
    const bool differ = storeRefinements(refinements);
    m_catalogs = used;
    m_folders.clear();
    m_mode = 1;
    const bool becameWorld = !m_containsTheWorld;
    m_containsTheWorld = true;
    list->unlock();
    if (becameWorld)
        emit containsTheWorldChanged(true);
    if (differ)
        emit refinementsChanged();
}

void NContainerAsset::initialize(const RefinementStrings& refinements, const QList<DbID>& folders, bool recursive)
{
    TMWaitList* list = waitList();
    list->lock();
    clearSingleFolder();
    const bool differ = storeRefinements(refinements);
    m_folders = folders;
    m_catalogs.clear();
    m_mode = recursive ? 3 : 2;
    const bool leftWorld = m_containsTheWorld;
    m_containsTheWorld = false;
    if (refinements.isEmpty() && folders.size() == 1 && !recursive) {
        std::lock_guard<std::mutex> folder(m_folderLock);
        m_isSingleFolder = true;
        m_singleFolder = folders.first();
        m_inCacheCatalog = DbManager::s_tmpDb != 0 && m_singleFolder.catalog() == DbManager::s_tmpDb;
    }
    list->unlock();
    if (leftWorld)
        emit containsTheWorldChanged(false);
    if (differ)
        emit refinementsChanged();
}

void NContainerAsset::initialize(DbID container)
{
    const QString statement = QStringLiteral("select description from ContainerInfo where id = ?");
    QString description;
    {
        BSqlQuery query(container.catalog(), false);
        query.prepare(statement);
        query.addBindValue(sqlId(container.row()));
        if (!query.exec() || !query.next()) {
            qDebug().noquote() << "No records returned by query " + QStringLiteral("\"%1\"").arg(statement);
            return;
        }
        description = query.value(0).toString();
    }
    RefinementStrings refinements;
    if (!description.isEmpty())
        refinements.insert(container.catalog(), RefinementTerms::fromDescription(description));
    if (refinements.isEmpty())
        initialize(refinements, QList<DbID>{container}, false);
    else
        initialize(refinements, QList<unsigned long long>{container.catalog()});
    TMWaitList* list = waitList();
    list->lock();
    m_ownId = container;
    list->unlock();
}

void NContainerAsset::initialize(HID entry)
{
    BSqlQuery query(entry.catalog(), false);
    query.prepare(QStringLiteral("select id from Container where hid = ?"));
    query.addBindValue(sqlId(entry.handle()));
    if (!query.exec() || !query.next()) {
        qDebug().noquote() << "NContainerAsset::initialize() - no entry" << entry.handle();
        return;
    }
    const DbID container(entry.catalog(), query.value(0).toULongLong());
    query.finish();
    initialize(container);
}

// Queries -------------------------------------------------------------------

void NContainerAsset::addContainersRecursive(DbID folder, int mode, QMap<unsigned long long, QVector<DbID>>& folderIds,
                                             QSet<DbID>& visited)
{
    if (folder.catalog() == 0 || folder.row() == 0 || visited.contains(folder))
        return;
    // The folder and every container below it that the mode descends into
    // (all of them, or only those without a path of their own), in one
    // statement: a statement per folder would lock the files once each.
    const unsigned long long catalog = folder.catalog();
    QVector<DbID>& ids = folderIds[catalog];
    ids.append(folder);
    visited.insert(folder);
    BSqlQuery query(catalog, false);
    query.prepare(mode == 3 ? QStringLiteral("with recursive below(id) as (select ? union select c.childID from "
                                             "Container c join ContainerInfo ci on ci.id = c.childID join below on "
                                             "c.id = below.id where c.type = 4 and c.remove = 0 and ci.remove = 0) "
                                             "select id from below")
                            : QStringLiteral("with recursive below(id) as (select ? union select c.childID from "
                                             "Container c join ContainerInfo ci on ci.id = c.childID join below on "
                                             "c.id = below.id where c.type = 4 and c.remove = 0 and ci.remove = 0 "
                                             "and ci.pathID = 0) select id from below"));
    query.addBindValue(sqlId(folder.row()));
    if (query.exec()) {
        SqlRowReader rows(query.sqlQuery());
        while (rows.next()) {
            const DbID id(catalog, quint64(rows.integer(0)));
            if (id.row() == 0)
                continue;
            const int known = visited.size();
            visited.insert(id);
            if (visited.size() != known)
                ids.append(id);
        }
    } else {
        qDebug().noquote() << "NContainerAsset::addContainersRecursive() SQL Error:"
                           << QStringLiteral("\"%1\"").arg(query.lastError().text());
    }
}

bool NContainerAsset::query(unsigned long long catalog, const Definition& definition, const QVector<DbID>& folders,
                            const QList<HID>* pending, QVector<Row>* rows)
{
    QStringList conditions;
    QVariantList values;
    bool restricted = false;
    if (!definition.containsTheWorld) {
        restricted = true;
        if (folders.isEmpty()) {
            conditions.append(QStringLiteral("0"));
        } else {
            conditions.append(keyIn(QStringLiteral("C.id")));
            values.append(keyArray(folders, [](const DbID& id) { return id.row(); }));
        }
    }
    const auto refinement = definition.refinements.constFind(catalog);
    if (refinement != definition.refinements.cend() && !refinement.value().text.isEmpty()) {
        restricted = true;
        conditions.append(QStringLiteral("(%1)").arg(refinement.value().text));
        values += refinement.value().values;
    }
    if (!restricted)
        conditions.append(QStringLiteral("0"));
    // A check of listed entries walks the list and looks each one up by its
    // key: the cross join keeps the list the outer loop whatever index the
    // folder test or a condition offers, which would otherwise let SQLite
    // read a whole folder's rows for a handful of entries.
    QString statement;
    if (pending) {
        statement = QStringLiteral("select C.hid, C.childID, C.type from json_each(?) P cross join Container C "
                                   "on C.hid = P.value where ");
        values.prepend(keyArray(*pending, [](const HID& hid) { return hid.handle(); }));
    } else {
        statement = QStringLiteral("select C.hid, C.childID, C.type from Container C where ");
    }
    statement += conditions.join(QStringLiteral(" and ")) + QStringLiteral(" and C.remove = 0");
    BSqlQuery query(catalog, false);
    bool ok = query.prepare(statement);
    if (ok) {
        for (const QVariant& value : qAsConst(values))
            query.addBindValue(value);
        ok = query.exec();
    }
    if (!ok) {
        const QString error = QStringLiteral("\"%1\"").arg(query.lastError().text());
        if (pending) {
            qDebug().noquote() << "NContainerAsset::run() SQL Error: " + error;
        } else {
            QString shown = statement;
            shown.replace(QLatin1Char('%'), QLatin1Char('*'));
            qDebug().noquote() << "NContainerAsset::run() SQL Error:" << QStringLiteral("\"%1\"").arg(shown);
            qDebug().noquote() << error;
        }
        return false;
    }
    // A folder holds a few entries; a pending entry gives at most a row.
    rows->reserve(rows->size() + (pending ? pending->size() : int(folders.size()) * 2 + 64));
    SqlRowReader reader(query.sqlQuery());
    while (reader.next())
        rows->append({HID(catalog, quint64(reader.integer(0))), DbID(catalog, quint64(reader.integer(1))),
                      int(reader.integer(2))});
    return !reader.failed();
}

// The step ----------------------------------------------------------------

void NContainerAsset::enter(const Row& row)
{
    // An entry found again leaves the maps alone (they stay shared with the
    // step's copy of the previous result).
    // Rows mostly come in entry order: an entry after the last one needs no
    // search at all. Otherwise one search serves both the check and, as the
    // place to insert at, a new entry.
    const auto& children = qAsConst(m_children);
    if (children.isEmpty() || children.lastKey() < row.hid) {
        m_children.insert(m_children.cend(), row.hid, row.child);
    } else {
        const auto at = children.lowerBound(row.hid);
        const bool known = at != children.cend() && at.key() == row.hid;
        if (known && at.value() == row.child)
            return;
        if (known) {
            m_children.insert(row.hid, row.child);
            if (!m_entriesByChild.contains(row.child, row.hid))
                m_entriesByChild.insert(row.child, row.hid);
            if (row.type != 2)
                m_nonVersionChildren.insert(row.child, true);
            return;
        }
        m_children.insert(at, row.hid, row.child);
    }
    // A new entry has no pair in the inverse map yet (the two change together).
    m_entriesByChild.insert(row.child, row.hid);
    if (row.type != 2)
        m_nonVersionChildren.insert(row.child, true);
}

void NContainerAsset::forget(const HID& hid)
{
    const DbID child = m_children.take(hid);
    m_entriesByChild.remove(child, hid);
}

bool NContainerAsset::hasEntriesIn(unsigned long long catalog) const
{
    const auto at = m_children.lowerBound(HID(catalog, 0));
    return at != m_children.cend() && at.key().catalog() == catalog;
}

void NContainerAsset::forgetUnfound(unsigned long long catalog, const QVector<Row>& rows)
{
    // A full pass is the whole answer for its catalog: an entry it did not
    // find no longer matches, whether or not a change named it (one heard
    // while its row was being read found nothing to queue). Both lists are
    // walked once in entry order.
    QVector<quint64> found;
    found.reserve(rows.size());
    for (const Row& row : rows)
        found.append(row.hid.handle());
    if (!std::is_sorted(found.cbegin(), found.cend()))
        std::sort(found.begin(), found.end());
    const auto& children = qAsConst(m_children);
    auto next = found.cbegin();
    QList<HID> stale;
    for (auto at = children.lowerBound(HID(catalog, 0)); at != children.cend() && at.key().catalog() == catalog;
         ++at) {
        const quint64 handle = at.key().handle();
        while (next != found.cend() && *next < handle)
            ++next;
        if (next == found.cend() || *next != handle)
            stale.append(at.key());
    }
    for (const HID& hid : qAsConst(stale))
        forget(hid);
}

bool NContainerAsset::valid()
{
    return m_runState.load() == 1;
}

TMReturnStatus NContainerAsset::run()
{
    TMWaitList* list = waitList();
    list->lock();
    // What changed in this step is told as entries added and removed. A
    // step over a few pending entries (an import's batch) notes each entry
    // it touches with what it held at the start. A copy of the whole map
    // kept beside it instead made the first change copy every entry and
    // the end walk them all: at 100,000 entries, for every batch, with the
    // lock held. A pass over all the entries keeps the whole map as it was
    // (a copy that shares its data until the pass changes it).
    std::optional<QMap<HID, DbID>> before;
    QMap<HID, std::optional<DbID>> touched;
    const auto keepWhole = [&] {
        if (before)
            return;
        QMap<HID, DbID> start = m_children;
        for (auto it = touched.cbegin(); it != touched.cend(); ++it) {
            if (it.value())
                start.insert(it.key(), *it.value());
            else
                start.remove(it.key());
        }
        before = std::move(start);
        touched.clear();
    };
    const auto touch = [&](const HID& hid) {
        if (before || touched.contains(hid))
            return;
        const auto at = qAsConst(m_children).constFind(hid);
        touched.insert(hid, at != m_children.cend() ? std::optional<DbID>(at.value()) : std::nullopt);
    };
    QList<HID> retry;

    if (m_folders.isEmpty() && m_refinements.isEmpty()) {
        // Nothing to query: no entries.
        keepWhole();
        m_children.clear();
        m_entriesByChild.clear();
        m_nonVersionChildren.clear();
        m_pending.clear();
        m_resetRequested = false;
        m_runState = 1;
    } else {
        const CleanerHook hook = s_cleanerHook.load();
        if (m_runState == 0 && m_inCacheCatalog && hook) {
            if (!m_cleaner)
                m_cleaner = hook(m_folders.first());
            const BaseAssetPtr cleaner = m_cleaner;
            list->unlock();
            if (cleaner) {
                AutoUser user;
                user.add(cleaner.get());
                TMWaitList* theirs = cleaner->waitRedispatch();
                // A cleaner that failed is not waited for again.
                if (!cleaner->valid() && !(theirs->wakeCount() > 0 && theirs->wakeError() != 0 && blockedOn() == theirs))
                    return TMReturnStatus(TMReturnStatus::Wait, theirs);
                theirs->unlock();
            }
            list->lock();
            BaseAssetPtr released = std::move(m_cleaner);
            {
                std::lock_guard<std::mutex> folder(m_folderLock);
                m_inCacheCatalog = false;
            }
            list->unlock();
            released.reset();
            list->lock();
        }

        for (;;) {
            if (m_runState == 2 && m_resetRequested) {
                keepWhole();
                m_runState = 0;
                m_resetRequested = false;
                m_folderIds.clear();
                m_visitedFolders.clear();
                m_children.clear();
                m_entriesByChild.clear();
                m_pending.clear();
                m_nonVersionChildren.clear();
            }
            const Definition definition{m_refinements, m_catalogs, m_folders, m_mode, m_containsTheWorld};
            if (m_runState == 0) {
                keepWhole();
                // This pass answers every change heard so far.
                m_fullPassRequested = false;
                m_folderIds.clear();
                m_visitedFolders.clear();
                list->unlock();
                QMap<unsigned long long, QVector<DbID>> folderIds;
                QSet<DbID> visited;
                if (definition.mode == 2 || definition.mode == 3) {
                    for (const DbID& folder : definition.folders)
                        addContainersRecursive(folder, definition.mode, folderIds, visited);
                } else if (definition.mode == 1) {
                    for (unsigned long long catalog : definition.catalogs)
                        folderIds[catalog];
                }
                list->lock();
                m_folderIds = folderIds;
                m_visitedFolders = visited;
                list->unlock();
                for (auto it = folderIds.cbegin(); it != folderIds.cend(); ++it) {
                    QVector<Row> rows;
                    const bool ok = query(it.key(), definition, it.value(), nullptr, &rows);
                    list->lock();
                    // What a failed pass left out no pending entry names:
                    // the next revalidation is a full pass again.
                    if (!ok)
                        m_fullPassRequested = true;
                    // A first pass has nothing of the catalog to forget.
                    const bool hadEntries = ok && hasEntriesIn(it.key());
                    for (const Row& row : qAsConst(rows))
                        enter(row);
                    if (hadEntries)
                        forgetUnfound(it.key(), rows);
                    list->unlock();
                }
                list->lock();
            } else if (m_runState == 2) {
                const QList<HID> taken = std::exchange(m_pending, {});
                const QMap<unsigned long long, QVector<DbID>> folderIds = m_folderIds;
                list->unlock();
                QMap<unsigned long long, QList<HID>> byCatalog;
                for (const HID& hid : taken)
                    byCatalog[hid.catalog()].append(hid);
                for (auto it = byCatalog.cbegin(); it != byCatalog.cend(); ++it) {
                    QVector<Row> rows;
                    const bool ok = query(it.key(), definition, folderIds.value(it.key()), &it.value(), &rows);
                    QMap<HID, Row> found;
                    for (const Row& row : qAsConst(rows))
                        found.insert(row.hid, row);
                    list->lock();
                    if (!ok) {
                        // Kept as they are and checked again by the next step.
                        retry += it.value();
                    } else {
                        for (const HID& hid : it.value()) {
                            touch(hid);
                            const bool had = m_children.contains(hid);
                            const auto hit = found.constFind(hid);
                            // An entry found again is entered too: it may
                            // stand for another child now.
                            if (had && hit == found.cend())
                                forget(hid);
                            else if (hit != found.cend())
                                enter(hit.value());
                        }
                    }
                    list->unlock();
                }
                list->lock();
            }
            m_runState = 1;
            if (!m_pending.isEmpty() || m_resetRequested) {
                m_runState = 2;
                continue;
            }
            break;
        }
    }

    // What changed since the step began, in entry order.
    auto* removed = new Entries;
    auto* added = new Entries;
    if (before) {
        if (before->isEmpty())
            added->reserve(m_children.size());
        // Both maps are in entry order: one walk over the two finds what
        // left and what came. A result no pass changed still shares its data.
        if (!m_children.isSharedWith(*before)) {
            auto was = before->cbegin();
            auto is = m_children.cbegin();
            while (was != before->cend() || is != m_children.cend()) {
                if (is == m_children.cend() || (was != before->cend() && was.key() < is.key())) {
                    removed->append(qMakePair(was.key(), was.value()));
                    ++was;
                } else if (was == before->cend() || is.key() < was.key()) {
                    added->append(qMakePair(is.key(), is.value()));
                    ++is;
                } else {
                    ++was;
                    ++is;
                }
            }
        }
    } else {
        for (auto it = touched.cbegin(); it != touched.cend(); ++it) {
            const auto now = qAsConst(m_children).constFind(it.key());
            const bool has = now != m_children.cend();
            if (it.value() && !has)
                removed->append(qMakePair(it.key(), *it.value()));
            else if (!it.value() && has)
                added->append(qMakePair(it.key(), now.value()));
        }
    }
    if (!removed->isEmpty() || !added->isEmpty())
        m_versionStrings.clear();
    if (!removed->isEmpty())
        sendChildrenRemoved(removed);
    else
        delete removed;
    if (!added->isEmpty()) {
        // The sizes are read without the lock: they need only the list.
        list->unlock();
        addItemSizeInfo(added);
        list->lock();
        sendChildrenAdded(added);
    } else {
        delete added;
    }
    // Changes heard while the sizes were read are not left waiting.
    const bool heardMore = !m_pending.isEmpty() || m_resetRequested || m_rerunRequested;
    m_pending += retry;
    if (heardMore) {
        m_runState = m_rerunRequested ? 0 : 2;
        m_rerunRequested = false;
        return TMReturnStatus(TMReturnStatus::Again, list);
    }
    list->setError(0);
    return TMReturnStatus(TMReturnStatus::Done, list);
}

// Scheduling ----------------------------------------------------------------

void NContainerAsset::reinitialized()
{
    AutoUser user;
    waitBlock(user);
    TMWaitList* list = waitList();
    list->lock();
    m_pending = m_children.keys();
    m_runState = 0;
    if (isQueued())
        m_rerunRequested = true;
    list->unlock();
    waitRedispatch()->unlock();
}

void NContainerAsset::revalidate()
{
    TMWaitList* list = waitList();
    list->lock();
    const bool busy = isQueued();
    if (!busy)
        m_runState = 0;
    else
        // The step under way may have read the rows before the change: it
        // runs once more when it ends.
        m_rerunRequested = true;
    list->unlock();
    if (!busy)
        waitRedispatch()->unlock();
}

namespace {

// The revalidation a change asked for, run on the GUI thread by the asset
// hub. It travels in the hub's queue, behind the notices the container
// posted before it, and it holds a handle: the container cannot go (on
// whatever thread drops its last handle) while the request is pending. The
// hub's queue is guarded by a std::mutex, so the hand-off from the worker
// that heard the change is one race checkers can see.
class QueryRevalidation : public AssetNotification
{
public:
    explicit QueryRevalidation(BaseAssetPtr container) : m_container(std::move(container)) {}
    void run() override { static_cast<NContainerAsset*>(m_container.get())->revalidateRequested(); }

private:
    BaseAssetPtr m_container;
};

} // namespace

// A pending request absorbs restarts.
void NContainerAsset::startTimer()
{
    if (m_timerQueued)
        return;
    if (!QCoreApplication::instance() || !addReferenceIfAlive())
        return;
    BaseAssetPtr keep(static_cast<Asset*>(this));
    dropExtraReference();
    m_timerQueued = true;
    AssetHub::instance()->send(new QueryRevalidation(std::move(keep)));
}

void NContainerAsset::revalidateRequested()
{
    TMWaitList* list = waitList();
    list->lock();
    m_timerQueued = false;
    if (m_fullPassRequested) {
        list->unlock();
        revalidate();
        return;
    }
    // Every change heard named its entries (or asked for a reset, which the
    // step does itself): a step over the pending entries answers them. A
    // step under way takes them up before it ends, as it does for any heard
    // while it reads its rows. A container not yet computed, or waiting to
    // be computed again, keeps its full pass.
    const bool busy = isQueued();
    if (!busy && m_runState == 1)
        m_runState = 2;
    list->unlock();
    if (!busy)
        waitRedispatch()->unlock();
}

// Snooping ------------------------------------------------------------------

bool NContainerAsset::browsable(Settings* settings) const
{
    if (!settings)
        return true;
    SettingsLayer* layer = settings->layerByID(0);
    if (!layer || !layer->options)
        return true;
    unsigned any = 0;
    unsigned none = 0;
    layer->options->flagsPresent(any, none);
    return (any & OptBrowsable) != 0;
}

void NContainerAsset::queueEntries(const QList<HID>& hids)
{
    m_pending += hids;
}

void NContainerAsset::snoopedSettingsChanged(const AssetPtr<SettingsAsset>&, const AssetPtr<VersionAsset>& version,
                                             Settings* settings)
{
    if (!browsable(settings) || !version)
        return;
    const DbID id = static_cast<const BaseAssetPtr&>(version)->id();
    TMWaitList* list = waitList();
    list->lock();
    const QList<HID> entries = m_entriesByChild.values(id);
    queueEntries(entries);
    // With conditions in play a version outside the result may match now,
    // and so may another entry of the same version: only a full pass finds
    // them.
    if (!m_refinements.isEmpty())
        m_fullPassRequested = true;
    if (!entries.isEmpty() || !m_refinements.isEmpty())
        startTimer();
    list->unlock();
}

void NContainerAsset::snoopedSettingsChanged(const QList<DbID>& versions, Settings* settings)
{
    if (!browsable(settings))
        return;
    TMWaitList* list = waitList();
    list->lock();
    bool matched = false;
    for (const DbID& id : versions) {
        const QList<HID> entries = m_entriesByChild.values(id);
        if (!entries.isEmpty()) {
            queueEntries(entries);
            matched = true;
        }
    }
    // A version outside the result may match now: with conditions in play
    // the step's full pass looks for it.
    if (!m_refinements.isEmpty())
        m_fullPassRequested = true;
    if (matched || !m_refinements.isEmpty())
        startTimer();
    list->unlock();
}

void NContainerAsset::snoopedContainerChildrenAdded(const AssetPtr<ContainerAsset>& container,
                                                    const QList<ContainerChildItem>& children)
{
    const DbID id = container ? container->id() : DbID();
    TMWaitList* list = waitList();
    list->lock();
    for (const ContainerChildItem& child : children) {
        if (child.type == 4 && m_visitedFolders.contains(id) && m_mode != 1)
            m_resetRequested = true;
        else
            m_pending.append(child.hid);
    }
    startTimer();
    list->unlock();
}

void NContainerAsset::snoopedContainerChildrenRemoved(const AssetPtr<ContainerAsset>& container,
                                                      const QList<ContainerChildItem>& children)
{
    const DbID id = container ? container->id() : DbID();
    TMWaitList* list = waitList();
    list->lock();
    for (const ContainerChildItem& child : children) {
        if (m_visitedFolders.contains(child.childID) && m_mode != 1)
            m_resetRequested = true;
        // In catalog form no folders are collected: a removed entry of the
        // result is checked again all the same, and so is any while a step
        // is under way, which may have read its row before it went and not
        // entered it yet.
        else if (m_visitedFolders.contains(id) || m_children.contains(child.hid) || m_runState.load() != 1)
            m_pending.append(child.hid);
    }
    startTimer();
    list->unlock();
}

// Results -------------------------------------------------------------------

bool NContainerAsset::containsTheWorld()
{
    TMWaitList* list = waitList();
    list->lock();
    const bool world = m_mode == 1 && m_refinements.isEmpty();
    list->unlock();
    return world;
}

void NContainerAsset::buildVersionStrings()
{
    QMap<DbID, bool> taken;
    for (auto it = m_children.cbegin(); it != m_children.cend(); ++it) {
        const DbID child = it.value();
        if (taken.contains(child) || m_nonVersionChildren.contains(child))
            continue;
        taken.insert(child, true);
        m_versionStrings[child.catalog()] += QString::number(child.row()) + QLatin1Char(',');
    }
    for (auto it = m_versionStrings.begin(); it != m_versionStrings.end(); ++it)
        it.value().chop(1);
}

QString NContainerAsset::versionString(unsigned long long catalog)
{
    TMWaitList* list = waitList();
    list->lock();
    if (m_versionStrings.isEmpty())
        buildVersionStrings();
    const QString text = m_versionStrings.value(catalog);
    list->unlock();
    return text;
}

bool NContainerAsset::hasVersionStrings()
{
    TMWaitList* list = waitList();
    list->lock();
    if (m_versionStrings.isEmpty())
        buildVersionStrings();
    bool any = false;
    for (const QString& text : qAsConst(m_versionStrings))
        any = any || !text.isEmpty();
    list->unlock();
    return any;
}

namespace {

template <class Value> Value lockedCopy(TMWaitList* list, const Value& value)
{
    list->lock();
    const Value copy = value;
    list->unlock();
    return copy;
}

} // namespace

QMap<HID, DbID> NContainerAsset::children()
{
    return lockedCopy(waitList(), m_children);
}

QMultiMap<DbID, HID> NContainerAsset::entriesByChild()
{
    return lockedCopy(waitList(), m_entriesByChild);
}

bool NContainerAsset::isSingleFolder()
{
    std::lock_guard<std::mutex> folder(m_folderLock);
    return m_isSingleFolder;
}

DbID NContainerAsset::singleFolder()
{
    std::lock_guard<std::mutex> folder(m_folderLock);
    return m_singleFolder;
}

bool NContainerAsset::inCacheCatalog()
{
    std::lock_guard<std::mutex> folder(m_folderLock);
    return m_inCacheCatalog;
}

RefinementStrings NContainerAsset::refinements()
{
    return lockedCopy(waitList(), m_refinements);
}

DbID NContainerAsset::ownId()
{
    return lockedCopy(waitList(), m_ownId);
}

// Notices -------------------------------------------------------------------

void NContainerAsset::sendChildrenAdded(Entries* children)
{
    NotifyNCChidrenAdded notice(this, children);
}

void NContainerAsset::sendChildrenRemoved(Entries* children)
{
    NotifyNCChidrenRemoved notice(this, children);
}

NotifyNCChidrenAdded::NotifyNCChidrenAdded(NContainerAsset* container, NContainerAsset::Entries* children)
    : QueryChildrenNotice({}, nullptr, true)
{
    AssetHub::instance()->send(new NotifyNCChidrenAdded(true, AssetPtr<NContainerAsset>(container), children));
}

NotifyNCChidrenRemoved::NotifyNCChidrenRemoved(NContainerAsset* container, NContainerAsset::Entries* children)
    : QueryChildrenNotice({}, nullptr, false)
{
    AssetHub::instance()->send(new NotifyNCChidrenRemoved(true, AssetPtr<NContainerAsset>(container), children));
}

QueryChildrenNotice::~QueryChildrenNotice()
{
    delete m_children;
}

void QueryChildrenNotice::run()
{
    AssetCallbackList list(m_container);
    while (list.next()) {
        if (m_added)
            list.requestor()->containerChildrenAdded(m_container, *m_children);
        else
            list.requestor()->containerChildrenRemoved(m_container, *m_children);
    }
}

// Item sizes ----------------------------------------------------------------

namespace {

// A stored setting's default from the option table; fallback before the
// table is built.
double optionDefault(const char* name, double fallback)
{
    const OptionTable* table = OptionList::s_table;
    if (!table || !table->isFinal())
        return fallback;
    const OptionTable::BaseNode* node = table->node(table->lookUp(table->idFromName(QLatin1String(name), 0), 0));
    return node ? node->defaultValue.toDouble() : fallback;
}

struct SizeValues
{
    qint64 fileWidth = 0;
    qint64 fileHeight = 0;
    double autorotate = 0;
    double cropwidth = 0;
    double cropheight = 0;
    double cropdpi = -1;
    double cropstyle = 0;
};

bool runSql(QSqlQuery& query, const QString& statement, const QVariantList& values)
{
    if (!query.prepare(statement)) {
        qDebug().noquote() << "NContainerAsset::addItemSizeInfo()" << query.lastError().text() << statement;
        return false;
    }
    for (const QVariant& value : values)
        query.addBindValue(value);
    if (!query.exec()) {
        qDebug().noquote() << "NContainerAsset::addItemSizeInfo()" << query.lastError().text() << statement;
        return false;
    }
    return true;
}

} // namespace

void NContainerAsset::addItemSizeInfo(Entries* added)
{
    ItemSizeTable& table = AssetManager::instance()->itemSizeTable();
    QVector<HID> hids;
    hids.reserve(added->size());
    for (const auto& entry : qAsConst(*added))
        hids.append(entry.first);
    QMap<unsigned long long, QVector<HID>> byCatalog;
    for (const HID& hid : table.missing(hids)) {
        QVector<HID>& list = byCatalog[hid.catalog()];
        if (list.isEmpty())
            list.reserve(hids.size());
        list.append(hid);
    }
    if (byCatalog.isEmpty())
        return;

    // Values without a row take the options' defaults: a version without
    // crop settings shows its file size.
    SizeValues defaults;
    defaults.autorotate = optionDefault("autorotate", 0);
    defaults.cropwidth = optionDefault("cropwidth", 0);
    defaults.cropheight = optionDefault("cropheight", 0);
    defaults.cropdpi = optionDefault("cropdpi", -1);
    defaults.cropstyle = optionDefault("cropstyle", 0);

    const QString connection = QStringLiteral("ItemSizes-") + QUuid::createUuid().toString();
    {
        QSqlDatabase memory = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
        memory.setDatabaseName(QStringLiteral(":memory:"));
        if (!memory.open())
            qDebug().noquote() << "NContainerAsset::addItemSizeInfo()" << memory.lastError().text();
        QSqlQuery query(memory);
        query.setForwardOnly(true);
        for (auto it = byCatalog.cbegin(); it != byCatalog.cend(); ++it) {
            const unsigned long long catalog = it.key();
            const QString folder = DbManager::instance()->spec(catalog).url.toQString();
            const QString base = QStringLiteral("db%1").arg(catalog);
            const QString settings = base + QStringLiteral("_settings");
            const QString schemas[][2] = {{QStringLiteral("base"), base},
                                          {QStringLiteral("meta"), base + QStringLiteral("_meta")},
                                          {QStringLiteral("settings"), settings}};
            for (const auto& schema : schemas)
                runSql(query, QStringLiteral("ATTACH DATABASE ? AS %1").arg(schema[1]),
                    {folder + QLatin1Char('/') + schema[0]});

            // By entry handle: every key here is of this catalog.
            QHash<quint64, SizeValues> values;
            values.reserve(it.value().size());
            for (const HID& hid : it.value())
                values.insert(hid.handle(), defaults);
            const QVariantList keys{keyArray(it.value(), [](const HID& hid) { return hid.handle(); })};
            const QString in = keyIn(QStringLiteral("c.hid"));
            if (runSql(query,
                       QStringLiteral("select c.hid, m.fileWidth, m.fileHeight from %1.Container c join %1.Master m "
                                      "on c.master = m.id where %2")
                           .arg(base, in),
                       keys)) {
                SqlRowReader rows(query);
                while (rows.next()) {
                    SizeValues& v = values[quint64(rows.integer(0))];
                    v.fileWidth = rows.integer(1);
                    v.fileHeight = rows.integer(2);
                }
            }
            if (runSql(query,
                       QStringLiteral("select c.hid, s.name, s.value from %1.Container c join %1.Version v "
                                      "on c.childID = v.id join %2.NewSettings s on v.settingID = s.settingsID "
                                      "where %3 and coalesce(s.remove, 0) = 0 and s.name in "
                                      "('autorotate', 'cropwidth', 'cropheight', 'cropdpi', 'cropstyle') "
                                      "order by s.layer")
                           .arg(base, settings, in),
                       keys)) {
                SqlRowReader rows(query);
                while (rows.next()) {
                    SizeValues& v = values[quint64(rows.integer(0))];
                    const double value = rows.real(2);
                    if (rows.textIs(1, "autorotate"))
                        v.autorotate = value;
                    else if (rows.textIs(1, "cropwidth"))
                        v.cropwidth = value;
                    else if (rows.textIs(1, "cropheight"))
                        v.cropheight = value;
                    else if (rows.textIs(1, "cropdpi"))
                        v.cropdpi = value;
                    else
                        v.cropstyle = value;
                }
            }
            query.finish();
            // SQLite here attaches at most ten files per connection.
            for (const auto& schema : schemas)
                runSql(query, QStringLiteral("DETACH DATABASE %1").arg(schema[1]), {});

            QVector<QPair<HID, ItemSizeTable::ItemSize>> sizes;
            sizes.reserve(values.size());
            for (auto v = values.cbegin(); v != values.cend(); ++v) {
                ItemSizeTable::ItemSize size;
                const SizeValues& s = v.value();
                if (s.cropdpi < 0 || qint64(s.cropstyle) != 0) {
                    size.width = unsigned(std::max<qint64>(0, s.fileWidth));
                    size.height = unsigned(std::max<qint64>(0, s.fileHeight));
                } else {
                    size.width = unsigned(std::max(0.0, s.cropwidth * s.cropdpi));
                    size.height = unsigned(std::max(0.0, s.cropheight * s.cropdpi));
                }
                size.autoRotate = qint64(s.autorotate) % 2 == 0;
                sizes.append(qMakePair(HID(catalog, v.key()), size));
            }
            table.setIfMissing(sizes);
        }
    }
    QSqlDatabase::removeDatabase(connection);
}
