#include "ui/print/PrintQueueCommands.h"

#include "core/files/Trash.h"
#include "core/state/UserPrompt.h"
#include "ui/print/PrintQueue.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QKeySequence>

namespace {

bool isBuiltinPrintQueue(const PrintQueue* queue)
{
    return queue == FilePrintBatch::instance();
}

// A queue whose items are waiting or printing must stay: freeing it would
// drop them mid-print.
bool printQueueIsBusy(PrintQueue* queue)
{
    return queue && queue->totalCount() > 0;
}

void unlistPrintQueue(PrintQueue* queue)
{
    Queue::notifyItemRemoved(queue);
    PrintQueue::queues().removeOne(queue);
    if (queue->isOnHeap())
        delete queue;
}

// Appended among the user's queues: the built-in queue stays last, as the
// list is documented to hold it.
void listPrintQueue(PrintQueue* queue)
{
    QList<PrintQueue*>& list = PrintQueue::queues();
    const int builtin = list.indexOf(FilePrintBatch::instance());
    if (builtin >= 0)
        list.insert(builtin, queue);
    else
        list.append(queue);
    Queue::notifyItemAdded(queue);
}

void listPrintQueueFiles(const QStringList& files)
{
    for (const QString& file : files)
        listPrintQueue(PrintQueue::loadQueue(file));
}

// None of the queues of `files` holds items; the first that does is logged.
bool noPrintQueueBusy(const QStringList& files, const char* step)
{
    for (const QString& file : files) {
        PrintQueue* queue = PrintQueueCommands::findByFile(file);
        if (printQueueIsBusy(queue)) {
            qWarning().noquote() << QStringLiteral("%1: '%2' holds items; not removed").arg(QLatin1String(step), queue->name());
            return false;
        }
    }
    return true;
}

// Gives `queue` the name `to`: the new file is complete before the old one
// goes, and a failed write puts the old name back with its file untouched.
bool movePrintQueueName(PrintQueue* queue, const QString& from, const QString& to)
{
    const QString oldFile = queue->queueFilePath();
    queue->setName(to);
    if (!queue->saveQueue()) {
        qWarning().noquote() << QStringLiteral("RenamePrintQueueCommand: '%1' could not be written as '%2'").arg(from, to);
        queue->setName(from);
        return false;
    }
    const QString newFile = queue->queueFilePath();
    if (oldFile != newFile && QFileInfo::exists(oldFile) && !QFile::remove(oldFile))
        qWarning().noquote() << QStringLiteral("RenamePrintQueueCommand: cannot remove %1").arg(oldFile);
    Queue::notifyItemUpdated(queue);
    return true;
}

} // namespace

