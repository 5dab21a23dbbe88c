// A version's settings asset once both are loaded, for the commands and
// panels that read a version's settings on the GUI thread.
#pragma once

#include "library/versions/SettingsAsset.h"
#include "library/versions/VersionAsset.h"
#include "tasks/assets/AssetPtr.h"
#include "tasks/threads/AutoUser.h"

// Waits for the version and then its settings asset; null when either
// cannot be had.
inline AssetPtr<SettingsAsset> loadedSettingsOf(const AssetPtr<VersionAsset>& version)
{
    if (!version)
        return AssetPtr<SettingsAsset>();
    AutoUser user;
    if (version->waitBlock(user) != 0)
        return AssetPtr<SettingsAsset>();
    AssetPtr<SettingsAsset> settings = version->settingsAsset();
    if (!settings || settings->waitBlock(user) != 0)
        return AssetPtr<SettingsAsset>();
    return settings;
}
