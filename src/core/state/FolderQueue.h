// A favourite folder of the file-system folder tree. The bookmarks form one
// process-wide list, saved as a whole to "folders.txt" in the user's data
// folder: one section per bookmark in list order, holding its name, path and
// hotkey (as portable text).
#pragma once

#include "core/state/Queue.h"

#include <QList>

class FolderQueue : public Queue
{
public:
    using Queue::Queue;

    // Rewrites the bookmarks file from the whole list.
    bool saveQueue() override;

    // The bookmarks, owned by the list: entries taken out are the taker's.
    static QList<FolderQueue*>& bookmarks();
    // The bookmarks file; start-up sets it to "folders.txt" in the user's
    // data folder. Nothing is saved while it is empty.
    static void setBookmarksFile(const QString& path);
    static QString bookmarksFile();
    // Replaces the list by the file's bookmarks (none when it is missing).
    static void loadBookmarks();
    static bool saveBookmarks();
    // Deletes every bookmark (for shutdown and tests).
    static void clearBookmarks();
};
