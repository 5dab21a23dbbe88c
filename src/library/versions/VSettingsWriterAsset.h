// Writes a version's changed develop settings to the catalog, then lets the
// image master store its row and its own sidecar. A child of the version,
// run by the settings requestor about two seconds after the version's last
// change; a change that arrives while it runs leaves it unwritten, so that
// the requestor runs it once more.
#pragma once

#include "tasks/store/IoAsset.h"
#include "tasks/assets/VersionWriting.h"

class VersionAsset;

class VSettingsWriterAsset : public IoAsset, public SettingsWriter
{
public:
    explicit VSettingsWriterAsset(AssetPtr<VersionAsset> version);
    ~VSettingsWriterAsset() override;

    // Makes the version's settings writers through this class.
    static void install();

    AssetPtr<VersionAsset> version() const;
    AssetRef writtenVersion() override;

    // Written by the last run, and no change came meanwhile.
    bool valid() override;
    // Completes with 1 without version, master or settings asset, and when
    // the settings could not be stored (the requestor then retries later).
    TMReturnStatus run() override;
};
