// One lock per file path, for files that the program reads, edits and
// rewrites whole (sidecars, INI files): two writers of one path would each
// replace the file with their own content, so whoever reads, changes and
// writes a path holds its lock for the whole round. Locks of different paths
// never wait for each other. The path is used as given: callers that reach
// one file by several spellings make it absolute first.
#pragma once

#include <QString>

#include <memory>
#include <mutex>

class PathLock
{
public:
    // Takes the lock of `path`, waiting while another holder has it. Not
    // recursive: a holder must not lock the same path again.
    explicit PathLock(const QString& path);
    ~PathLock();
    PathLock(const PathLock&) = delete;
    PathLock& operator=(const PathLock&) = delete;

    const QString& path() const { return m_path; }
    // The number of paths whose lock is held or waited for (tests).
    static int liveCount();

    struct Entry;

private:
    QString m_path;
    std::shared_ptr<Entry> m_entry;
};
