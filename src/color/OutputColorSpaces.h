// The built-in colour spaces an output may be converted to: display names
// and the profile files of the support folder's "Profiles", index for index,
// each table ended by an empty entry.
#pragma once

#include <QString>

namespace OutputColorSpaces {

extern const char* const profilesDisplay[];
extern const char* const profiles[];

// Whether `path` is one of the profile file names of the table (the empty
// final entry included).
bool isBuiltinProfile(const QString& path);

} // namespace OutputColorSpaces
