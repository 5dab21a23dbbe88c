// A private stand-in for a catalog version: the same master, a copy of the
// version's row, and settings of its own that are loaded from that row and
// never written back. Batch output merges an output's presets into it,
// renders, and throws the merged settings away again; nothing it does
// reaches the catalog, the sidecar or the views. It is not registered with
// the asset manager, so nobody else finds it.
#pragma once

#include "library/versions/SettingsAsset.h"
#include "library/versions/VersionAsset.h"

class ProxyVersionAsset : public VersionAsset
{
public:
    // For the version's image master; the version itself is not kept. The
    // creator copies the version's row in (copyRowFrom).
    explicit ProxyVersionAsset(const AssetPtr<VersionAsset>& version);
    ~ProxyVersionAsset() override;

    // The version's row (identifiers, numbers and strings), after writing
    // the version's pending settings change so the stored rows are current.
    void copyRowFrom(const AssetPtr<VersionAsset>& version);

    // The proxy's own settings asset, made on first use; the same one until
    // clearSettingsAsset drops it.
    AssetPtr<SettingsAsset> settingsAsset() override;
    // Drops the settings (and whatever was merged into them), then
    // pushSettings: the next use loads the stored settings afresh.
    void clearSettingsAsset();
    // Waits for the settings asset (a task's run ends blocked on it: call
    // again when it resumes; any other thread blocks), then lets the
    // settings snapshot go and has every existing stack render again.
    void pushSettings();

    // Writes nothing.
    bool write(const BaseAssetPtr& to) override;

protected:
    SettingsAsset* makeSettingsAsset() override;
};

// Loads the proxy's row like any settings asset; never stores anything.
class ProxySettingsAsset : public SettingsAsset
{
public:
    explicit ProxySettingsAsset(const AssetPtr<ProxyVersionAsset>& proxy);
    ~ProxySettingsAsset() override;

    using SettingsAsset::write;
    bool write() override;
};
