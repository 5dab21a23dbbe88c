#include "commands/undo/CatalogGate.h"

#include "catalog/engine/CatalogFileLocks.h"
#include "core/state/UserPrompt.h"

#include <QCoreApplication>
#include <QDebug>
#include <QElapsedTimer>
#include <QFileInfo>

namespace catalogGate {

QList<quint64> catalogsOf(const QList<DbID>& ids)
{
    QList<quint64> catalogs;
    for (const DbID& id : ids) {
        if (id.catalog() != 0 && !catalogs.contains(id.catalog()))
            catalogs.append(id.catalog());
    }
    return catalogs;
}

namespace {

std::function<void()>& catalogGateAfterCheck()
{
    static std::function<void()> hook;
    return hook;
}

// The file the user was last told of, and when: one refusal of one action
// (a command refused in its constructor and then by the push) is told once.
constexpr int kCatalogGateToldMs = 1000;
thread_local QString t_catalogGateToldFile;
thread_local QElapsedTimer t_catalogGateToldAt;

bool catalogGateToldOf(const QString& held)
{
    return held == t_catalogGateToldFile && t_catalogGateToldAt.isValid()
        && t_catalogGateToldAt.elapsed() < kCatalogGateToldMs;
}

void catalogGateTell(const QString& held)
{
    if (catalogGateToldOf(held))
        return;
    t_catalogGateToldFile = held;
    t_catalogGateToldAt.start();
    UserPrompt::show(UserPrompt::Critical, QCoreApplication::translate("CatalogGate", "Catalog in Use"),
                     QCoreApplication::translate("CatalogGate",
                                                 "The catalog in %1 is being changed by another program. Nothing was "
                                                 "changed; please try again later.")
                         .arg(QFileInfo(held).path()));
}

} // namespace

bool free(const QList<quint64>& catalogs)
{
    if (catalogs.isEmpty())
        return true;
    const QList<DbIndex> indices(catalogs.cbegin(), catalogs.cend());
    // Waited for already: inside a scope whose wait ran out, or just told.
    const busybudget::Scope* scope = busybudget::Scope::current();
    if (scope && scope->spent()) {
        qWarning().noquote() << "catalogGate::free: another program holds" << scope->heldFile()
                             << "- the command is not run";
        return false;
    }
    // The list of locks is read a second time only while a refusal told of
    // is recent enough to be told of again: each selection step passes here.
    const bool toldRecently = t_catalogGateToldAt.isValid() && t_catalogGateToldAt.elapsed() < kCatalogGateToldMs;
    if (toldRecently && catalogGateToldOf(CatalogFileLocks::waitForFiles(indices, 0))) {
        qWarning().noquote() << "catalogGate::free: another program still holds" << t_catalogGateToldFile
                             << "- the command is not run";
        return false;
    }
    const QString held = CatalogFileLocks::waitForFiles(indices);
    if (held.isEmpty()) {
        if (catalogGateAfterCheck())
            catalogGateAfterCheck()();
        return true;
    }
    qWarning().noquote() << "catalogGate::free: another program holds" << held << "- the command is not run";
    catalogGateTell(held);
    return false;
}

Bounded::Bounded(const QList<quint64>& catalogs)
    : m_scope(QList<DbIndex>(catalogs.cbegin(), catalogs.cend()), CatalogFileLocks::kWaitMs)
{
}

Bounded::~Bounded()
{
    if (!m_scope.spent())
        return;
    qWarning().noquote() << "catalogGate::Bounded: another program took" << m_scope.heldFile()
                         << "while the command ran; it was taken back";
    catalogGateTell(m_scope.heldFile());
}

void setAfterCheck(std::function<void()> hook)
{
    catalogGateAfterCheck() = std::move(hook);
}

void require(const QList<quint64>& catalogs)
{
    if (!free(catalogs))
        throw 1;
}

} // namespace catalogGate
