#include "library/import/CFileOpener.h"

#include "catalog/joined/CatalogTables.h"
#include "catalog/joined/ContainerInfoTable.h"
#include "catalog/joined/ContainerItem.h"
#include "catalog/joined/ContainerTable.h"
#include "catalog/engine/DbManager.h"
#include "catalog/tables/ImportJobTable.h"
#include "catalog/joined/MasterFileTable.h"
#include "catalog/joined/MasterTable.h"
#include "catalog/joined/PathTable.h"
#include "core/base/ChangeHub.h"
#include "core/base/ContainerChildItem.h"
#include "core/files/FileUtils.h"
#include "core/files/ImageUtils.h"
#include "core/state/Globals.h"
#include "core/state/GuiEvents.h"
#include "library/containers/ContainerAsset.h"
#include "library/import/FolderImportAsset.h"
#include "tasks/store/AssetManager.h"
#include "tasks/threads/AutoUser.h"

#include <QPointer>
#include <QCoreApplication>
#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QKeySequence>
#include <QMap>
#include <QMultiMap>
#include <QMutex>
#include <QMutexLocker>
#include <QSet>

namespace {

CFileOpener::Hooks& fileOpenerHooks()
{
    static CFileOpener::Hooks hooks;
    return hooks;
}

// The archives waiting for the installer: its questions are modal, and a
// second start meanwhile must not stack a second question on the first.
struct FileOpenerArchiveQueue
{
    QStringList pending;
    QString current;
    bool running = false;
};

FileOpenerArchiveQueue& fileOpenerArchives()
{
    static FileOpenerArchiveQueue queue;
    return queue;
}

const char* const kOpenerDateFormat = "yyyy-MM-dd HH:mm:ss.zzz";

QString openerDateText(const QDateTime& date)
{
    return date.isValid() ? date.toUTC().toString(QLatin1String(kOpenerDateFormat)) : QString();
}

int openerWait(const BaseAssetPtr& asset)
{
    AutoUser user;
    return asset->waitBlock(user);
}

// A child lying in a stack stands for the stack's own entry, so a stack is
// added as a whole.
ContainerChildItem openerStackOf(const ContainerChildItem& child)
{
    if (!child.id.isComplete())
        return child;
    ContainerItem holder;
    holder.id = child.id;
    if (!CatalogTables::instance().containerInfoTable().getItem(holder) || !holder.hid.isComplete())
        return child;
    ContainerChildItem entry;
    entry.hid = holder.hid;
    if (CatalogTables::instance().containerTable().getItemByHid(entry) && entry.isStack)
        return entry;
    return child;
}

} // namespace

// Owns the "Opened Files" container and hears the imported files arrive.
class CFileOpenerSnoop : public ContainerSnooper
{
public:
    explicit CFileOpenerSnoop(CFileOpener* opener) : opener(opener) { Q_ASSERT(opener); }
    ~CFileOpenerSnoop() override = default;

    int initializeContainer(bool clearContainer);
    void addWaitingFile(const DbID& container, const QString& name)
    {
        QMutexLocker locker(&mutex);
        waitingFiles.insert(container, name);
        qDebug().noquote() << QStringLiteral("FileOpener waiting on \"%1\" with ID ").arg(name) << container;
    }
    bool nothingWaiting()
    {
        QMutexLocker locker(&mutex);
        return waitingFiles.isEmpty();
    }
    int addHIDsToContainer(QList<HID>& entries);
    void snoopedContainerChildrenAdded(const AssetPtr<ContainerAsset>& asset,
                                       const QList<ContainerChildItem>& children) override;
    bool isAlreadyOpened(const DbID& child);

    QMutex mutex;
    AssetPtr<ContainerAsset> container;
    QMultiMap<DbID, QString> waitingFiles;
    std::atomic<bool> listening{false};
    CFileOpener* opener;
};

