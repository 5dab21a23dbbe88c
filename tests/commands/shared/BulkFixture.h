// Catalogs for the settings-change command tests: the library fixture's
// catalog with real versions of JPEG masters (found through the "Version"
// allocator, alive when asked for), a second user catalog and the cache
// catalog of browsed folders with versions made as rows only (many of them,
// quickly), and a root database for the preview and sidecar queues. Rows are
// read back with the plain SQLite C API.
#pragma once

#include "VersionFixture.h"

#include "catalog/engine/DbSpec.h"
#include "catalog/tables/MetaCountingAsset.h"
#include "core/base/DbID.h"
#include "core/state/Globals.h"
#include "settings/Settings.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>
#include <string>

namespace commandstest {

// A change of base-layer options (metadata options included), each value
// set through the option's own type.
std::unique_ptr<Settings> baseChange(const QList<QPair<QString, QVariant>>& values);

// A metadata counter that counts what the bulk commands take out of and put
// back into the metadata browser's counters, registered for its lifetime.
class BulkCounter : public MetaCountingAsset
{
public:
    int uncounted = 0;
    int recounted = 0;

protected:
    void uncountVersions(const QList<DbID>& versions) override { uncounted += versions.size(); }
    void recountVersions(const QList<DbID>& versions, bool) override { recounted += versions.size(); }
};

class BulkFixture : public VersionFixture
{
protected:
    void SetUp() override;
    void TearDown() override;

    // `count` versions made as rows in `catalog`, each with its own master,
    // a settings row and an import settings row holding `rows` (complete
    // settings; the default base layer when null). In one transaction.
    QList<DbID> rowVersions(DbIndex catalog, int count, const Settings* rows = nullptr);
    // A live version of a JPEG master in the first catalog, its settings
    // loaded.
    Version liveVersion(const QString& name);

    // Two stored history steps of a live version of the first catalog,
    // numbered as the catalog numbers them (a change's own revision comes
    // after them), the version sitting on the first: a redo tail of one.
    QPair<qint64, qint64> twoStoredSteps(const Version& version);

    // The catalog file of an index ("base", "settings", "meta").
    QString file(DbIndex catalog, const QString& name) const;
    // First column of the first row, read with the plain C API; the
    // statement runs on the catalog's main file with the settings and meta
    // files attached as settingsDb and metaDb.
    QVariant raw(DbIndex catalog, const QString& sql) const;
    qint64 count(DbIndex catalog, const QString& sql) const { return raw(catalog, sql).toLongLong(); }
    // Every row of a statement, columns joined by "|".
    QStringList rawRows(DbIndex catalog, const QString& sql) const;
    void rawRun(DbIndex catalog, const QString& sql) const;
    // The same on the root database.
    void rawRunRoot(const QString& sql) const;
    qint64 rootCount(const QString& sql) const;
    // What undo and redo must give back exactly, sorted per table: the
    // settings rows (a base-layer row without a value counts as absent),
    // the list rows, the settings rows' positions, the version columns and
    // the live browse rows without their row ids.
    QStringList snapshot(DbIndex catalog) const;
    // The same rows, each table's packed into one byte string (its rows'
    // UTF-8 in byte order, each after its length): two are equal when they
    // hold the same rows, as snapshots are, at a third of the cost, for the
    // walks that compare after every step. unpacked() gives the rows of one
    // or more catalogs' packed tables back, each table after its name.
    QList<QByteArray> packedSnapshot(DbIndex catalog) const;
    static QStringList unpacked(const QList<QByteArray>& packed);
    // The rows only one of two snapshots holds, marked "-" and "+".
    static std::string differences(const QStringList& from, const QStringList& to);
    // A defaults file written into the defaults folder as the program writes
    // one, with the given base-layer exposure.
    void writeDefaults(const QString& name, double exposure) const;
    // A value of a version's current settings row in the catalog.
    QVariant optionOf(const DbID& version, const QString& name, int layer = 0) const;

    DbIndex m_second = 0;
    DbIndex m_cache = 0;
    DbIndex m_savedCache = 0;
    std::unique_ptr<Globals> m_globals;
};

} // namespace commandstest
