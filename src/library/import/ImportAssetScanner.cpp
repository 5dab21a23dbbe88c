#include "library/import/ImportAssetScanner.h"

#include "cameras/readers/CameraReaderFactory.h"
#include "catalog/joined/CatalogTables.h"
#include "catalog/engine/DbManager.h"
#include "catalog/tables/ImportJobTable.h"
#include "catalog/tables/ImportMasterTable.h"
#include "core/state/Globals.h"
#include "library/import/FolderImportAsset.h"
#include "library/base/PathAsset.h"
#include "tasks/threads/AutoUser.h"
#include "tasks/memory/MemoryManager.h"
#include "tasks/store/PathAllocator.h"
#include "tasks/threads/TMWaitList.h"
#include "tasks/assets/WorkieHub.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QMutexLocker>
#include <QObject>
#include <QReadLocker>

#include <dirent.h>

ImportAssetScanner::ImportAssetScanner(QUuid jobUid, DbID importFolderPath, ImportSettings settings,
                                       BaseAssetPtr parent)
    : IoAsset(BaseAssetPtr(), Asset::s_allocator), m_jobUid(jobUid), m_job(parent), m_folderPath(importFolderPath),
      m_settings(settings)
{
    setId(DbID(importFolderPath.catalog(), 0));
    setPath(importFolderPath);
}

ImportAssetScanner::~ImportAssetScanner() = default;

bool ImportAssetScanner::valid()
{
    return m_done.load();
}

bool ImportAssetScanner::legalFile(QFileInfo& info)
{
    if (info.isDir() || info.fileName().startsWith(QLatin1Char('.')))
        return false;
    const QString suffix = info.suffix().toUpper();
    if (suffix == QLatin1String("XMP") || suffix == QLatin1String("TQX"))
        return false;
    if (!CameraReaderFactory::supportedExtension(BString(info.fileName())))
        return false;
    return fileTypeAllows(suffix, false);
}

bool ImportAssetScanner::fileTypeAllows(const QString& suffix, bool otherValuesAccept)
{
    if (!globals)
        return true;
    const QString upper = suffix.toUpper();
    switch (globals->fileType) {
    case 0:
        return true;
    case 1:
        return upper != QLatin1String("JPG");
    case 2: {
        QMutexLocker locker(&globals->fileTypeLock);
        return globals->browserFileTypes.contains(QLatin1Char('.') + upper);
    }
    default:
        return otherValuesAccept;
    }
}

bool ImportAssetScanner::listable(const QFileInfo& info, const QString& folder)
{
    auto* job = dynamic_cast<FolderImportAsset*>(m_job.get());
    const auto leaveOut = [&](ImportSummary::Group group, const QString& why) {
        qDebug().noquote() << "ImportAssetScanner::run() - left out" << info.absoluteFilePath() << ":" << why;
        if (job)
            job->summary().add(group, info.absoluteFilePath(), why);
        return false;
    };
    if (info.isSymLink()) {
        const QString target = info.symLinkTarget();
        QFileInfo resolved(info.canonicalFilePath());
        if (info.canonicalFilePath().isEmpty() || !resolved.isFile())
            return leaveOut(ImportSummary::SkippedLink,
                            QObject::tr("the link points to %1, which is no file that can be read").arg(target));
        // A target the scan lists by itself is imported once, under its own
        // name.
        const QString canonical = resolved.absoluteFilePath();
        const bool inside = !folder.isEmpty() && canonical.startsWith(folder + QLatin1Char('/'))
            && (m_settings.Recurse || resolved.absolutePath() == folder);
        const bool matched = m_settings.FolderFilter.isEmpty() || QDir::match(m_settings.FolderFilter, resolved.fileName());
        if (inside && matched && legalFile(resolved))
            return leaveOut(ImportSummary::SkippedLink,
                            QObject::tr("the link points to %1, which is imported by itself").arg(canonical));
        return true;
    }
    if (!info.exists())
        return leaveOut(ImportSummary::RefusedName, QObject::tr("the name cannot be read back on this system"));
    if (!info.isFile())
        return leaveOut(ImportSummary::NotReadable, QObject::tr("it is no regular file"));
    if (!info.isReadable())
        return leaveOut(ImportSummary::NotReadable, QObject::tr("it cannot be read (no permission)"));
    return true;
}