int CFileOpenerSnoop::initializeContainer(bool clearContainer)
{
    const DbIndex cache = DbManager::s_tmpDb;
    const DbID topId(cache, 1);
    const AssetPtr<ContainerAsset> top(AssetManager::instance()->getAsset(topId, "container"));
    if (!top) {
        qDebug() << "FileOpener can't get the top of the db " << topId;
        return CFileOpener::kNoContainer;
    }
    if (openerWait(top) != 0 || !top->valid()) {
        qDebug() << "FileOpener can't validate " << topId;
        return CFileOpener::kNotValidated;
    }
    PathTableItem node;
    const BString path(CFileOpener::openedFilesPath());
    PathTable& paths = CatalogTables::instance().pathTable();
    if (!paths.doesPathExist(node, cache, path) && !paths.addItems(node, cache, path)) {
        qDebug() << "FileOpener can't get a container to use";
        return CFileOpener::kNoContainer;
    }
    container = AssetPtr<ContainerAsset>(AssetManager::instance()->ioManager()->getAsset(BString(), "container", node.id));
    if (!container) {
        qDebug() << "FileOpener can't get a container to use";
        return CFileOpener::kNoContainer;
    }
    if (openerWait(container) != 0 || !container->valid()) {
        // Not made yet: it becomes a child of the catalog's top.
        container->requestCreation(top, false);
        if (openerWait(container) != 0 || !container->valid()) {
            qDebug() << "FileOpener can't validate " << container->id();
            return CFileOpener::kNotValidated;
        }
    }
    if (clearContainer && !container->members().isEmpty())
        container->removeAllChildren(true);
    if (globals && globals->eventHandler)
        QCoreApplication::postEvent(globals->eventHandler, new ShowContainerEvent(container->id()));
    return 0;
}

bool CFileOpenerSnoop::isAlreadyOpened(const DbID& child)
{
    if (!container || !container->valid()) {
        qDebug("File opener container isn't initialized");
        return false;
    }
    const QMap<HID, ContainerChildItem> members = container->members();
    for (const ContainerChildItem& member : members) {
        if (member.childID == child)
            return true;
    }
    return false;
}

int CFileOpenerSnoop::addHIDsToContainer(QList<HID>& entries)
{
    if (entries.isEmpty())
        return 0;
    if (!container) {
        qDebug("File Opener doesn't have a container, and it needs one");
        return 0;
    }
    if (openerWait(container) != 0 || !container->id().isComplete())
        return 0;
    QList<ContainerChildItem> collected;
    QSet<DbID> seen;
    for (const HID& hid : entries) {
        ContainerChildItem entry;
        entry.hid = hid;
        if (!CatalogTables::instance().containerTable().getItemByHid(entry) || !entry.childID.isComplete())
            continue;
        entry = openerStackOf(entry);
        if (isAlreadyOpened(entry.childID) || seen.contains(entry.childID))
            continue;
        seen.insert(entry.childID);
        qDebug() << "FileOpener adding existing file IDs" << entry.childID;
        entry.hid = HID();
        collected.append(entry);
    }
    if (!collected.isEmpty())
        container->addChildren(collected, false, true);
    return collected.size();
}

void CFileOpenerSnoop::snoopedContainerChildrenAdded(const AssetPtr<ContainerAsset>& asset,
                                                     const QList<ContainerChildItem>& children)
{
    if (!listening || !asset)
        return;
    const DbID where = asset->id();
    QList<ContainerChildItem> collected;
    bool done = false;
    {
        QMutexLocker locker(&mutex);
        if (!waitingFiles.contains(where))
            return;
        QSet<DbID> seen;
        auto take = [&](ContainerChildItem entry) {
            if (isAlreadyOpened(entry.childID) || seen.contains(entry.childID))
                return;
            seen.insert(entry.childID);
            entry.hid = HID();
            collected.append(entry);
        };
        for (const ContainerChildItem& child : children) {
            const QString name = child.name.toQString();
            if (child.isStack) {
                // The stack's children are read back: an awaited file among
                // them brings the stack's entry.
                ContainerItem stack;
                stack.id = child.childID;
                if (CatalogTables::instance().containerTable().getItem(stack)) {
                    for (const ContainerChildItem& inner : stack.childItemMap()) {
                        if (waitingFiles.contains(where, inner.name.toQString())) {
                            qDebug().noquote() << QStringLiteral("Done waiting on \"%1\" ").arg(inner.name.toQString())
                                               << child.childID;
                            waitingFiles.remove(where, inner.name.toQString());
                            take(child);
                            break;
                        }
                    }
                }
                continue;
            }
            if (!waitingFiles.contains(where, name))
                continue;
            qDebug().noquote() << QStringLiteral("Done waiting on \"%1\" ").arg(name) << child.childID;
            take(openerStackOf(child));
            waitingFiles.remove(where, name);
        }
        done = waitingFiles.isEmpty();
    }
    if (!collected.isEmpty() && container)
        container->addChildren(collected, false, true);
    if (done) {
        listening = false;
        // The hub's lock is held here: the deletion waits for the loop.
        QMetaObject::invokeMethod(opener, "doneListening", Qt::QueuedConnection);
    }
}

