// Importing one file after another: where each goes, its transfer, and the
// master and first version made for it.
#include "library/import/FolderImportShared.h"

#include "library/base/FileWatcher.h"

namespace {

// The image sizes the import makes a first version for.
bool importTakesSize(qint64 width, qint64 height)
{
    return width >= 8 && height >= 8 && width <= 20000 && height <= 20000 && width * height <= 250000000;
}

// Whether the file as it is now would come in: a reader takes it, its EXIF
// is read, and its image has a size the import takes or is one the decoder
// refuses outright (catalogued as undecodable), as firstVersion asks. Read
// with a reader of its own, apart from any master, so that the catalog's
// master of the file is left alone whatever the bytes are.
bool readableAsImage(const QString& path, QString* reason)
{
    std::unique_ptr<CameraReader> reader(CameraReaderFactory::createCameraReader(BString(path)));
    if (!reader) {
        *reason = QObject::tr("no reader of the program takes its data");
        return false;
    }
    reader->path = BString(path);
    std::unique_ptr<ExifList> exif;
    try {
        exif.reset(reader->readExif());
    } catch (...) {
        exif.reset();
    }
    if (!exif) {
        *reason = QObject::tr("its EXIF cannot be read");
        return false;
    }
    reader->setupFromExif(exif.get());
    const qint64 width = qint64(reader->cropRight) - reader->cropLeft + 1;
    const qint64 height = qint64(reader->cropBottom) - reader->cropTop + 1;
    if (!importTakesSize(width, height) && !reader->imageUndecodable) {
        *reason = QObject::tr("its size of %1 by %2 pixels is outside what the program takes").arg(width).arg(height);
        return false;
    }
    return true;
}

} // namespace

bool FolderImportAsset::confined(const QString& destination)
{
    QString library;
    {
        QReadLocker locker(&PathAsset::s_rwlock);
        library = m_targetPath->getPath().toQString();
    }
    const QString root = DbManager::instance()->expandFilesystemPath(m_catalog, BString(library)).toQString();
    const QString full = DbManager::instance()->expandFilesystemPath(m_catalog, BString(destination)).toQString();
    if (root.isEmpty() || !full.startsWith(root))
        return false;
    QString relative = full.mid(root.length());
    while (relative.startsWith(QLatin1Char('/')))
        relative.remove(0, 1);
    // The last component too: the file must land inside, links followed.
    return !relative.isEmpty() && !tarvel::joinInside(root, relative).isEmpty() && !relative.contains(QChar(0));
}

bool FolderImportAsset::nameByTemplate(const QFileInfo& file, QString* fileName, QString* folderName)
{
    // A master in the cache catalog serves only to read the file's data.
    const DbIndex cache = DbManager::s_tmpDb;
    PathTableItem node;
    if (!cache || !CatalogTables::instance().pathTable().getItemOrAdd(node, cache, BString(file.absolutePath()))) {
        qDebug() << "addMastersVersions() couldn't get meta data to do the renaming";
        return false;
    }
    // A row this reading adds goes again below; one that was live stays
    // (a master whose row is hidden leaves its file to a new one).
    MasterFileTableItem before;
    before.filename = BString(file.fileName());
    before.path.id = node.id;
    const bool existed = CatalogTables::instance().masterFileTable().getFileExist(before) == 1;
    const AssetPtr<ImageMasterAsset> master(AssetManager::instance()->getAsset(BString(file.fileName()), "Master", node.id));
    const AssetPtr<ExifAsset> exif = master && importWait(master) == 0 ? master->exifAsset() : AssetPtr<ExifAsset>();
    if (!exif || importWait(exif) != 0 || !exif->exifList) {
        qDebug() << "addMastersVersions() couldn't get meta data to do the renaming";
        return false;
    }
    Settings sidecar(true);
    if (SettingsLayer* base = sidecar.layerByID(Settings::kBaseLayerId))
        base->options->clearAll();
    QFileInfo source(file);
    const bool fromSidecar = master->readLayerZeroSettings(source, &sidecar) == 0;
    Settings metadata(false);
    master->loadMetaData(&metadata);
    ProcessingSettings tokens(fromSidecar ? &sidecar : &metadata);
    if (fromSidecar) {
        SettingsLayer* base = tokens.layerByID(Settings::kBaseLayerId);
        SettingsLayer* meta = metadata.layerByID(Settings::kBaseLayerId);
        if (base && meta)
            base->options->mergeMetaData(meta->options);
    }
    Rename* renamer = globals ? globals->renamer : nullptr;
    if (!renamer) {
        qDebug() << "addMastersVersions() couldn't get meta data to do the renaming";
        return false;
    }
    renamer->jobName = m_settings.JobName;
    if (!renamer->sessionStart(false, false))
        return false;
    const QString suffix = file.suffix().isEmpty() ? QString() : QLatin1Char('.') + file.suffix();
    QByteArray ext = suffix.toUtf8();
    if (!m_fileTemplate.isEmpty()) {
        QString format = m_fileTemplate.toQString();
        *fileName = Rename::asFileName(renamer->tokenize(master, &tokens, false, nullptr, 0, ext.data(), &format, nullptr));
        // A name without the image's extension would be a file no reader
        // takes: copied into the library, then never imported.
        if (!suffix.isEmpty() && !fileName->endsWith(suffix, Qt::CaseInsensitive))
            *fileName += suffix;
        // Nor may it be hidden: no scan would list it again.
        if (fileName->startsWith(QLatin1Char('.')))
            fileName->replace(0, 1, QLatin1Char('_'));
    }
    if (!m_folderTemplate.isEmpty()) {
        QString format = m_folderTemplate.toQString();
        *folderName = Rename::asFolderName(renamer->tokenize(master, &tokens, true, nullptr, 0, ext.data(), &format, nullptr));
    }
    renamer->sessionEnd();
    if (!existed) {
        std::lock_guard<std::recursive_mutex> locker(master->dataLock);
        MasterFileTableItem row = CatalogTables::instance().masterFileTable().getItem(master->id());
        if (row.id.isComplete())
            CatalogTables::instance().masterFileTable().setRemoveItem(row, 1);
    }
    if (fileName->isEmpty()) {
        qDebug().noquote() << "addMastersVersions() - the file template gave no name for" << file.absoluteFilePath();
        return false;
    }
    return true;
}

