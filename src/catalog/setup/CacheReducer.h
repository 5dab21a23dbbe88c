// Keeps the cache catalog (the folders browsed outside any catalog) within
// the user's size and age limits: at a start where the cleaning is due by
// the count of starts, whole folders' versions go, least recently viewed
// first, with everything attached to them, and their preview files with
// them.
//
// Every deletion on disk stays inside the cache folder: paths are built
// from stored folder names, so a name that could climb out ("", ".", "..",
// one holding "/") or a parent chain that loops deletes nothing, walks
// never follow a symbolic link (a link is removed itself, never its
// target), and a folder whose real path lies outside is refused and logged.
#pragma once

#include "catalog/engine/DbSpec.h"

#include <QDateTime>
#include <QList>
#include <QString>

namespace CacheReducer {

// The cache folder ("cache" in the user folder); empty without one.
QString cacheFolder();

// The scheduled cleaning; true when a rule removed anything (the start
// counter then goes back to 0).
bool reduceCache(const DbSpec& spec);
// Versions of the folders not viewed within `days`, then old previews.
bool reduceCacheByAge(int days, const DbSpec& spec);
// Versions of the least recently viewed folders, six per megabyte, then
// those folders' previews.
bool reduceCacheBySize(unsigned int megabytes, const DbSpec& spec);
// The versions, their masters and everything attached, in one transaction
// that commits only when every delete succeeded.
bool deleteVersions(const QList<qint64>& versionIds, const DbSpec& spec);
// Preview files ("…prv.noindex") older than the cutoff under the folder (the
// cache's "assets" when empty); emptied sub-folders go too. True.
bool killOldFiles(const QString& folder, const QDateTime& cutoff);
// The files of the preview folders of the given folder rows.
void killPreviews(const QList<qint64>& pathIds, const DbSpec& spec);
// The path of a folder row below the top node ("/a/b"), with the suffix; a
// null string when a name on the way could leave the cache or the chain
// loops or is deeper than 256 levels.
QString getPreviewsAt(qint64 pathId, const QString& suffix, const DbSpec& spec);
// The age, in days, past which unviewed items go: the stored limit in its
// unit (days, weeks of 7, months of 30); 0 or less turns the rule off.
int ageLimitDays();
// Bytes under the folder (the cache folder when empty), each sub-folder
// counted 4096 more, added to bytesSoFar.
unsigned long folderSize(const QString& folder, unsigned long bytesSoFar);
// Megabytes free for the user on the folder's volume; 0 when unknown.
unsigned long availableDiskSpace(const QString& folder);

} // namespace CacheReducer
