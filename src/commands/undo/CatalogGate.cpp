#include "commands/undo/CatalogGate.h"

#include "catalog/engine/CatalogFileLocks.h"
#include "core/state/UserPrompt.h"

#include <QCoreApplication>
#include <QDebug>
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

bool free(const QList<quint64>& catalogs)
{
    if (catalogs.isEmpty())
        return true;
    const QString held = CatalogFileLocks::waitForFiles(QList<DbIndex>(catalogs.cbegin(), catalogs.cend()));
    if (held.isEmpty())
        return true;
    qWarning().noquote() << "catalogGate::free: another program holds" << held << "- the command is not run";
    UserPrompt::show(UserPrompt::Critical, QCoreApplication::translate("CatalogGate", "Catalog in Use"),
                     QCoreApplication::translate("CatalogGate",
                                                 "The catalog in %1 is being changed by another program. Nothing was "
                                                 "changed; please try again later.")
                         .arg(QFileInfo(held).path()));
    return false;
}

void require(const QList<quint64>& catalogs)
{
    if (!free(catalogs))
        throw 1;
}

} // namespace catalogGate
