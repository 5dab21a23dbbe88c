// The undoable changes to the set of the user's batch queues: a new queue, a
// deleted one, a renamed one and a duplicate. Each works in its constructor;
// the issuer sets the undo text and pushes it, and the first redo() does
// nothing. Deleted queue files go to the trash, so undo can bring them back.
// Queues are found again by their file (the file of their first name), never
// by a pointer: the queue objects that a step brings back are loaded afresh.
//
// A queue that still holds items is never freed by a step (its batch assets
// would hand their items back to a deleted queue): that step fails instead.
// GUI thread only.
#pragma once

#include "commands/undo/BCommand.h"

#include <QString>
#include <QStringList>

#include <functional>

class BatchQueue;

namespace BatchQueueCommands {

// The menu bar's "Export with Batch Preset" submenu, rebuilt after every
// step; installed by the main window.
void installPresetMenuRefresh(std::function<void()> refresh);
void refreshPresetMenu();
// `base`, or base + "_" + n for the first n from 1 that no listed queue has
// as its name; hidden queues and `except` are not looked at.
QString uniqueName(const QString& base, const BatchQueue* except = nullptr);
// The first listed queue whose file is `path`.
BatchQueue* findByFile(const QString& path);

} // namespace BatchQueueCommands

class NewBatchQueueCommand : public BCommand
{
public:
    // Takes over `queue`, which is not yet listed: gives it a free name,
    // writes its file and lists it.
    explicit NewBatchQueueCommand(BatchQueue* queue);
    bool undo() override;
    bool redo() override;

private:
    QStringList m_files;
    QStringList m_trashed;
    bool m_first = true;
};

class DeleteBatchQueueCommand : public BCommand
{
public:
    // Trashes the given queue files that exist and unlists their queues; a
    // file that did not move keeps its queue (reported once). Undo and redo
    // go file by file: one that fails leaves its queue as it was and the
    // step false, and running the step again retries only what it missed.
    explicit DeleteBatchQueueCommand(const QStringList& files);
    bool undo() override;
    bool redo() override;

private:
    // Trashes the files of m_files in place and unlists their queues.
    bool trashAndRemove();

    QStringList m_files;
    // Per file, where it lies in the trash; empty while it is in place.
    QStringList m_trashed;
    bool m_first = true;
};

class RenameBatchQueueCommand : public BCommand
{
public:
    // Renames `queue` to a free form of `name`: the file of the new name is
    // written before the old one goes, so a failed write keeps the old name
    // and file.
    RenameBatchQueueCommand(BatchQueue* queue, const QString& name);
    bool undo() override;
    bool redo() override;
    // False when the constructor's write failed and nothing changed.
    bool renamed() const { return m_renamed; }

private:
    QString m_oldName;
    QString m_newName;
    bool m_renamed = false;
    bool m_first = true;
};

class DuplicateBatchQueueCommand : public BCommand
{
public:
    // Copies the queue of `file` as "<name> copy" (made free), without a
    // hotkey, and lists the copy.
    explicit DuplicateBatchQueueCommand(const QString& file);
    bool undo() override;
    bool redo() override;
    QString newName() const { return m_newName; }

private:
    // Copies the source file to the new name's, loads and lists the copy.
    bool makeCopy();

    QString m_source;
    QString m_newName;
    bool m_first = true;
};
