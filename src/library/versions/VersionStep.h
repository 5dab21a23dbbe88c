// The opening of every step of a version's child that works on the version
// and its image master: both taken from the parent and waited for (marked
// in use for the rest of the step). Without either the step completes with
// error 1, logged as "<caller> - no version" or "- no image master".
#pragma once

#include "library/versions/ImageMasterAsset.h"
#include "library/base/StepWait.h"
#include "library/versions/VersionAsset.h"

#include <QDebug>

// True when both are valid; otherwise `status` is what the step returns.
inline bool stepVersionAndMaster(Asset* child, const char* caller, AssetPtr<VersionAsset>& version,
                                 AssetPtr<ImageMasterAsset>& master, AutoUser& user, TMReturnStatus& status)
{
    version = AssetPtr<VersionAsset>(BaseAssetPtr(child->parentAsset()));
    if (!version) {
        qWarning("%s - no version", caller);
        status = stepComplete(child, 1);
        return false;
    }
    if (!stepWaitValid(version.get(), user, status))
        return false;
    master = AssetPtr<ImageMasterAsset>(version->imageMaster());
    if (!master) {
        qWarning("%s - no image master", caller);
        status = stepComplete(child, 1);
        return false;
    }
    return stepWaitValid(master.get(), user, status);
}
