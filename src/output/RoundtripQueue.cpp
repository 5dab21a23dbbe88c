#include "output/RoundtripQueue.h"

#include "catalog/engine/DbManager.h"
#include "catalog/joined/CatalogTables.h"
#include "catalog/joined/ContainerTable.h"
#include "catalog/tables/ImportJobTable.h"
#include "color/OutputColorSpaces.h"
#include "core/base/BUuid.h"
#include "core/base/ContainerChildItem.h"
#include "library/base/ImportSettings.h"
#include "library/import/ImportManager.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QObject>

namespace {

QMutex s_queueLock;
RoundtripQueue* s_queue = nullptr;

// The path the item's first output wrote; empty when it wrote none.
QString roundtripFirstOutput(const BatchItem* item)
{
    if (!item || item->outputs.isEmpty() || !item->outputs.first())
        return QString();
    return item->outputs.first()->lastOutputPath.toQString();
}

int roundtripColorSpaceCount()
{
    int count = 0;
    while (OutputColorSpaces::profilesDisplay[count] && *OutputColorSpaces::profilesDisplay[count])
        ++count;
    return count;
}

} // namespace

void RoundtripQueue::Job::setState(eState newState)
{
    state = newState;
    if (newState != eDone)
        return;
    file = roundtripFirstOutput(item);
    if (file.isEmpty())
        state = eNoOutput;
}

RoundtripQueue::JobController::JobController(Opener opener) : m_opener(std::move(opener))
{
    if (!m_opener)
        m_opener = [](const QStringList& files) { ExternalEditor::instance().open(files); };
}

void RoundtripQueue::JobController::addItem(BatchItem* item)
{
    std::lock_guard<std::mutex> hold(m_lock);
    const quint64 serial = m_nextSerial++;
    m_serials[item] = serial;
    if (m_groups.empty() || m_groups.back().size() >= size_t(kGroupSize))
        m_groups.emplace_back();
    Job job;
    job.item = item;
    m_groups.back().emplace(serial, job);
}

void RoundtripQueue::JobController::removeItem(BatchItem* item)
{
    std::lock_guard<std::mutex> hold(m_lock);
    // The item is freed once this returns: its address may come back with a
    // later item, which gets a serial of its own.
    const auto known = m_serials.find(item);
    quint64 serial = 0;
    if (known != m_serials.end()) {
        serial = known->second;
        m_serials.erase(known);
    }
    if (m_groups.empty()) {
        qDebug("RoundtripQueue::JobController: Trying to remove an item from empty lists!");
        return;
    }
    if (serial == 0)
        return;
    auto group = m_groups.begin();
    while (group != m_groups.end() && group->find(serial) == group->end())
        ++group;
    if (group == m_groups.end())
        return;
    Job& job = group->at(serial);
    job.setState(Job::eDone);
    job.item = nullptr;
    openIfComplete(group);
}

void RoundtripQueue::JobController::expectImport(BatchItem* item, const QUuid& uid)
{
    std::lock_guard<std::mutex> hold(m_lock);
    const auto known = m_serials.find(item);
    if (known == m_serials.end() || uid.isNull())
        return;
    for (Group& group : m_groups) {
        const auto job = group.find(known->second);
        if (job != group.end()) {
            job->second.import = uid;
            return;
        }
    }
}

void RoundtripQueue::JobController::importFinished(const QUuid& uid)
{
    if (uid.isNull())
        return;
    std::lock_guard<std::mutex> hold(m_lock);
    for (auto group = m_groups.begin(); group != m_groups.end(); ++group) {
        for (auto& entry : *group) {
            if (entry.second.import != uid)
                continue;
            entry.second.import = QUuid();
            openIfComplete(group);
            return;
        }
    }
}

void RoundtripQueue::JobController::openIfComplete(std::list<Group>::iterator group)
{
    QStringList files;
    for (const auto& entry : *group) {
        if (entry.second.state == Job::eWaiting || !entry.second.import.isNull())
            return;
        if (entry.second.state == Job::eDone && QFileInfo::exists(entry.second.file))
            files << entry.second.file;
    }
    if (!files.isEmpty())
        m_opener(files);
    m_groups.erase(group);
}

QList<int> RoundtripQueue::JobController::groupSizes() const
{
    std::lock_guard<std::mutex> hold(m_lock);
    QList<int> sizes;
    for (const Group& group : m_groups)
        sizes << int(group.size());
    return sizes;
}

RoundtripQueue* RoundtripQueue::instance()
{
    QMutexLocker hold(&s_queueLock);
    if (!s_queue)
        s_queue = new RoundtripQueue;
    return s_queue;
}

void RoundtripQueue::destroyInstance()
{
    QMutexLocker hold(&s_queueLock);
    delete s_queue;
    s_queue = nullptr;
}

