#include "library/containers/DeportMaster.h"

#include "catalog/engine/BSqlQuery.h"
#include "catalog/joined/BrowseTable.h"
#include "catalog/joined/CatalogTables.h"
#include "catalog/joined/ContainerInfoTable.h"
#include "catalog/joined/ContainerItem.h"
#include "catalog/joined/ContainerTable.h"
#include "catalog/engine/DbConnection.h"
#include "catalog/joined/MasterFileTable.h"
#include "catalog/joined/MasterTable.h"
#include "catalog/joined/VersionTable.h"
#include "core/base/BError.h"
#include "library/containers/ContainerAsset.h"
#include "library/versions/ImageMasterAsset.h"
#include "library/base/PathAsset.h"
#include "library/versions/VersionAsset.h"
#include "tasks/store/AssetManager.h"
#include "tasks/threads/AutoUser.h"

#include <QDebug>
#include <QFile>
#include <QMap>
#include <QReadLocker>

#include <mutex>

namespace {

bool deportWaitValid(const BaseAssetPtr& asset, AutoUser& user)
{
    return asset && asset->waitBlock(user) == 0 && asset->valid();
}

// A container without a path node of its own is a stack.
bool deportIsStack(const AssetPtr<ContainerAsset>& container)
{
    const DbID path = container->item().pathID;
    return !path.catalog() || !path.row();
}

// The one child a stack keeps when the removal leaves it one: a version of
// this master goes (its own entry's turn removes it anyway); a version of
// another master moves to the stack's folder, so it does not vanish.
void deportTidyStack(const AssetPtr<ImageMasterAsset>& master, const DbID& stackId, AutoUser& user)
{
    const AssetPtr<ContainerAsset> stack(AssetManager::instance()->getAsset(stackId, ""));
    if (!deportWaitValid(stack, user))
        return;
    const AssetPtr<ContainerAsset> parent = stack->parentContainer();
    ContainerTable& entries = CatalogTables::instance().containerTable();
    QMap<HID, ContainerChildItem> left = stack->members();
    if (left.size() == 1) {
        QList<ContainerChildItem> one{left.first()};
        stack->removeChildrenRefs(one, true, true);
        entries.removeHID(one.first().hid);
        if (one.first().master != master->id() && parent && deportWaitValid(parent, user)) {
            ContainerChildItem moved = one.first();
            moved.hid = HID();
            moved.isStack = false;
            QList<ContainerChildItem> entry{moved};
            parent->addChildren(entry, true, true);
        }
        left.clear();
    }
    if (!left.isEmpty() || !parent || !deportWaitValid(parent, user))
        return;
    const HID own = stack->item().hid;
    const QMap<HID, ContainerChildItem> above = parent->members();
    const auto found = above.constFind(own);
    if (found == above.cend())
        return;
    ContainerChildItem entry = found.value();
    entry.isStack = true;
    QList<ContainerChildItem> one{entry};
    parent->removeChildrenRefs(one, true, true);
    entries.removeHID(entry.hid);
    CatalogTables::instance().containerInfoTable().removeID(entry.childID);
}

} // namespace

void deportMaster(AssetPtr<ImageMasterAsset> master)
{
    if (!master)
        return;
    AutoUser user;
    try {
        QList<DbID> versions;
        {
            std::lock_guard<std::recursive_mutex> locker(master->dataLock);
            versions = master->versions;
        }
        CatalogTables& tables = CatalogTables::instance();
        QMap<HID, ContainerChildItem> work;
        for (const ContainerChildItem& entry : tables.containerTable().getCCIsByID(versions))
            work.insert(entry.hid, entry);

        // Phase 1: the cached previews. Any doubt ends the removal before
        // the catalog changes.
        for (const ContainerChildItem& entry : qAsConst(work)) {
            const AssetPtr<VersionAsset> version(AssetManager::instance()->getAsset(entry.childID, ""));
            const AssetPtr<ContainerAsset> container(AssetManager::instance()->getAsset(entry.id, ""));
            if (!deportWaitValid(container, user)) {
                qDebug() << "Deport master failed to get parent container";
                return;
            }
            AssetPtr<ContainerAsset> folder = container;
            if (deportIsStack(container)) {
                folder = container->parentContainer();
                if (!deportWaitValid(folder, user)) {
                    qDebug() << "Deport master failed to get stack's parent";
                    return;
                }
            }
            const BaseAssetPtr path = folder->pathAsset();
            if (!deportWaitValid(path, user)) {
                qDebug() << "Deport master failed to validate parent container's path asset";
                return;
            }
            if (!version)
                continue;
            QReadLocker locker(&PathAsset::s_rwlock);
            const BString preview = version->getPreviewFileName(path);
            if (!preview.isEmpty())
                QFile::remove(preview.toQString());
        }

        // Phase 2: the catalog rows, one transaction per entry.
        QMap<DbID, DbID> stacks;
        bool allRemoved = true;
        for (const ContainerChildItem& entry : qAsConst(work)) {
            BSqlQuery query(entry.hid.catalog(), true);
            DbConnection& connection = query.connection();
            connection.transaction(false);
            const char* failure = nullptr;
            try {
                const AssetPtr<VersionAsset> version(AssetManager::instance()->getAsset(entry.childID, ""));
                if (tables.containerTable().countVersionRefs(entry.childID) <= 1) {
                    QList<HID> links;
                    if (!tables.browseTable().getVersionData(entry.childID, links))
                        failure = "Problem getting version's meta data";
                    else if (!links.isEmpty() && !tables.browseTable().setDataRemoved(links, true, true))
                        failure = "Problem removing version's meta data";
                    if (!failure) {
                        master->removeVersion(entry.childID);
                        if (!tables.versionTable().removeID(entry.childID))
                            failure = "Problem removing version id from the version table";
                    }
                }
                const AssetPtr<ContainerAsset> container(AssetManager::instance()->getAsset(entry.id, ""));
                if (!failure && container && deportIsStack(container)) {
                    qDebug() << "Found a stack";
                    stacks.insert(entry.childID, entry.id);
                }
                if (!failure && !tables.containerTable().removeHID(entry.hid))
                    failure = "Problem removing version from parent container";
                if (!failure && container) {
                    QList<ContainerChildItem> one{entry};
                    if (!container->removeChildrenRefs(one, true, true))
                        failure = "problem removing child refs from parent container";
                    else
                        qDebug() << "Removed child refs";
                }
                if (!failure && stacks.contains(entry.childID))
                    deportTidyStack(master, stacks.value(entry.childID), user);
                if (!failure && !connection.commit())
                    failure = "Problem committing the removal";
            } catch (const BError& error) {
                error.printMessage();
                failure = "Problem removing an entry";
            }
            if (failure) {
                qDebug() << failure;
                connection.rollback();
                allRemoved = false;
            }
        }

        // Phase 3: the master itself, only when all its entries went; a
        // master left with entries would have rows nothing stands for.
        if (!allRemoved) {
            qDebug().noquote() << "deportMaster() - an entry of" << master->filePathName().toQString()
                               << "could not be removed; the master stays";
            return;
        }
        tables.masterTable().removeID(master->id());
        tables.masterFileTable().removeID(master->id());
        master->dissociate();
    } catch (const BError& error) {
        error.printMessage();
    }
}
