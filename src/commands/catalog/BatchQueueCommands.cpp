#include "commands/catalog/BatchQueueCommands.h"

#include "core/files/Trash.h"
#include "core/state/Globals.h"
#include "core/state/UserPrompt.h"
#include "library/output/BatchQueue.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QKeySequence>

namespace {

std::function<void()>& presetMenuRefresh()
{
    static std::function<void()> refresh;
    return refresh;
}

QList<BatchQueue*> listedQueues()
{
    return globals ? globals->batchQueues() : QList<BatchQueue*>();
}

// A queue whose items are still out with their batch assets must stay.
bool queueIsBusy(BatchQueue* queue)
{
    return queue && !queue->isComplete();
}

void unlistQueue(BatchQueue* queue)
{
    Queue::notifyItemRemoved(queue);
    if (globals)
        globals->removeBatchQueue(queue);
    if (queue->isOnHeap())
        delete queue;
}

void listQueue(BatchQueue* queue)
{
    if (globals)
        globals->addBatchQueue(queue);
    Queue::notifyItemAdded(queue);
}

// Loads every file as a queue and lists it.
void listFiles(const QStringList& files)
{
    for (const QString& file : files)
        listQueue(BatchQueue::loadQueue(file));
}

// None of the queues of `files` is busy; the first busy one is logged.
bool noneBusy(const QStringList& files, const char* step)
{
    for (const QString& file : files) {
        BatchQueue* queue = BatchQueueCommands::findByFile(file);
        if (queueIsBusy(queue)) {
            qWarning().noquote() << QStringLiteral("%1: '%2' holds items; not removed").arg(QLatin1String(step), queue->name());
            return false;
        }
    }
    return true;
}

// Gives `queue` the name `to`: the new file is complete before the old one
// goes, and a failed write puts the old name back.
bool moveQueueName(BatchQueue* queue, const QString& from, const QString& to)
{
    const QString oldFile = queue->queueFilePath();
    queue->setName(to);
    if (!queue->saveQueue()) {
        qWarning().noquote() << QStringLiteral("RenameBatchQueueCommand: '%1' could not be written as '%2'").arg(from, to);
        queue->setName(from);
        return false;
    }
    const QString newFile = queue->queueFilePath();
    if (oldFile != newFile && QFileInfo::exists(oldFile) && !QFile::remove(oldFile))
        qWarning().noquote() << QStringLiteral("RenameBatchQueueCommand: cannot remove %1").arg(oldFile);
    Queue::notifyItemUpdated(queue);
    return true;
}

} // namespace

namespace BatchQueueCommands {

void installPresetMenuRefresh(std::function<void()> refresh)
{
    presetMenuRefresh() = std::move(refresh);
}

void refreshPresetMenu()
{
    if (presetMenuRefresh())
        presetMenuRefresh()();
}

QString uniqueName(const QString& base, const BatchQueue* except)
{
    const QList<BatchQueue*> queues = listedQueues();
    QString candidate = base;
    for (int n = 1;; ++n) {
        bool taken = false;
        for (BatchQueue* queue : queues) {
            if (queue == except || BatchQueue::isExcluded(queue))
                continue;
            if (queue->name() == candidate) {
                taken = true;
                break;
            }
        }
        if (!taken)
            return candidate;
        candidate = base + QLatin1Char('_') + QString::number(n);
    }
}

BatchQueue* findByFile(const QString& path)
{
    if (path.isEmpty())
        return nullptr;
    for (BatchQueue* queue : listedQueues()) {
        if (!BatchQueue::isExcluded(queue) && queue->queueFilePath() == path)
            return queue;
    }
    return nullptr;
}

} // namespace BatchQueueCommands

