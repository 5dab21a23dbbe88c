// Unpacking zip archives (plug-in archives) into a folder.
//
// Archives come from outside the program, so unpacking refuses what would
// write anywhere but below the destination: absolute names, names climbing
// out, link entries, and existing links on the way. Entries are streamed in
// chunks under caps on each entry, on the whole archive and on the number of
// entries, counting the bytes really read (headers may lie). Each file is
// written to a temporary file and renamed into place, so a file in use (a
// loaded library) is replaced, never rewritten.
#pragma once

#include <QFileInfo>
#include <QString>

class QuaZipUtil
{
public:
    struct Limits
    {
        qint64 maxEntryBytes = qint64(256) << 20;
        qint64 maxTotalBytes = qint64(1) << 30;
        int maxEntries = 10000;
        // When set, only entries below this folder (a relative name ending in
        // "/") are unpacked; the others are skipped with a log line.
        QString onlyUnder;
    };

    // Unpacks `archive` into `destination` (empty: the archive's folder).
    // Visits every entry; true when all succeeded. Reasons go to the log.
    static bool unzip(QFileInfo const& archive, QString destination);
    static bool unzip(QFileInfo const& archive, QString destination, Limits const& limits);
};
