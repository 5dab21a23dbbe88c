#include "library/FolderImportAsset.h"

#include "catalog/CatalogTables.h"
#include "catalog/DbManager.h"
#include "catalog/PathTable.h"
#include "library/ContainerAsset.h"
#include "tasks/AssetManager.h"
#include "tasks/AutoUser.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>

namespace {

const QString kCatalogRoot = QStringLiteral("__CATALOG_ROOT__");

// The levels as the path table names them: "/" is no level of its own, it
// heads the first level of an absolute path.
QStringList levelsOf(const QString& path)
{
    QStringList levels = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (path.startsWith(QLatin1Char('/')) && !levels.isEmpty())
        levels.first().prepend(QLatin1Char('/'));
    return levels;
}

QString joined(const QString& current, const QString& level)
{
    if (current.isEmpty())
        return level;
    return current + QLatin1Char('/') + level;
}

bool pathId(const QString& path, unsigned long long catalog, DbID* id)
{
    PathTable& table = CatalogTables::instance().pathTable();
    PathTableItem item;
    if (!table.doesPathExist(item, catalog, BString(path)) && !table.addItems(item, catalog, BString(path)))
        return false;
    *id = item.id;
    return true;
}

AssetPtr<ContainerAsset> containerOf(const DbID& pathID)
{
    return AssetPtr<ContainerAsset>(AssetManager::instance()->ioManager()->getAsset(BString(), "container", pathID));
}

int wait(const AssetPtr<ContainerAsset>& container)
{
    AutoUser user;
    return container->waitBlock(user);
}

// Waits for the container; one that is not in the catalog is asked to create
// itself under parent and waited for again.
bool ensure(const AssetPtr<ContainerAsset>& container, const AssetPtr<ContainerAsset>& parent, bool reference)
{
    if (wait(container) == 0)
        return true;
    container->requestCreation(parent, reference);
    return wait(container) == 0;
}

} // namespace

bool FolderImportAsset::DBmkdirRecursive(const BString& path, unsigned long long catalog, bool reference)
{
    const QStringList levels = levelsOf(path.toQString());
    // Disk folders must stay inside what the path names.
    for (const QString& level : levels) {
        const QString name = level.startsWith(QLatin1Char('/')) ? level.mid(1) : level;
        if (name == QLatin1String(".") || name == QLatin1String(".."))
            return false;
    }
    DbID rootNode;
    if (!pathId(kCatalogRoot, catalog, &rootNode))
        return false;
    AssetPtr<ContainerAsset> parent = containerOf(rootNode);
    if (!parent)
        return false;
    AssetPtr<ContainerAsset> aboveParent;
    QString current;
    for (const QString& level : levels) {
        current = joined(current, level);
        if (!ensure(parent, aboveParent, reference))
            return false;
        DbID node;
        if (!pathId(current, catalog, &node))
            return false;
        AssetPtr<ContainerAsset> container = containerOf(node);
        if (!container)
            return false;
        if (!ensure(container, parent, reference))
            return false;
        const QString disk = DbManager::instance()->expandFilesystemPath(catalog, BString(current)).toQString();
        if (disk.isEmpty() || (!QFileInfo(disk).isDir() && !QDir().mkpath(disk)))
            return false;
        aboveParent = parent;
        parent = container;
    }
    return true;
}
