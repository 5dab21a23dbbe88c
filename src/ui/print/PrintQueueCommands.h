// The undoable changes to the user's print batches: a new one, a deleted one,
// a renamed one and a duplicate. Each keeps three things in step: the queue's
// file in the layouts folder, the print queue list and the side panels (told
// through Queue's list hooks). Each works in its constructor; the issuer sets
// the undo text and pushes it. A constructor whose file step failed makes the
// first redo() fail, so the push drops the command and nothing is undoable
// that did not happen.
//
// Queues are found again by their file, never kept by pointer: undo and redo
// destroy queue objects and load new ones. The built-in Print queue is never
// found, renamed, deleted or counted as a name clash. A queue that still
// holds items is never freed by a step (its items would vanish mid-print):
// that step fails instead. GUI thread only.
#pragma once

#include "commands/undo/BCommand.h"

#include <QString>
#include <QStringList>

class PrintQueue;

namespace PrintQueueCommands {

// `base`, or base + "_" + n for the first n from 1 that no user queue has as
// its name; `except` is not looked at.
QString uniqueName(const QString& base, const PrintQueue* except = nullptr);
// The first user queue whose file is `path`; null when none is.
PrintQueue* findByFile(const QString& path);

} // namespace PrintQueueCommands

class NewPrintQueueCommand : public BCommand
{
public:
    // Takes over `queue`, which is not yet listed: gives it a free name,
    // writes its file and lists it. When the write fails the queue is not
    // listed and goes with the command.
    explicit NewPrintQueueCommand(PrintQueue* queue);
    ~NewPrintQueueCommand() override;
    bool undo() override;
    bool redo() override;

private:
    QStringList m_files;
    QStringList m_trashedFiles;
    // The queue whose file could not be written: never listed, so ours.
    PrintQueue* m_unlisted = nullptr;
    bool m_failed = false;
    bool m_firstRedo = true;
};

class DeletePrintQueueCommand : public BCommand
{
public:
    // Trashes those of `files` that exist and whose queue holds no items,
    // and unlists their queues; a file that did not move keeps its queue.
    explicit DeletePrintQueueCommand(const QStringList& files);
    bool undo() override;
    bool redo() override;

private:
    // Trashes m_files and unlists the queues of those that moved; keeps in
    // m_files only those.
    bool trashAndRemove();

    QStringList m_files;
    QStringList m_trashedFiles;
    bool m_failed = false;
    bool m_firstRedo = true;
};

class RenamePrintQueueCommand : public BCommand
{
public:
    // Renames `queue` to a free form of `newName`. The new name's file is
    // written before the old one goes, so a failed write keeps the old name
    // and file.
    RenamePrintQueueCommand(PrintQueue* queue, const QString& newName);
    bool undo() override;
    bool redo() override;
    QString newName() const { return m_newName; }

private:
    QString m_oldName;
    QString m_newName;
    bool m_failed = false;
    bool m_firstRedo = true;
};

class DuplicatePrintQueueCommand : public BCommand
{
public:
    // Copies the queue of `sourceFile` as "<name> copy" (made free), with
    // no hotkey, and lists the copy.
    explicit DuplicatePrintQueueCommand(const QString& sourceFile);
    bool undo() override;
    bool redo() override;
    QString newName() const { return m_newName; }

private:
    // Copies the source file to the new name's, loads, rewrites and lists
    // the copy; false when any file step failed (nothing is listed then).
    bool makeCopy();

    QString m_sourceFile;
    QString m_newName;
    bool m_failed = false;
    bool m_firstRedo = true;
};
