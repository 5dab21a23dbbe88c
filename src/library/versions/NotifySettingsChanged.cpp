#include "library/versions/NotifySettingsChanged.h"

#include "core/base/ChangeHub.h"
#include "library/versions/SettingsAsset.h"
#include "tasks/assets/AssetRequestor.h"

NotifySettingsChanged::NotifySettingsChanged(const AssetPtr<SettingsAsset>& settingsAsset,
                                             const AssetPtr<VersionAsset>& version, Settings* settings,
                                             bool beforeChange)
    : settings(false)
{
    AssetHub::instance()->send(new NotifySettingsChanged(true, settingsAsset, version, settings, beforeChange));
}

NotifySettingsChanged::NotifySettingsChanged(bool, const AssetPtr<SettingsAsset>& settingsAsset,
                                             const AssetPtr<VersionAsset>& version, Settings* settings,
                                             bool beforeChange)
    : version(version), settingsAsset(settingsAsset), settings(static_cast<const Settings*>(settings)),
      beforeChange(beforeChange)
{
}

NotifySettingsChanged::~NotifySettingsChanged() = default;

void NotifySettingsChanged::run()
{
    if (settingsAsset) {
        AssetCallbackList requestors(settingsAsset);
        while (requestors.next())
            requestors.requestor()->settingsChanged(settingsAsset, version, &settings, beforeChange);
    }
    if (!beforeChange)
        SnooperHub::postSettingsChanged(settingsAsset, version, &settings);
}
