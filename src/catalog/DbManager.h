// The program's catalog registry: a descriptor and a connection for each
// catalog index, the root database's connection, the maps between catalog
// identifiers and indices, and each catalog's path remappings. Look-ups may
// come from any thread; each takes the registry lock for its own duration
// and hands out copies.
#pragma once

#include "catalog/BSqlQueryBusyHandler.h"
#include "catalog/DbSpec.h"
#include "catalog/SimpleDbConnection.h"
#include "core/base/BString.h"

#include <QList>
#include <QMap>
#include <QObject>
#include <QPair>
#include <QUuid>

#include <memory>
#include <mutex>
#include <vector>

class DbConnection;
class QSqlDatabase;

class DbManager : public QObject
{
    Q_OBJECT
public:
    // The single manager, made on first use (slot 0, the root database, is
    // there from the start).
    static DbManager* instance();
    ~DbManager() override;

    static BSqlQueryBusyHandler s_busy;
    // The cache catalog of browsed folders; 0 when there is none.
    static DbIndex s_tmpDb;
    static BSqlQueryBusyHandler& busy() { return s_busy; }
    // The SQLite busy callback: logs, sleeps on the busy handler, retries.
    static int busyCallback(void* context, int count);
    // Installs busyCallback on an open connection (replacing the driver's
    // own busy timeout).
    static void setupConnection(QSqlDatabase& database);

    DbSpec spec(DbIndex index) const;
    DbSpec spec(const QUuid& guid) const;
    // The index registered for `guid`, 0 when none.
    static DbIndex indexOf(const QUuid& guid);
    // The connection of a catalog; null for index 0 and outside the registry.
    DbConnection* connection(DbIndex index) const;
    // Catalog indices handed out plus one for the root slot.
    quint64 catalogCount() const;

    SimpleDbConnection& rootConnection() { return m_root; }
    // Points the root connection at the file `path`.
    bool openRoot(const BString& path);

    // Enters an open catalog into the registry under the next index, with a
    // connection of its own, and loads its path remappings. `id` is its row
    // in the root database's DB table (0 when unknown). Returns the index.
    DbIndex registerCatalog(const BString& localName, const BString& name, const QUuid& guid, const BString& url,
                            bool cacheFlag, quint64 id = 0);

    // The form of `path` stored in catalog `index`: the catalog folder at its
    // start becomes "__CATALOG_ROOT__/", then the remappings apply. Empty
    // for an index at or beyond the catalog count.
    BString compressFilesystemPath(DbIndex index, const BString& path) const;
    // The file-system path of a stored path of catalog `index`.
    BString expandFilesystemPath(DbIndex index, const BString& stored) const;
    // (Re)loads the catalog's remappings and this station's overrides.
    void loadPathRemappings(DbIndex index);

public slots:
    void reloadPathRemappings(DbIndex index);

private:
    DbManager();

    using Remappings = QList<QPair<QString, QString>>;
    // Copies of a catalog's folder and remappings; false outside the count.
    bool snapshot(DbIndex index, QString& folder, Remappings& remappings) const;

    mutable std::mutex m_registryLock;
    SimpleDbConnection m_root;
    quint64 m_count = 1;
    std::vector<DbSpec> m_specs;
    std::vector<std::unique_ptr<DbConnection>> m_connections;
    QMap<QUuid, DbIndex> m_indexByGuid;
    QMap<DbIndex, QUuid> m_guidByIndex;
    std::vector<Remappings> m_remappings;
};
