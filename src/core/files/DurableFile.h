// File copies and moves that a stopped program or a full disk cannot leave
// half done under the final name, and the flushes that make a change on
// disk survive a power cut. A copy is written under a hidden partial name
// beside its destination, flushed, and only then given its name, without
// ever replacing a file; a move within a volume is one rename, across
// volumes such a copy followed by the removal of the source. Whoever
// notes a copy or move before it starts finds its partial file by the
// destination's name (partialOf) and can clear it away. The folders'
// entries are not flushed here: a caller that needs the new names on the
// disk flushes each folder once for a whole pass (syncFoldersOf).
#pragma once

#include <QSet>
#include <QString>

namespace durablefile {

// The name the copy for `target` has until it is whole: hidden, in the
// same folder (so on the same volume), named after it.
QString partialOf(const QString& target);

// Copies `from` to `to`, which must not exist, with the source's
// permissions; `keepTimes` also keeps its access and modification times.
// False (errno tells why) when any step fails: nothing is left at `to` or
// under its partial name then.
bool copy(const QString& from, const QString& to, bool keepTimes = false);

// Moves `from` to `to` without replacing a file there. Across volumes the
// file is copied as copy() does (its times kept) and the source removed;
// when the source cannot be removed the copy is, and the move fails.
bool move(const QString& from, const QString& to);

// Flushes a file's data, or a folder's entries (names made, renamed or
// removed), to the disk. False when the path cannot be opened or flushed.
bool syncFile(const QString& path);
bool syncFolder(const QString& folder);
// The folders of `paths`, each flushed once; false when any flush failed.
bool syncFoldersOf(const QSet<QString>& paths);

// Whether two files hold the same bytes (false when either is unreadable).
bool sameContent(const QString& a, const QString& b);

} // namespace durablefile