bool FolderImportAsset::importFolderGone()
{
    if (m_inPlace || m_settings.ImportPath.isEmpty())
        return false;
    const QString folder =
        DbManager::instance()->expandFilesystemPath(m_catalog, BString(m_settings.ImportPath)).toQString();
    if (QFileInfo(folder).isDir())
        return false;
    // A card pulled mid-import: the folder is gone, not its files, which
    // stay listed for a later run.
    qWarning().noquote() << "FolderImportAsset::addMastersVersions() - the import folder" << folder
                         << "is gone; the job stops";
    m_summary.setStopped(QObject::tr("The folder %1 went away during the import; its files not imported yet are "
                                     "imported when it is back and the import runs again.").arg(folder));
    return true;
}

TMReturnStatus FolderImportAsset::addMastersVersions(bool* handedOver)
{
    *handedOver = false;
    if (m_cancelled.load()) {
        dropScanner();
        // Masters already added are finished: every image complete.
        if (!CatalogTables::instance().importMasterTable().getMasters(m_jobUid, ImportMasterTable::MasterCreated, 1).isEmpty()) {
            m_phase = FinishingBatch;
            m_batchPos = -1;
            *handedOver = true;
            return TMReturnStatus();
        }
        return complete(m_stopError.load());
    }
    ImportMasterTable& table = CatalogTables::instance().importMasterTable();
    QList<ImportMasterTable::ImportMaster> rows = table.getMasters(m_jobUid, ImportMasterTable::Found, kImportRowsPerStep);
    if (rows.isEmpty()) {
        AssetPtr<ImportAssetScanner> scanner;
        {
            QMutexLocker locker(assetLock());
            scanner = m_scanner;
        }
        if (scanner) {
            TMWaitList* list = scanner->waitRedispatch();
            if (!scanner->valid()) {
                m_inUse.add(scanner.get());
                return TMReturnStatus(TMReturnStatus::Wait, list);
            }
            list->unlock();
        }
        rows = table.getMasters(m_jobUid, ImportMasterTable::Found, kImportRowsPerStep);
        if (scanner && !scanner->valid() && rows.isEmpty()) {
            qDebug() << "FolderImportAsset::run() - scanner isn't valid";
            return complete(NoTarget);
        }
    }
    if (!rows.isEmpty()) {
        if (importFolderGone()) {
            // Stopped like a cancel: the masters already added are finished.
            m_stopError.store(SourceGone);
            setCancel();
            rows.clear();
        }
        FileStep step;
        step.transaction = beginImportTransaction(m_catalog);
        for (ImportMasterTable::ImportMaster& row : rows) {
            if (m_cancelled.load())
                break;
            TMReturnStatus status;
            if (!importOne(step, row, &status)) {
                m_master = AssetPtr<ImageMasterAsset>();
                return status;
            }
        }
        flush(step, false);
        m_master = AssetPtr<ImageMasterAsset>();
    }
    m_progressDirty = true;
    if (!table.getMasters(m_jobUid, ImportMasterTable::MasterCreated, 1).isEmpty()
        || table.getMasters(m_jobUid, ImportMasterTable::Found, 1).isEmpty() || m_cancelled.load()) {
        m_phase = FinishingBatch;
        m_batchPos = -1;
        *handedOver = true;
        return TMReturnStatus();
    }
    return requeue();
}

void FolderImportAsset::flush(FileStep& step, bool begin)
{
    if (!step.pending.isEmpty())
        m_queuedChildren.append(qMakePair(m_container, step.pending));
    step.pending.clear();
    // The job's rows live in the catalog: they are written in the same
    // transaction as the masters they describe, so a killed process leaves
    // both or neither.
    if (!step.done.isEmpty())
        CatalogTables::instance().importMasterTable().updateMaster(step.done);
    step.done.clear();
    if (step.transaction) {
        if (!step.transaction->commit())
            THROW_BERROR(QStringLiteral("FolderImportAsset::addMastersVersions() - commit failed"),
                         BError::eNoDbConnection);
        s_importCommits.fetch_add(1);
    }
    step.transaction.reset();
    m_uncommitted.clear();
    for (const QString& source : m_movedSources)
        QFile::remove(source);
    m_movedSources.clear();
    if (begin)
        step.transaction = beginImportTransaction(m_catalog);
}