namespace PrintQueueCommands {

QString uniqueName(const QString& base, const PrintQueue* except)
{
    const QList<PrintQueue*> queues = PrintQueue::queues();
    QString candidate = base;
    for (int n = 1;; ++n) {
        bool taken = false;
        for (PrintQueue* queue : queues) {
            if (queue == except || isBuiltinPrintQueue(queue))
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

PrintQueue* findByFile(const QString& path)
{
    if (path.isEmpty())
        return nullptr;
    for (PrintQueue* queue : PrintQueue::queues()) {
        if (!isBuiltinPrintQueue(queue) && PrintQueue::buildFilename(queue->name()) == path)
            return queue;
    }
    return nullptr;
}

} // namespace PrintQueueCommands

// ---- new ----

NewPrintQueueCommand::NewPrintQueueCommand(PrintQueue* queue)
{
    if (!queue)
        return;
    queue->setName(PrintQueueCommands::uniqueName(queue->name()));
    if (!queue->saveQueue()) {
        qWarning().noquote() << QStringLiteral("NewPrintQueueCommand: '%1' was not written; not created").arg(queue->name());
        m_unlisted = queue;
        m_failed = true;
        return;
    }
    listPrintQueue(queue);
    m_files << queue->queueFilePath();
}

NewPrintQueueCommand::~NewPrintQueueCommand()
{
    delete m_unlisted;
}

bool NewPrintQueueCommand::undo()
{
    if (!noPrintQueueBusy(m_files, "NewPrintQueueCommand::undo"))
        return false;
    const bool moved = tarvel::moveToTrash(m_files, m_trashedFiles);
    if (moved) {
        for (const QString& file : m_files) {
            if (PrintQueue* queue = PrintQueueCommands::findByFile(file))
                unlistPrintQueue(queue);
        }
    }
    return moved;
}

bool NewPrintQueueCommand::redo()
{
    if (m_firstRedo) {
        m_firstRedo = false;
        return !m_failed;
    }
    const bool back = tarvel::removeFromTrash(m_files, m_trashedFiles);
    if (back)
        listPrintQueueFiles(m_files);
    return back;
}

// ---- delete ----

DeletePrintQueueCommand::DeletePrintQueueCommand(const QStringList& files)
{
    for (const QString& file : files) {
        if (!QFileInfo(file).isFile())
            continue;
        if (printQueueIsBusy(PrintQueueCommands::findByFile(file))) {
            qWarning().noquote() << QStringLiteral("DeletePrintQueueCommand: the queue of %1 holds items; kept").arg(file);
            continue;
        }
        m_files << file;
    }
    if (!trashAndRemove()) {
        m_failed = true;
        UserPrompt::show(UserPrompt::Critical, QCoreApplication::translate("DeletePrintQueueCommand", "Zandrel 2"),
                         QCoreApplication::translate("DeletePrintQueueCommand", "Error Deleting Queue files"));
    }
    // Nothing moved: there is nothing to undo.
    if (m_files.isEmpty())
        m_failed = true;
}

bool DeletePrintQueueCommand::trashAndRemove()
{
    const bool allMoved = tarvel::moveToTrash(m_files, m_trashedFiles);
    // Only the queues whose files went leave the list; the others stay with
    // their files, and undo and redo leave them alone.
    QStringList moved;
    QStringList trashed;
    for (int i = 0; i < m_files.size(); ++i) {
        if (m_trashedFiles.value(i).isEmpty())
            continue;
        moved << m_files.at(i);
        trashed << m_trashedFiles.at(i);
        if (PrintQueue* queue = PrintQueueCommands::findByFile(m_files.at(i)))
            unlistPrintQueue(queue);
    }
    m_files = moved;
    m_trashedFiles = trashed;
    return allMoved;
}

bool DeletePrintQueueCommand::undo()
{
    const bool back = tarvel::removeFromTrash(m_files, m_trashedFiles);
    if (back)
        listPrintQueueFiles(m_files);
    return back;
}

bool DeletePrintQueueCommand::redo()
{
    if (m_firstRedo) {
        m_firstRedo = false;
        return !m_failed;
    }
    if (!noPrintQueueBusy(m_files, "DeletePrintQueueCommand::redo"))
        return false;
    const QStringList files = m_files;
    const bool moved = trashAndRemove();
    return moved && m_files == files;
}

// ---- rename ----

RenamePrintQueueCommand::RenamePrintQueueCommand(PrintQueue* queue, const QString& newName)
{
    if (!queue || isBuiltinPrintQueue(queue)) {
        m_failed = true;
        return;
    }
    m_oldName = queue->name();
    // The queue's own name never counts as a clash, so a rename to it keeps
    // it (the file is rewritten in place).
    m_newName = PrintQueueCommands::uniqueName(newName, queue);
    if (!movePrintQueueName(queue, m_oldName, m_newName)) {
        m_newName = m_oldName;
        m_failed = true;
    }
}

bool RenamePrintQueueCommand::undo()
{
    PrintQueue* queue = PrintQueueCommands::findByFile(PrintQueue::buildFilename(m_newName));
    return queue && movePrintQueueName(queue, m_newName, m_oldName);
}

bool RenamePrintQueueCommand::redo()
{
    if (m_firstRedo) {
        m_firstRedo = false;
        return !m_failed;
    }
    PrintQueue* queue = PrintQueueCommands::findByFile(PrintQueue::buildFilename(m_oldName));
    return queue && movePrintQueueName(queue, m_oldName, m_newName);
}

// ---- duplicate ----

DuplicatePrintQueueCommand::DuplicatePrintQueueCommand(const QString& sourceFile) : m_sourceFile(sourceFile)
{
    PrintQueue* source = PrintQueue::loadQueue(sourceFile);
    m_newName = PrintQueueCommands::uniqueName(
        source->name() + QCoreApplication::translate("DuplicatePrintQueueCommand", " copy"));
    delete source;
    m_failed = !makeCopy();
}

bool DuplicatePrintQueueCommand::makeCopy()
{
    const QString target = PrintQueue::buildFilename(m_newName);
    if (target.isEmpty()) {
        qWarning().noquote() << QStringLiteral("DuplicatePrintQueueCommand: '%1' cannot name a file").arg(m_newName);
        return false;
    }
    // A file already there belongs to no listed queue; it is kept, and the
    // copy is not made over it.
    if (QFileInfo::exists(target) || !QFile::copy(m_sourceFile, target)) {
        qWarning().noquote() << QStringLiteral("DuplicatePrintQueueCommand: cannot copy %1 to %2").arg(m_sourceFile, target);
        return false;
    }
    PrintQueue* copy = PrintQueue::loadQueue(target);
    // Every per-language name becomes the copy's name.
    copy->setName(m_newName);
    copy->setHotkey(QKeySequence());
    if (!copy->saveQueue()) {
        qWarning().noquote() << QStringLiteral("DuplicatePrintQueueCommand: '%1' was not written").arg(m_newName);
        delete copy;
        if (!QFile::remove(target))
            qWarning().noquote() << QStringLiteral("DuplicatePrintQueueCommand: cannot remove %1").arg(target);
        return false;
    }
    listPrintQueue(copy);
    return true;
}

bool DuplicatePrintQueueCommand::undo()
{
    const QString file = PrintQueue::buildFilename(m_newName);
    PrintQueue* queue = PrintQueueCommands::findByFile(file);
    if (!queue || printQueueIsBusy(queue))
        return false;
    if (!QFile::remove(file))
        qWarning().noquote() << QStringLiteral("DuplicatePrintQueueCommand::undo: cannot remove %1").arg(file);
    unlistPrintQueue(queue);
    return true;
}

bool DuplicatePrintQueueCommand::redo()
{
    if (m_firstRedo) {
        m_firstRedo = false;
        return !m_failed;
    }
    return PrintQueueCommands::findByFile(m_sourceFile) && makeCopy();
}
