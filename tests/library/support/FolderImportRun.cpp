#include "FolderImportRun.h"

#include "TaskTestSupport.h"

#include "catalog/engine/DbManager.h"
#include "catalog/joined/CatalogTables.h"
#include "catalog/tables/ImportJobTable.h"
#include "core/base/BUuid.h"
#include "library/base/ImportSettings.h"
#include "library/import/FolderImportAsset.h"
#include "tasks/threads/TMWaitList.h"
#include "common/EventWaits.h"

#include <QCoreApplication>
#include <QElapsedTimer>

namespace importtest {

int importFolder(DbIndex catalog, const QString& folder, int moveCopy)
{
    ImportSettings settings;
    settings.MoveCopy = moveCopy;
    settings.ImportPath = folder;
    settings.LibraryUuid = DbManager::instance()->guidOf(catalog).toString();
    settings.LibraryID = 1;
    ImportJobTable::ImportJob job;
    job.db = DbManager::instance()->guidOf(catalog);
    job.data = BString(settings.toString());
    const QUuid uid = BUuid::createUuid();
    if (CatalogTables::instance().importJobTable().createJob(job, uid).uid != uid)
        return -2;
    AssetPtr<FolderImportAsset> run(new FolderImportAsset(uid));
    run->waitRedispatch()->unlock();
    if (!testsupport::processEventsUntil([&run] { return run->valid() && !run->isQueued(); }, 60000))
        return -1;
    tasktest::drainNotifications();
    return run->waitList()->error();
}

} // namespace importtest