QString FolderImportAsset::destinationOf(const QFileInfo& file, const QString& fileName, const QString& folderName,
                                         bool* mirror)
{
    const QString library = m_targetPath->getPath().toQString();
    QString relative;
    *mirror = false;
    if (!folderName.isEmpty()) {
        relative = folderName;
    } else if (m_targetPath->id().catalog() == DbManager::s_tmpDb) {
        *mirror = true;
        if (m_settings.QueueType != 0) {
            relative = file.absolutePath();
            if (m_sourcePath)
                relative.remove(m_sourcePath->getPath().toQString());
        }
    } else if (m_sourcePath && m_sourcePath->getPath().toQString() == QLatin1String("empty")) {
        relative.clear();
    } else if (m_addInPlace) {
        relative = file.absolutePath();
        const QString root = DbManager::instance()->expandFilesystemPath(m_catalog, BString(library)).toQString();
        if (!root.isEmpty() && (relative == root || relative.startsWith(root + QLatin1Char('/')))) {
            // Already inside the library folder (an image sent to be read
            // again): its own folder, not a mirror of it.
            relative = relative.mid(root.length());
        } else {
            if (!relative.startsWith(QLatin1Char('/')))
                relative.prepend(QLatin1Char('/'));
            *mirror = true;
        }
    } else {
        const QString importFolder =
            DbManager::instance()->expandFilesystemPath(m_catalog, BString(m_settings.ImportPath)).toQString();
        QString cleanImport = QDir::cleanPath(importFolder);
        const int cut = cleanImport.lastIndexOf(QLatin1Char('/'));
        relative = file.absolutePath().mid(cut + 1);
    }
    QString destination = library;
    if (m_flat) {
        const AssetPtr<ContainerAsset> root = importTargetContainer(m_settings);
        if (root && m_settings.LibraryID == 1 && root->pathName().toQString() == library)
            destination += QStringLiteral("/Flat Import");
    } else if (!relative.isEmpty()) {
        if (!destination.endsWith(QLatin1Char('/')) && !relative.startsWith(QLatin1Char('/')))
            destination += QLatin1Char('/');
        destination += relative;
    }
    if (!destination.endsWith(QLatin1Char('/')))
        destination += QLatin1Char('/');
    return destination + fileName;
}

int FolderImportAsset::askProblem(const QString& sourceName)
{
    ImportProblemMessage message(this);
    message.m_title = QObject::tr("Importing folder: ") + m_description;
    message.m_text = (m_move ? QObject::tr("Unable to move file to Library.\n")
                             : QObject::tr("Unable to copy file to Library.\n"))
        + sourceName;
    return message.exec();
}

bool FolderImportAsset::adoptEarlierCopy(const QFileInfo& source, const QString& destination, QString* masterFile)
{
    const QFileInfo target(destination);
    const QString base = target.absolutePath() + QLatin1Char('/') + target.completeBaseName();
    const QString suffix = target.suffix().isEmpty() ? QString() : QLatin1Char('.') + target.suffix();
    for (int counter = 0;; ++counter) {
        const QString candidate = counter == 0 ? base + suffix : numberedImportName(base, counter, suffix);
        if (!QFileInfo::exists(candidate))
            return false;
        if (!sameImportBytes(source.absoluteFilePath(), candidate))
            continue;
        // The earlier run's copy: with its master when the commit went
        // through, else a copy nothing stands for yet, taken up again.
        qDebug().noquote() << "FolderImportAsset::adoptEarlierCopy() -" << candidate << "is the copy of"
                           << source.absoluteFilePath() << "an earlier run made";
        *masterFile = candidate;
        return true;
    }
}

FolderImportAsset::TransferResult FolderImportAsset::transfer(const QFileInfo& source, const QString& destination,
                                                              QString* masterFile, bool* nameChanged,
                                                              const QString& adopted)
{
    if (!source.exists())
        return GiveUp;
    TransferHook hook;
    {
        std::lock_guard<std::mutex> locker(s_importTransferLock);
        hook = s_importTransfer;
    }
    if (!hook)
        hook = transferFile;
    const std::function<bool()> cancelled = [this] { return m_cancelled.load(); };

    const QFileInfo target(adopted.isEmpty() ? destination : adopted);
    QString base = target.absolutePath() + QLatin1Char('/') + target.completeBaseName();
    const QString sourceBase = source.absolutePath() + QLatin1Char('/') + source.completeBaseName();
    const QString targetSuffix = target.suffix().isEmpty() ? QString() : QLatin1Char('.') + target.suffix();
    const QStringList suffixes = importSuffixes(source);
    if (!adopted.isEmpty())
        *masterFile = adopted;
    for (int i = adopted.isEmpty() ? 0 : 1; i < suffixes.size(); ++i) {
        const QString& suffix = suffixes.at(i);
        const QString from = sourceBase + suffix;
        // Linux is case-sensitive: "x.xmp" and "x.XMP" are two files, but a
        // case-insensitive volume would answer both for one.
        if (!QFileInfo::exists(from) || (i > 0 && QFileInfo(from).fileName() != QDir(source.absolutePath()).entryList({QFileInfo(from).fileName()}, QDir::Files | QDir::Hidden).value(0)))
            continue;
        const QString toSuffix = i == 0 ? targetSuffix : suffix;
        if (!adopted.isEmpty() && earlierBuddyCopy(from, base, toSuffix)) {
            // The earlier run got this buddy across before it was stopped.
            if (m_move)
                m_movedSources.append(from);
            continue;
        }
        for (;;) {
            QString to = base + toSuffix;
            for (int counter = 1; QFileInfo::exists(to) || QFileInfo(to).isSymLink(); ++counter) {
                to = numberedImportName(base, counter, toSuffix);
                *nameChanged = true;
            }
            removeImportTemporaries(to, m_leftoverTemporaries);
            QString written;
            if (hook(from, to, m_move, written, cancelled)) {
                if (m_move)
                    m_movedSources.append(from);
                m_transferred.append({from, written});
                if (i == 0) {
                    *masterFile = written;
                    const QFileInfo made(written);
                    base = made.absolutePath() + QLatin1Char('/') + made.completeBaseName();
                }
                break;
            }
            if (m_cancelled.load())
                return Aborted;
            qWarning().noquote() << "FolderImportAsset::transfer() - cannot" << (m_move ? "move" : "copy") << from
                                 << "to" << to;
            if (noRoomFor(from, to))
                return NoSpace;
            const int answer = askProblem(QFileInfo(from).fileName());
            if (answer == UserPrompt::Retry)
                continue;
            if (answer == UserPrompt::Abort) {
                if (i == 0)
                    return Aborted;
                m_summary.add(ImportSummary::NotTransferred, from,
                              QObject::tr("the buddy file was not transferred (Abort)"));
                return Transferred;
            }
            // Ignore.
            if (i == 0)
                return GiveUp;
            m_summary.add(ImportSummary::NotTransferred, from, QObject::tr("the buddy file was not transferred (Ignore)"));
            break;
        }
    }
    return Transferred;
}