void ImportAssetScanner::noteUnreadableNames(const QString& folder)
{
    // The folder listing leaves out, without a word, every entry whose name
    // is no text in the system's encoding: the raw names tell them.
    QStringList folders{folder};
    if (m_settings.Recurse) {
        QDirIterator below(folder, QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
        while (below.hasNext())
            folders.append(below.next());
    }
    auto* job = dynamic_cast<FolderImportAsset*>(m_job.get());
    for (const QString& path : qAsConst(folders)) {
        const QByteArray native = QFile::encodeName(path);
        DIR* listing = ::opendir(native.constData());
        if (!listing)
            continue;
        while (const dirent* entry = ::readdir(listing)) {
            const QByteArray name(entry->d_name);
            if (name == "." || name == ".." || QFile::encodeName(QFile::decodeName(name)) == name)
                continue;
            // Folders (whose images go with them) and images; other files
            // would not be imported anyway.
            const QString shown = path + QLatin1Char('/') + QFile::decodeName(name);
            if (entry->d_type != DT_DIR && !CameraReaderFactory::supportedExtension(BString(QFile::decodeName(name))))
                continue;
            qDebug().noquote() << "ImportAssetScanner::run() - left out" << shown << ": its name is no text here";
            if (job)
                job->summary().add(ImportSummary::RefusedName, shown,
                                   QObject::tr("its name is not valid text on this system, so it cannot be opened"));
        }
        ::closedir(listing);
    }
}

TMReturnStatus ImportAssetScanner::finish(int error)
{
    touch();
    m_job = BaseAssetPtr();
    TMWaitList* list = waitList();
    list->lock();
    list->setError(error);
    return TMReturnStatus(TMReturnStatus::Done, list);
}

TMReturnStatus ImportAssetScanner::run()
{
    AutoUser user;
    if (m_state == 0) {
        if (!m_pathAsset) {
            auto* paths = dynamic_cast<PathAllocator*>(MemoryManager::instance()->getAllocatorByName("Path"));
            if (paths)
                m_pathAsset = AssetPtr<PathAsset>(paths->findAsset(m_folderPath));
        }
        if (!m_pathAsset) {
            // Nothing to list: the job finds no rows and ends.
            qDebug() << "ImportAssetScanner::run() - no path node for the import folder";
            m_state = 3;
            m_done.store(true);
            return finish(1);
        }
        user.add(m_pathAsset.get());
        TMWaitList* list = m_pathAsset->waitRedispatch();
        if (!m_pathAsset->valid())
            return TMReturnStatus(TMReturnStatus::Wait, list);
        list->unlock();
        m_acceptedSuffixes.clear();
        m_state = 1;
    }
    if (m_state == 1) {
        QString folder;
        {
            QReadLocker locker(&PathAsset::s_rwlock);
            folder = DbManager::instance()->expandFilesystemPath(m_folderPath.catalog(), BString(m_settings.ImportPath))
                         .toQString();
        }
        const QDir dir(folder);
        m_canonicalFolder = dir.canonicalPath();
        noteUnreadableNames(dir.absolutePath());
        // Links that point nowhere and files that cannot be read are listed
        // too, so that the summary can name them.
        m_iterator.reset(new QDirIterator(dir.absolutePath(), m_settings.FolderFilter, QDir::Files | QDir::System,
                                          m_settings.Recurse ? QDirIterator::Subdirectories
                                                             : QDirIterator::NoIteratorFlags));
        m_state = 2;
    }
    if (m_state == 2) {
        QList<ImportMasterTable::ImportMaster> rows;
        while (rows.size() < kFilesPerStep && m_iterator->hasNext() && !m_cancelled.load()) {
            m_iterator->next();
            QFileInfo info = m_iterator->fileInfo();
            const QString suffix = info.suffix().toUpper();
            if (!m_acceptedSuffixes.contains(suffix)) {
                if (!legalFile(info))
                    continue;
                m_acceptedSuffixes.append(suffix);
            }
            if (!listable(info, m_canonicalFolder))
                continue;
            ImportMasterTable::ImportMaster row;
            row.jobUid = m_jobUid;
            row.path = BString(info.absoluteFilePath());
            rows.append(row);
        }
        if (!rows.isEmpty()) {
            CatalogTables::instance().importMasterTable().addMasters(rows);
            if (auto* job = dynamic_cast<FolderImportAsset*>(m_job.get()))
                job->updateStatus();
            if (m_iterator->hasNext() && !m_cancelled.load()) {
                TMWaitList* list = waitList();
                list->lock();
                list->setError(0);
                return TMReturnStatus(TMReturnStatus::Again, list);
            }
        }
        m_state = 3;
        ImportJobTable& jobs = CatalogTables::instance().importJobTable();
        const ImportJobTable::ImportJob row = jobs.job(m_jobUid);
        if (!row.uid.isNull())
            jobs.updateJobState(row, 1);
        m_done.store(true);
        return finish(0);
    }
    qDebug() << "ImportAssetScanner::run() - somehow we're in state " << m_state << "and we haven't returned yet";
    return finish(1);
}
