#include "commands/SidecarHooks.h"

#include "commands/BulkSettingsChangedCmd.h"
#include "commands/Commander.h"
#include "library/ImageMasterAsset.h"
#include "library/OwnSidecar.h"

void SidecarHooks::install(Commander* hub)
{
    OwnSidecar::install();
    OwnSidecar::installMessage([hub](const QString& text, double seconds) { hub->showMessage(text, seconds, true); });
    ImageMasterAsset::installMetadataReload(
        [hub](QList<DbID>& versions, Settings* settings, QString text, QString namesToClear) {
            return hub->push(new BulkSettingsChangedCmd(versions, settings, text, namesToClear));
        });
}