void FolderImportAsset::linkMirroredFolders(AssetPtr<PathAsset> mirror, const QFileInfo& file)
{
    PathAllocator* paths = importPaths();
    const BString own = DbManager::instance()->compressFilesystemPath(m_catalog, BString(file.absolutePath()));
    AssetPtr<PathAsset> real(paths ? paths->findAsset(own, m_catalog) : BaseAssetPtr());
    AutoUser user;
    ContainerInfoTable& folders = CatalogTables::instance().containerInfoTable();
    while (mirror && real && mirror->waitBlock(user) == 0 && real->waitBlock(user) == 0) {
        ContainerItem item;
        item.pathID = mirror->id();
        // Only folders the folder creation marked as mirrors (reference 1).
        if (!folders.getForLibPath(item, m_catalog) || item.reference.row() != 1)
            break;
        item.reference = real->id();
        if (!folders.updateRefereceID(item))
            break;
        const AssetPtr<ContainerAsset> container(
            AssetManager::instance()->ioManager()->getAsset(BString(), "container", mirror->id()));
        if (container)
            container->setReference(real->id());
        mirror = mirror->parentNode();
        real = real->parentNode();
    }
}

void FolderImportAsset::refuseMaster()
{
    if (!m_master)
        return;
    QList<DbID> versions;
    DbID id;
    {
        std::lock_guard<std::recursive_mutex> locker(m_master->dataLock);
        versions = m_master->versions;
        id = m_master->id();
    }
    CatalogTables& tables = CatalogTables::instance();
    for (const DbID& version : versions) {
        tables.versionTable().removeID(version);
        m_master->removeVersion(version);
    }
    if (id.isComplete()) {
        tables.masterTable().removeID(id);
        tables.masterFileTable().removeID(id);
    }
    m_master->dissociate();
    m_master = AssetPtr<ImageMasterAsset>();
}

void FolderImportAsset::undoTransfers()
{
    for (int i = m_transferred.size() - 1; i >= 0; --i) {
        const TransferredFile& done = m_transferred.at(i);
        // Every source is still in place: the new name just goes.
        m_movedSources.removeAll(done.from);
        QFile::remove(done.to);
    }
    m_transferred.clear();
}

bool FolderImportAsset::importOne(FileStep& step, ImportMasterTable::ImportMaster& row, TMReturnStatus* status)
{
    const boundedxmp::RefusalScope refusals;
    const bool goOn = importOneFile(step, row, status);
    for (const boundedxmp::RefusalScope::Refusal& refusal : refusals.refusals())
        m_summary.add(ImportSummary::SkippedMetadata, refusal.source, refusal.reason);
    return goOn;
}

