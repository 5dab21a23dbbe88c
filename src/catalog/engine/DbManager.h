// The program's catalog manager: it opens the root database, keeps the
// registry of the catalogs open in this run (a descriptor and a connection
// for each catalog index), creates and cleans the cache catalog of browsed
// folders, opens, mounts and unmounts catalogs, guards them with lock files
// and maps catalog identifiers, indices and paths. Look-ups may come from
// any thread; each takes the registry lock for its own duration and hands
// out copies. Opening, mounting and the slots run on the GUI thread.
#pragma once

#include "catalog/engine/BSqlQueryBusyHandler.h"
#include "catalog/engine/DbSpec.h"
#include "catalog/engine/SimpleDbConnection.h"
#include "core/base/BString.h"

#include <QList>
#include <QMap>
#include <QObject>
#include <QPair>
#include <QUuid>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class DbConnection;
class QSqlDatabase;
class QTimer;

class DbManager : public QObject
{
    Q_OBJECT
public:
    // The single manager, made on first use; the first call runs init().
    static DbManager* instance();
    ~DbManager() override;

    // Stands a fresh manager in for the single one while it lives, so a
    // test can run the start-up sequence on folders of its own.
    class Replacement
    {
    public:
        Replacement();
        ~Replacement();
        Replacement(const Replacement&) = delete;
        Replacement& operator=(const Replacement&) = delete;

    private:
        std::unique_ptr<DbManager> m_manager;
        DbIndex m_savedTmpDb;
    };

    static BSqlQueryBusyHandler s_busy;
    // The cache catalog of browsed folders; 0 when there is none.
    static DbIndex s_tmpDb;
    static BSqlQueryBusyHandler& busy() { return s_busy; }
    // The SQLite busy callback: logs, sleeps on the busy handler, retries.
    static int busyCallback(void* context, int count);
    // Installs busyCallback on an open connection (replacing the driver's
    // own busy timeout) and the hooks of the change marks (ChangeMarks);
    // `seen` as ChangeMarks::watch takes it.
    static void setupConnection(QSqlDatabase& database, bool seen = false);

    // The lock file's name inside a catalog folder.
    static const char* lockFileName() { return "zandrel.lock"; }

    // The start-up sequence: the root database, the cache catalog, the
    // catalogs mounted at the last run, the first catalog of a new
    // installation. Without program state (tools, tests) it only marks the
    // manager as started.
    void init();

    DbSpec spec(DbIndex index) const;
    DbSpec spec(const QUuid& guid) const;
    // The descriptor of the first mounted catalog; Invalid when none is.
    DbSpec firstSpec() const;
    // The index registered for `guid`, 0 when none.
    static DbIndex indexOf(const QUuid& guid);
    // The guid registered for `index`; null when none.
    QUuid guidOf(DbIndex index) const;
    // The connection of a catalog; null for index 0 and outside the registry.
    DbConnection* connection(DbIndex index) const;
    // True when the catalog has a connection and the calling thread holds
    // none of it (it is inside none of its statements or transactions): a
    // read of it on any other thread then sees what this thread would, and
    // is not held up by this thread's write.
    bool notHeldHere(DbIndex index) const;
    // Catalog indices handed out plus one for the root slot.
    quint64 catalogCount() const;
    QList<DbIndex> mountedIndices() const;

    SimpleDbConnection& rootConnection() { return m_root; }
    // Points the root connection at the file `path`.
    bool openRoot(const BString& path);

    // Enters a catalog that the caller has set up into the registry under
    // the next index, with a connection of its own, and loads its path
    // remappings; no lock, no format check, no validation (tools and tests
    // that work on catalogs of their own). Returns the index.
    DbIndex registerCatalog(const BString& localName, const BString& name, const QUuid& guid, const BString& url,
                            bool cacheFlag, quint64 id = 0);

    // Opens the catalog of the root database's DB row `id`: its index, or
    // 0 when it cannot be opened. Does not mount.
    DbIndex open(unsigned long long id);
    // Opens (with `create`, creates) the catalog in folder `url` under a new
    // index; with `registerRow` the root database gets a DB row for it.
    DbIndex open(const BString& localName, const BString& name, const QUuid& guid, const BString& url,
                 bool registerRow, bool cacheFlag, bool create);
    // Opens the catalog found in folder `path`. A folder that holds no
    // catalog that can be read is refused with one message to the user
    // (the SQLite error goes to the log); nothing in it is changed.
    DbIndex open(const BString& path, bool allowNewRow);
    void mount(DbIndex index);

