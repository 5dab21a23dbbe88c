// The folder watcher: watches the image files (and, in browsed folders, the
// program's own sidecars) of the versions the thumbnail views show, and
// sends an image whose file or sidecar changed on disk to be imported again.
//
// Only what the sidecar writers and the thumbnail views' walk need is here:
// the watched entries, the records handed over for them, the pause around
// the program's own sidecar writes, the change events and the retries of
// changed files the import could not read yet. The re-import itself goes
// through importItems, which the folder import installs; until then the
// request is logged.
//
// Every operation may be called from any thread; the tables have their own
// lock. The file-system watcher has a thread of its own: adding and
// removing thousands of watches as a browser scrolls (each a search of the
// watcher's list and a call into the system) costs the GUI thread nothing.
// Change events are handled on the application's main thread.
#pragma once

#include "core/base/DbID.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QFileSystemWatcher>
#include <QList>
#include <QHash>
#include <QMap>
#include <QMultiMap>
#include <QObject>
#include <QPair>
#include <QSet>
#include <QString>
#include <QThread>
#include <QTimer>

#include <functional>
#include <mutex>

class FileWatcher : public QObject
{
    Q_OBJECT
public:
    // What is watched for one image file (the key of its record).
    struct PathData
    {
        HID hid;             // the version's container entry
        DbID version;        // the version
        QString sidecarPath; // the own sidecar watched too, or empty
    };
    // Per catalog index: the image's folder to (entry, file name).
    using ImportItems = QMap<quint64, QMultiMap<QString, QPair<HID, QString>>>;
    using ImportHook = std::function<void(const ImportItems& items)>;

    static FileWatcher* instance();

    // Starts watching the records' files, each under its image path (a
    // later record for a path replaces the earlier one), and remembers the
    // entries of all of them as watched.
    void addItems(const QList<QPair<QString, PathData>>& items);
    bool isWatched(const HID& hid);
    // The entry is no longer shown: its records are forgotten, so changes
    // of its files no longer send it to be imported again, and the files no
    // other record names are no longer watched.
    void removeItem(const HID& hid);
    // The files whose change events reach this watcher (tests).
    QStringList watchedFiles();

    // Sends changed images to be imported again.
    void importItems(const ImportItems& items);
    // Installed by the folder import; empty: requests are only logged.
    static void installImportItems(ImportHook hook);

    // The program is about to write this sidecar: its change events are its
    // own until noticeXmp.
    void ignoreXmp(const QString& path);
    // The write is over. The file was replaced (a new inode), so it is
    // watched anew, and its date and size are recorded: a change event that
    // finds the file in that state is the program's own.
    void noticeXmp(const QString& path);

    // A changed file that another program may still be writing: the import
    // could not read it and kept the catalog's entry as it was. The file is
    // sent to be imported again once its date and size have stayed the same
    // for the settle time; a change event meanwhile starts that wait anew.
    // False, with nothing scheduled, when it has been sent again
    // kRetryLimit times already: it stays as the catalog has it until it
    // changes once more. Any thread.
    bool retryWhenSettled(quint64 catalog, const QString& path);
    // The import read the file (or found nothing to read again): its
    // retries end. Any thread.
    void retryDone(const QString& path);
    // Whether the file waits to be sent again (tests).
    bool retryPending(const QString& path);
    static constexpr int kRetryLimit = 4;
    static constexpr int kSettleMs = 2000;
    // Tests shorten the settle time; 0 or less restores kSettleMs.
    static void setSettleTime(int ms);

    // Forgets every record, watched file and retry (tests).
    void clear();

signals:
    // A watched file changed outside the program and its image was sent to
    // importItems.
    void fileChangedOutside(const QString& path);

private slots:
    void onFileChanged(const QString& path);
    // Sends the retried files that settled, and waits for the others.
    void checkRetries();

private:
    FileWatcher();

    struct FileState
    {
        QDateTime modified;
        qint64 size = -1;
        bool operator==(const FileState& other) const
        {
            return modified == other.modified && size == other.size;
        }
    };
    static FileState stateOf(const QString& path);
    // Adds the paths to the file-system watcher on the watcher's thread;
    // with `renew`, a path watched already is watched again, for a file
    // replaced under it (its old watch may not have reported that yet).
    void watchPaths(const QStringList& paths, bool renew = false);
    // Takes the paths of removed entries out of the file-system watcher,
    // those that no record names by then. The watcher's thread.
    void releaseWatches();
    // Runs `work` on the watcher's thread: at once when called there,
    // otherwise queued, or with `wait` before this returns.
    void onWatcherThread(const std::function<void()>& work, bool wait = false);
    // Ends the watcher's thread as the application goes.
    static void stopWatcherThread();
    bool isRecordedLocked(const QString& path) const;

    std::mutex m_lock;
    QThread m_thread;
    QFileSystemWatcher m_watcher; // lives on m_thread
    // The paths in m_watcher, read and changed on the watcher's thread only:
    // its own list is a copy per call and a linear search per added path.
    QSet<QString> m_inWatcher;
    // Image path -> its record; sidecar path -> its image path.
    QMap<QString, PathData> m_images;
    QMap<QString, QString> m_sidecars;
    // The image paths entered for each cell, so that a cell leaves without a
    // walk over every watched file.
    QHash<HID, QStringList> m_watched;
    // The paths of removed entries, until releaseWatches runs.
    QStringList m_releasing;
    // Sidecars being written now, with the number of writes under way.
    QMap<QString, int> m_ignored;
    // The state of a sidecar after the program's last write of it.
    QMap<QString, FileState> m_ownWrites;

    // A changed image the import could not read, by its path.
    struct Retry
    {
        quint64 catalog = 0;
        FileState seen; // its state when last looked at
        qint64 due = 0; // m_clock's time at which it counts as settled
        int sends = 0;  // how often it was sent again
        bool sent = false; // sent, and the import has not reported back
    };
    QMap<QString, Retry> m_retries;
    QElapsedTimer m_clock;
    // Single shot, armed for the earliest due retry; no polling otherwise.
    QTimer* m_retryTimer = nullptr;
};
