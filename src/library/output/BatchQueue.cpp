#include "library/output/BatchQueue.h"

#include "core/state/Globals.h"
#include "tasks/assets/WorkieHub.h"

#include <QDebug>

namespace {

// A copy of `output` made by the copy constructor of its kind; null for a
// kind that no class answers.
OutputFormat* copyOutput(const OutputFormat* output)
{
    switch (output->getType()) {
    case OutputFormat::eFile:
        return new FileOutputFormat(*static_cast<const FileOutputFormat*>(output));
    case OutputFormat::eGallery:
        return new GalleryOutputFormat(*static_cast<const GalleryOutputFormat*>(output));
    case OutputFormat::eCopy:
        return new CopyOutputFormat(*static_cast<const CopyOutputFormat*>(output));
    case OutputFormat::eExif:
        return new ExifOutputFormat(*static_cast<const ExifOutputFormat*>(output));
    default:
        return nullptr;
    }
}

// A rendered output names its file with the extension of what it writes,
// not with that of the master: a final [oext] becomes [ext].
void renderedExtension(OutputFormat* output)
{
    static const struct
    {
        const char* from;
        const char* to;
        const char* log;
    } kHacks[] = {
        {"[oext]", "[ext]", "magically hacked oext"},
        {"[>oext]", "[>ext]", "magically hacked >oext"},
        {"[<oext]", "[<ext]", "magically hacked <oext"},
    };
    QString name = output->renameTemplate.toQString();
    for (const auto& hack : kHacks) {
        const QLatin1String from(hack.from);
        if (name.endsWith(from, Qt::CaseInsensitive)) {
            name.replace(name.size() - from.size(), from.size(), QLatin1String(hack.to));
            output->renameTemplate = BString(name);
            qDebug("%s", hack.log);
            return;
        }
    }
}

} // namespace

OutputFormat::types BatchQueue::outputTypeOf(exportModes mode)
{
    switch (mode) {
    case eExportCopy:
        return OutputFormat::eCopy;
    case eExportGallery:
        return OutputFormat::eGallery;
    case eExportFiles:
        break;
    }
    return OutputFormat::eFile;
}

BatchQueue::exportModes BatchQueue::exportModeOf(int outputType)
{
    switch (outputType) {
    case OutputFormat::eCopy:
        return eExportCopy;
    case OutputFormat::eGallery:
        return eExportGallery;
    default:
        return eExportFiles;
    }
}

BatchQueue::BatchQueue(const BString& name) : Queue(name.toQString(), QString())
{
    for (int i = 0; i < Globals::kLanguageCount; ++i)
        names.append(QString(""));
}

BatchQueue::~BatchQueue()
{
    unregisterJob();
    std::lock_guard<std::recursive_mutex> locker(m_lock);
    for (BatchItem* item : m_waiting)
        delete item;
    m_waiting.clear();
    if (!m_active.empty())
        qWarning().noquote() << QStringLiteral("BatchQueue '%1' destroyed with %2 active items")
                                    .arg(Queue::name())
                                    .arg(m_active.size());
}

QString BatchQueue::name()
{
    return Queue::name();
}

QString BatchQueue::firstName()
{
    return names.isEmpty() ? QString() : names.first();
}

void BatchQueue::setName(const QString& name)
{
    Queue::setName(name);
    for (QString& each : names)
        each = name;
    Queue::notifyItemUpdated(this);
}

bool BatchQueue::isOnHeap()
{
    return true;
}

void BatchQueue::queueItem(BatchItem* item)
{
    if (!item)
        return;
    {
        std::lock_guard<std::recursive_mutex> locker(m_lock);
        if (item->m_holder) {
            qWarning().noquote() << QStringLiteral("BatchQueue '%1': item queued twice; refused").arg(Queue::name());
            return;
        }
        for (const OutputFormat* output : outputs) {
            OutputFormat* copy = copyOutput(output);
            if (!copy)
                continue;
            if (copy->getType() == OutputFormat::eFile || copy->getType() == OutputFormat::eGallery)
                renderedExtension(copy);
            item->outputs.append(copy);
        }
        // A fresh start: the progress line counts the new batch only.
        if (m_waiting.empty() && m_active.empty()) {
            m_completed.store(0);
            m_cancelled = false;
        }
        item->m_holder = this;
        item->m_place = BatchItem::Place::Waiting;
        item->m_position = m_waiting.insert(m_waiting.end(), item);
        item->m_paused.store(false);
        ++m_runableWaiting;
    }
    WorkieHub::wakeBatchController();
    if (reportsQueuedItems)
        WorkieHub::jobChanged(this);
}