bool FolderImportAsset::importOneFile(FileStep& step, ImportMasterTable::ImportMaster& row, TMReturnStatus* status)
{
    m_transferred.clear();
    ImportMasterTable& table = CatalogTables::instance().importMasterTable();
    QFileInfo file(row.path.toQString());
    qDebug().noquote() << "Scanning file " << file.absoluteFilePath();
    QString fileName = file.fileName();
    QString folderName;
    bool nameChanged = false;
    if (!m_fileTemplate.isEmpty() || !m_folderTemplate.isEmpty()) {
        flush(step, false);
        const bool named = nameByTemplate(file, &fileName, &folderName);
        step.transaction = beginImportTransaction(m_catalog);
        if (!named) {
            m_summary.add(ImportSummary::NotReadable, file.absoluteFilePath(),
                          QObject::tr("its data cannot be read for the naming templates"));
            table.removeMaster(row);
            return true;
        }
        nameChanged = true;
    }

    bool mirror = false;
    QString destination;
    {
        QReadLocker locker(&PathAsset::s_rwlock);
        destination = destinationOf(file, fileName, folderName, &mirror);
    }
    if (!m_inPlace && !confined(destination)) {
        qWarning().noquote() << "FolderImportAsset::importOne() - the name" << destination << "for"
                             << file.absoluteFilePath() << "leaves the library folder; its row is removed";
        m_summary.add(ImportSummary::RefusedName, file.absoluteFilePath(),
                      QObject::tr("its name in the library would be %1, outside the library folder").arg(destination));
        table.removeMaster(row);
        return true;
    }
    const QString destinationFolder = QFileInfo(destination).path();
    if (destinationFolder == step.lastFolder) {
        step.clock.restart();
    } else {
        flush(step, false);
        if (!DBmkdirRecursive(BString(destinationFolder), m_catalog, mirror)) {
            qWarning().noquote() << "FolderImportAsset::importOne() - cannot make the folder" << destinationFolder
                                 << "for" << file.absoluteFilePath() << "; its row is removed";
            m_summary.add(ImportSummary::NotTransferred, file.absoluteFilePath(),
                          QObject::tr("the folder %1 cannot be made").arg(destinationFolder));
            table.removeMaster(row);
            flush(step, true);
            return true;
        }
        PathAllocator* paths = importPaths();
        const BaseAssetPtr node = paths ? paths->findAsset(BString(destinationFolder), m_catalog) : BaseAssetPtr();
        if (node && mirror)
            linkMirroredFolders(AssetPtr<PathAsset>(node), file);
        step.clock.restart();
        if (node)
            importWait(node);
        const AssetPtr<ContainerAsset> container = node ? AssetPtr<ContainerAsset>(AssetManager::instance()->ioManager()->getAsset(BString(), "container", node->id())) : AssetPtr<ContainerAsset>();
        if (!container) {
            qDebug() << "FolderImportAsset::run() - unable to get container";
            *status = complete(NoTarget);
            return false;
        }
        m_container = container;
        step.lastFolder = destinationFolder;
        importWait(m_container);
        step.transaction = beginImportTransaction(m_catalog);
    }

    QString masterPath = file.absoluteFilePath();
    if (!m_inPlace) {
        flush(step, false);
        if (!file.exists() && importFolderGone()) {
            m_stopError.store(SourceGone);
            setCancel();
            step.transaction = beginImportTransaction(m_catalog);
            return true;
        }
        const QString expanded =
            DbManager::instance()->expandFilesystemPath(m_catalog, BString(destination)).toQString();
        QString adopted;
        TransferResult result = Transferred;
        if (m_resumed && adoptEarlierCopy(file, expanded, &adopted)) {
            masterPath = adopted;
            if (m_move && file.exists())
                m_movedSources.append(file.absoluteFilePath());
            if (QFileInfo(adopted).fileName() != QFileInfo(expanded).fileName())
                nameChanged = true;
            // Its buddies may not have followed it before the stop.
            result = transfer(file, expanded, &masterPath, &nameChanged, adopted);
        } else {
            result = transfer(file, expanded, &masterPath, &nameChanged);
        }
        if (result == NoSpace) {
            step.transaction = beginImportTransaction(m_catalog);
            *status = stopOnFullDisk(QFileInfo(expanded).absolutePath());
            return false;
        }
        if (result == GiveUp) {
            m_summary.add(ImportSummary::NotTransferred, file.absoluteFilePath(),
                          file.exists() ? QObject::tr("it could not be copied or moved (Ignore)")
                                        : QObject::tr("it was gone before it could be copied"));
            table.removeMaster(row);
            step.transaction = beginImportTransaction(m_catalog);
            return true;
        }
        if (result == Aborted) {
            // Abort stops the whole job; the file stays Found for a
            // later run, none of its files in the library. Masters already
            // added are finished.
            undoTransfers();
            step.transaction = beginImportTransaction(m_catalog);
            if (!m_cancelled.load()) {
                qWarning().noquote() << "FolderImportAsset::importOne() - the import was aborted at"
                                     << file.absoluteFilePath();
                m_stopError.store(Cancelled);
                m_summary.setStopped(QObject::tr("The import was aborted at %1; the files not imported yet stay "
                                                 "where they are.").arg(file.absoluteFilePath()));
            }
            setCancel();
            return true;
        }
        step.transaction = beginImportTransaction(m_catalog);
    }

    QFileInfo masterFile(masterPath);
    bool failed = false;
    m_master = makeImageMaster(masterFile, m_catalog, failed);
    if (!m_master || failed) {
        // The library keeps no file that no image in the catalog stands for.
        undoTransfers();
        m_summary.add(ImportSummary::NotReadable, file.absoluteFilePath(),
                      QObject::tr("no reader of the program takes this kind of file"));
        table.removeMaster(row);
        return true;
    }
    if (const BaseAssetPtr folder = m_master->pathAsset()) {
        if (!folder->valid()) {
            flush(step, false);
            importWait(folder);
            step.transaction = beginImportTransaction(m_catalog);
        }
    }
    m_master->runInline();
    const bool stale = m_master->isStale(false);
    QString unreadable;
    if (stale && !readableAsImage(masterPath, &unreadable)) {
        // Another program may still be writing the file. Its old master
        // would make way for a new one that cannot be made: the image, its
        // versions and everything set on them would leave the catalog, and
        // nothing would bring the finished file in. The old master stays as
        // it is, and the file is read again once it has settled.
        table.removeMaster(row);
        if (FileWatcher::instance()->retryWhenSettled(m_catalog, masterPath)) {
            qInfo().noquote() << "FolderImportAsset::importOne() -" << masterPath
                              << QStringLiteral("changed but cannot be read now (%1); the catalog keeps it as it was "
                                                "until it has settled")
                                     .arg(unreadable);
            return true;
        }
        qWarning().noquote() << "FolderImportAsset::importOne() -" << masterPath
                             << QStringLiteral("changed and still cannot be read (%1); the catalog keeps it as it was "
                                               "before the change")
                                    .arg(unreadable);
        m_summary.add(ImportSummary::NotReadable, masterPath,
                      QObject::tr("it changed on disk and still cannot be read, also once it had settled (%1); "
                                  "the catalog keeps the image as it was before the change")
                          .arg(unreadable));
        return true;
    }
    // Read, or unchanged: no retry of it waits any longer.
    FileWatcher::instance()->retryDone(masterPath);
    if (stale) {
        qDebug().noquote() << "**** Found an old file in the import" << masterPath;
        if (step.transaction && !step.transaction->commit())
            THROW_BERROR(QStringLiteral("FolderImportAsset::importOne() - commit failed"), BError::eNoDbConnection);
        deportImageMaster(m_master);
        step.transaction = beginImportTransaction(m_catalog);
        m_master = makeImageMaster(masterFile, m_catalog, failed);
        if (!m_master || failed) {
            m_summary.add(ImportSummary::NotReadable, file.absoluteFilePath(),
                          QObject::tr("no reader of the program takes this kind of file"));
            table.removeMaster(row);
            return true;
        }
        m_master->runInline();
    }
    bool isNew = false;
    DbID masterId;
    {
        std::lock_guard<std::recursive_mutex> locker(m_master->dataLock);
        isNew = m_master->masterItem.isNew;
        masterId = m_master->id();
    }
    if (isNew) {
        m_uncommitted.append(m_master);
        qDebug().noquote() << "Importing:" << masterPath;
        {
            std::lock_guard<std::recursive_mutex> locker(m_master->dataLock);
            if (m_inPlace)
                m_master->masterItem.reference = true;
            m_master->masterItem.isNew = false;
        }
        QString reason;
        if (!firstVersion(file, masterPath, nameChanged, step.pending, &reason)) {
            // Refused: no master without its first version stays, and the
            // copied files go.
            m_uncommitted.removeAll(m_master);
            refuseMaster();
            undoTransfers();
            table.removeMaster(row);
            // A full disk is told apart here, before the file is named as
            // unreadable: the commit throws.
            flush(step, true);
            m_summary.add(ImportSummary::NotReadable, file.absoluteFilePath(), reason);
            return true;
        }
        m_summary.addImported();
        row.id = masterId.row();
        row.state = ImportMasterTable::MasterCreated;
        if (m_settings.QueueType != 0)
            addCurrentAssetToQueue();
        step.done.append(row);
        // Batch rule: the first file slower than 250 ms fixes how many
        // images a transaction holds.
        if (!step.batchFixed) {
            ++step.batchSize;
            if (step.clock.elapsed() > kImportBatchClockMs)
                step.batchFixed = true;
        } else if (!step.pending.isEmpty() && step.pending.size() >= step.batchSize) {
            flush(step, true);
        }
    } else {
        m_summary.addAlreadyThere();
        row.id = masterId.row();
        row.state = ImportMasterTable::Imported;
        if (m_settings.QueueType != 0 && !m_settings.QueueOnlyNewFiles)
            addCurrentAssetToQueue();
        step.done.append(row);
    }
    return true;
}

