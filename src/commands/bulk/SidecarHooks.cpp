#include "commands/bulk/SidecarHooks.h"

#include "commands/bulk/BulkSettingsChangedCmd.h"
#include "commands/selection/Commander.h"
#include "library/versions/ImageMasterAsset.h"
#include "library/sidecars/OwnSidecar.h"

void SidecarHooks::install(Commander* hub)
{
    OwnSidecar::install();
    OwnSidecar::installMessage([hub](const QString& text, double seconds) { hub->showMessage(text, seconds, true); });
    ImageMasterAsset::installMetadataReload(
        [hub](QList<DbID>& versions, Settings* settings, QString text, QString namesToClear) {
            return hub->push(new BulkSettingsChangedCmd(versions, settings, text, namesToClear));
        });
}