void BatchQueue::unlink(BatchItem* item)
{
    if (item->m_place == BatchItem::Place::Waiting) {
        if (!item->m_paused.load())
            --m_runableWaiting;
        m_waiting.erase(item->m_position);
    } else {
        m_active.erase(item->m_position);
    }
    item->m_holder = nullptr;
    item->m_place = BatchItem::Place::None;
}

void BatchQueue::removeItem(BatchItem* item)
{
    std::lock_guard<std::recursive_mutex> locker(m_lock);
    if (item && item->m_holder == this) {
        if (item->m_place == BatchItem::Place::Active && !item->m_cancelled.load())
            m_completed.fetch_add(1);
        unlink(item);
        delete item;
    }
    WorkieHub::jobChanged(this);
}

void BatchQueue::makeActiveItem(BatchItem* item)
{
    std::lock_guard<std::recursive_mutex> locker(m_lock);
    if (!item || item->m_holder != this || item->m_place != BatchItem::Place::Waiting)
        return;
    unlink(item);
    item->m_holder = this;
    item->m_place = BatchItem::Place::Active;
    item->m_position = m_active.insert(m_active.end(), item);
}

BatchItem* BatchQueue::getNextRunable()
{
    std::lock_guard<std::recursive_mutex> locker(m_lock);
    if (m_paused || m_runableWaiting == 0)
        return nullptr;
    for (BatchItem* item : m_waiting) {
        if (!item->m_paused.load())
            return item;
    }
    return nullptr;
}

int BatchQueue::runableCount()
{
    std::lock_guard<std::recursive_mutex> locker(m_lock);
    return m_paused ? 0 : m_runableWaiting;
}

int BatchQueue::totalCount() const
{
    std::lock_guard<std::recursive_mutex> locker(m_lock);
    return int(m_waiting.size());
}

int BatchQueue::activeCount() const
{
    std::lock_guard<std::recursive_mutex> locker(m_lock);
    return int(m_active.size());
}

int BatchQueue::completedCount() const
{
    return m_completed.load();
}

void BatchQueue::doCancel()
{
    std::lock_guard<std::recursive_mutex> locker(m_lock);
    while (!m_waiting.empty())
        removeItem(m_waiting.front());
    for (BatchItem* item : m_active)
        item->m_cancelled.store(true);
}

QString BatchQueue::description()
{
    return QString();
}

QString BatchQueue::currentJob()
{
    return QStringLiteral("%CURRENT_JOB%");
}

QString BatchQueue::currentItem()
{
    return QStringLiteral("%ACTIVE_ITEM%");
}

int BatchQueue::remaining()
{
    return runableCount();
}

int BatchQueue::completed()
{
    return completedCount();
}

int BatchQueue::totalJobs()
{
    std::lock_guard<std::recursive_mutex> locker(m_lock);
    return completedCount() + totalCount() + activeCount();
}

bool BatchQueue::isPaused()
{
    std::lock_guard<std::recursive_mutex> locker(m_lock);
    return m_paused;
}

void BatchQueue::setPaused(bool paused)
{
    std::lock_guard<std::recursive_mutex> locker(m_lock);
    m_paused = paused;
    for (BatchItem* item : m_waiting)
        item->m_paused.store(paused);
    m_runableWaiting = paused ? 0 : int(m_waiting.size());
}

bool BatchQueue::isIdle()
{
    std::lock_guard<std::recursive_mutex> locker(m_lock);
    return runableCount() + activeCount() == 0;
}

void BatchQueue::cancel()
{
    std::lock_guard<std::recursive_mutex> locker(m_lock);
    doCancel();
    m_paused = false;
    m_cancelled = true;
}

bool BatchQueue::isPausable()
{
    return true;
}

bool BatchQueue::isCancelable()
{
    return true;
}

bool BatchQueue::isComplete()
{
    std::lock_guard<std::recursive_mutex> locker(m_lock);
    return totalCount() + activeCount() == 0;
}

bool BatchQueue::isCancelled()
{
    std::lock_guard<std::recursive_mutex> locker(m_lock);
    return m_cancelled;
}
