// The path of a folder that the user names inside a parent folder. A typed
// name must stay inside the parent: exactly one path component, so "..",
// "a/b" or a name with a NUL can never reach another folder.
#pragma once

#include <QString>

// True and `path` = parent + "/" + name when `name` is one component (not
// empty, not "." or "..", no "/" or "\\" or NUL); false and `error` set otherwise.
bool childFolderPath(const QString& parent, const QString& name, QString* path, QString* error = nullptr);
