// One SQLite connection and its nested transaction state. Made for a
// catalog index it opens the catalog's "base" file and attaches "thumbs",
// "settings" and "meta" as thumbDb, settingsDb and metaDb; made for a path
// it is a plain connection on that one file (the root database, private
// work databases, ":memory:").
//
// A Database is used only by the thread that opened it (QtSql's rule), and
// it keeps the statements prepared on it for reuse.
#pragma once

#include "catalog/engine/DbSpec.h"
#include "core/base/BString.h"

#include <QHashFunctions>
#include <QSqlDatabase>
#include <QString>

#include <memory>
#include <unordered_map>
#include <vector>

class BSqlQuery;
class QSqlQuery;
struct sqlite3_stmt;

class Database
{
public:
    explicit Database(DbIndex index);
    explicit Database(const BString& path);
    ~Database();

    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    QSqlDatabase& sqlDatabase() { return m_db; }
    bool isOpen() const { return m_db.isOpen(); }
    QString connectionName() const { return m_name; }

    // Nested transactions: only the outermost level begins and ends the
    // SQLite transaction. A write level begins it at once; a read level
    // waits for its first write statement. The begin is "BEGIN EXCLUSIVE
    // TRANSACTION", or a plain deferred "BEGIN" when `alone`: the caller
    // guarantees that no other connection of this process runs a statement
    // on these files until the transaction ends. An exclusive begin puts
    // every attached file into the write transaction, so each commit then
    // writes and deletes a super-journal even when only one file changed;
    // a deferred one locks and journals only the files it touches.
    bool transaction(bool write, bool alone = false);
    // False when the transaction had been rolled back; a failed COMMIT is a
    // disk error (BError 1044). A full disk is no damage: a statement that
    // finds it rolls the transaction back, and the outermost commit then
    // throws BError 1046 (eDiskFull) instead, without the disk-error report
    // that ends the program.
    bool commit();
    bool rollback();

    // Runs `text` (or, when empty, the statement prepared on `query`);
    // `alone` as for transaction(), should the statement begin one.
    bool exec(BSqlQuery& query, const QString& text, bool write, bool alone = false);
    bool exec(BSqlQuery& query, bool write);

    int depth() const { return m_depth; }
    // Whether the outermost level has begun its SQLite transaction.
    bool writeBegun() const { return m_writeBegun; }
    bool rolledBack() const { return m_rolledBack; }
    // Whether the last failed call on this connection found the disk full.
    bool lastErrorIsDiskFull();

    struct StatementSlot;
    // A statement prepared for `text`, from the cache when one is free;
    // `prepared` tells whether preparing it succeeded, `slot` (null when the
    // cache is full) is where it goes back, and `handle` is the SQLite
    // statement beneath it when an earlier user found it (else null).
    std::unique_ptr<QSqlQuery> takeStatement(const QString& text, bool& prepared, StatementSlot*& slot,
                                             sqlite3_stmt*& handle);
    // Gives a statement that prepared fine back for reuse, with its SQLite
    // statement when known (it stays the same while the statement is kept).
    void giveStatement(StatementSlot* slot, std::unique_ptr<QSqlQuery> statement, sqlite3_stmt* handle);
    // Whether the text of `slot` writes, by `classify`: worked out once per
    // text and kept with it, as every run of a statement asks.
    static bool slotWrites(StatementSlot& slot, bool (*classify)(const QString&));

    // Sets the SQLite library up for this process; to be called before any
    // connection opens (every connection made here does). Nothing here reads
    // SQLite's memory statistics, so the library keeps none: kept, every
    // allocation of every connection passed one process-wide lock, which the
    // GUI thread's reads waited on behind the io and filter threads.
    static void prepareLibrary();

private:
    void create();
    bool control(const char* statement);
    void beginWrite(bool alone);
    // Ends the SQLite transaction without committing it.
    void abandon();

    QString m_name;
    // The catalog folder this connection counts as open (empty for a
    // connection made for a path).
    QString m_openFolder;
    QSqlDatabase m_db;
    int m_depth = 0;
    bool m_writeBegun = false;
    bool m_rolledBack = false;
    // A statement of the open transaction found the disk full.
    bool m_diskFull = false;
    StatementSlot* slotFor(const QString& text);

    // Prepared statements by text. Texts made once (literals) are found by
    // their data pointer without hashing the text; the slot's own copy keeps
    // that data alive, so the pointer cannot come to mean another text.
    std::vector<std::unique_ptr<StatementSlot>> m_slots;
    std::unordered_map<QString, StatementSlot*> m_byText;
    std::unordered_map<const QChar*, StatementSlot*> m_byData;
};
