// What the stack and master-move benchmarks share: the task manager made
// once on the GUI thread, and a catalog with live masters and versions over
// small files in image folders of its own.
#pragma once

#include "catalog/engine/BSqlQuery.h"
#include "catalog/joined/CatalogTables.h"
#include "catalog/engine/DbManager.h"
#include "catalog/joined/PathTable.h"
#include "catalog/joined/SettingsTable.h"
#include "core/base/BUuid.h"
#include "library/containers/ContainerAsset.h"
#include "library/import/FolderImportAsset.h"
#include "library/versions/ImageMasterAsset.h"
#include "library/versions/VersionAllocator.h"
#include "library/versions/VersionAsset.h"
#include "settings/Settings.h"
#include "tasks/assets/AssetHub.h"
#include "tasks/store/AssetManager.h"
#include "tasks/threads/AutoUser.h"
#include "tasks/threads/GuiRequestor.h"
#include "tasks/memory/MemoryManager.h"
#include "tasks/store/PathAllocator.h"
#include "tasks/store/PathNamedAllocator.h"
#include "tasks/threads/ResourceManager.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace livebench {

// The scheduler's resources, the hub and the GUI requestor, made on the
// calling (GUI) thread the first time.
inline void liveBenchTasks()
{
    static ResourceManager resources;
    AssetHub::instance();
    GuiRequestor::instance();
    MemoryManager::instance();
    VersionAllocator::instance();
}

// Notifications the asset changes posted to the GUI thread.
inline void liveBenchDrain()
{
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents();
}

inline int liveBenchWait(const BaseAssetPtr& asset)
{
    AutoUser user;
    return asset ? asset->waitBlock(user) : -1;
}

struct LiveBenchCatalog
{
    LiveBenchCatalog()
    {
        liveBenchTasks();
        const QString folder = dir.path() + QStringLiteral("/catalog");
        QDir().mkpath(folder);
        index = DbManager::instance()->registerCatalog("bench", "bench", BUuid::createUuid(), folder, false);
        ok = CatalogTables::instance().createTables(index);
    }

    // An image folder under the catalog's temporary folder; its Paths id.
    DbID imageFolder(const QString& name)
    {
        const QString path = dir.path() + QLatin1Char('/') + name;
        QDir().mkpath(path);
        auto* paths = dynamic_cast<PathAllocator*>(MemoryManager::instance()->getAllocatorByName("Path"));
        const BaseAssetPtr asset = paths ? paths->findAsset(BString(path), index) : BaseAssetPtr();
        ok = ok && asset && liveBenchWait(asset) == 0;
        return asset ? asset->id() : DbID();
    }
    // The folder's catalog container (its root entry list).
    AssetPtr<ContainerAsset> container(const QString& name)
    {
        const QString path = dir.path() + QLatin1Char('/') + name;
        PathTableItem node;
        ok = ok && FolderImportAsset::DBmkdirRecursive(BString(path), index, false)
            && CatalogTables::instance().pathTable().doesPathExist(node, index, BString(path));
        AssetPtr<ContainerAsset> found(AssetManager::instance()->ioManager()->getAsset(BString(), "container", node.id));
        ok = ok && found && liveBenchWait(found) == 0;
        return found;
    }
    // A live master over a small file `name` written into the image folder.
    AssetPtr<ImageMasterAsset> master(const QString& folderName, const DbID& folder, const QString& name)
    {
        QFile file(dir.path() + QLatin1Char('/') + folderName + QLatin1Char('/') + name);
        ok = ok && file.open(QIODevice::WriteOnly) && file.write(name.toUtf8()) > 0;
        file.close();
        auto* masters = dynamic_cast<PathNamedAllocator*>(MemoryManager::instance()->getAllocatorByName("ImageMaster"));
        AssetPtr<ImageMasterAsset> found(masters ? masters->findAsset(BString(name), folder) : BaseAssetPtr());
        ok = ok && found && liveBenchWait(found) == 0 && found->valid();
        return found;
    }
    // A live version of the master with its settings rows.
    AssetPtr<VersionAsset> version(const AssetPtr<ImageMasterAsset>& master)
    {
        SettingsTable& settingsRows = CatalogTables::instance().settingsTable();
        SettingsTableItem settingsRow;
        Settings settings(true);
        const DbID id =
            master->addVersion(settingsRows.addSettings(settingsRow, index), DbID(), QString(), settings, QString());
        ok = ok && id.isComplete() && settingsRows.addSettings(id, index);
        AssetPtr<VersionAsset> found(VersionAllocator::instance()->findAsset(id));
        ok = ok && found && liveBenchWait(found) == 0;
        return found;
    }
    QString base() const { return DbManager::instance()->spec(index).url.toQString(); }

    QTemporaryDir dir;
    DbIndex index = 0;
    bool ok = false;
};

} // namespace livebench
