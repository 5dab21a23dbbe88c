// The base of every catalog and root-database table class. A table object
// keeps no per-catalog state: each operation names its catalog by index or
// by a row reference and runs its statements through its own BSqlQuery, so
// any thread may call any operation.
//
// Most tables carry an integer column `remove` (0 live, 1 removed): rows
// are marked rather than deleted so that undo can bring them back.
#pragma once

#include "core/base/BString.h"
#include "core/base/DbID.h"

#include <QString>
#include <QVariant>

#include <initializer_list>

class BSqlQuery;
class DbConnection;
class DbSpec;

class AssetDB
{
public:
    explicit AssetDB(const char* tableName);
    virtual ~AssetDB();

    AssetDB(const AssetDB&) = delete;
    AssetDB& operator=(const AssetDB&) = delete;

    // Set `remove` of row `id` to 1 (0): true, doing nothing, for an
    // incomplete id; a row that does not exist still counts as done.
    virtual bool removeID(DbID id);
    virtual bool unRemoveID(DbID id);
    virtual bool isRootDbTable();
    // The table's step towards schema `version` in database `dbIndex`, run
    // inside the upgrade driver's transaction.
    virtual bool upgrade(unsigned int version, unsigned long long dbIndex, BSqlQuery& query) = 0;

    const BString& tableName() const { return m_tableName; }

    // Whether the background job queues are emptied at start-up: the user
    // chose not to resume the work a crash interrupted.
    static bool s_removeImports;

    // A new catalog: every table, its identity and schema version, its root
    // container and metadata branches. False when a step failed (the
    // catalog must not be used).
    static bool initializeDb(unsigned long long dbIndex, const DbSpec& spec);
    // Makes sure the catalog's root container and metadata root exist.
    static void checkSetup(unsigned long long dbIndex);
    // Whether an existing catalog may be used: every one of its files
    // passes SQLite's quick check, and it is of this program's schema
    // version (the user is told why not; nothing is written before). Then
    // adds the indices older catalogs lack, remakes a missing thumbnail
    // file's table, tidies its import list and prepares its revision
    // counter.
    static bool validateDb(unsigned long long dbIndex);
    // The root database's tables and properties; creates only what is
    // missing, so an existing station identifier and schema version stay.
    // False when a step failed.
    static bool initializeRootdb(DbConnection& connection);
    // The check of the root database at every start: crash recovery, the
    // job queues' clean-up, the station identifier, the schema upgrade.
    static bool validateRootdb();

    // Tells the user that the catalog cannot be opened because `file` of it
    // `reason` (a phrase such as "is missing"), and logs it; for the cache
    // catalog, which is made anew, it only logs.
    static void tellDamaged(const DbSpec& spec, const QString& file, const QString& reason);

    // The common failure report: the statement's text, then the driver's
    // error text, as two debug lines.
    static void reportFailure(const BSqlQuery& query);

protected:
    // Bound values: ids as signed 64-bit integers, texts never as NULL.
    static QVariant sqlId(quint64 id) { return QVariant(qint64(id)); }
    static QVariant sqlText(const BString& text);
    // The same text for BSqlQuery::execDirect (never null: an empty text).
    static QString sqlString(const BString& text);
    // Runs `statement` with the one bound value `id`: true when a row came
    // back (the query is on it); a failure is reported in the common form.
    static bool selectRow(BSqlQuery& query, const QString& statement, quint64 id);
    // The same for the hot reads of one row: through BSqlQuery::selectDirect.
    static bool selectRowDirect(BSqlQuery& query, const QString& statement, quint64 id);
    // Runs the statements in order; stops at the first failure, reported.
    static bool runAll(BSqlQuery& query, std::initializer_list<QString> statements);

private:
    bool setRemoved(DbID id, int remove);

    BString m_tableName;
    // The flag update of every removal and undo, made once per table.
    QString m_setRemovedText;
};
