// The rule every catalog command follows when another program holds one
// of its catalog's files: a bounded wait, then the "Catalog in Use" message
// and no change at all, instead of a GUI thread that waits for as long as
// the other program holds on.
#pragma once

#include "catalog/engine/BusyBudget.h"
#include "core/base/DbID.h"

#include <QList>

#include <functional>

namespace catalogGate {

// The catalogs of the ids, each once, in the order first met.
QList<quint64> catalogsOf(const QList<DbID>& ids);
// True when no other program holds a file of the catalogs, waiting for a
// moment for one that does; false after telling the user (the installed
// prompt) that the catalog is in use.
bool free(const QList<quint64>& catalogs);
// The same for a constructor that makes its change itself: throws int 1
// when a catalog stays in use.
void require(const QList<quint64>& catalogs);

// While it lives, the calling thread's statements on the catalogs wait for
// another program's lock only as long as the gate does, then fail; on
// leaving, a scope whose wait ran out tells the user the catalog is in use.
class Bounded
{
public:
    explicit Bounded(const QList<quint64>& catalogs);
    ~Bounded();
    Bounded(const Bounded&) = delete;
    Bounded& operator=(const Bounded&) = delete;
    bool spent() const { return m_scope.spent(); }

private:
    busybudget::Scope m_scope;
};

// Called each time the gate let a command in (tests take a lock there).
void setAfterCheck(std::function<void()> hook);

} // namespace catalogGate