void CFileOpener::installHooks(const Hooks& hooks)
{
    fileOpenerHooks() = hooks;
}

QString CFileOpener::openedFilesPath()
{
    const DbIndex cache = DbManager::s_tmpDb;
    const QString root = DbManager::instance()->spec(cache).url.toQString();
    return DbManager::instance()->compressFilesystemPath(cache, BString(root + QStringLiteral("Opened Files"))).toQString();
}

QStringList CFileOpener::pendingArchives()
{
    return fileOpenerArchives().pending;
}

CFileOpener::CFileOpener(const QStringList& given, bool clearContainer)
{
    // 1. Sort the names: images, the files of work queues, archives.
    QStringList files;
    QStringList archives;
    for (const QString& path : given) {
        const QFileInfo info(path);
        if (info.suffix().compare(QLatin1String("work"), Qt::CaseInsensitive) == 0) {
            QStringList listed;
            QString name;
            QKeySequence key;
            if (!readTj4WorkQueue(path, listed, name, key))
                qDebug().noquote() << QStringLiteral("FileOpener can't read the work queue \"%1\"").arg(path);
            for (const QString& file : qAsConst(listed)) {
                if (!file.isEmpty() && !files.contains(file) && supportedImageExtension(QFileInfo(file)))
                    files.append(file);
            }
        } else if (supportedImageExtension(info)) {
            if (!files.contains(path))
                files.append(path);
        } else if (info.suffix().compare(QLatin1String("qmzplug"), Qt::CaseInsensitive) == 0) {
            if (!archives.contains(path))
                archives.append(path);
        }
    }
    if (files.isEmpty()) {
        // 2. Nothing to show (only archives, or nothing usable): nothing
        // will be awaited.
        if (addArchivesStillAlive(archives))
            finishAndDelete();
        return;
    }

    // 3.1 The container.
    m_snoop = std::make_unique<CFileOpenerSnoop>(this);
    m_error = m_snoop->initializeContainer(clearContainer);
    if (m_error != 0) {
        qDebug("FileOpener: the opened files cannot be shown (%d)", m_error);
        if (fileOpenerHooks().reportError)
            fileOpenerHooks().reportError(
                tr("The opened files cannot be shown: the cache catalog's \"Opened Files\" container is not "
                   "available (%1).")
                    .arg(m_error));
        if (addArchivesStillAlive(archives))
            finishAndDelete();
        return;
    }

    // 3.2 Known and unchanged files are added by their entries; the others
    // are imported.
    const DbIndex cache = DbManager::s_tmpDb;
    CatalogTables& tables = CatalogTables::instance();
    QList<HID> existing;
    QMap<QString, QStringList> toImport;
    for (const QString& file : qAsConst(files)) {
        const QFileInfo info(file);
        const QString folder = info.absolutePath();
        PathTableItem node;
        if (tables.pathTable().doesPathExist(node, cache, BString(folder))) {
            qDebug().noquote() << QStringLiteral("FileOpener found path in the cache \"%1\"").arg(folder);
            MasterFileTableItem item(BString(info.fileName()), node.id, BString(folder));
            const int found = tables.masterFileTable().getFileExist(item);
            if (found == 2) {
                qDebug().noquote() << QStringLiteral("Trying to open a file that has already been removed \"%1\"")
                                          .arg(file);
                continue;
            }
            if (found == 1) {
                MasterFileTableItem stored = tables.masterFileTable().getItem(item.id);
                const QString fileNow = openerDateText(MasterFileTable::readFileDate(BString(file)));
                const QString sidecarNow = openerDateText(MasterFileTable::readXmpDate(BString(file)));
                const QString fileThen = stored.fileDate.toQString();
                const QString sidecarThen = stored.xmpDate.toQString();
                const bool stale = fileThen < fileNow || sidecarThen < sidecarNow
                                   || (sidecarNow.isEmpty() && !sidecarThen.isEmpty());
                if (!stale) {
                    const HID entry = tables.masterTable().getItem(item.id).masterVersionHID;
                    if (entry.catalog() != 0 && entry.handle() != 0)
                        existing.append(entry);
                    continue;
                }
                qDebug().noquote() << QStringLiteral("File Opener found stale file \"%1\"").arg(file);
                stored.xmpDate = BString();
                tables.masterFileTable().updateItem(stored);
            }
        }
        toImport[folder].append(info.fileName());
    }

    // 3.3 One import job per folder, into a folder of the cache catalog's
    // data area.
    const QUuid catalogUuid = DbManager::instance()->guidOf(cache);
    QList<std::pair<FolderImport, QString>> jobs;
    for (auto it = toImport.cbegin(); it != toImport.cend(); ++it) {
        const QString dataPath = (globals ? globals->getDBTmpDataHome() : QStringLiteral("__CATALOG_ROOT__/assets"))
                                 + makeTmpDBPath(it.key());
        auto skip = [&dataPath](const char* why) {
            qDebug().noquote() << QStringLiteral("%1 \"%2\"").arg(QLatin1String(why), dataPath);
            qDebug("Skipping opening files from that path");
        };
        PathTableItem node;
        if (!FolderImportAsset::DBmkdirRecursive(BString(dataPath), cache, false)
            || !tables.pathTable().doesPathExist(node, cache, BString(dataPath))) {
            skip("File Opener couldn't get target path asset");
            continue;
        }
        const AssetPtr<ContainerAsset> target(
            AssetManager::instance()->ioManager()->getAsset(BString(), "container", node.id));
        if (!target) {
            skip("File Opener couldn't get target container asset");
            continue;
        }
        if (openerWait(target) != 0 || !target->valid()) {
            skip("File Opener couldn't validate target container asset");
            continue;
        }
        FolderImport import{it.key(), it.value(), target->id().row(), catalogUuid, QUuid()};
        const QString text =
            fileOpenerHooks().importSettingsText ? fileOpenerHooks().importSettingsText(import) : QString();
        if (text.isEmpty()) {
            skip("File Opener has no import settings for");
            continue;
        }
        for (const QString& name : qAsConst(import.names))
            m_snoop->addWaitingFile(target->id(), name);
        jobs.append({import, text});
    }

    // 3.4 The jobs, once everything they wait for is noted.
    if (!jobs.isEmpty())
        m_snoop->listening = true;
    for (auto& [import, text] : jobs) {
        ImportJobTable::ImportJob job;
        job.db = import.catalog;
        job.state = 0;
        job.tmp = true;
        job.data = BString(text);
        import.job = QUuid::createUuid();
        tables.importJobTable().createJob(job, import.job);
        m_imports.append(import);
    }

    // 3.5, 3.6.
    m_existingAdded = m_snoop->addHIDsToContainer(existing);
    if (addArchivesStillAlive(archives) && m_snoop->nothingWaiting())
        finishAndDelete();
}

