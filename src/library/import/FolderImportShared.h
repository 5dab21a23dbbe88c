// What the import's two halves share: the copy's limits, the transfer hook
// and its lock, and the helpers both the run of a batch and the making of
// masters and versions use. Internal to the import.
#pragma once

#include "library/import/FolderImportAsset.h"

#include "cameras/base/CameraReader.h"
#include "cameras/readers/CameraReaderFactory.h"
#include "catalog/engine/BSqlTransaction.h"
#include "catalog/joined/CatalogTables.h"
#include "catalog/joined/ContainerInfoTable.h"
#include "catalog/joined/ContainerItem.h"
#include "catalog/joined/ContainerTable.h"
#include "catalog/engine/DbManager.h"
#include "catalog/tables/ImportJobTable.h"
#include "catalog/tables/ImportPreviewTable.h"
#include "catalog/joined/MasterFileTable.h"
#include "catalog/joined/MasterTable.h"
#include "catalog/joined/VersionTable.h"
#include "catalog/joined/MetaDataAsset.h"
#include "catalog/joined/MetaDataTable.h"
#include "catalog/joined/PathTable.h"
#include "core/base/BError.h"
#include "core/files/BoundedXmp.h"
#include "core/files/ConfinedPath.h"
#include "core/files/FileUtils.h"
#include "core/state/Globals.h"
#include "exif/ExifList.h"
#include "lens/LensDB.h"
#include "library/versions/CameraReaderAsset.h"
#include "library/containers/ContainerAsset.h"
#include "library/versions/DefaultSettingsFiles.h"
#include "library/containers/DeportMaster.h"
#include "library/versions/ExifAsset.h"
#include "library/versions/FileStartSettings.h"
#include "library/versions/ImageMasterAsset.h"
#include "library/import/ImportAssetScanner.h"
#include "library/import/ImportProblemMessage.h"
#include "library/import/NotifyQueueItems.h"
#include "library/versions/OriginalEJpegAsset.h"
#include "library/sidecars/OwnSidecar.h"
#include "library/base/PathAsset.h"
#include "library/thumbs/PreviewManager.h"
#include "library/output/Rename.h"
#include "library/versions/VersionAsset.h"
#include "options/BModulator.h"
#include "options/OptionList.h"
#include "options/XmpNamespaces.h"
#include "settings/LegacySidecar.h"
#include "settings/ProcessingSettings.h"
#include "settings/SettingsLayer.h"
#include "tasks/store/AssetManager.h"
#include "tasks/memory/MemoryManager.h"
#include "tasks/store/PathAllocator.h"
#include "tasks/store/PathNamedAllocator.h"
#include "tasks/threads/TMMangler.h"
#include "tasks/threads/TMWaitList.h"
#include "tasks/assets/WorkieHub.h"
#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMutexLocker>
#include <QObject>
#include <QReadLocker>
#include <QStorageInfo>
#include <QStringList>
#include <atomic>
#include <cerrno>
#include <unistd.h>
#include <memory>
#include <mutex>

constexpr int kImportRowsPerStep = 10;
constexpr int kImportBatchLimit = 1000;
constexpr qint64 kImportBatchClockMs = 250;
constexpr qint64 kImportCopyChunk = 1 << 20;
// Free space below the file's size plus this is a full disk.
constexpr qint64 kImportRoomMargin = 64 * 1024;

extern std::mutex s_importTransferLock;
extern std::atomic<quint64> s_importCommits;
extern FolderImportAsset::TransferHook s_importTransfer;
extern const QString kImportTemporaryMark;

PathAllocator* importPaths();
// Leftover temporaries of a killed copy of this file name (see the definition).
void removeImportTemporaries(const QString& destination, QHash<QString, QStringList>& known);
bool sameImportBytes(const QString& a, const QString& b);
QString numberedImportName(const QString& base, int counter, const QString& suffix);
bool earlierBuddyCopy(const QString& from, const QString& base, const QString& suffix);
QStringList importSuffixes(const QFileInfo& image);
bool noRoomFor(const QString& from, const QString& to);
std::unique_ptr<BSqlTransaction> beginImportTransaction(unsigned long long catalog);
int importWait(const BaseAssetPtr& asset);
AssetPtr<ContainerAsset> importTargetContainer(const ImportSettings& settings);

// The state of one call of addMastersVersions.
struct FolderImportAsset::FileStep
{
    QList<ImportMasterTable::ImportMaster> done;
    QList<ContainerChildItem> pending;
    std::unique_ptr<BSqlTransaction> transaction;
    QString lastFolder;
    QElapsedTimer clock;
    int batchSize = -1;
    bool batchFixed = false;
};