NewBatchQueueCommand::NewBatchQueueCommand(BatchQueue* queue)
{
    if (!queue)
        return;
    queue->setName(BatchQueueCommands::uniqueName(queue->name()));
    if (!queue->saveQueue())
        qWarning().noquote() << QStringLiteral("NewBatchQueueCommand: '%1' was not written").arg(queue->name());
    listQueue(queue);
    m_files << queue->queueFilePath();
    BatchQueueCommands::refreshPresetMenu();
}

bool NewBatchQueueCommand::undo()
{
    if (!noneBusy(m_files, "NewBatchQueueCommand::undo"))
        return false;
    const bool moved = tarvel::moveToTrash(m_files, m_trashed);
    if (moved) {
        for (const QString& file : m_files) {
            if (BatchQueue* queue = BatchQueueCommands::findByFile(file))
                unlistQueue(queue);
        }
    }
    BatchQueueCommands::refreshPresetMenu();
    return moved;
}

bool NewBatchQueueCommand::redo()
{
    if (m_first) {
        m_first = false;
        return true;
    }
    const bool back = tarvel::removeFromTrash(m_files, m_trashed);
    if (back)
        listFiles(m_files);
    BatchQueueCommands::refreshPresetMenu();
    return back;
}

DeleteBatchQueueCommand::DeleteBatchQueueCommand(const QStringList& files)
{
    for (const QString& file : files) {
        if (!QFileInfo(file).isFile())
            continue;
        if (queueIsBusy(BatchQueueCommands::findByFile(file))) {
            qWarning().noquote() << QStringLiteral("DeleteBatchQueueCommand: the queue of %1 holds items; kept").arg(file);
            continue;
        }
        m_files << file;
    }
    for (int i = 0; i < m_files.size(); ++i)
        m_trashed << QString();
    const bool allMoved = trashAndRemove();
    // A file that did not move keeps its queue, and the command leaves both
    // alone from now on.
    QStringList moved;
    QStringList trashed;
    for (int i = 0; i < m_files.size(); ++i) {
        if (!m_trashed.at(i).isEmpty()) {
            moved << m_files.at(i);
            trashed << m_trashed.at(i);
        }
    }
    m_files = moved;
    m_trashed = trashed;
    if (!allMoved)
        UserPrompt::show(UserPrompt::Critical, QCoreApplication::translate("DeleteBatchQueueCommand", "Zandrel 2"),
                         QStringLiteral("Error Deleting Queue files"));
    BatchQueueCommands::refreshPresetMenu();
}

bool DeleteBatchQueueCommand::trashAndRemove()
{
    // File by file, so that whatever a failure leaves is still whole: a
    // queue is listed exactly while its file is in place. A file still in the
    // trash from an earlier step is skipped, so a failed step can be run
    // again for the files it missed.
    bool allMoved = true;
    for (int i = 0; i < m_files.size(); ++i) {
        if (!m_trashed.at(i).isEmpty())
            continue;
        QStringList trashed;
        if (!tarvel::moveToTrash({m_files.at(i)}, trashed)) {
            qWarning().noquote() << QStringLiteral("DeleteBatchQueueCommand: %1 did not go to the trash; its queue stays")
                                        .arg(m_files.at(i));
            allMoved = false;
            continue;
        }
        m_trashed[i] = trashed.value(0);
        if (BatchQueue* queue = BatchQueueCommands::findByFile(m_files.at(i)))
            unlistQueue(queue);
    }
    return allMoved;
}

bool DeleteBatchQueueCommand::undo()
{
    // As the delete: each file that comes back brings its queue back at once,
    // and one that cannot (its place taken, the trash emptied) stays in the
    // trash for another undo.
    bool allBack = true;
    for (int i = 0; i < m_files.size(); ++i) {
        if (m_trashed.at(i).isEmpty())
            continue;
        if (!tarvel::removeFromTrash({m_files.at(i)}, {m_trashed.at(i)})) {
            qWarning().noquote() << QStringLiteral("DeleteBatchQueueCommand::undo: %1 did not come back from the trash")
                                        .arg(m_files.at(i));
            allBack = false;
            continue;
        }
        m_trashed[i].clear();
        listFiles({m_files.at(i)});
    }
    BatchQueueCommands::refreshPresetMenu();
    return allBack;
}