    // Takes (or confirms) this station's lock on the catalog; false when
    // the catalog may not be opened. `created` tells whether this call made
    // the lock file.
    bool lockCatalog(const DbSpec& spec, bool* created = nullptr);
    // True, after a warning, when another open catalog has the same guid.
    bool checkAlreadyActive(const DbSpec& spec);
    // Converts a catalog of the single-file layout into the folder layout,
    // updating spec.url and its DB row; false when it must not be opened.
    bool updateDbFileFormat(DbSpec& spec);
    // The lock file of a catalog folder (or of the folder holding the
    // catalog's file, in the single-file layout).
    static QString lockFilePath(const QString& url);
    // This station's identifier, from the root database.
    QUuid stationId();

    // The form of `path` stored in catalog `index`: the catalog folder at its
    // start becomes "__CATALOG_ROOT__/", then the remappings apply. Empty
    // for an index at or beyond the catalog count.
    BString compressFilesystemPath(DbIndex index, const BString& path) const;
    // The file-system path of a stored path of catalog `index`.
    BString expandFilesystemPath(DbIndex index, const BString& stored) const;
    // (Re)loads the catalog's remappings and this station's overrides.
    void loadPathRemappings(DbIndex index);
    // The cache catalog's scheduled cleaning (CacheReducer), then, when it
    // removed anything, the rows marked removed in every table. Shows
    // "Scheduled cache cleaning" first. False when a purge statement failed
    // (logged; the other tables are still purged).
    bool purgeRemoved(const DbSpec& spec);
    // Where purgeRemoved shows its status text (text, milliseconds); the
    // program's event handler, installed at start-up. None until then.
    using StatusMessage = std::function<void(const QString& text, int milliseconds)>;
    static void installStatusMessage(StatusMessage show);
    // Shows a text through the installed status message; nothing without one.
    static void showStatusMessage(const QString& text, int milliseconds);

    // Where the catalog commands report success (text, seconds, overlay):
    // the command hub's message, installed with it. The log until then.
    using CommandMessage = std::function<void(const QString& text, double seconds, bool overlay)>;
    static void installCommandMessage(CommandMessage show);
    static void showCommandMessage(const QString& text, double seconds, bool overlay);

public slots:
    // Asks for an empty folder and creates, registers and mounts a catalog
    // there; what a failed creation made in the folder is removed again.
    void newCatalog(bool checked = false);
    // Asks for a catalog folder and opens and mounts its catalog, asking
    // again after a folder that cannot be opened until the user cancels.
    void openCatalog(bool checked = false);
    // Takes the catalog out of the mounted ones (and its lock file away),
    // and closes every thread's Database of it once nothing holds it; a
    // later query of it opens its thread's again.
    void unmount(DbIndex index);
    void reloadPathRemappings(DbIndex index);
    // Removes this station's lock files of every open catalog (shut-down).
    void unlockAllCatalogs();
    void idle();

signals:
    void databaseMounted(DbIndex index);
    void databaseUnmounted(DbIndex index);

private:
    DbManager();

    using Remappings = QList<QPair<QString, QString>>;
    // Copies of a catalog's folder and remappings; false outside the count.
    bool snapshot(DbIndex index, QString& folder, Remappings& remappings) const;

    // Start-up steps.
    void openRootDatabase(const QString& userFolder, bool rebuildAll, bool& rootExisted);
    void openCacheCatalog(const QString& userFolder, bool rebuildAll, bool& rebuildCache);
    void cleanCacheHistory();
    void mountStoredCatalogs();
    void createFirstCatalog(const QString& catalogFolder, bool rebuildAll);

    // Grows the three per-index vectors by a slot holding `spec`; under the
    // registry lock.
    void addSlot(const DbSpec& spec);
    // Undoes a failed opening of slot `index` (the last one): unmount, the
    // lock file this opening made, the connection, the slot.
    void abandonOpening(DbIndex index, bool lockCreated, const QString& url);
    void setMountedColumn(DbIndex index, bool mounted);
    // Whether the files of an existing catalog are there to be opened: the
    // base, settings and metadata files must be files (SQLite would make a
    // missing one empty); the thumbnail file may be missing, as a cache
    // that is made again. Tells the user when not.
    bool catalogFilesUsable(const DbSpec& spec);
    // Reads the identity of the catalog file in `folder` into `guid` and
    // `name`; false, after telling the user why, when there is none.
    bool probeFolder(const QString& folder, QUuid& guid, QString& name);
    // Removes the lock file of `url` when it holds `station`.
    void releaseLock(const QString& url, const QUuid& station);

    mutable std::mutex m_registryLock;
    std::mutex m_openLock;
    SimpleDbConnection m_root;
    QTimer* m_idleTimer = nullptr;
    quint64 m_count = 0;
    std::atomic<bool> m_started{false};
    std::vector<DbSpec> m_specs;
    std::vector<std::unique_ptr<DbConnection>> m_connections;
    QList<DbIndex> m_mounted;
    QMap<QUuid, DbIndex> m_indexByGuid;
    QMap<DbIndex, QUuid> m_guidByIndex;
    std::vector<Remappings> m_remappings;
};