AssetPtr<ImageMasterAsset> FolderImportAsset::makeImageMaster(QFileInfo& file, unsigned long long catalogIndex,
                                                              bool& failed)
{
    failed = false;
    if (file.isDir() || file.fileName().startsWith(QLatin1Char('.'))
        || !CameraReaderFactory::supportedExtension(BString(file.fileName()))
        || !ImportAssetScanner::fileTypeAllows(file.suffix(), true)) {
        failed = true;
        return AssetPtr<ImageMasterAsset>();
    }
    const BString folder = DbManager::instance()->compressFilesystemPath(catalogIndex, BString(file.absolutePath()));
    PathAllocator* paths = importPaths();
    const BaseAssetPtr node = paths ? paths->findAsset(folder, catalogIndex) : BaseAssetPtr();
    if (!node)
        return AssetPtr<ImageMasterAsset>();
    return AssetPtr<ImageMasterAsset>(AssetManager::instance()->getAsset(BString(file.fileName()), "Master", node->id()));
}

void FolderImportAsset::deportImageMaster(AssetPtr<ImageMasterAsset> master)
{
    deportMaster(master);
}

void FolderImportAsset::addCurrentAssetToQueue()
{
    if (m_settings.QueueType == 3 || !m_master)
        return;
    QList<DbID> versions;
    {
        std::lock_guard<std::recursive_mutex> locker(m_master->dataLock);
        versions = m_master->versions;
    }
    QList<DbID> ids;
    AutoUser user;
    for (const DbID& id : versions) {
        const BaseAssetPtr version = AssetManager::instance()->getAsset(id, "");
        if (!version) {
            qDebug() << "FIXME: race";
            continue;
        }
        user.add(version.get());
        ids.append(id);
    }
    QList<HID> hids;
    for (const ContainerChildItem& entry : CatalogTables::instance().containerTable().getCCIsByID(ids))
        hids.append(entry.hid);
    if (m_settings.QueueType == 2)
        AssetHub::instance()->send(new NotifyPrintQueueItems(m_settings.QueueName, hids));
    else if (m_settings.QueueType == 1)
        AssetHub::instance()->send(new NotifyBatchQueueItems(m_settings.QueueName, hids));
}

