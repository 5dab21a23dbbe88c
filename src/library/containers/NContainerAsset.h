// A read-only container computed from the catalogs: the container entries
// that lie in chosen catalogs or folders and meet each catalog's condition.
// The browser shows catalog, folder, metadata and search selections through
// one. The first computation is a full query on an io worker; afterwards the
// container keeps itself current: it hears settings and membership changes
// anywhere in the program, queues the entries they may touch, re-checks just
// those, and announces the entries that appeared and disappeared to its
// requestors on the GUI thread, with their picture sizes already in the
// asset manager's item size table.
//
// The wait-list lock guards the result, the pending entries, the run state
// and the definition. Handlers hold it only briefly and never wait for SQL;
// a holder of it never posts to the snooper hub (the hub's lock comes first).
#pragma once

#include "core/base/ChangeHub.h"
#include "core/base/DbID.h"
#include "library/containers/RefinementStrings.h"
#include "tasks/assets/AssetHub.h"
#include "tasks/store/IoAsset.h"

#include <QList>
#include <QMap>
#include <QObject>
#include <QPair>
#include <QSet>
#include <QVector>

#include <atomic>
#include <mutex>

class NContainerAsset : public QObject, public IoAsset, public SettingsSnooper, public ContainerSnooper
{
    Q_OBJECT
public:
    using Entries = QList<QPair<HID, DbID>>;

    static Allocator* s_allocator;

    NContainerAsset();
    ~NContainerAsset() override;

    // Installs the query container kind and its "NContainer" allocator.
    static void installKind();
    // What cleans a browsed file-system folder of the cache catalog before
    // its first query: an asset to wait for, or null when there is nothing
    // to wait for. Without a hook the folder is queried as it is.
    using CleanerHook = BaseAssetPtr (*)(const DbID& folder);
    static void installCleaner(CleanerHook hook);

    // Catalog form: every entry of the catalogs (all mounted ones when the
    // list is empty) that meets their conditions.
    void initialize(const RefinementStrings& refinements, const QList<unsigned long long>& catalogs);
    // Folder form: the entries of the folders and of their stacks, with all
    // their subfolders when recursive.
    void initialize(const RefinementStrings& refinements, const QList<DbID>& folders, bool recursive);
    // From a container's stored description.
    void initialize(DbID container);
    // From the container that holds the entry.
    void initialize(HID entry);

    TMReturnStatus run() override;
    bool valid() override;

    void snoopedSettingsChanged(const AssetPtr<SettingsAsset>& settingsAsset, const AssetPtr<VersionAsset>& version,
                                Settings* settings) override;
    void snoopedContainerChildrenAdded(const AssetPtr<ContainerAsset>& container,
                                       const QList<ContainerChildItem>& children) override;
    void snoopedContainerChildrenRemoved(const AssetPtr<ContainerAsset>& container,
                                         const QList<ContainerChildItem>& children) override;
    void snoopedContainerUserOrderChanged(DbID) override {}
    void snoopedVersionsMastersDirty(const QList<DbID>&) override {}
    void snoopedSettingsChanged(const QList<DbID>& versions, Settings* settings) override;

    // True in catalog form without any condition text.
    bool containsTheWorld();
    // The result's version ids in that catalog, comma-separated.
    QString versionString(unsigned long long catalog);
    bool hasVersionStrings();

    // Post the notices; the list passes to the notice.
    void sendChildrenAdded(Entries* children);
    void sendChildrenRemoved(Entries* children);
    // Stores the picture sizes of new entries that have none yet.
    void addItemSizeInfo(Entries* added);
    void reset() {}
    void reload() {}

    // Copies, taken under the wait-list lock.
    QMap<HID, DbID> children();
    QMultiMap<DbID, HID> entriesByChild();
    bool isSingleFolder();
    DbID singleFolder();
    bool inCacheCatalog();
    RefinementStrings refinements();
    DbID ownId();

