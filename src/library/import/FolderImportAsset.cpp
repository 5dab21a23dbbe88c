#include "library/import/FolderImportAsset.h"

#include "library/import/FolderImportShared.h"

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

namespace {

const QString kCatalogRoot = QStringLiteral("__CATALOG_ROOT__");

// The levels as the path table names them: "/" is no level of its own, it
// heads the first level of an absolute path.
QStringList mkdirLevelsOf(const QString& path)
{
    QStringList levels = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (path.startsWith(QLatin1Char('/')) && !levels.isEmpty())
        levels.first().prepend(QLatin1Char('/'));
    return levels;
}

QString mkdirJoined(const QString& current, const QString& level)
{
    if (current.isEmpty())
        return level;
    return current + QLatin1Char('/') + level;
}

bool mkdirPathId(const QString& path, unsigned long long catalog, DbID* id)
{
    PathTable& table = CatalogTables::instance().pathTable();
    PathTableItem item;
    if (!table.doesPathExist(item, catalog, BString(path)) && !table.addItems(item, catalog, BString(path)))
        return false;
    *id = item.id;
    return true;
}

AssetPtr<ContainerAsset> mkdirContainerOf(const DbID& pathID)
{
    return AssetPtr<ContainerAsset>(AssetManager::instance()->ioManager()->getAsset(BString(), "container", pathID));
}

int mkdirWait(const AssetPtr<ContainerAsset>& container)
{
    AutoUser user;
    return container->waitBlock(user);
}

// Waits for the container; one that is not in the catalog is asked to create
// itself under parent and waited for again.
bool mkdirEnsure(const AssetPtr<ContainerAsset>& container, const AssetPtr<ContainerAsset>& parent, bool reference)
{
    if (mkdirWait(container) == 0)
        return true;
    container->requestCreation(parent, reference);
    return mkdirWait(container) == 0;
}

} // namespace

std::mutex s_importTransferLock;
std::atomic<quint64> s_importCommits{0};
FolderImportAsset::TransferHook s_importTransfer;
const QString kImportTemporaryMark = QStringLiteral(".zimport-");

PathAllocator* importPaths()
{
    return dynamic_cast<PathAllocator*>(MemoryManager::instance()->getAllocatorByName("Path"));
}