RoundtripQueue::RoundtripQueue() : BatchQueue(BString(QStringLiteral("External Editor")))
{
    setName(QCoreApplication::translate("RoundtripQueue", "External Editor"));
    dstDirMode = eRelative;
    dstDir = BString(QString());
    auto* output = new FileOutputFormat;
    output->enabled = true;
    output->fileFormat = OutputFormat::eTif16;
    output->renameTemplate = BString(QStringLiteral("[vname]_edit[ext]"));
    output->allowOverwrite = false;
    output->outputSharpOn = false;
    output->dpi = 150;
    output->outputProfileName = BString(QLatin1String(OutputColorSpaces::profilesDisplay[0]));
    output->outputProfilePath = BString(QLatin1String(OutputColorSpaces::profiles[0]));
    outputs.append(output);
    // The editor waits for the imports of its files (see the header), not
    // for the user to close their summaries.
    m_importsFinished = QObject::connect(ImportManager::instance(), &ImportManager::jobImported,
                                         [this](QUuid uid, int) { m_controller.importFinished(uid); });
}

RoundtripQueue::~RoundtripQueue()
{
    QObject::disconnect(m_importsFinished);
}

bool RoundtripQueue::isOnHeap()
{
    return false;
}

void RoundtripQueue::queueItem(BatchItem* item)
{
    m_controller.addItem(item);
    BatchQueue::queueItem(item);
}

void RoundtripQueue::removeItem(BatchItem* item)
{
    const QString written = roundtripFirstOutput(item);
    if (!written.isEmpty()) {
        qDebug().noquote() << "removing item: " + written;
        if (QFileInfo::exists(written)) {
            const QUuid uid = BUuid::createUuid();
            m_controller.expectImport(item, uid);
            if (!importFile(item, written, uid))
                m_controller.importFinished(uid);
        }
    }
    m_controller.removeItem(item);
    BatchQueue::removeItem(item);
}

void RoundtripQueue::setSettings(const ExternalEditor::EditorSettings& settings)
{
    std::lock_guard<std::recursive_mutex> locker(itemLock());
    if (outputs.isEmpty() || !outputs.first() || outputs.first()->getType() != OutputFormat::eFile)
        return;
    auto* file = static_cast<FileOutputFormat*>(outputs.first());
    file->fileFormat = settings.fileFormat == 1 ? OutputFormat::eTif8 : OutputFormat::eTif16;
    file->dpi = settings.dpi;
    // A colour space the tables lack (a damaged preference) keeps the output's own.
    if (settings.colorSpace < 0 || settings.colorSpace >= roundtripColorSpaceCount())
        return;
    file->outputProfileName = BString(QLatin1String(OutputColorSpaces::profilesDisplay[settings.colorSpace]));
    file->outputProfilePath = BString(QLatin1String(OutputColorSpaces::profiles[settings.colorSpace]));
}

bool RoundtripQueue::importFile(BatchItem* item, const QString& file)
{
    return importFile(item, file, BUuid::createUuid());
}

bool RoundtripQueue::importFile(BatchItem* item, const QString& file, const QUuid& uid)
{
    const QFileInfo info(file);
    const QUuid catalog = DbManager::instance()->guidOf(DbIndex(item->versionID.catalog()));
    ImportSettings settings;
    settings.MoveCopy = 2;
    settings.Organize = 0;
    settings.Recurse = false;
    settings.RenameOn = false;
    settings.LibraryUuid = catalog.toString();
    settings.ImportPath = info.absolutePath();
    settings.FolderFilter = QStringList(info.fileName());
    settings.LibraryID = 1;

    if (item->entryID.catalog() == quint64(DbManager::s_tmpDb)) {
        ContainerTable& containers = CatalogTables::instance().containerTable();
        ContainerChildItem entry;
        entry.hid = item->entryID;
        // A handle without a row reads as success and leaves the entry
        // without its container.
        if (!containers.getItemByHid(entry) || !entry.id.isComplete()) {
            qDebug("Couldn't get container child by hid");
            return false;
        }
        const QList<ContainerChildItem> holders = containers.getCCIsByID(entry.id);
        if (holders.size() >= 2)
            qDebug("Version in more that one container");
        if (holders.isEmpty())
            settings.LibraryID = entry.id.row();
        else
            settings.LibraryID = holders.first().isStack ? holders.first().id.row() : holders.first().childID.row();
    }

    ImportJobTable::ImportJob job;
    job.state = 0;
    job.db = catalog;
    job.tmp = false;
    job.data = BString(settings.toString());
    const ImportJobTable::ImportJob created = CatalogTables::instance().importJobTable().createJob(job, uid);
    if (created.uid.isNull()) {
        qDebug().noquote() << "RoundtripQueue: could not make the import job of" << file;
        return false;
    }
    return true;
}
