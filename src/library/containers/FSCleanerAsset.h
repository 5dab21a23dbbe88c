// Cleans one browsed file-system folder of the cache catalog before it is
// listed: the masters whose files were deleted or moved away outside the
// program are deleted for good, with their versions, settings, history,
// browse rows, thumbnails and folder entries. A folder that is not there at
// all, or that holds none of its masters' files (a drive not mounted, an
// empty mount point), is offline rather than emptied: nothing is deleted.
//
// The folder's query container creates one cleaner and waits for it; the
// cleaner sends no notifications.
#pragma once

#include "core/base/ContainerChildItem.h"
#include "core/base/DbID.h"
#include "tasks/assets/AssetPtr.h"
#include "tasks/store/IoAsset.h"

#include <QList>
#include <QMap>
#include <QPair>

#include <atomic>

class ContainerAsset;
class PathAsset;

class FSCleanerAsset : public IoAsset
{
public:
    explicit FSCleanerAsset(DbID folder);

    TMReturnStatus run() override;
    bool valid() override;

    // Makes the query containers clean their browsed folders with it.
    static void install();

private:
    TMReturnStatus finish(int error);
    // 0 done, else the failure's code; missing masters are deleted.
    int removeMissing();

    int m_step = 0;
    DbID m_folder;
    AssetPtr<ContainerAsset> m_folderAsset;
    QMap<DbID, AssetPtr<PathAsset>> m_paths;
    QMap<DbID, QPair<DbID, BString>> m_masterFiles;
    QMap<HID, ContainerChildItem> m_children;
    QMap<DbID, bool> m_masters;
    QList<DbID> m_missing;
    std::atomic<bool> m_valid{false};
};
