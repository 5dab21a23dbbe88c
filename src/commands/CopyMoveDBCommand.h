// Moving a master file to another disk folder together with its buddy
// files (sidecars, thumbnails, sound notes named after it). Only the file
// operation lives here so far; the catalog copy and move command itself is
// built on it.
#pragma once

#include "core/base/BString.h"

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
        // The Abort / Retry / Ignore question for a file that will not move;
        // answers a QMessageBox button. A critical message box when unset.
        std::function<int(const QString& title, const QString& text)> ask;
        // True for a file that is itself a master of the catalog: it is no
        // buddy, whatever its name.
        std::function<bool(const QString& path)> isMaster;
    };
    static void setEnvironment(const Environment& environment);

    // Moves the master file `source` and its buddies into the folder of
    // `target`, all under one collision-free number. On return `target`
    // holds the path the master file now lies under (unchanged when it did
    // not move) and *masterMoved says whether it moved. QMessageBox::Abort
    // when the user gave up a file with Abort, else 0.
    static int CopySimilarFiles(BString& source, BString& target, bool* masterMoved = nullptr);
};
