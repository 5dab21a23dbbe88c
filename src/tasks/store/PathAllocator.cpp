#include "tasks/store/PathAllocator.h"

#include "tasks/store/AssetCatalog.h"
#include "tasks/assets/AssetKinds.h"

#include <QDebug>
#include <QStringList>

bool PathAllocator::keyOf(Asset* asset, DbID* parentId, BString* name)
{
    return AssetKinds::isA(AssetKinds::Path, asset) && PathNamedAllocator::keyOf(asset, parentId, name);
}

BaseAssetPtr PathAllocator::findAsset(const BString& path, quint64 catalog)
{
    const QString text = path.toQString();
    const QString root = QStringLiteral("/");
    QStringList components = text.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (text == root)
        components = QStringList{root};
    if (components.isEmpty())
        return BaseAssetPtr();
    if (text.startsWith(root) && text != root)
        components.prepend(root);

    // Declared before the locker: every handle of the walk is released after
    // the name lock.
    QList<BaseAssetPtr> walked;
    NameLocker nameLock(m_nameLock);
    DbID parentId(catalog, 0);
    BaseAssetPtr parent;
    for (const QString& component : qAsConst(components)) {
        BaseAssetPtr folder = findAsset(BString(component), parentId, parent, nameLock);
        if (!folder)
            return BaseAssetPtr();
        walked.append(folder);
        parentId = folder->id();
        parent = folder;
    }
    return parent;
}

BaseAssetPtr PathAllocator::findAsset(const DbID& id)
{
    BaseAssetPtr parent;
    NameLocker nameLock(m_nameLock);
    auto it = m_ids.constFind(id);
    if (it != m_ids.cend())
        return BaseAssetPtr(it.value());

    BString name;
    DbID parentId;
    bool found = false;
    try {
        AssetCatalog* catalog = AssetCatalog::instance();
        if (catalog->idType(id) != AssetCatalog::PathId) {
            qDebug() << "PathAllocator::findAsset() - id is not a path id " << id;
            return BaseAssetPtr();
        }
        found = catalog->pathRow(id, &name, &parentId);
    } catch (...) {
        found = false;
    }
    if (!found) {
        qDebug() << "PathAllocator::findAsset() - no path row for " << id;
        return BaseAssetPtr();
    }
    if (parentId.row() != 0 && parentId.catalog() != 0)
        parent = findAsset(parentId);
    return findAsset(name, parentId, parent, nameLock);
}

BaseAssetPtr PathAllocator::findAsset(const BString& name, const DbID& parentId, const BaseAssetPtr& parent,
                                      NameLocker& nameLock)
{
    if (BaseAssetPtr found = findLocked(name, parentId))
        return found;
    return create(name, parentId, parent, nameLock);
}

AssetRef PathAllocator::create(const BString& name, const DbID& parentId, const BaseAssetPtr& parent,
                               NameLocker& nameLock)
{
    // Other threads may use the allocator while the catalog is read; a
    // concurrent creator of the same folder is resolved at registration.
    nameLock.unlock();
    DbID row;
    bool ok = false;
    try {
        AssetCatalog* catalog = AssetCatalog::instance();
        ok = catalog->findPathRow(name, parentId, &row) || catalog->addPathRow(name, parentId, &row);
    } catch (...) {
        ok = false;
    }
    nameLock.lock();
    if (ok) {
        try {
            if (Asset* folder = AssetKinds::create(AssetKinds::Path, name, parent, row))
                return registerAssetNamed(folder);
        } catch (...) {
        }
    }
    // Every caller handles a missing folder; a catalog failure must not end
    // the program.
    qCritical("Could not create the path.");
    return AssetRef();
}
