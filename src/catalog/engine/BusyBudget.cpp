#include "catalog/engine/BusyBudget.h"

#include "catalog/engine/CatalogFileLocks.h"

#include <QDebug>
#include <QThread>

namespace {

thread_local busybudget::Scope* t_busyBudgetScope = nullptr;

// Another program's commit takes milliseconds: a long hold is not polled
// faster than this.
constexpr int kBusyBudgetPollMs = 20;

} // namespace

busybudget::Scope::Scope(const QList<DbIndex>& catalogs, int waitMs)
    : m_catalogs(catalogs), m_waitMs(waitMs), m_outer(t_busyBudgetScope)
{
    t_busyBudgetScope = this;
}

busybudget::Scope::~Scope()
{
    t_busyBudgetScope = m_outer;
}

const busybudget::Scope* busybudget::Scope::current()
{
    return t_busyBudgetScope;
}

bool busybudget::Scope::giveUp(int count)
{
    Scope* scope = t_busyBudgetScope;
    if (!scope || scope->m_catalogs.isEmpty())
        return false;
    // Once spent, the command's further statements give up at once: its
    // failure path runs without another wait.
    if (scope->spent())
        return true;
    if (count == 0 || !scope->m_since.isValid())
        scope->m_since.start();
    const QString held = CatalogFileLocks::waitForFiles(scope->m_catalogs, 0);
    if (held.isEmpty())
        return false;
    if (scope->m_since.elapsed() >= scope->m_waitMs) {
        scope->m_heldFile = held;
        qWarning().noquote() << "busybudget::Scope::giveUp: another program holds" << held << "- the statement fails";
        return true;
    }
    QThread::msleep(kBusyBudgetPollMs);
    return false;
}