bool DeleteBatchQueueCommand::redo()
{
    if (m_first) {
        m_first = false;
        return true;
    }
    QStringList inPlace;
    for (int i = 0; i < m_files.size(); ++i) {
        if (m_trashed.at(i).isEmpty())
            inPlace << m_files.at(i);
    }
    if (!noneBusy(inPlace, "DeleteBatchQueueCommand::redo"))
        return false;
    const bool moved = trashAndRemove();
    BatchQueueCommands::refreshPresetMenu();
    return moved;
}

RenameBatchQueueCommand::RenameBatchQueueCommand(BatchQueue* queue, const QString& name)
{
    if (queue) {
        m_oldName = queue->name();
        m_newName = BatchQueueCommands::uniqueName(name, queue);
        m_renamed = moveQueueName(queue, m_oldName, m_newName);
        if (!m_renamed)
            m_newName = m_oldName;
    }
    BatchQueueCommands::refreshPresetMenu();
}

bool RenameBatchQueueCommand::undo()
{
    BatchQueue* queue = BatchQueueCommands::findByFile(BatchQueue::buildFilename(m_newName));
    const bool done = queue && moveQueueName(queue, m_newName, m_oldName);
    BatchQueueCommands::refreshPresetMenu();
    return done;
}

bool RenameBatchQueueCommand::redo()
{
    if (m_first) {
        m_first = false;
        return true;
    }
    BatchQueue* queue = BatchQueueCommands::findByFile(BatchQueue::buildFilename(m_oldName));
    const bool done = queue && moveQueueName(queue, m_oldName, m_newName);
    BatchQueueCommands::refreshPresetMenu();
    return done;
}

DuplicateBatchQueueCommand::DuplicateBatchQueueCommand(const QString& file) : m_source(file)
{
    BatchQueue* source = BatchQueue::loadQueue(file);
    m_newName = BatchQueueCommands::uniqueName(
        source->name() + QCoreApplication::translate("DuplicateBatchQueueCommand", " copy"));
    delete source;
    makeCopy();
    BatchQueueCommands::refreshPresetMenu();
}

bool DuplicateBatchQueueCommand::makeCopy()
{
    const QString target = BatchQueue::buildFilename(m_newName);
    if (target.isEmpty())
        return false;
    if (!QFileInfo::exists(target) && !QFile::copy(m_source, target)) {
        qWarning().noquote() << QStringLiteral("DuplicateBatchQueueCommand: cannot copy %1 to %2").arg(m_source, target);
        return false;
    }
    BatchQueue* copy = BatchQueue::loadQueue(target);
    copy->setName(m_newName);
    copy->setHotkey(QKeySequence());
    if (!copy->saveQueue())
        qWarning().noquote() << QStringLiteral("DuplicateBatchQueueCommand: '%1' was not written").arg(m_newName);
    listQueue(copy);
    return true;
}

bool DuplicateBatchQueueCommand::undo()
{
    const QString file = BatchQueue::buildFilename(m_newName);
    BatchQueue* queue = BatchQueueCommands::findByFile(file);
    if (!queue || queueIsBusy(queue)) {
        BatchQueueCommands::refreshPresetMenu();
        return false;
    }
    if (!QFile::remove(file))
        qWarning().noquote() << QStringLiteral("DuplicateBatchQueueCommand::undo: cannot remove %1").arg(file);
    unlistQueue(queue);
    BatchQueueCommands::refreshPresetMenu();
    return true;
}

bool DuplicateBatchQueueCommand::redo()
{
    if (m_first) {
        m_first = false;
        return true;
    }
    const bool done = BatchQueueCommands::findByFile(m_source) && makeCopy();
    BatchQueueCommands::refreshPresetMenu();
    return done;
}
