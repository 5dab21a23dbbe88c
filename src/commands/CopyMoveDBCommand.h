// Moving a master file to another disk folder together with its buddy
// files (sidecars, thumbnails, sound notes named after it). Only the file
// operation lives here so far; the catalog copy and move command itself is
// built on it.
#pragma once

#include "core/base/BString.h"

#include <QList>
#include <QMap>
#include <QMultiMap>
#include <QPair>
#include <QString>

#include <functional>

class CopyMoveDBCommand
{
public:
    // What the file moves go through; tests make renames fail.
    class FileOperations
    {
    public:
        virtual ~FileOperations();
        virtual bool exists(const QString& path);
        virtual bool rename(const QString& from, const QString& to);
    };

    struct Environment
    {
        // The standard file operations when null.
        FileOperations* files = nullptr;
        // Pauses between attempts (a plain timed wait when unset).
        std::function<void(int milliseconds)> sleep;
    };
    static void setEnvironment(const Environment& environment);
    static const Environment& environment();
    // The installed file operations, or the standard ones.
    static FileOperations& fileOperations();
    // The installed pause, or a plain timed wait.
    static void pause(int milliseconds);

    // The file names of folders, each read once and kept up to date by the
    // group moves that use it: a batch moving many masters out of one large
    // folder lists it once, not once per master.
    class FolderListings
    {
    public:
        // Folded name -> name, so that the names beginning with a prefix
        // (without regard to case) lie together, in the group's order.
        using Names = QMultiMap<QString, QString>;
        Names& names(const QString& folder);
        void moved(const QString& fromFolder, const QString& name, const QString& toFolder, const QString& newName);

    private:
        QMap<QString, Names> m_folders;
    };

    // What a caller may hand in and learn beyond the plain result.
    struct GroupMove
    {
        // Listings shared by the group moves of one batch; null: the source
        // folder is read for this move alone.
        FolderListings* listings = nullptr;
        // True for a file that is itself a master of the catalog: it is no
        // buddy, whatever its name (the JPEG twin of a RAW).
        std::function<bool(const QString& path)> isMaster;
        // Out: whether the master file moved, and every file that moved as
        // (from, to) in the order moved.
        bool masterMoved = false;
        QList<QPair<QString, QString>> moved;
    };

    // Moves the master file `source` and its buddies into the folder of
    // `target`, all under one collision-free number. A file that will not
    // move is retried in series of attempts, then the user is asked (Abort,
    // Retry, Ignore) through the installed prompt. On return `target` holds
    // the path the master file now lies under (unchanged when it did not
    // move). QMessageBox::Abort when the user gave up a file with Abort,
    // else 0.
    static int CopySimilarFiles(BString& source, BString& target, GroupMove* move = nullptr);
    // Puts the files of a group move back where they were, last moved
    // first, with the same retries and question; a file the user gives up
    // stays where it is and is logged.
    static void MoveBack(const QList<QPair<QString, QString>>& moved);
};
