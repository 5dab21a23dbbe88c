#include "commands/SidecarHooks.h"

#include "commands/BulkSettingsChangedCmd.h"
#include "commands/Commander.h"
#include "library/ImageMasterAsset.h"
#include "library/OwnSidecar.h"

void SidecarHooks::install()
{
    OwnSidecar::install();
    OwnSidecar::installMessage(
        [](const QString& text, double seconds) { Commander::instance()->showMessage(text, seconds, true); });
    ImageMasterAsset::installMetadataReload(
        [](QList<DbID>& versions, Settings* settings, QString text, QString namesToClear) {
            return Commander::instance()->push(new BulkSettingsChangedCmd(versions, settings, text, namesToClear));
        });
}