    // Runs the revalidation a change asked for (on the GUI thread): a step
    // over the pending entries when they answer every change heard, a full
    // pass otherwise.
    void revalidateRequested();

signals:
    void containsTheWorldChanged(bool contains);
    void refinementsChanged();

public slots:
    // After new refinements were set on a container in use: recomputes it
    // exactly.
    void reinitialized();

protected slots:
    // Starts a full computation, or has the one queued or running end with
    // one.
    void revalidate();

private:
    // What one step queries: copied from the definition under the lock.
    struct Definition
    {
        RefinementStrings refinements;
        QList<unsigned long long> catalogs;
        QList<DbID> folders;
        int mode = 0;
        bool containsTheWorld = false;
    };
    struct Row
    {
        HID hid;
        DbID child;
        int type = 0;
    };

    // Caller holds the wait-list lock.
    void startTimer();
    void clearSingleFolder();
    bool storeRefinements(const RefinementStrings& refinements);
    void queueEntries(const QList<HID>& hids);
    void buildVersionStrings();
    void enter(const Row& row);
    void forget(const HID& hid);
    bool hasEntriesIn(unsigned long long catalog) const;
    // Drops the catalog's entries that a successful full pass did not find.
    void forgetUnfound(unsigned long long catalog, const QVector<Row>& rows);

    // Collects a folder and the containers below it into folderIds.
    void addContainersRecursive(DbID folder, int mode, QMap<unsigned long long, QVector<DbID>>& folderIds,
                                QSet<DbID>& visited);
    // One catalog's statement; false when it failed.
    bool query(unsigned long long catalog, const Definition& definition, const QVector<DbID>& folders,
               const QList<HID>* pending, QVector<Row>* rows);
    bool browsable(Settings* settings) const;

    DbID m_ownId;
    RefinementStrings m_refinements;
    QList<unsigned long long> m_catalogs;
    QList<DbID> m_folders;
    int m_mode = 0;
    bool m_containsTheWorld = false;
    // Written under the wait list's lock and this one, read under either:
    // the GUI thread asks for them while a step holds the wait list for
    // tens of milliseconds (an import's batch reaching the container).
    mutable std::mutex m_folderLock;
    bool m_isSingleFolder = false;
    DbID m_singleFolder;
    bool m_inCacheCatalog = false;
    QMap<unsigned long long, QVector<DbID>> m_folderIds;
    QSet<DbID> m_visitedFolders;
    std::atomic<int> m_runState{0};
    QList<HID> m_pending;
    bool m_resetRequested = false;
    // A revalidation request waits in the asset hub's queue.
    bool m_timerQueued = false;
    // A revalidation came while a step ran.
    bool m_rerunRequested = false;
    // A change was heard that the pending entries cannot answer (one that
    // may bring in rows nobody named, or a failed full pass): the next
    // revalidation is a full pass.
    bool m_fullPassRequested = false;
    QMap<HID, DbID> m_children;
    QMultiMap<DbID, HID> m_entriesByChild;
    QMap<DbID, bool> m_nonVersionChildren;
    QMap<unsigned long long, QString> m_versionStrings;
    BaseAssetPtr m_cleaner;
};

// The entries that appeared in, or left, a query container, delivered to its
// requestors on the GUI thread. The notice owns the list.
class QueryChildrenNotice : public AssetNotification
{
public:
    ~QueryChildrenNotice() override;
    void run() override;

protected:
    QueryChildrenNotice(const AssetPtr<NContainerAsset>& container, NContainerAsset::Entries* children, bool added)
        : m_container(container), m_children(children), m_added(added)
    {
    }

private:
    AssetPtr<NContainerAsset> m_container;
    NContainerAsset::Entries* m_children = nullptr;
    bool m_added;
};

// Constructing one posts a new notice.
class NotifyNCChidrenAdded : public QueryChildrenNotice
{
public:
    NotifyNCChidrenAdded(NContainerAsset* container, NContainerAsset::Entries* children);
    NotifyNCChidrenAdded(bool, const AssetPtr<NContainerAsset>& container, NContainerAsset::Entries* children)
        : QueryChildrenNotice(container, children, true)
    {
    }
};

class NotifyNCChidrenRemoved : public QueryChildrenNotice
{
public:
    NotifyNCChidrenRemoved(NContainerAsset* container, NContainerAsset::Entries* children);
    NotifyNCChidrenRemoved(bool, const AssetPtr<NContainerAsset>& container, NContainerAsset::Entries* children)
        : QueryChildrenNotice(container, children, false)
    {
    }
};
