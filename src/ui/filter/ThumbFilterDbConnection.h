// The private work database of one thumbnail filter: an in-memory SQLite
// database used only by its filter's runs, one at a time (on the GUI
// thread, or on the filter's own thread for a large table), to which the filter
// attaches catalogs' "base" and "meta" files (as db<N> and db<N>_meta) while
// it reads them. No pooling, no per-thread connections, no reader/writer
// locking: aquire never blocks.
//
// Catalog files are attached read-only through the catalogs' own file
// layer, so the filter can never write or create a catalog file. Its busy
// handler gives up after about 100 ms: a catalog a writer holds makes the
// statement fail busy, and the filter tries again later, instead of the GUI
// thread waiting on the writer.
#pragma once

#include "catalog/engine/DbConnection.h"

#include <QMap>
#include <QSqlError>
#include <QString>

class Database;

class ThumbFilterDbConnection : public DbConnection
{
public:
    // How long a statement waits for a catalog's file lock before failing.
    static constexpr int kBusyBoundMs = 100;

    ThumbFilterDbConnection();
    ~ThumbFilterDbConnection() override;

    ThumbFilterDbConnection(const ThumbFilterDbConnection&) = delete;
    ThumbFilterDbConnection& operator=(const ThumbFilterDbConnection&) = delete;

    bool aquire(bool write) override;
    void release() override;
    Database* database() override;
    void idle() override;
    bool transaction(bool write) override;
    bool commit() override;
    bool rollback() override;
    bool exec(BSqlQuery& query, const QString& text) override;
    bool exec(BSqlQuery& query) override;
    int blockedReaderCount() override;

    enum class Use { Attached, Busy, Refused };
    // Attaches the catalog's files unless it is recorded as attached. A
    // catalog that is not mounted, or a folder without the files, is refused
    // (logged) and still recorded, so it is not tried again until unuse().
    // Busy: a writer held a file past the bound (recorded too).
    Use use(unsigned long long catalog);
    // A catalog the browser may show: a mounted one or the cache catalog.
    static bool isBrowsable(unsigned long long catalog);
    // Detaches every recorded catalog.
    void unuse();
    // The end of one step's use of its catalog. Outside a pass it is
    // unuse(). Inside one an attached catalog stays for the pass's next
    // steps, until the pass ends or another catalog is used (one at a time:
    // SQLite's limit on attached files); a busy or refused one is forgotten
    // so that the next use tries again. Each attach costs the catalog's
    // schema read anew, and one refresh of the browser takes a catalog in
    // several steps.
    void endUse();

    bool isUsed(unsigned long long catalog) const { return m_attached.contains(catalog); }

    // Between these, all busy waits of the connection together stay within
    // the bound: a pass of several statements blocks the thread running it for at
    // most about kBusyBoundMs waiting on writers. Outside, each wait has it.
    void beginPass();
    void endPass();
    bool inPass() const;

    // Whether an error is SQLite's "busy" or "locked".
    static bool isBusy(const QSqlError& error);

    // What the busy handler measures against the bound.
    struct BusyBudget;

    // Schema names of a catalog's files.
    static QString baseSchema(unsigned long long catalog);
    static QString metaSchema(unsigned long long catalog);

private:
    Use attach(const QString& file, const QString& schema);
    enum class Presence { Present, Absent, Unknown };
    // Whether the schema is attached; unknown when SQLite could not say.
    Presence isAttached(const QString& schema);

    Database* m_database = nullptr;
    QMap<quint64, Use> m_attached;
    // The attached catalog is kept by endUse() for the rest of the pass.
    bool m_keptForPass = false;
    BusyBudget* m_budget = nullptr;
};
