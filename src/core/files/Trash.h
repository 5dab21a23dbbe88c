// The desktop trash, in the freedesktop.org layout: a trash folder holds the
// items under "files/" and, for each, "info/<name>.trashinfo" with its
// original path and deletion date, so file managers can list and restore it.
// Items on the home volume go to the home trash ($XDG_DATA_HOME/Trash, by
// default ~/.local/share/Trash); items on another volume go to that volume's
// own trash ("$top/.Trash/$uid" when "$top/.Trash" is a proper shared trash,
// else "$top/.Trash-$uid") when the volume has one. Moves are renames that
// never replace anything, so an item stays on its volume and nothing in the
// trash or at a restored path is ever overwritten.
//
// The undoable delete commands move files here in their redo step and put
// them back in their undo step, keeping the trashed list in between.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

namespace tarvel {

// The trash folder of the volume holding `path`; empty when the path does not
// exist or its volume has no trash. Nothing is created.
QString trashLocation(const QString& path);

// Where `path` would be placed in its trash: "<trash>/files/<name>", or
// "<base>.<n>.<rest>" (base up to the first ".", n from 1) when that name is
// taken. Empty when trashLocation is.
QString trashPath(const QString& path);

// Moves every path (file or folder) into its volume's trash. `trashed` gets
// one entry per path, in order: its path inside the trash, or empty when that
// item was not moved. Goes on after a failure; true when every item moved.
// One call for many items finds and prepares each trash once, so callers
// pass them together; the names and info entries are those one call per
// item would give.
bool moveToTrash(const QStringList& paths, QStringList& trashed);

// A move into the trash in two steps, so that the places can be noted before
// anything moves: each path's place in its trash is claimed (its info file
// written; empty for a path that has no trash), then the items are moved
// there. `goOn`, when given, is asked with the item's index before each item
// and stops the pass with false. `trashed` gets an entry per item moved or
// tried, its place or empty; the places not used are given up (their info
// files removed). True when every item moved.
QStringList claimTrashPlaces(const QStringList& paths);
bool moveToClaimedPlaces(const QStringList& paths, const QStringList& places, QStringList& trashed,
                         const std::function<bool(int)>& goOn = {});
// Gives up a claimed place that holds no item: its info file goes.
void releaseTrashPlace(const QString& place);

// Puts the i-th entry of `trashed` back at the i-th entry of `paths`, never
// over something that exists there now. False at once, with nothing done,
// when the lists differ in length; else true when every item came back.
// `goOn`, when given, is asked with the item's index before each item and
// stops the pass with false; `back`, when given, gets the indexes of the
// items that came back.
bool removeFromTrash(const QStringList& paths, const QStringList& trashed, const std::function<bool(int)>& goOn = {},
                     QList<int>* back = nullptr);

bool canMoveToTrash(const QString& path);

// Removes every path as a file, without the trash; true when all went.
bool deleteImmediately(const QStringList& paths);

} // namespace tarvel
