// The program's ICC profile manager. For now it resolves profile names to
// files; the profile cache, transforms and display profile join it with the
// colour-management library.
#pragma once

#include "core/BString.h"

class ICCManager
{
public:
    static ICCManager* instance();

    // A name with "/" or "\" is a path and is used as it is. A bare file
    // name is a built-in camera profile (":/profiles/cameras/<name>") when
    // that resource exists, else a file in the support folder's "Profiles"
    // folder. An empty name leaves fullPath as it was.
    void getProfileFullPathName(BString& name, BString& fullPath);

private:
    ICCManager() = default;
};
