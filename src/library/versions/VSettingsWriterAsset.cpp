#include "library/versions/VSettingsWriterAsset.h"

#include "catalog/joined/NewSettingsTable.h"
#include "library/base/AssetDataLocker.h"
#include "library/versions/ImageMasterAsset.h"
#include "library/versions/SettingsAsset.h"
#include "library/base/StepWait.h"
#include "library/versions/VersionStep.h"
#include "library/versions/VersionAsset.h"
#include "tasks/assets/Allocator.h"

#include <QDebug>
#include <QWriteLocker>

VSettingsWriterAsset::VSettingsWriterAsset(AssetPtr<VersionAsset> version)
    : IoAsset(BaseAssetPtr(version.get()), Asset::s_heavyAllocator)
{
}

VSettingsWriterAsset::~VSettingsWriterAsset() = default;

void VSettingsWriterAsset::install()
{
    VersionAsset::installChild(VersionAsset::SettingsWriterSlot,
                               [](const AssetPtr<VersionAsset>& version) -> Asset* {
                                   return new VSettingsWriterAsset(version);
                               });
}

AssetPtr<VersionAsset> VSettingsWriterAsset::version() const
{
    return AssetPtr<VersionAsset>(BaseAssetPtr(parentAsset()));
}

AssetRef VSettingsWriterAsset::writtenVersion()
{
    return AssetRef(parentAsset());
}

bool VSettingsWriterAsset::valid()
{
    return written();
}

TMReturnStatus VSettingsWriterAsset::run()
{
    setWriteAgain(false);
    // A prerequisite that failed would fail again: waiting for it anew
    // would loop.
    if (const int failed = lastWaitError()) {
        qWarning("VSettingsWriterAsset::run() - a prerequisite failed with %d", failed);
        return stepComplete(this, failed);
    }
    AssetPtr<VersionAsset> theVersion;
    AssetPtr<ImageMasterAsset> master;
    AutoUser user;
    TMReturnStatus status;
    if (!stepVersionAndMaster(this, "VSettingsWriterAsset::run()", theVersion, master, user, status))
        return status;
    const AssetPtr<SettingsAsset> settings = theVersion->settingsAsset();
    if (!settings) {
        qWarning("VSettingsWriterAsset::run() - no settings asset");
        return stepComplete(this, 1);
    }
    if (!stepWaitValid(settings.get(), user, status))
        return status;

    bool stored = true;
    {
        QWriteLocker tables(&NewSettingsTable::s_rwLock);
        SettingsDataLocker locker(settings.get());
        if (settings->isModified())
            stored = settings->write();
    }
    // The rows stay as they were and the asset dirty: the requestor tries
    // again after its back-off, so the edit is not lost.
    if (!stored) {
        qWarning() << "VSettingsWriterAsset::run() - the settings of version" << theVersion->id()
                   << "could not be written";
        return stepComplete(this, 1);
    }
    if (master->isModified())
        master->write(BaseAssetPtr(this));
    user.clear();
    {
        AssetDataLocker locker(this);
        if (!writeAgain())
            setWritten(true);
    }
    allocator()->touchAsset(this);
    return stepComplete(this, 0);
}
