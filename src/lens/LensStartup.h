// The late-initialisation step of the lens database: it is created and
// loaded from the shipped profile folder, or, when the folder's index cannot
// be read, the program goes on without one and says so once.
#pragma once

#include "core/base/BString.h"

#include <functional>

class Globals;

// Loads systemHome + "/Profiles/LensProfiles/" into a new database adopted
// as Globals::lensDB. On failure lensDB stays null and `showMessage` gets
// the status text and how long to show it.
void installLensDatabase(Globals& globals, const std::function<void(const BString& text, int milliseconds)>& showMessage);
