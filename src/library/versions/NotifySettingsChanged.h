// The notice that a version's settings change, delivered on the GUI thread
// to the requestors of the version's settings asset: once before the change
// (the old values still in place) and once after it; the after-change
// notice also reaches the settings snoopers.
#pragma once

#include "settings/Settings.h"
#include "tasks/assets/AssetHub.h"
#include "tasks/assets/AssetPtr.h"

class SettingsAsset;
class VersionAsset;

class NotifySettingsChanged : public AssetNotification
{
public:
    // Posts a notice holding both assets and a deep copy of `settings`; the
    // caller may change or delete its settings at once. This object itself
    // holds nothing: make it as a local and let it go.
    NotifySettingsChanged(const AssetPtr<SettingsAsset>& settingsAsset, const AssetPtr<VersionAsset>& version,
                          Settings* settings, bool beforeChange);
    // The posted notice; the first argument only selects this constructor.
    NotifySettingsChanged(bool, const AssetPtr<SettingsAsset>& settingsAsset, const AssetPtr<VersionAsset>& version,
                          Settings* settings, bool beforeChange);
    ~NotifySettingsChanged() override;

    // On the GUI thread: every requestor of the settings asset registered
    // when delivery starts and still registered when its turn comes, then
    // (after the change only) the settings snoopers.
    void run() override;

    AssetPtr<VersionAsset> version;
    AssetPtr<SettingsAsset> settingsAsset;
    Settings settings;
    bool beforeChange = false;
};
