// The shipped default files (systemHome + "/defaults": batch and print
// queues, rename formats, keyword sets, default settings, ...) are installed
// into the user folder and kept up to date there without losing the user's
// edits: for each file the preferences keep, under "/DefaultFiles/" and its
// path relative to the defaults folder, the content hash of the shipped
// version last installed. A changed shipped file replaces the installed copy
// only while that copy still has the recorded hash. The installation itself
// is Globals::createDefaultFiles / Globals::copyFiles.
#pragma once

#include "core/base/BString.h"

// The content hash of a whole file: the MD5 digest with each of its 16 bytes
// written in base 32 (digits 0-9, a-v) without padding, all joined
// (16 to 32 characters). A file that cannot be read hashes like an empty one.
// The text is stored and compared as it is, so it must never change.
void HashMDF(BString* path, BString& result);

// The files put back whenever the installed copy is missing (a shipped path
// that ends with one of these names, case-sensitive).
bool isRestoredDefaultFile(const QString& path);
