// File-system and desktop helpers used throughout the program: launching
// external programs, collision-free names and copies, folder-tree copy and
// removal, and the user and computer-wide application data folders. They
// report failure through their result and debug lines, never by throwing or
// showing a message (the one exception: checkDestination may ask the user
// through ReplaceFilePrompt). The trash is in Trash.h.
#pragma once

#include <QString>
#include <QStringList>

class QWidget;

namespace tarvel {

// True when an entry of that name exists, a link counting as itself (also a
// dangling one); what "taken" means for a file name.
bool entryExists(const QString& path);

// Starts `application` (an executable path, or a name found on PATH) with
// `arguments` passed through unchanged, one list item per argument: no shell,
// no splitting, no expansion. Does not wait for the program. True when it
// started. `reserved` is accepted and ignored.
bool launchProcess(const QString& application, const QStringList& arguments,
                   const QString& reserved = QString());

// The arguments of a user's command template for one file: the template is
// split at blanks first (a double-quoted run is one argument, without its
// quotes), then "%1" in each argument is replaced by `path`. The path is
// never split or interpreted, whatever it holds; no shell is involved.
QStringList commandArguments(const QString& commandTemplate, const QString& path);

// Renames `from` to `to` only when nothing exists at `to`, atomically: a
// file that appears at `to` meanwhile is never replaced. On failure errno
// tells why (EEXIST: the name is taken).
bool renameNoReplace(const QString& from, const QString& to);

// Copies `source` into the folder of `destination` under its file name, or
// under the next free numbered variant when that is taken; never overwrites.
// The copy is made under a temporary name and claimed by an atomic rename, so
// two writers of the same name at the same moment end with two files.
// `finalPath` receives the absolute path written.
bool copyAndRename(const QString& source, const QString& destination, QString& finalPath);

// Copies the folder `from` recursively into the existing folder `to`, never
// overwriting: an existing file is kept, an existing subfolder is skipped
// whole. Hidden entries are left out; links are copied as links. Single
// failures are ignored.
void copyFiles(const QString& from, const QString& to);

// Removes the folder `path` (absolute) with everything in it. Symbolic links
// are removed as files and never followed, so nothing outside the tree is
// touched; a `path` that is itself a link is refused. Goes on after a failed
// removal and returns true only when everything, the folder included, went.
bool rmdir(const QString& path);

} // namespace tarvel

// The longest name of one folder entry the file systems take, in bytes.
constexpr int kMaxNameBytes = 255;

// One folder entry's name cut to at most `maxBytes` bytes of UTF-8: the cut
// falls between characters (between user-perceived characters where one
// fits) and keeps the extension (the text from the last "." that is not the
// first character) whenever the extension leaves room for a character in
// front of it. A name that fits comes back as it is.
QString fitNameComponent(const QString& name, int maxBytes = kMaxNameBytes);

// `path` itself when nothing exists there, else the first free variant
// "<folder>/<base>_<n>.<suffix>" counting n from 1. A sidecar whose base ends
// in a camera extension keeps that extension next to the suffix
// (IMG_1.CR2.xmp -> IMG_1_1.CR2.xmp); a name without "." gets a trailing
// point (README -> "README_1."). A dangling link counts as taken. The base
// is shortened where the number would take the name past kMaxNameBytes.
QString uniqueName(const QString& path);

// The folders where programs keep data of their own: the current user's
// ($XDG_DATA_HOME, by default ~/.local/share) and the computer-wide one shared
// by all users (the first of $XDG_DATA_DIRS, by default /usr/local/share).
// Empty when the folder does not exist; nothing is created.
enum ApplicationSupportDomain { UserDomain, LocalDomain };
QString macApplicationSupportPath(int domain);
QString macUserApplicationSupportPath();
QString macSystemApplicationSupportPath();

// What to do when an output file already exists.
enum CopyMode {
    CopyOverwrite = 0, // keep the destination name
    CopyAsk = 1,       // ask the user when the destination exists
    CopyRename = 2,    // change the destination to a free name
};

// The user's last answer, kept by the caller across one run of copies; a run
// starts at CopyYes.
enum CopyState {
    CopyYes = 0,
    CopyNo = 1,
    CopyYesToAll = 2,
    CopyNoToAll = 3,
    CopyCancel = 4,
};

// Whether to write `path`. CopyRename moves `path` to a free name; CopyAsk
// asks through the installed ReplaceFilePrompt when the file exists (without
// one the file is kept: CopyNo) unless a "to all" answer stands. A Cancel
// answer ends the run: every later call returns false.
bool checkDestination(QString& path, CopyMode mode, CopyState& state, QWidget* parent);

// True when anything exists at `path`, else creates it as a folder.
bool checkAndCreate(const QString& path);

// Creates the folder and every missing parent (relative paths from the
// current folder); a folder appearing meanwhile counts as made. Stops at the
// first part it cannot create. An empty path gives true.
bool mkdirRecursive(const QString& path);

// Removes the folder with everything in it, as tarvel::rmdir, logging each
// folder it empties; callers pass true for `ok`. False when anything stayed.
bool rmdirRecursive(const QString& path, bool ok = true);

// The path with a leading "/", as it is appended to the temporary catalog's
// data folder.
QString makeTmpDBPath(const QString& path);
