// A bounded wait for the statements of one command. The catalog gate waits
// for another program's lock before a command starts; a lock that program
// takes after the gate let the command in would make SQLite's busy handler
// wait for the whole hold. While a Scope lives on a thread, a statement of
// that thread that finds a file of the scope's catalogs locked by another
// process waits at most the scope's budget, then fails (SQLITE_BUSY): the
// command's own failure path takes back what it did, and the scope is spent.
// Locks of this process are waited for as before.
#pragma once

#include "catalog/engine/DbSpec.h"

#include <QElapsedTimer>
#include <QList>
#include <QString>

namespace busybudget {

class Scope
{
public:
    Scope(const QList<DbIndex>& catalogs, int waitMs);
    ~Scope();
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

    // A statement gave up on another program's lock.
    bool spent() const { return !m_heldFile.isEmpty(); }
    // The file that was held then.
    const QString& heldFile() const { return m_heldFile; }

    // For the busy handler: true when the statement of this thread, refused
    // `count` times so far, is to give up now.
    static bool giveUp(int count);
    // The innermost scope of the calling thread, or null.
    static const Scope* current();

private:
    QList<DbIndex> m_catalogs;
    int m_waitMs;
    QElapsedTimer m_since;
    QString m_heldFile;
    Scope* m_outer;
};

} // namespace busybudget