bool FolderImportAsset::firstVersion(const QFileInfo& source, const QString& masterFile, bool nameChanged,
                                     QList<ContainerChildItem>& pending, QString* reason)
{
    *reason = QObject::tr("its image data cannot be read");
    const AssetPtr<ImageMasterAsset> master = m_master;
    const AssetPtr<CameraReaderAsset> readerAsset = master->cameraReaderAsset();
    if (!readerAsset)
        return false;
    if (!readerAsset->valid())
        readerAsset->runInline();
    CameraReader* reader = readerAsset->valid() ? readerAsset->reader : nullptr;
    if (!reader) {
        qDebug().noquote() << "FolderImportAsset::firstVersion() - no camera reader for" << masterFile;
        *reason = QObject::tr("no reader of the program takes its data (damaged, cut short or of a kind not "
                              "supported)");
        return false;
    }
    const AssetPtr<ExifAsset> exif = master->exifAsset();
    if (exif && !exif->valid())
        exif->runInline();
    ExifList* exifList = exif && exif->valid() ? exif->exifList : nullptr;
    const qint64 width = qint64(reader->cropRight) - reader->cropLeft + 1;
    const qint64 height = qint64(reader->cropBottom) - reader->cropTop + 1;
    // A RAW whose image the decoder refuses outright has no size to check,
    // yet its metadata was read: it is catalogued, marked undecodable by
    // its EXIF child, rather than dropped with everything it records.
    bool refusedImage = false;
    {
        std::lock_guard<std::recursive_mutex> locker(readerAsset->readerLock);
        refusedImage = reader->imageUndecodable;
    }
    const bool sizeTaken = importTakesSize(width, height);
    if (!exifList || (!sizeTaken && !refusedImage)) {
        qDebug() << "\tLoading EXIF failed";
        *reason = !exifList ? QObject::tr("its EXIF cannot be read")
                            : QObject::tr("its size of %1 by %2 pixels is outside what the program takes")
                                  .arg(width)
                                  .arg(height);
        return false;
    }
    {
        std::lock_guard<std::recursive_mutex> locker(master->dataLock);
        master->importKeywords = BString(m_settings.KeywordList);
        master->importPresets = m_settings.PresetList;
    }
    QFileInfo sidecarOf = m_move && !m_inPlace ? QFileInfo(masterFile) : source;
    const DbID containerId = m_container->id();
    const DbID read = master->read(sidecarOf, containerId, nameChanged ? QFileInfo(masterFile).fileName() : QString());

    if (!read.catalog() || !read.row()) {
        // No sidecar took them: they are this step's to apply, not a later
        // sidecar read's.
        std::lock_guard<std::recursive_mutex> locker(master->dataLock);
        master->importPresets.clear();
        master->clearImportKeywords();
    }
    ContainerChildItem entry;
    DbID childId;
    if (read.catalog() && read.row()) {
        childId = read;
        std::lock_guard<std::recursive_mutex> locker(master->dataLock);
        if (master->versions.size() == 1) {
            entry.hid = master->masterItem.masterVersionHID;
            CatalogTables::instance().containerTable().getItemByHid(entry);
        }
    } else {
        const BString name = reader->isRAW() ? defaultsName(readerAsset, true) : defaultsName(readerAsset, false);
        if (name.toQString() != m_defaultsName.toQString()) {
            m_defaultsName = name;
            BString file = name;
            if (reader->isRAW() && !defaultsExists(file))
                file = defaultsName(readerAsset, false);
            Settings loaded(false);
            if (defaultsExists(file) && loadDefaults(&loaded, file) == 0) {
                m_defaultSettings = loaded;
                qDebug().noquote() << "defaults: " << "\"" + file.toQString() + "\"";
            } else {
                qDebug() << "defaults: program defaults";
                m_defaultSettings = Settings(true);
            }
        }
        Settings settings(m_defaultSettings);
        SettingsLayer* baseLayer = settings.layerByID(Settings::kBaseLayerId);
        if (!baseLayer) {
            settings = Settings(true);
            baseLayer = settings.layerByID(Settings::kBaseLayerId);
        }
        OptionList* options = baseLayer->options;
        options->setBool(QStringLiteral("hasSettings"), 0, false);
        applyFileStartValues(options, reader, exifList, false);
        {
            const BaseAssetPtr folder = master->pathAsset();
            if (folder)
                importWait(folder);
            QReadLocker locker(&PathAsset::s_rwlock);
            const QFileInfo image(masterFile);
            QString standard = image.absolutePath() + QLatin1Char('/') + image.completeBaseName() + QStringLiteral(".xmp");
            if (!QFileInfo::exists(standard))
                standard = image.absolutePath() + QLatin1Char('/') + image.completeBaseName() + QStringLiteral(".XMP");
            QByteArray bytes;
            QString reason;
            bool refused = false;
            const bool hasSidecar = QFileInfo::exists(standard);
            if (hasSidecar && !boundedxmp::readSidecar(standard, boundedxmp::defaultLimits(), &bytes, &reason, &refused)) {
                if (refused)
                    boundedxmp::noteRefused("FolderImportAsset::firstVersion", standard, reason);
                else
                    qDebug().noquote() << "FolderImportAsset::firstVersion() - cannot read" << standard << ":" << reason;
            } else if (hasSidecar) {
                qDebug().noquote() << "\tParsing external XMP file " << "\"" + standard + "\"";
                try {
                    TXMPMeta<XQString> meta;
                    registerXMP(meta);
                    meta.ParseFromBuffer(bytes.constData(), XMP_StringLen(bytes.size()));
                    options->importExternalMeta(meta, false, true);
                } catch (const XMP_Error& error) {
                    qDebug() << "Parse external XMP file:  XMP Error: " << error.GetID() << ", " << error.GetErrMsg();
                    qDebug() << "External information not read";
                }
            }
            if (!reader->embeddedXmp.isEmpty()
                && !boundedxmp::check(reader->embeddedXmp, boundedxmp::defaultLimits(), &reason)) {
                boundedxmp::noteRefused("FolderImportAsset::firstVersion", masterFile, reason);
            } else if (!reader->embeddedXmp.isEmpty()) {
                try {
                    TXMPMeta<XQString> meta;
                    registerXMP(meta);
                    meta.ParseFromBuffer(reader->embeddedXmp.constData(), XMP_StringLen(reader->embeddedXmp.size()));
                    options->importExternalMeta(meta, false, true);
                } catch (const XMP_Error& error) {
                    qDebug() << "Problems parsing embedded XMP : " << error.GetErrMsg();
                    qDebug().noquote() << "Metadata not loaded for " << "\"" + masterFile + "\"";
                }
            }
            const QString tqx = image.absoluteFilePath() + QStringLiteral(".tqx");
            if (QFileInfo::exists(tqx)) {
                OptionList legacy(true);
                if (tarvel::loadTqxFile(tqx, &legacy)) {
                    qDebug().noquote() << "Parsing tqx file" << tqx;
                    options->mergeMetaData(&legacy);
                }
            }
        }
        for (const QString& file : OwnSidecar::acceptedPresets(m_settings.PresetList)) {
            Settings preset(false);
            if (tarvel::loadSettings(file, &preset))
                settings.update(&preset, false);
        }
        baseLayer = settings.layerByID(Settings::kBaseLayerId);
        options = baseLayer->options;
        if (!m_settings.KeywordList.isEmpty()) {
            const QString current = options->getString(QStringLiteral("keywordlist")).toQString();
            options->setString(QStringLiteral("keywordlist"), 0,
                               current.isEmpty() ? m_settings.KeywordList : current + QLatin1Char(',') + m_settings.KeywordList);
        }
        DbID settingsRow;
        DbID importRow;
        if (!OwnSidecar::storeVersionSettings(settings, m_catalog, settingsRow, importRow)) {
            qDebug().noquote() << "FolderImportAsset::firstVersion() - cannot store the settings of" << masterFile;
            *reason = QObject::tr("its settings cannot be stored in the catalog");
            return false;
        }
        bool dated = false;
        QString sortDate = options->getString(126, 0, dated).toQString();
        if (!dated || sortDate.isEmpty())
            sortDate = BModulator::toSQLDate(QDateTime::currentDateTimeUtc()).toQString();
        QFileInfo info(masterFile);
        const DbID version = master->addVersion(settingsRow, importRow, info, settings, sortDate);
        if (!version.isComplete()) {
            // No version: the image would count as added and stay invisible.
            qWarning().noquote() << "FolderImportAsset::firstVersion() - no version for" << masterFile
                                 << "; the image is refused";
            *reason = QObject::tr("no version can be made for it in the catalog");
            return false;
        }
        childId = version;
        entry.childID = version;
        entry.type = 2;
        entry.master = master->id();
        entry.name = BString(info.fileName());
        ContainerItem empty;
        if (!CatalogTables::instance().containerTable().addChildItem(empty, entry, true)) {
            qWarning().noquote() << "FolderImportAsset::firstVersion() - no folder entry for" << masterFile;
            *reason = QObject::tr("it cannot be entered into its folder in the catalog");
            return false;
        }
        std::lock_guard<std::recursive_mutex> locker(master->dataLock);
        master->masterItem.masterVersionHID = entry.hid;
        master->setModified(true);
    }
    if (const AssetPtr<OriginalThumbAsset> thumb = master->originalThumbAsset()) {
        if (!thumb->valid())
            thumb->runInline();
    }
    master->updateProperties();
    if (!childId.isComplete())
        return false;
    int versionCount = 0;
    {
        std::lock_guard<std::recursive_mutex> locker(master->dataLock);
        versionCount = master->versions.size();
    }
    entry.childID = childId;
    entry.master = master->id();
    if (versionCount >= 2) {
        entry = ContainerChildItem();
        entry.childID = childId;
        entry.master = master->id();
        entry.type = 4;
        entry.isStack = true;
    }
    pending.append(entry);
    return true;
}