CFileOpener::~CFileOpener()
{
    if (m_snoop)
        m_snoop->listening = false;
}

bool CFileOpener::isListening() const
{
    return m_snoop && m_snoop->listening;
}

bool CFileOpener::addArchivesStillAlive(const QStringList& archives)
{
    // Asking about an archive runs an event loop, in which the imports may
    // end and this opener be deleted.
    const QPointer<CFileOpener> alive(this);
    addArchives(archives);
    return !alive.isNull();
}

void CFileOpener::addArchives(const QStringList& archives)
{
    FileOpenerArchiveQueue& queue = fileOpenerArchives();
    for (const QString& archive : archives) {
        if (archive != queue.current && !queue.pending.contains(archive))
            queue.pending.append(archive);
    }
    // A question already open takes the new archives after its own.
    if (queue.running || !fileOpenerHooks().installPlugins)
        return;
    queue.running = true;
    while (!queue.pending.isEmpty()) {
        queue.current = queue.pending.takeFirst();
        fileOpenerHooks().installPlugins({queue.current});
    }
    queue.current.clear();
    queue.running = false;
}

void CFileOpener::finishAndDelete()
{
    if (m_deleting)
        return;
    m_deleting = true;
    deleteLater();
}

void CFileOpener::doneListening()
{
    finishAndDelete();
}