namespace {

// Copies in chunks under a hidden temporary name beside the destination,
// asking `cancelled` between chunks; false (temporary removed) on failure or
// cancel. The temporary is hidden, so no scan ever lists a leftover.
bool copyImportChunks(const QString& source, const QString& temporary, const std::function<bool()>& cancelled)
{
    QFile in(source);
    QFile out(temporary);
    if (!in.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        return false;
    QByteArray chunk;
    while (!in.atEnd()) {
        if (cancelled && cancelled()) {
            out.close();
            QFile::remove(temporary);
            return false;
        }
        chunk = in.read(kImportCopyChunk);
        if (chunk.isEmpty() && in.error() != QFileDevice::NoError)
            break;
        if (out.write(chunk) != chunk.size()) {
            out.close();
            QFile::remove(temporary);
            return false;
        }
    }
    const bool ok = in.error() == QFileDevice::NoError && out.flush();
    out.close();
    if (!ok)
        QFile::remove(temporary);
    return ok;
}

} // namespace

// A move first links the file under its new name (on one volume; a copy
// across volumes) and leaves the source for the caller to remove once the
// commit that holds its master is done: a killed process leaves the image
// at both places, never at neither. The name is claimed by an operation
// that never replaces: a name taken meanwhile fails, and the caller numbers
// again.
bool FolderImportAsset::transferFile(const QString& source, const QString& destination, bool move, QString& finalPath,
                                     const std::function<bool()>& cancelled)
{
    // A link is imported as the bytes it points to: a hard link would put
    // the link itself into the library.
    if (move && !QFileInfo(source).isSymLink()) {
        if (::link(QFile::encodeName(source).constData(), QFile::encodeName(destination).constData()) == 0) {
            finalPath = destination;
            return true;
        }
        // Across volumes, or a file system without hard links: a copy.
        if (errno != EXDEV && errno != EPERM && errno != EOPNOTSUPP)
            return false;
    }
    const QFileInfo target(destination);
    const QString temporary = target.absolutePath() + QStringLiteral("/.") + target.fileName() + kImportTemporaryMark
        + QUuid::createUuid().toString(QUuid::WithoutBraces);
    if (!copyImportChunks(source, temporary, cancelled))
        return false;
    if (!tarvel::renameNoReplace(temporary, destination)) {
        QFile::remove(temporary);
        return false;
    }
    finalPath = destination;
    return true;
}

// Leftover temporaries of a killed copy of this file name. Only a process
// killed before this job started leaves them (a failed copy removes its
// own), so each folder is listed once per job: `known` holds the leftovers
// of the folders seen so far.
void removeImportTemporaries(const QString& destination, QHash<QString, QStringList>& known)
{
    const QFileInfo target(destination);
    const QString path = target.absolutePath();
    auto found = known.find(path);
    if (found == known.end())
        found = known.insert(path, QDir(path).entryList({QStringLiteral(".*") + kImportTemporaryMark + QLatin1Char('*')},
                                                         QDir::Files | QDir::Hidden | QDir::System));
    if (found->isEmpty())
        return;
    const QString prefix = QStringLiteral(".") + target.fileName() + kImportTemporaryMark;
    QDir folder(path);
    for (auto name = found->begin(); name != found->end();) {
        if (name->startsWith(prefix)) {
            folder.remove(*name);
            name = found->erase(name);
        } else {
            ++name;
        }
    }
}

bool sameImportBytes(const QString& a, const QString& b)
{
    QFile first(a);
    QFile second(b);
    if (first.size() != second.size() || !first.open(QIODevice::ReadOnly) || !second.open(QIODevice::ReadOnly))
        return false;
    while (!first.atEnd()) {
        if (first.read(kImportCopyChunk) != second.read(kImportCopyChunk))
            return false;
    }
    return true;
}

// "%1_%2%3": the base, a counter from 1 and the suffix.
QString numberedImportName(const QString& base, int counter, const QString& suffix)
{
    return QStringLiteral("%1_%2%3").arg(base).arg(counter).arg(suffix);
}

// A byte-equal copy of a buddy at its name beside the image or one of its
// numbered names.
bool earlierBuddyCopy(const QString& from, const QString& base, const QString& suffix)
{
    for (int counter = 0;; ++counter) {
        const QString candidate = counter == 0 ? base + suffix : numberedImportName(base, counter, suffix);
        if (!QFileInfo::exists(candidate))
            return false;
        if (sameImportBytes(from, candidate))
            return true;
    }
}

// The image's own suffix first, then its buddies': own sidecar, standard
// sidecar (both spellings), camera thumbnail, sound note, legacy sidecar.
QStringList importSuffixes(const QFileInfo& image)
{
    const QString own = image.suffix().isEmpty() ? QString() : QLatin1Char('.') + image.suffix();
    return {own, own + QStringLiteral(".xmp"), own + QStringLiteral(".XMP"), QStringLiteral(".xmp"),
            QStringLiteral(".XMP"), QStringLiteral(".thm"), QStringLiteral(".THM"), QStringLiteral(".wav"),
            QStringLiteral(".WAV"), QStringLiteral(".tqx")};
}

// A failed transfer into a folder whose disk has less room left than the
// file needs: the disk is full, and no retry helps until space is freed.
bool noRoomFor(const QString& from, const QString& to)
{
    QStorageInfo disk(QFileInfo(to).absolutePath());
    disk.refresh();
    return disk.isValid() && disk.bytesAvailable() < QFileInfo(from).size() + kImportRoomMargin;
}

std::unique_ptr<BSqlTransaction> beginImportTransaction(unsigned long long catalog)
{
    std::unique_ptr<BSqlTransaction> transaction(new BSqlTransaction(catalog, true));
    transaction->transaction();
    return transaction;
}

int importWait(const BaseAssetPtr& asset)
{
    AutoUser user;
    return asset->waitBlock(user);
}

quint64 FolderImportAsset::commitCount()
{
    return s_importCommits.load();
}

void FolderImportAsset::installTransfer(TransferHook hook)
{
    std::lock_guard<std::mutex> locker(s_importTransferLock);
    s_importTransfer = std::move(hook);
}

FolderImportAsset::FolderImportAsset(const QUuid& jobUid) : IoAsset(BaseAssetPtr(), Asset::s_allocator), m_jobUid(jobUid)
{
    const ImportJobTable::ImportJob row = CatalogTables::instance().importJobTable().job(jobUid);
    m_settings.fromString(row.data.toQString());
    m_catalog = row.db.isNull() ? 0 : DbManager::indexOf(row.db);
    // Rows from before this job object: an earlier run was stopped midway.
    m_resumed = m_catalog && !CatalogTables::instance().importMasterTable().getMasters(jobUid, ImportMasterTable::Found, 1).isEmpty();
    PathAllocator* paths = importPaths();
    if (paths && m_catalog && !m_settings.ImportPath.isEmpty()) {
        const BString expanded = DbManager::instance()->expandFilesystemPath(m_catalog, BString(m_settings.ImportPath));
        const BString stored = DbManager::instance()->compressFilesystemPath(m_catalog, expanded);
        m_sourcePath = AssetPtr<PathAsset>(paths->findAsset(stored, m_catalog));
    }
    if (m_sourcePath) {
        setPath(m_sourcePath->id());
        setId(DbID(m_sourcePath->id().catalog(), 0));
    } else {
        setId(DbID(m_catalog, 0));
    }
}

FolderImportAsset::~FolderImportAsset()
{
    unregisterJob();
}

void FolderImportAsset::queued()
{
    IoAsset::queued();
    WorkieHub::jobChanged(this);
}

bool FolderImportAsset::valid()
{
    return m_complete.load();
}

void FolderImportAsset::setCancel()
{
    QMutexLocker locker(assetLock());
    if (m_scanner)
        m_scanner->setCancel();
    m_cancelled.store(true);
}

void FolderImportAsset::updateStatus()
{
    const QPair<qint32, qint32> progress = CatalogTables::instance().importMasterTable().getProgress(m_jobUid);
    m_completed.store(quint32(qMax(0, progress.first)));
    m_total.store(quint32(qMax(0, progress.second)));
    WorkieHub::jobChanged(this);
}

TMReturnStatus FolderImportAsset::complete(int error)
{
    // A job woken again after it ended (a late wake of a list it once
    // waited on) ends again with its first code.
    if (m_phase == Done)
        error = m_doneError;
    m_doneError = error;
    m_phase = Done;
    m_complete.store(true);
    WorkieHub::jobChanged(this);
    m_inUse.clear();
    touch();
    TMWaitList* list = waitList();
    list->lock();
    list->setError(error);
    return TMReturnStatus(TMReturnStatus::Done, list);
}

TMReturnStatus FolderImportAsset::requeue()
{
    TMWaitList* list = waitList();
    list->lock();
    list->setError(0);
    return TMReturnStatus(TMReturnStatus::Again, list);
}

bool FolderImportAsset::require(Asset* asset, AutoUser& user, TMReturnStatus* status)
{
    user.add(asset);
    TMWaitList* list = asset->waitRedispatch();
    if (asset->valid()) {
        list->unlock();
        return true;
    }
    *status = TMReturnStatus(TMReturnStatus::Wait, list);
    return false;
}

void FolderImportAsset::dropScanner()
{
    AssetPtr<ImportAssetScanner> scanner;
    {
        QMutexLocker locker(assetLock());
        scanner = m_scanner;
        m_scanner = AssetPtr<ImportAssetScanner>();
    }
    if (scanner)
        scanner->removeDependent(this);
}

AssetPtr<ContainerAsset> importTargetContainer(const ImportSettings& settings)
{
    const DbIndex catalog = DbManager::indexOf(QUuid(settings.LibraryUuid));
    if (!catalog || !settings.LibraryID)
        return AssetPtr<ContainerAsset>();
    return AssetPtr<ContainerAsset>(AssetManager::instance()->getAsset(DbID(catalog, settings.LibraryID), ""));
}

TMReturnStatus FolderImportAsset::run()
{
    AutoUser user;
    try {
        return runPhases(user);
    } catch (const BError& error) {
        if (error.type() != BError::eDiskFull)
            throw;
        return stopOnFullDisk(DbManager::instance()->spec(m_catalog).url.toQString());
    }
}

TMReturnStatus FolderImportAsset::stopOnFullDisk(const QString& folder)
{
    undoTransfers();
    // Their images' rows were rolled back: the sources stay on the card.
    m_movedSources.clear();
    for (const AssetPtr<ImageMasterAsset>& master : qAsConst(m_uncommitted))
        master->dissociate();
    m_uncommitted.clear();
    m_master = AssetPtr<ImageMasterAsset>();
    m_queuedChildren.clear();
    m_batch.clear();
    m_finished.clear();
    const QStorageInfo disk(folder);
    const QString message =
        QObject::tr("The disk %1 that holds \"%2\" is full. The import stopped; the files it did not import yet "
                    "stay where they are. Free some space: the import goes on where it stopped when the next "
                    "import starts, or when the program starts again.")
            .arg(disk.rootPath(), folder);
    qWarning().noquote() << "FolderImportAsset::run() - the disk" << disk.rootPath() << "of" << folder
                         << "is full; the import stops";
    m_summary.setStopped(message);
    dropScanner();
    return complete(DiskFull);
}

TMReturnStatus FolderImportAsset::runPhases(AutoUser& user)
{
    TMReturnStatus status;
    if (m_phase == Start) {
        qDebug().noquote() << "Starting import with settings : " << "\"" + m_settings.toString() + "\"";
        if (m_settings.MoveCopy == 2)
            m_settings.Organize = 0;
        const AssetPtr<ContainerAsset> container = importTargetContainer(m_settings);
        if (!container) {
            qDebug().noquote() << "Bad container id " << m_settings.LibraryUuid << m_settings.LibraryID;
            return complete(BadContainer);
        }
        if (!require(container.get(), user, &status))
            return status;
        {
            QReadLocker pathLocker(&PathAsset::s_rwlock);
            m_targetPathId = container->item().pathID;
            m_inPlace = m_settings.MoveCopy > 1;
            m_addInPlace = m_settings.MoveCopy == 2;
            m_move = m_settings.MoveCopy == 0;
            m_recurse = m_settings.Recurse;
            m_flat = m_settings.Organize == 1;
            m_fileTemplate = m_settings.RenameOn && m_settings.MoveCopy <= 1 ? BString(m_settings.FileTemplate) : BString();
            m_folderTemplate = m_settings.Organize == 2 && m_settings.MoveCopy != 2 ? BString(m_settings.FolderTemplate)
                                                                                     : BString();
            const ImportJobTable::ImportJob row = CatalogTables::instance().importJobTable().job(m_jobUid);
            QMutexLocker locker(assetLock());
            const DbID folder = pathId();
            if (!m_cancelled.load() && folder.catalog() && folder.row() && row.state == 0) {
                m_scanner = AssetPtr<ImportAssetScanner>(
                    new ImportAssetScanner(m_jobUid, folder, m_settings, BaseAssetPtr(this)));
                m_scanner->addDependent(this, 1);
                m_scanner->waitRedispatch()->unlock();
            }
        }
        m_phase = Scanning;
    }
    if (m_phase == Done)
        return complete(m_doneError);
    if (!m_targetPath) {
        if (PathAllocator* paths = importPaths())
            m_targetPath = AssetPtr<PathAsset>(paths->findAsset(m_targetPathId));
        if (!m_targetPath) {
            qDebug() << "FolderImportAsset::run() - no db path";
            return complete(NoTarget);
        }
    }
    if (!require(m_targetPath.get(), user, &status))
        return status;
    if (m_sourcePath && !require(m_sourcePath.get(), user, &status))
        return status;
    if (!m_container) {
        m_container = importTargetContainer(m_settings);
        if (!m_container) {
            qDebug() << "FolderImportAsset::run() - no container";
            return complete(NoTarget);
        }
    }
    if (!require(m_container.get(), user, &status))
        return status;
    if (m_phase == Scanning)
        m_phase = AddingMasters;
    if (m_phase == AddingMasters) {
        qDebug() << "Adding master versions";
        bool handedOver = false;
        status = addMastersVersions(&handedOver);
        if (!handedOver)
            return status;
    }
    bool goOn = true;
    if (m_phase == FinishingBatch) {
        status = finishBatch(&goOn);
        if (!goOn)
            return status;
    }
    if (m_phase == MetadataPaths) {
        status = metadataSteps(&goOn);
        if (!goOn)
            return status;
    }
    if (m_phase == CommittingBatch)
        return commitBatch();
    return complete(0);
}

TMReturnStatus FolderImportAsset::finishBatch(bool* goOn)
{
    ImportMasterTable& rows = CatalogTables::instance().importMasterTable();
    if (m_batchPos == -1) {
        m_batch = rows.getMasters(m_jobUid, ImportMasterTable::MasterCreated, kImportBatchLimit);
        if (m_batch.isEmpty()) {
            *goOn = false;
            {
                BSqlTransaction transaction(m_catalog, true);
        transaction.transaction();
                ChildItems added = addQueuedChildItems();
                if (transaction.commit())
                    announceChildItems(added);
            }
            AssetPtr<ImportAssetScanner> scanner;
            {
                QMutexLocker locker(assetLock());
                scanner = m_scanner;
            }
            if (scanner && !scanner->valid()) {
                m_phase = AddingMasters;
                return requeue();
            }
            dropScanner();
            return complete(m_stopError.load());
        }
        m_batchPos = 0;
    }
    m_finished.clear();
    const TMWaitList* failedList = lastWaitError() != 0 ? blockedOn() : nullptr;
    AutoUser user;
    TMReturnStatus status;
    // Load pass: every master, its EXIF and its versions valid.
    for (int i = 0; i < m_batch.size();) {
        ImportMasterTable::ImportMaster& row = m_batch[i];
        const AssetPtr<ImageMasterAsset> master(AssetManager::instance()->getAsset(DbID(m_catalog, row.id), ""));
        const AssetPtr<ExifAsset> exif = master ? master->exifAsset() : AssetPtr<ExifAsset>();
        if (!master || !exif
            || (failedList && (failedList == master->waitList() || failedList == exif->waitList()))) {
            if (!master)
                qDebug() << "FolderImportAsset::run() - no master for import row" << row.id;
            row.state = ImportMasterTable::AddingVersions;
            m_finished.append(row);
            m_batch.removeAt(i);
            continue;
        }
        m_inUse.add(master.get());
        if (!require(exif.get(), m_inUse, &status))
            return *goOn = false, status;
        QList<DbID> versions;
        {
            std::lock_guard<std::recursive_mutex> locker(master->dataLock);
            versions = master->versions;
        }
        for (const DbID& id : versions) {
            const BaseAssetPtr version = AssetManager::instance()->getAsset(id, "");
            if (!version) {
                qDebug() << "FIXME: race";
                continue;
            }
            if (!require(version.get(), m_inUse, &status))
                return *goOn = false, status;
        }
        ++i;
    }
    // Gather pass.
    m_newVersions.clear();
    m_metaPaths.clear();
    for (ImportMasterTable::ImportMaster& row : m_batch) {
        const AssetPtr<ImageMasterAsset> master(AssetManager::instance()->getAsset(DbID(m_catalog, row.id), ""));
        if (!master)
            continue;
        const AssetPtr<ExifAsset> exif = master->exifAsset();
        if (!exif || !exif->appendEXIF(m_metaPaths))
            qDebug().noquote() << "Append EXIF failed for " << "\"" + master->filePathName().toQString() + "\""
                               << "\t the EXIF for this image won't show up in the Browse View";
        QList<DbID> versions;
        {
            std::lock_guard<std::recursive_mutex> locker(master->dataLock);
            versions = master->versions;
        }
        for (const DbID& id : versions) {
            const AssetPtr<VersionAsset> version(AssetManager::instance()->getAsset(id, ""));
            if (!version) {
                qDebug() << "FIXME: race";
                continue;
            }
            if (!version->appendMetadata(m_metaPaths))
                qDebug().noquote() << "Append Metadata failed for "
                                   << "\"" + master->filePathName().toQString() + "\""
                                   << "\t the metadata for this image won't show up in the Browse View";
            m_newVersions.append(version->id());
        }
        // A move stopped between its commit and the removal of its sources:
        // the image is in, so the sources go now, the buddies' where their
        // byte-equal copies lie beside it.
        const QString source = row.path.toQString();
        const QString placed = master->filePathName().toQString();
        if (m_move && !m_inPlace && QFileInfo(source).absoluteFilePath() != placed && QFileInfo::exists(placed)) {
            const QFileInfo from(source);
            const QFileInfo to(placed);
            const QString sourceBase = from.absolutePath() + QLatin1Char('/') + from.completeBaseName();
            const QString base = to.absolutePath() + QLatin1Char('/') + to.completeBaseName();
            const QStringList suffixes = importSuffixes(from);
            for (int i = 1; i < suffixes.size(); ++i) {
                const QString buddy = sourceBase + suffixes.at(i);
                if (QFileInfo::exists(buddy) && earlierBuddyCopy(buddy, base, suffixes.at(i)))
                    QFile::remove(buddy);
            }
            if (QFileInfo::exists(source))
                QFile::remove(source);
        }
        row.state = ImportMasterTable::AddingVersions;
        m_finished.append(row);
    }
    m_inUse.clear();
    m_phase = MetadataPaths;
    m_metaKeys = m_metaPaths.keys();
    m_metaPos = 0;
    return status;
}

TMReturnStatus FolderImportAsset::metadataSteps(bool* goOn)
{
    MetaDataTable& table = CatalogTables::instance().metaDataTable();
    AutoUser user;
    TMReturnStatus status;
    for (; m_metaPos < m_metaKeys.size(); ++m_metaPos) {
        const QString& path = m_metaKeys.at(m_metaPos);
        const DbID id = table.getIDForPath(BString(path), m_catalog);
        if (!id.catalog() || !id.row()) {
            const QStringList parts = path.split(QLatin1Char(';'), Qt::SkipEmptyParts);
            DbID parent;
            bool failed = false;
            for (int k = 1; k <= parts.size() && !failed; ++k) {
                const QString prefix = parts.mid(0, k).join(QLatin1Char(';'));
                const DbID found = table.getIDForPath(BString(prefix), m_catalog);
                if (found.catalog() && found.row()) {
                    parent = found;
                    continue;
                }
                MetaTableItem item = m_metaPaths.value(path).node;
                item.id = DbID();
                item.path = BString(prefix);
                item.parent = parent;
                if (table.addItem(item, m_catalog)) {
                    parent = item.id;
                } else {
                    qDebug().noquote() << "Problem adding path" << "\"" + prefix + "\"" << "in importer";
                    failed = true;
                }
            }
            if (failed)
                continue;
        }
        const AssetPtr<MetaDataAsset> node(
            AssetManager::instance()->getAsset(BString(path), "metadata", DbID(m_catalog, 0)));
        if (!node) {
            qDebug().noquote() << "FolderImportAsset::run() - no metadata node for" << path;
            continue;
        }
        if (!require(node.get(), user, &status))
            return *goOn = false, status;
        if (Asset* parent = node->parentAsset()) {
            if (!require(parent, user, &status))
                return *goOn = false, status;
        } else {
            qDebug() << "FolderImportAsset: mda->parent() is NULL, mda: " << node->id().catalog() << node->id().row();
        }
    }
    m_phase = CommittingBatch;
    return status;
}

TMReturnStatus FolderImportAsset::commitBatch()
{
    ImportMasterTable& rows = CatalogTables::instance().importMasterTable();
    const bool previews = m_settings.QueueType == 0 && (!globals || globals->makeImportPreviews);
    {
        BSqlTransaction transaction(m_catalog, true);
        transaction.transaction();
        for (const QString& path : m_metaKeys) {
            const AssetPtr<MetaDataAsset> node(
                AssetManager::instance()->getAsset(BString(path), "metadata", DbID(m_catalog, 0)));
            if (node && node->valid()) {
                QList<BrowseTableItem> items = m_metaPaths.value(path).versions;
                node->addVersions(items, true, nullptr);
            }
        }
        ChildItems added = addQueuedChildItems();
        // With the browse rows they describe: a killed process leaves the
        // batch Added, to be gathered again, or done.
        rows.updateMaster(m_finished);
        if (!transaction.commit())
            THROW_BERROR(QStringLiteral("FolderImportAsset::commitBatch() - the catalog refused the batch"), BError::eNoDbConnection);
        s_importCommits.fetch_add(1);
        announceChildItems(added);
    }
    if (previews && !m_newVersions.isEmpty()) {
        ImportPreviewTable& queue = CatalogTables::instance().importPreviewTable();
        queue.addMissingVersions(m_newVersions, m_catalog == DbManager::s_tmpDb);
        PreviewManager::instance()->doPreviewAdded();
    }
    for (ImportMasterTable::ImportMaster& row : m_finished)
        row.state = ImportMasterTable::Imported;
    rows.updateMaster(m_finished);
    m_finished.clear();
    if (m_progressDirty)
        updateStatus();
    m_phase = AddingMasters;
    m_newVersions.clear();
    m_batch.clear();
    m_metaPaths.clear();
    m_metaKeys.clear();
    m_batchPos = -1;
    return requeue();
}

FolderImportAsset::ChildItems FolderImportAsset::addQueuedChildItems()
{
    ChildItems added;
    for (auto& queued : m_queuedChildren) {
        if (queued.first && !queued.second.isEmpty() && queued.first->addChildren(queued.second, true, false))
            added.append(queued);
    }
    m_queuedChildren.clear();
    return added;
}

void FolderImportAsset::announceChildItems(ChildItems& added)
{
    for (auto& entries : added)
        entries.first->sendChildrenAdded(entries.second);
}

// ---- Workie ----

QString FolderImportAsset::name()
{
    if (DbManager::indexOf(QUuid(m_settings.LibraryUuid)) == DbManager::s_tmpDb)
        return QObject::tr("Scan");
    return QObject::tr("Import");
}

QString FolderImportAsset::description()
{
    return m_description;
}

QString FolderImportAsset::currentJob()
{
    return QString();
}

QString FolderImportAsset::currentItem()
{
    return QString();
}

int FolderImportAsset::remaining()
{
    return int(m_total.load() - m_completed.load());
}

int FolderImportAsset::completed()
{
    return int(m_completed.load());
}

int FolderImportAsset::totalJobs()
{
    return int(m_total.load());
}

bool FolderImportAsset::isPaused()
{
    return false;
}

void FolderImportAsset::setPaused(bool) {}

bool FolderImportAsset::isIdle()
{
    return m_total.load() == m_completed.load();
}

bool FolderImportAsset::isComplete()
{
    return m_complete.load();
}

bool FolderImportAsset::isCancelled()
{
    return m_cancelled.load();
}

bool FolderImportAsset::DBmkdirRecursive(const BString& path, unsigned long long catalog, bool reference)
{
    const QStringList levels = mkdirLevelsOf(path.toQString());
    // Disk folders must stay inside what the path names.
    for (const QString& level : levels) {
        const QString name = level.startsWith(QLatin1Char('/')) ? level.mid(1) : level;
        if (name == QLatin1String(".") || name == QLatin1String(".."))
            return false;
    }
    DbID rootNode;
    if (!mkdirPathId(kCatalogRoot, catalog, &rootNode))
        return false;
    AssetPtr<ContainerAsset> parent = mkdirContainerOf(rootNode);
    if (!parent)
        return false;
    AssetPtr<ContainerAsset> aboveParent;
    QString current;
    for (const QString& level : levels) {
        current = mkdirJoined(current, level);
        if (!mkdirEnsure(parent, aboveParent, reference))
            return false;
        DbID node;
        if (!mkdirPathId(current, catalog, &node))
            return false;
        AssetPtr<ContainerAsset> container = mkdirContainerOf(node);
        if (!container)
            return false;
        if (!mkdirEnsure(container, parent, reference))
            return false;
        const QString disk = DbManager::instance()->expandFilesystemPath(catalog, BString(current)).toQString();
        if (disk.isEmpty() || (!QFileInfo(disk).isDir() && !QDir().mkpath(disk)))
            return false;
        aboveParent = parent;
        parent = container;
    }
    return true;
}
